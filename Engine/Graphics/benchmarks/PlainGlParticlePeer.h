// The plain GL peer of the particle frame: a context of its own, the same
// sprites in one static vertex buffer with quad indices, the same textures
// and scene depth, and the two programs built from the very GLSL the
// engine's effect passes give the device. Each program gets a small entry of
// the peer's own that maps Direct3D's clip space onto GL's, as the device's
// does; its values go into the same registers, and the blending is the one
// each pass asks for in the effect file (soft: source alpha over the rest;
// glow: source alpha added), each tested against a depth buffer it never
// writes, as both passes ask. It draws into a 1280 x 720 colour target.
#pragma once

#include <d3d9_gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BenchSupport/PlainGl.h"
#include "ParticleFrame.h"
#include "ParticleScene.h"

class PlainGlParticlePeer {
public:
    explicit PlainGlParticlePeer(const particle_frame::PeerInputs& inputs) : inputs_(inputs) {
        using namespace particle_scene;
        if (!context_.current()) return;
        soft_ = program(inputs.soft);
        glow_ = program(inputs.glow);
        if (!soft_.name || !glow_.name) return;

        const std::vector<float> vertices = spriteVertices();
        std::vector<std::uint32_t> indices;
        // Each batch draws from its own first vertex, so one batch's six indices a quad serve all.
        const int largestBatch = kSoftPerBatch > kGlowPerBatch ? kSoftPerBatch : kGlowPerBatch;
        for (std::uint32_t q = 0; q < static_cast<std::uint32_t>(largestBatch); ++q) {
            for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(4 * q + i);
        }
        glGenVertexArrays(1, &array_);
        glBindVertexArray(array_);
        glGenBuffers(1, &vertices_);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &indices_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        constexpr GLsizei kStride = kFloatsPerVertex * sizeof(float);
        attribute(D3DDECLUSAGE_POSITION, 3, 0, kStride);
        attribute(D3DDECLUSAGE_TEXCOORD, 4, 3, kStride);
        attribute(D3DDECLUSAGE_COLOR, 4, 7, kStride);
        glBindVertexArray(0);

        for (int k = 0; k < kTextureKinds; ++k) {
            const std::vector<std::uint8_t> texels = textureTexels(static_cast<TextureKind>(k));
            textures_[k] = texture(kTextureSide, kTextureSide, texels.data(), GL_LINEAR);
        }
        depth_ = texture(kWidth, kHeight, nullptr, GL_NEAREST);
        GLuint depthTarget = framebuffer(depth_);
        glBindFramebuffer(GL_FRAMEBUFFER, depthTarget);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(kSceneDepth, kSceneDepth, kSceneDepth, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &depthTarget);
        colour_ = texture(kWidth, kHeight, nullptr, GL_NEAREST);
        target_ = framebuffer(colour_);
        // The frame's depth buffer, as far as it goes: the sprites are tested against it and never write it.
        glGenTextures(1, &frameDepth_);
        glBindTexture(GL_TEXTURE_2D, frameDepth_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kWidth, kHeight, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, target_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, frameDepth_, 0);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGenQueries(1, &primitives_);
        ok_ = target_ != 0 && glGetError() == GL_NO_ERROR;
    }
    ~PlainGlParticlePeer() {
        if (!context_.current()) return;
        glDeleteQueries(1, &primitives_);
        glDeleteFramebuffers(1, &target_);
        for (GLuint t : textures_) glDeleteTextures(1, &t);
        glDeleteTextures(1, &depth_);
        glDeleteTextures(1, &colour_);
        glDeleteTextures(1, &frameDepth_);
        glDeleteBuffers(1, &vertices_);
        glDeleteBuffers(1, &indices_);
        glDeleteVertexArrays(1, &array_);
        glDeleteProgram(soft_.name);
        glDeleteProgram(glow_.name);
    }
    PlainGlParticlePeer(const PlainGlParticlePeer&) = delete;
    PlainGlParticlePeer& operator=(const PlainGlParticlePeer&) = delete;

    bool ok() const { return ok_; }

    // One frame, flushed as the headless device's present flushes.
    void frame() {
        using namespace particle_scene;
        glBindFramebuffer(GL_FRAMEBUFFER, target_);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBindVertexArray(array_);
        glActiveTexture(GL_TEXTURE0 + inputs_.depth_stage);
        glBindTexture(GL_TEXTURE_2D, depth_);
        // The soft smoke, source alpha over what is there.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        use(soft_);
        for (int b = 0; b < kSoftBatches; ++b) {
            draw(textures_[softTexture(b)], b * kSoftPerBatch, kSoftPerBatch);
        }
        // The sparks, source alpha added.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        use(glow_);
        for (int b = 0; b < kGlowBatches; ++b) {
            draw(textures_[kSpark], kSoftBatches * kSoftPerBatch + b * kGlowPerBatch, kGlowPerBatch);
        }
        glBindVertexArray(0);
        glFlush();
    }
    void finish() { glFinish(); }

    // The triangles one frame hands GL, counted by GL itself.
    std::uint64_t countFrameTriangles() {
        glBeginQuery(GL_PRIMITIVES_GENERATED, primitives_);
        frame();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint64 n = 0;
        glGetQueryObjectui64v(primitives_, GL_QUERY_RESULT, &n);
        return n;
    }

    // The colour target as 8-bit RGBA; the peer's row 0 is the frame's top row, as the clip-space entry flips y.
    std::vector<std::uint8_t> readFrame() {
        using namespace particle_scene;
        std::vector<std::uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

private:
    struct Program {
        GLuint name = 0;
        GLint vertexRegisters = -1, fragmentRegisters = -1, target = -1;
    };

    // The pass's stages with the peer's own entry: the pass's main runs under another name, then its clip
    // position is moved half a pixel and turned upside down as Direct3D's raster expects.
    static std::string withEntry(const std::string& vertex) {
        const size_t lineEnd = vertex.find('\n');
        if (lineEnd == std::string::npos) return std::string();
        return vertex.substr(0, lineEnd + 1) + "#define main passMain\n" + vertex.substr(lineEnd + 1) +
               "\n#undef main\n"
               "uniform vec2 peerTarget;\n"
               "void main() {\n"
               "    passMain();\n"
               "    vec4 p = gl_Position;\n"
               "    p.x += p.w / peerTarget.x;\n"
               "    p.y = -p.y + p.w / peerTarget.y;\n"
               "    p.z = 2.0 * p.z - p.w;\n"
               "    gl_Position = p;\n"
               "}\n";
    }

    Program program(const particle_frame::Pass& pass) {
        Program p;
        const std::string vertex = withEntry(pass.vertex);
        if (vertex.empty()) return p;
        p.name = linkPlainGlProgram(vertex.c_str(), pass.fragment.c_str());
        if (!p.name) return p;
        p.vertexRegisters = glGetUniformLocation(p.name, "vsConstF");
        p.fragmentRegisters = glGetUniformLocation(p.name, "psConstF");
        p.target = glGetUniformLocation(p.name, "peerTarget");
        glUseProgram(p.name);
        for (int stage = 0; stage < 16; ++stage) {
            const GLint sampler = glGetUniformLocation(p.name, ("sampler" + std::to_string(stage)).c_str());
            if (sampler >= 0) glUniform1i(sampler, stage);
        }
        glUseProgram(0);
        return p;
    }

    // The values both passes read, in the registers the effect file gave them.
    void use(const Program& p) {
        using namespace particle_scene;
        glUseProgram(p.name);
        float registers[256][4] = {};
        auto put = [&](const particle_frame::Registers& r, const float* values, unsigned floats) {
            for (unsigned i = 0; i < floats && i / 4 < r.count; ++i) registers[r.first + i / 4][i % 4] = values[i];
        };
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        put(inputs_.model_view, identity, 16);
        put(inputs_.projection, projectionRows().data(), 16);
        put(inputs_.ambient, kAmbient, 3);
        put(inputs_.diffuse, kDiffuse, 3);
        const float size[2] = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
        put(inputs_.target_size, size, 2);
        const float depth[3] = {kNear, kFar, 1.0f};
        put(inputs_.depth_params, depth, 3);
        unsigned used = 0;
        for (const auto* r : {&inputs_.model_view, &inputs_.projection, &inputs_.ambient, &inputs_.diffuse,
                              &inputs_.target_size, &inputs_.depth_params}) {
            if (r->first + r->count > used) used = r->first + r->count;
        }
        if (p.vertexRegisters >= 0) glUniform4fv(p.vertexRegisters, static_cast<GLsizei>(used), &registers[0][0]);
        if (p.fragmentRegisters >= 0) glUniform4fv(p.fragmentRegisters, static_cast<GLsizei>(used), &registers[0][0]);
        glUniform2f(p.target, static_cast<float>(kWidth), static_cast<float>(kHeight));
    }

    void draw(GLuint texture, int firstSprite, int sprites) {
        glActiveTexture(GL_TEXTURE0 + inputs_.particle_stage);
        glBindTexture(GL_TEXTURE_2D, texture);
        glDrawElementsBaseVertex(GL_TRIANGLES, sprites * 6, GL_UNSIGNED_INT, nullptr,
                                 firstSprite * particle_scene::kVerticesPerSprite);
    }

    void attribute(BYTE usage, GLint floats, int firstFloat, GLsizei stride) {
        const int location = platform::d3d9::vertexAttributeLocation(usage, 0);
        if (location < 0) return;
        glVertexAttribPointer(static_cast<GLuint>(location), floats, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(static_cast<uintptr_t>(firstFloat) * sizeof(float)));
        glEnableVertexAttribArray(static_cast<GLuint>(location));
    }

    static GLuint texture(int width, int height, const void* texels, GLint filter) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }

    static GLuint framebuffer(GLuint colour) { return plainGlFramebuffer({colour}); }

    PlainGlContext context_;
    const particle_frame::PeerInputs& inputs_;
    Program soft_, glow_;
    GLuint array_ = 0, vertices_ = 0, indices_ = 0;
    GLuint textures_[particle_scene::kTextureKinds] = {};
    GLuint depth_ = 0, colour_ = 0, frameDepth_ = 0, target_ = 0, primitives_ = 0;
    bool ok_ = false;
};
