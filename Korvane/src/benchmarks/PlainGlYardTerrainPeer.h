// The plain GL peer of the yard's lit terrain: the recorded lap's chunk
// triangles drawn from the same 36-byte vertices (position, normal, texture
// coordinate, four layer weights) with the same map-material textures and
// colours, into the G-buffer's four 8-bit targets and a 24-bit depth texture
// of the pass's size, blended layer by layer as the vertex weighs them; then
// the sun with the sky's two-colour ambient (and the camera's light where the
// weather has it) added from one full-screen pass into the accumulation
// target. Each mesh gets the program of the number of layers it weighs at
// all, with those layers' textures bound, as a chunk does. Then the engine's
// post chain, written plainly: the dome's fog in one full-screen pass that
// reads the lit target and the depth (the view distance worked out in place),
// lays the recorded sky where nothing was drawn and adds the sun's mask; the
// bloom's 4 x 4 box down to 320 x 180, its two 9-tap blurs, the luminance
// with one frame of history in 8 x 8 float targets, and its composition,
// drawn straight into the back-buffer target. The sky dome and the sun's mask
// are the recorded lap's, one texture of each a frame, not drawn again.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport/CpuSeconds.h"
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
        ok_ = makePostChain();
    }
    ~PlainGlYardTerrainPeer() {
        if (!context_.makeCurrent()) return;
        deletePlainGlYardObjects(meshes_, targets_);
        glDeleteTextures(static_cast<GLsizei>(layer_textures_.size()), layer_textures_.data());
        glDeleteBuffers(1, &quad_buffer_);
        glDeleteVertexArrays(1, &quad_array_);
        for (LayerProgram& p : programs_) glDeleteProgram(p.program);
        glDeleteProgram(sun_);
        for (GLuint program : {fog_, downscale_, blur_h_, blur_v_, luminance_, finalize_}) glDeleteProgram(program);
        glDeleteTextures(static_cast<GLsizei>(frame_textures_.size()), frame_textures_.data());
        for (const GLuint f : post_.framebuffers()) glDeleteFramebuffers(1, &f);
        for (const GLuint x : post_.textures()) glDeleteTextures(1, &x);
    }
    PlainGlYardTerrainPeer(const PlainGlYardTerrainPeer&) = delete;
    PlainGlYardTerrainPeer& operator=(const PlainGlYardTerrainPeer&) = delete;

    bool ok() const { return ok_; }

    // The next frame of the lap: each pass's chunks into its G-buffer, the full-size pass lit; flushed as the
    // headless present flushes.
    void frame() {
        const std::vector<yard_frame::Pass>& passes = recording_.frames[next_];
        drawn_ = next_;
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
        Step clear, chunks, light, fog, bloom;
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

    // The back-buffer target the last frame's chain ended in, as 8-bit RGBA, top row first.
    std::vector<std::uint8_t> readPicture() {
        const int w = yard_frame::kWidth, h = yard_frame::kHeight;
        std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4), top(rgba.size());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, post_.back_buffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y)
            std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(h - 1 - y) * row), row,
                        top.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
        return top;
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
        if (pass.width != yard_frame::kWidth || pass.height != yard_frame::kHeight) return;
        light(pass, t);
        if (spans_) spanEnded(spans_->light);
        fog(t);
        if (spans_) spanEnded(spans_->fog);
        bloom();
        if (spans_) spanEnded(spans_->bloom);
    }

    static double processSeconds() { return bench_support::processSeconds(); }
    static double threadSeconds() { return bench_support::threadSeconds(); }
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

    // The chain's own targets: the fogged picture, the blur's two 320 x 180 textures, the luminance's two 8 x 8
    // float textures (its history, starting grey), and the back buffer; the per-frame sky and sun textures.
    struct PostTargets {
        GLuint fogged = 0, fogged_texture = 0;
        GLuint blur[2] = {}, blur_texture[2] = {};
        GLuint luminance[2] = {}, luminance_texture[2] = {};
        GLuint back_buffer = 0, back_buffer_texture = 0;
        std::array<GLuint, 6> framebuffers() const {
            return {fogged, blur[0], blur[1], luminance[0], luminance[1], back_buffer};
        }
        std::array<GLuint, 6> textures() const {
            return {fogged_texture,       blur_texture[0],      blur_texture[1],
                    luminance_texture[0], luminance_texture[1], back_buffer_texture};
        }
    };
    static constexpr int kBlurWidth = 320, kBlurHeight = 180, kLuminanceSize = 8;
    static constexpr float kStartLuminance = 0.3f;

    static GLuint colourTexture(GLenum format, int width, int height, GLenum type) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA, type, nullptr);
        nearest();
        return t;
    }
    // A recorded frame's sky or sun: bilinear, as the fog samples them, its rows top first as recorded.
    static GLuint smallTexture(const yard_frame::SmallTexture& small) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        const auto size = static_cast<GLsizei>(small.size);
        if (small.ten_bits) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB10_A2, size, size, 0, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV,
                         small.texels.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_BYTE, small.texels.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }
    static GLuint linkWithUnits(const char* fragment, std::initializer_list<const char*> samplers) {
        const GLuint program = linkPlainGlProgram(kQuadVertex, fragment);
        if (!program) return 0;
        glUseProgram(program);
        GLint unit = 0;
        for (const char* name : samplers) glUniform1i(glGetUniformLocation(program, name), unit++);
        return program;
    }

    bool makePostChain() {
        const yard_frame::PostChain& chain = recording_.post;
        if (!chain.failure.empty() || chain.frames.size() != recording_.frames.size()) return false;
        fog_ = linkWithUnits(kFogFragment, {"litTarget", "depthTarget", "skyTexture", "sunMask"});
        downscale_ = linkWithUnits(kDownscaleFragment, {"picture"});
        blur_h_ = linkWithUnits(kBlurHFragment, {"picture"});
        blur_v_ = linkWithUnits(kBlurVFragment, {"picture"});
        luminance_ = linkWithUnits(kLuminanceFragment, {"blurred", "previous"});
        finalize_ = linkWithUnits(kFinalizeFragment, {"picture", "blurred", "previous"});
        if (!fog_ || !downscale_ || !blur_h_ || !blur_v_ || !luminance_ || !finalize_) return false;
        glUseProgram(fog_);
        glUniform2f(glGetUniformLocation(fog_, "planes"), chain.near_plane, chain.far_plane);
        glUniform1f(glGetUniformLocation(fog_, "density"), chain.fog_density);
        glUniform2f(glGetUniformLocation(fog_, "startMax"), chain.fog_start, chain.fog_max);
        glUniform1i(glGetUniformLocation(fog_, "useSunMask"), chain.sun_mask ? 1 : 0);
        glUseProgram(finalize_);
        glUniform1f(glGetUniformLocation(finalize_, "saturation"), chain.saturation);
        glUniform1f(glGetUniformLocation(finalize_, "adjustmentMult"), chain.mult);
        glUniform1f(glGetUniformLocation(finalize_, "adjustmentAdd"), chain.add);
        glUniform1f(glGetUniformLocation(finalize_, "detailBloom"), chain.detail_bloom);
        glUniform1f(glGetUniformLocation(finalize_, "lensBloom"), chain.lens_bloom);
        glUniform1f(glGetUniformLocation(finalize_, "fade"), chain.fade);
        glUseProgram(0);

        for (const yard_frame::PostFrame& f : chain.frames) {
            frame_textures_.push_back(smallTexture(f.sky));
            // Without the mask the pass samples nothing of it; a black texel stands in.
            yard_frame::SmallTexture black;
            black.size = 1;
            black.texels = {0, 0, 0, 255};
            frame_textures_.push_back(smallTexture(chain.sun_mask ? f.sun : black));
        }
        const int w = yard_frame::kWidth, h = yard_frame::kHeight;
        post_.fogged_texture = colourTexture(GL_RGBA8, w, h, GL_UNSIGNED_BYTE);
        post_.fogged = plainGlFramebuffer({post_.fogged_texture});
        post_.back_buffer_texture = colourTexture(GL_RGBA8, w, h, GL_UNSIGNED_BYTE);
        post_.back_buffer = plainGlFramebuffer({post_.back_buffer_texture});
        for (int i = 0; i < 2; ++i) {
            post_.blur_texture[i] = colourTexture(GL_RGBA8, kBlurWidth, kBlurHeight, GL_UNSIGNED_BYTE);
            post_.blur[i] = plainGlFramebuffer({post_.blur_texture[i]});
            post_.luminance_texture[i] = colourTexture(GL_RGBA32F, kLuminanceSize, kLuminanceSize, GL_FLOAT);
            post_.luminance[i] = plainGlFramebuffer({post_.luminance_texture[i]});
            glBindFramebuffer(GL_FRAMEBUFFER, post_.luminance[i]);
            glClearColor(kStartLuminance, kStartLuminance, kStartLuminance, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (const GLuint f : post_.framebuffers())
            if (!f) return false;
        return true;
    }

    void fullScreen(GLuint framebuffer, int width, int height, GLuint program, std::initializer_list<GLuint> textures) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
        glUseProgram(program);
        GLenum unit = 0;
        for (GLuint t : textures) {
            glActiveTexture(GL_TEXTURE0 + unit++);
            glBindTexture(GL_TEXTURE_2D, t);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    void fog(const Target& t) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glBindVertexArray(quad_array_);
        fullScreen(post_.fogged, yard_frame::kWidth, yard_frame::kHeight, fog_,
                   {t.colour[3], t.depth, frame_textures_[2 * drawn_], frame_textures_[2 * drawn_ + 1]});
    }

    // The luminance written this frame is read by the next: the composition reads last frame's.
    void bloom() {
        fullScreen(post_.blur[0], kBlurWidth, kBlurHeight, downscale_, {post_.fogged_texture});
        fullScreen(post_.blur[1], kBlurWidth, kBlurHeight, blur_h_, {post_.blur_texture[0]});
        fullScreen(post_.blur[0], kBlurWidth, kBlurHeight, blur_v_, {post_.blur_texture[1]});
        luminance_flip_ = 1 - luminance_flip_;
        const GLuint previous = post_.luminance_texture[1 - luminance_flip_];
        fullScreen(post_.luminance[luminance_flip_], kLuminanceSize, kLuminanceSize, luminance_,
                   {post_.blur_texture[0], previous});
        fullScreen(post_.back_buffer, yard_frame::kWidth, yard_frame::kHeight, finalize_,
                   {post_.fogged_texture, post_.blur_texture[0], previous});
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

    // The dome's fog: the view distance z from the stored depth, 1 - exp(-density (z - start)) of the sky
    // behind the pixel (at most the largest amount), the sky itself where nothing was drawn, the sun's mask
    // added first. The recorded textures keep the engine's rows, top first.
    static constexpr const char* kFogFragment = R"(#version 330 core
uniform sampler2D litTarget;
uniform sampler2D depthTarget;
uniform sampler2D skyTexture;
uniform sampler2D sunMask;
uniform vec2 planes;
uniform float density;
uniform vec2 startMax;
uniform bool useSunMask;
out vec4 colour;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 size = vec2(textureSize(litTarget, 0));
    vec2 uv = vec2(gl_FragCoord.x / size.x, 1.0 - gl_FragCoord.y / size.y);
    vec4 scene = texelFetch(litTarget, p, 0);
    float n = planes.x, f = planes.y;
    float d = texelFetch(depthTarget, p, 0).r;
    float l = clamp((n * f / max(f - d * (f - n), 1e-20) - n) / (f - n), 0.0, 1.0);
    vec3 sky = texture(skyTexture, uv).rgb;
    bool open = l >= 0.99999;
    if (open) scene.rgb = sky;
    if (useSunMask) scene.rgb += texture(sunMask, uv).rgb;
    float distance = max(n + l * (f - n) - startMax.x, 0.0);
    float amount = open ? 0.0 : min(1.0 - exp(-density * distance), startMax.y);
    colour = vec4(mix(scene.rgb, sky, amount), scene.a);
}
)";
    // The bloom's passes keep 8 bits: a tenth of a step added fixes which way a mean half-way between two rounds.
#define PLAIN_GL_BLOOM_COMMON                  \
    "#version 330 core\n"                      \
    "#define LUMA vec3(0.299, 0.587, 0.114)\n" \
    "#define ROUNDING_GUARD (0.1 / 255.0)\n"   \
    "out vec4 colour;\n"
    // The mean of the 4 x 4 picture texels under the blur texel.
    static constexpr const char* kDownscaleFragment = PLAIN_GL_BLOOM_COMMON R"(
uniform sampler2D picture;
void main() {
    ivec2 corner = ivec2(gl_FragCoord.xy) * 4;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) sum += texelFetch(picture, corner + ivec2(i, j), 0);
    colour = sum / 16.0 + ROUNDING_GUARD;
}
)";
    // Binomial 9-tap blur, weights (1, 8, 28, 56, 70, 56, 28, 8, 1) / 256, edges clamped.
#define PLAIN_GL_BLUR(STEP)                                                                                  \
    PLAIN_GL_BLOOM_COMMON                                                                                    \
    "uniform sampler2D picture;\n"                                                                           \
    "const float w[5] = float[5](70.0, 56.0, 28.0, 8.0, 1.0);\n"                                             \
    "vec4 at(ivec2 p) { return texelFetch(picture, clamp(p, ivec2(0), textureSize(picture, 0) - 1), 0); }\n" \
    "void main() {\n"                                                                                        \
    "    ivec2 p = ivec2(gl_FragCoord.xy);\n"                                                                \
    "    vec4 sum = w[0] * at(p);\n"                                                                         \
    "    for (int i = 1; i < 5; ++i) sum += w[i] * (at(p - " STEP ") + at(p + " STEP                         \
    "));\n"                                                                                                  \
    "    colour = sum / 256.0 + ROUNDING_GUARD;\n"                                                           \
    "}\n"
    static constexpr const char* kBlurHFragment = PLAIN_GL_BLUR("ivec2(i, 0)");
    static constexpr const char* kBlurVFragment = PLAIN_GL_BLUR("ivec2(0, i)");
#undef PLAIN_GL_BLUR
    // Adapted luminance: last frame's p moved a quarter of the way to the mean luminance of a 16 x 9 grid of
    // blurred texels, (20 i + 10, 20 j + 10) counted from the top.
    static constexpr const char* kLuminanceFragment = PLAIN_GL_BLOOM_COMMON R"(
uniform sampler2D blurred;
uniform sampler2D previous;
void main() {
    int top = textureSize(blurred, 0).y - 1;
    float m = 0.0;
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 16; ++i) m += dot(texelFetch(blurred, ivec2(20 * i + 10, top - 20 * j - 10), 0).rgb, LUMA);
    m /= 144.0;
    float p = texelFetch(previous, textureSize(previous, 0) / 2, 0).r;
    float a = p + (m - p) * 0.25;
    colour = vec4(a, a, a, 1.0);
}
)";
    // The composition: exposure e towards mid grey from last frame's luminance, the sharp picture times e,
    // the glow of the bilinear blurred copy's bright parts, saturation, the light adjustment and the fade.
    static constexpr const char* kFinalizeFragment = PLAIN_GL_BLOOM_COMMON R"(
uniform sampler2D picture;
uniform sampler2D blurred;
uniform sampler2D previous;
uniform float saturation;
uniform float adjustmentMult;
uniform float adjustmentAdd;
uniform float detailBloom;
uniform float lensBloom;
uniform float fade;
vec3 blurredAt(ivec2 p) { return texelFetch(blurred, clamp(p, ivec2(0), textureSize(blurred, 0) - 1), 0).rgb; }
void main() {
    vec2 size = vec2(textureSize(blurred, 0));
    vec2 f = gl_FragCoord.xy / vec2(textureSize(picture, 0)) * size - 0.5;
    vec2 i0 = floor(f);
    vec2 a = f - i0;
    ivec2 c = ivec2(i0);
    vec3 b = mix(mix(blurredAt(c), blurredAt(c + ivec2(1, 0)), a.x),
                 mix(blurredAt(c + ivec2(0, 1)), blurredAt(c + ivec2(1, 1)), a.x), a.y);
    vec4 s = texelFetch(picture, ivec2(gl_FragCoord.xy), 0);
    float L = max(texelFetch(previous, textureSize(previous, 0) / 2, 0).r, 0.01);
    float e = clamp(0.5 / L, 0.25, 4.0);
    vec3 g = max(e * b - 0.4, 0.0);
    vec3 c3 = e * s.rgb + detailBloom * 0.5 * g + lensBloom * 0.25 * vec3(dot(g, LUMA));
    float y = dot(c3, LUMA);
    c3 = vec3(y) + (c3 - vec3(y)) * (1.0 + saturation);
    c3 = (c3 * adjustmentMult + adjustmentAdd) * fade;
    colour = vec4(clamp(c3, 0.0, 1.0), s.a);
}
)";
#undef PLAIN_GL_BLOOM_COMMON

    PlainGlContext context_;
    const yard_frame::Recording& recording_;
    LayerProgram programs_[kLayers];
    GLuint sun_ = 0;
    GLint sun_inverse_ = -1, sun_camera_ = -1;
    std::vector<GLuint> layer_textures_;
    std::vector<GpuMesh> meshes_;
    std::map<std::pair<int, int>, Target> targets_;
    GLuint quad_array_ = 0, quad_buffer_ = 0;
    GLuint fog_ = 0, downscale_ = 0, blur_h_ = 0, blur_v_ = 0, luminance_ = 0, finalize_ = 0;
    // Per lap frame, its sky and its sun's mask.
    std::vector<GLuint> frame_textures_;
    PostTargets post_;
    int luminance_flip_ = 0;
    size_t next_ = 0, drawn_ = 0;
    Spans* spans_ = nullptr;
    double span_cpu_mark_ = 0.0, span_own_mark_ = 0.0;
    std::chrono::steady_clock::time_point span_wall_mark_;
    bool ok_ = false;
};
