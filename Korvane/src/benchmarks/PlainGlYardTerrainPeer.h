// The plain GL peer of the yard's lit terrain: the recorded lap's chunk
// triangles drawn from the same 36-byte vertices (position, normal, texture
// coordinate, four layer weights) with the same map-material textures and
// colours, into the G-buffer's four 8-bit targets and a 24-bit depth texture
// of the pass's size, blended layer by layer as the vertex weighs them; then
// the sun with the sky's two-colour ambient (and the camera's light where the
// weather has it) added from one full-screen pass into the accumulation
// target. Each mesh gets the program of the number of layers it weighs at
// all, with those layers' textures bound, as a chunk does.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

#include "BenchSupport/PlainGl.h"
#include "PlainGlYardObjects.h"
#include "YardFrame.h"

class PlainGlYardTerrainPeer {
public:
    static constexpr int kLayers = 4;

    explicit PlainGlYardTerrainPeer(const yard_frame::Recording& recording) : recording_(recording) {
        if (!context_.current() || recording_.layers.empty()) return;
        for (int count = 1; count <= kLayers; ++count) {
            LayerProgram& p = programs_[count - 1];
            p.program = linkPlainGlProgram(kChunkVertex, fragmentOf(count).c_str());
            if (!p.program) return;
            p.view_projection = glGetUniformLocation(p.program, "viewProjection");
            p.pixel_shift = glGetUniformLocation(p.program, "pixelShift");
            p.picks = glGetUniformLocation(p.program, "picks");
            p.colours = glGetUniformLocation(p.program, "layerColours");
            glUseProgram(p.program);
            for (int k = 0; k < count; ++k) {
                const std::string name = "layer" + std::to_string(k);
                glUniform1i(glGetUniformLocation(p.program, name.c_str()), k);
            }
        }
        sun_ = linkPlainGlProgram(kQuadVertex, recording_.lighting.camera_light ? kSunAndCameraFragment : kSunFragment);
        if (!sun_) return;
        glUseProgram(sun_);
        glUniform1i(glGetUniformLocation(sun_, "albedoTarget"), 0);
        glUniform1i(glGetUniformLocation(sun_, "normalTarget"), 1);
        glUniform1i(glGetUniformLocation(sun_, "surfaceTarget"), 2);
        glUniform1i(glGetUniformLocation(sun_, "depthTarget"), 3);
        const yard_frame::Lighting& l = recording_.lighting;
        glUniform3fv(glGetUniformLocation(sun_, "toSun"), 1, l.to_sun);
        glUniform3fv(glGetUniformLocation(sun_, "sunColour"), 1, l.sun);
        glUniform3fv(glGetUniformLocation(sun_, "skyTop"), 1, l.sky_top);
        glUniform3fv(glGetUniformLocation(sun_, "skyHorizon"), 1, l.sky_horizon);
        glUniform3fv(glGetUniformLocation(sun_, "cameraLightColour"), 1, l.camera_light_colour);
        sun_inverse_ = glGetUniformLocation(sun_, "inverseViewProjection");
        sun_camera_ = glGetUniformLocation(sun_, "cameraPosition");
        glUseProgram(0);

        for (const yard_frame::Layer& layer : recording_.layers) {
            GLuint t = 0;
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            if (layer.bgra.empty()) {
                // A slot without a material samples black, as an empty stage does.
                const std::uint8_t black[4] = {0, 0, 0, 255};
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, black);
            } else {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(layer.width),
                             static_cast<GLsizei>(layer.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, layer.bgra.data());
            }
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            layer_textures_.push_back(t);
        }

        for (const yard_frame::Mesh& mesh : recording_.meshes) {
            GpuMesh m;
            if (mesh.stride == yard_frame::kChunkStride) {
                upload(mesh, m);
                pickLayers(mesh, m);
            }
            meshes_.push_back(m);
        }
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenVertexArrays(1, &quad_array_);
        glBindVertexArray(quad_array_);
        glGenBuffers(1, &quad_buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, quad_buffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glEnableVertexAttribArray(0);
        glBindVertexArray(0);
        ok_ = true;
    }
    ~PlainGlYardTerrainPeer() {
        if (!context_.makeCurrent()) return;
        deletePlainGlYardObjects(meshes_, targets_);
        glDeleteTextures(static_cast<GLsizei>(layer_textures_.size()), layer_textures_.data());
        glDeleteBuffers(1, &quad_buffer_);
        glDeleteVertexArrays(1, &quad_array_);
        for (LayerProgram& p : programs_) glDeleteProgram(p.program);
        glDeleteProgram(sun_);
    }
    PlainGlYardTerrainPeer(const PlainGlYardTerrainPeer&) = delete;
    PlainGlYardTerrainPeer& operator=(const PlainGlYardTerrainPeer&) = delete;

    bool ok() const { return ok_; }

    // The next frame of the lap: each pass's chunks into its G-buffer, the full-size pass lit; flushed as the
    // headless present flushes.
    void frame() {
        const std::vector<yard_frame::Pass>& passes = recording_.frames[next_];
        next_ = (next_ + 1) % recording_.frames.size();
        for (const yard_frame::Pass& pass : passes) drawPass(pass);
        glBindVertexArray(0);
        glFlush();
    }
    void finish() { glFinish(); }
    void restartLap() { next_ = 0; }

    // While spans are given, each frame finishes the GPU after its clear, its chunks and its light and adds the
    // seconds of each step, the process's processor time, the calling thread's and the wall clock's, to its entry.
    struct Step {
        double cpu = 0.0, own = 0.0, wall = 0.0;
    };
    struct Spans {
        Step clear, chunks, light;
    };
    void timeSpans(Spans* spans) {
        spans_ = spans;
        if (spans_) {
            glFinish();
            span_cpu_mark_ = processSeconds();
            span_own_mark_ = threadSeconds();
            span_wall_mark_ = std::chrono::steady_clock::now();
        }
    }

    // The accumulation target of the last lit pass as 8-bit RGBA, top row first as the engine's targets keep
    // it, and which of its pixels the ground covers; empty when no pass was lit.
    struct Lit {
        std::vector<std::uint8_t> rgba;
        std::vector<bool> ground;
    };
    Lit readLit() {
        Lit lit;
        auto found = targets_.find({yard_frame::kWidth, yard_frame::kHeight});
        if (found == targets_.end()) return lit;
        const int w = yard_frame::kWidth, h = yard_frame::kHeight;
        std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        std::vector<float> depth(static_cast<size_t>(w) * h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, found->second.gbuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        lit.rgba.resize(rgba.size());
        lit.ground.resize(depth.size());
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y) {
            const size_t from = static_cast<size_t>(h - 1 - y);
            std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(from * row), row,
                        lit.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
            for (int x = 0; x < w; ++x)
                lit.ground[static_cast<size_t>(y) * w + x] = depth[from * w + static_cast<size_t>(x)] < 1.0f;
        }
        return lit;
    }

private:
    struct GpuMesh : PlainGlYardMesh {
        // The layers the mesh weighs anywhere, in slot order, and how many.
        GLint picks[kLayers] = {0, 0, 0, 0};
        int layers = 0;
    };
    struct LayerProgram {
        GLuint program = 0;
        GLint view_projection = -1, pixel_shift = -1, picks = -1, colours = -1;
        // Whether the pass's matrix is on it yet.
        bool set = false;
    };
    struct Target {
        GLuint gbuffer = 0, accumulation = 0;
        GLuint colour[4] = {};
        GLuint depth = 0;
        std::array<GLuint, 2> framebuffers() const { return {gbuffer, accumulation}; }
        std::array<GLuint, 5> textures() const { return {colour[0], colour[1], colour[2], colour[3], depth}; }
    };

    static void upload(const yard_frame::Mesh& mesh, GpuMesh& m) {
        glGenVertexArrays(1, &m.array);
        glBindVertexArray(m.array);
        glGenBuffers(1, &m.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size()), mesh.vertices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &m.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * 2), mesh.indices.data(),
                     GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(mesh.stride);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(32));
        for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
        m.count = static_cast<GLsizei>(mesh.indices.size());
    }

    // The weights sit in the vertex's last four bytes. A mesh that weighs no layer blends to black with any
    // one layer, so it keeps the first.
    void pickLayers(const yard_frame::Mesh& mesh, GpuMesh& m) const {
        unsigned used = 0;
        for (size_t v = 0; v + mesh.stride <= mesh.vertices.size(); v += mesh.stride) {
            for (unsigned k = 0; k < kLayers; ++k) {
                if (mesh.vertices[v + 32 + k] != 0) used |= 1u << k;
            }
        }
        const int slots = std::min(static_cast<int>(recording_.layers.size()), kLayers);
        for (int k = 0; k < slots; ++k) {
            if (used & (1u << k)) m.picks[m.layers++] = k;
        }
        if (m.layers == 0) m.layers = 1;
    }

    const Target& target(int width, int height) {
        auto found = targets_.find({width, height});
        if (found != targets_.end()) return found->second;
        Target t;
        glGenTextures(4, t.colour);
        for (GLuint c : t.colour) {
            glBindTexture(GL_TEXTURE_2D, c);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            nearest();
        }
        glGenTextures(1, &t.depth);
        glBindTexture(GL_TEXTURE_2D, t.depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        nearest();
        t.gbuffer = plainGlFramebuffer({t.colour[0], t.colour[1], t.colour[2], t.colour[3]}, t.depth);
        t.accumulation = plainGlFramebuffer({t.colour[3]}, 0);
        return targets_.emplace(std::make_pair(width, height), t).first->second;
    }
    static void nearest() {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    void drawPass(const yard_frame::Pass& pass) {
        const Target& t = target(pass.width, pass.height);
        glBindFramebuffer(GL_FRAMEBUFFER, t.gbuffer);
        glViewport(0, 0, pass.width, pass.height);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (spans_) spanEnded(spans_->clear);
        for (int k = 0; k < kLayers; ++k) programs_[k].set = false;
        const LayerProgram* bound = nullptr;
        const GLint* bound_picks = nullptr;
        for (const yard_frame::Draw& d : pass.draws) {
            const GpuMesh& m = meshes_[static_cast<size_t>(d.mesh)];
            if (!m.array) continue;
            LayerProgram& p = programs_[m.layers - 1];
            if (&p != bound) {
                glUseProgram(p.program);
                if (!p.set) {
                    glUniformMatrix4fv(p.view_projection, 1, GL_FALSE, pass.view_projection);
                    glUniform2f(p.pixel_shift, 1.0f / static_cast<float>(pass.width),
                                -1.0f / static_cast<float>(pass.height));
                    p.set = true;
                }
                bound = &p;
                bound_picks = nullptr;
            }
            if (!bound_picks || !std::equal(m.picks, m.picks + m.layers, bound_picks)) {
                float colours[kLayers * 3] = {};
                for (int j = 0; j < m.layers; ++j) {
                    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(j));
                    glBindTexture(GL_TEXTURE_2D, layer_textures_[static_cast<size_t>(m.picks[j])]);
                    std::copy_n(recording_.layers[static_cast<size_t>(m.picks[j])].colour, 3, colours + 3 * j);
                }
                glUniform4iv(p.picks, 1, m.picks);
                glUniform3fv(p.colours, kLayers, colours);
                bound_picks = m.picks;
            }
            glDepthMask(d.depth_write ? GL_TRUE : GL_FALSE);
            glBindVertexArray(m.array);
            glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_SHORT, nullptr);
        }
        if (spans_) spanEnded(spans_->chunks);
        if (pass.width == yard_frame::kWidth && pass.height == yard_frame::kHeight) light(pass, t);
        if (spans_) spanEnded(spans_->light);
    }

    static double secondsOf(clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    static double processSeconds() { return secondsOf(CLOCK_PROCESS_CPUTIME_ID); }
    static double threadSeconds() { return secondsOf(CLOCK_THREAD_CPUTIME_ID); }
    void spanEnded(Step& into) {
        glFinish();
        const double now = processSeconds();
        const double own = threadSeconds();
        const auto wall = std::chrono::steady_clock::now();
        into.cpu += now - span_cpu_mark_;
        into.own += own - span_own_mark_;
        into.wall += std::chrono::duration<double>(wall - span_wall_mark_).count();
        span_cpu_mark_ = now;
        span_own_mark_ = own;
        span_wall_mark_ = wall;
    }

    void light(const yard_frame::Pass& pass, const Target& t) {
        glBindFramebuffer(GL_FRAMEBUFFER, t.accumulation);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glUseProgram(sun_);
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            glBindTexture(GL_TEXTURE_2D, t.colour[i]);
        }
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, t.depth);
        if (recording_.lighting.camera_light) {
            // The engine's matrices take row vectors: GL reads them as the transposed column form directly.
            const glm::mat4 vp = glm::make_mat4(pass.view_projection);
            const glm::mat4 inverse = glm::inverse(vp);
            glUniformMatrix4fv(sun_inverse_, 1, GL_FALSE, glm::value_ptr(inverse));
            const glm::mat4 camera = glm::inverse(glm::make_mat4(pass.view));
            glUniform3f(sun_camera_, camera[3][0], camera[3][1], camera[3][2]);
        }
        glBindVertexArray(quad_array_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisable(GL_BLEND);
    }

    // The blend of `count` layers: each picked layer's weight, texel and colour, divided by the weights' sum.
    static std::string fragmentOf(int count) {
        std::string s = "#version 330 core\n#define LAYERS " + std::to_string(count) + "\n";
        for (int k = 0; k < count; ++k) s += "uniform sampler2D layer" + std::to_string(k) + ";\n";
        s += kChunkFragment;
        return s;
    }

    // Points are row vectors times the engine's matrix; GL's depth runs from -w where the engine's starts at 0.
    // The engine's pixel centres lie on whole coordinates, half a pixel right of and below GL's: the shift
    // samples the ground where the engine's pixels do.
    static constexpr const char* kChunkVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texcoord;
layout(location = 3) in vec4 weights;
uniform mat4 viewProjection;
uniform vec2 pixelShift;
uniform ivec4 picks;
out vec3 vNormal;
out vec2 vTexcoord;
out vec4 vWeights;
void main() {
    vec4 p = viewProjection * vec4(position, 1.0);
    gl_Position = vec4(p.xy + pixelShift * p.w, 2.0 * p.z - p.w, p.w);
    vNormal = normal;
    vTexcoord = texcoord;
    vWeights = vec4(weights[picks.x], weights[picks.y], weights[picks.z], weights[picks.w]);
}
)";
    static constexpr const char* kChunkFragment = R"(
uniform vec3 layerColours[4];
in vec3 vNormal;
in vec2 vTexcoord;
in vec4 vWeights;
layout(location = 0) out vec4 albedoOut;
layout(location = 1) out vec4 normalOut;
layout(location = 2) out vec4 surfaceOut;
layout(location = 3) out vec4 accumulationOut;
void main() {
    vec3 sum = vWeights.x * texture(layer0, vTexcoord).rgb * layerColours[0];
    float total = vWeights.x;
#if LAYERS > 1
    sum += vWeights.y * texture(layer1, vTexcoord).rgb * layerColours[1];
    total += vWeights.y;
#endif
#if LAYERS > 2
    sum += vWeights.z * texture(layer2, vTexcoord).rgb * layerColours[2];
    total += vWeights.z;
#endif
#if LAYERS > 3
    sum += vWeights.w * texture(layer3, vTexcoord).rgb * layerColours[3];
    total += vWeights.w;
#endif
    albedoOut = vec4(total > 0.0 ? sum / total : sum, 0.2);
    normalOut = vec4(normalize(vNormal) * 0.5 + 0.5, 0.0);
    surfaceOut = vec4(8.0 / 128.0, 1.0, 0.0, 0.0);
    accumulationOut = vec4(0.0, 0.0, 0.0, 1.0);
}
)";
    static constexpr const char* kQuadVertex = R"(#version 330 core
layout(location = 0) in vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }
)";
    // The sun's light C max(0, D . N) and the sky's ambient, mixed from horizon to top by the normal's height,
    // times the albedo and the occlusion; the cleared background has no albedo and adds nothing.
#define PLAIN_GL_SUN_COMMON                                                                        \
    "uniform sampler2D albedoTarget;\n"                                                            \
    "uniform sampler2D normalTarget;\n"                                                            \
    "uniform sampler2D surfaceTarget;\n"                                                           \
    "uniform sampler2D depthTarget;\n"                                                             \
    "uniform vec3 toSun;\n"                                                                        \
    "uniform vec3 sunColour;\n"                                                                    \
    "uniform vec3 skyTop;\n"                                                                       \
    "uniform vec3 skyHorizon;\n"                                                                   \
    "out vec4 colour;\n"                                                                           \
    "vec3 sunAndSky(vec3 n) {\n"                                                                   \
    "    float facing = max(0.0, dot(toSun, n));\n"                                                \
    "    return sunColour * facing + mix(skyHorizon, skyTop, clamp(n.y * 0.5 + 0.5, 0.0, 1.0));\n" \
    "}\n"                                                                                          \
    "vec3 unpackNormal(vec3 stored) {\n"                                                           \
    "    vec3 n = stored * 2.0 - 1.0; float len = length(n);\n"                                    \
    "    return len > 0.0 ? n / len : vec3(0.0);\n"                                                \
    "}\n"
    static constexpr const char* kSunFragment = "#version 330 core\n" PLAIN_GL_SUN_COMMON R"(
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 albedo = texelFetch(albedoTarget, p, 0).rgb;
    vec3 n = unpackNormal(texelFetch(normalTarget, p, 0).rgb);
    colour = vec4(albedo * sunAndSky(n) * texelFetch(surfaceTarget, p, 0).g, 1.0);
}
)";
    // With the camera's light, reaching 10000 units, the point comes back from the stored depth.
    static constexpr const char* kSunAndCameraFragment = "#version 330 core\n" PLAIN_GL_SUN_COMMON R"(
uniform mat4 inverseViewProjection;
uniform vec3 cameraPosition;
uniform vec3 cameraLightColour;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 albedo = texelFetch(albedoTarget, p, 0).rgb;
    vec3 n = unpackNormal(texelFetch(normalTarget, p, 0).rgb);
    vec2 ndc = (vec2(p) + 0.5) / vec2(textureSize(depthTarget, 0)) * 2.0 - 1.0;
    float depth = texelFetch(depthTarget, p, 0).r;
    vec4 w = inverseViewProjection * vec4(ndc, depth, 1.0);
    vec3 toLight = cameraPosition - w.xyz / w.w;
    float d = length(toLight);
    vec3 camera = d < 10000.0 && d > 0.0 ? cameraLightColour * (1.0 - d / 10000.0) * max(0.0, dot(n, toLight / d))
                                         : vec3(0.0);
    colour = vec4(albedo * (sunAndSky(n) + camera) * texelFetch(surfaceTarget, p, 0).g, 1.0);
}
)";
#undef PLAIN_GL_SUN_COMMON

    PlainGlContext context_;
    const yard_frame::Recording& recording_;
    LayerProgram programs_[kLayers];
    GLuint sun_ = 0;
    GLint sun_inverse_ = -1, sun_camera_ = -1;
    std::vector<GLuint> layer_textures_;
    std::vector<GpuMesh> meshes_;
    std::map<std::pair<int, int>, Target> targets_;
    GLuint quad_array_ = 0, quad_buffer_ = 0;
    size_t next_ = 0;
    Spans* spans_ = nullptr;
    double span_cpu_mark_ = 0.0, span_own_mark_ = 0.0;
    std::chrono::steady_clock::time_point span_wall_mark_;
    bool ok_ = false;
};
