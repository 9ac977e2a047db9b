// A chain of passes replayed by a plain GL program: textures named by the
// caller's numbers (colour or depth, of their own format and size), and
// passes that each draw a few vertices of their own into some of them while
// sampling others, with the blending, depth and colour-mask states the
// caller gives. What program a pass draws with is the caller's: the pass
// calls back to make it current with the pass's textures on their stages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport/PlainGl.h"

class PlainGlPassReplay {
public:
    struct TextureDesc {
        GLenum internal = GL_RGBA8, format = GL_RGBA, type = GL_UNSIGNED_BYTE;
        int width = 0, height = 0;
    };
    // One vertex attribute of a pass's vertices.
    struct Attribute {
        GLuint location = 0;
        GLint size = 4;
        GLenum type = GL_FLOAT;
        GLboolean normalised = GL_FALSE;
        size_t offset = 0;
    };
    struct States {
        bool blend = false;
        GLenum source = GL_ONE, destination = GL_ZERO;
        bool depth_test = false, depth_write = false;
        GLenum depth_function = GL_LESS;
        bool colour_mask[4] = {true, true, true, true};
    };
    using Use = std::function<void(const std::map<int, GLuint>& textures, const GLint (&viewport)[4])>;
    struct Pass {
        // Texture numbers: the colour target (0: none), the depth target (0: none), and what each stage samples.
        unsigned colour = 0, depth = 0;
        std::map<int, unsigned> samples;
        GLint viewport[4] = {0, 0, 0, 0};
        States states;
        std::vector<uint8_t> vertices;
        GLsizei stride = 0, count = 0;
        GLenum mode = GL_TRIANGLE_STRIP;
        std::vector<Attribute> attributes;
        Use use;
    };

    PlainGlPassReplay() = default;
    ~PlainGlPassReplay() { release(); }
    PlainGlPassReplay(const PlainGlPassReplay&) = delete;
    PlainGlPassReplay& operator=(const PlainGlPassReplay&) = delete;

    const std::string& error() const { return error_; }

    // The texture of the number, made with the pixels (rows bottom first in
    // GL's sense; null leaves it undefined); false when the number is taken.
    bool addTexture(unsigned id, const TextureDesc& desc, const void* pixels = nullptr) {
        if (textures_.count(id)) return fail("texture " + std::to_string(id) + " is made twice");
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(desc.internal), desc.width, desc.height, 0, desc.format,
                     desc.type, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        textures_[id] = {t, desc};
        return true;
    }
    GLuint texture(unsigned id) const {
        const auto found = textures_.find(id);
        return found == textures_.end() ? 0 : found->second.first;
    }
    bool has(unsigned id) const { return textures_.count(id) != 0; }
    // The framebuffer drawing into the colour and depth textures, made once; 0 when incomplete.
    GLuint framebuffer(unsigned colour, unsigned depth) {
        const auto key = std::make_pair(colour, depth);
        if (const auto found = framebuffers_.find(key); found != framebuffers_.end()) return found->second;
        GLuint f = 0;
        glGenFramebuffers(1, &f);
        glBindFramebuffer(GL_FRAMEBUFFER, f);
        if (colour) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture(colour), 0);
        if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture(depth), 0);
        const GLenum buffer = colour ? GL_COLOR_ATTACHMENT0 : GL_NONE;
        glDrawBuffers(1, &buffer);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) {
            glDeleteFramebuffers(1, &f);
            f = 0;
        }
        framebuffers_[key] = f;
        return f;
    }

    // The pass, its vertices in a static buffer of their own; false (see error()) for a target or texture not made.
    bool addPass(Pass pass) {
        if (!pass.use) return fail("a pass has no program");
        for (unsigned id : {pass.colour, pass.depth})
            if (id && !has(id)) return fail("a pass draws into texture " + std::to_string(id) + ", never made");
        for (const auto& [stage, id] : pass.samples)
            if (!has(id)) return fail("a pass samples texture " + std::to_string(id) + ", never made");
        if (!framebuffer(pass.colour, pass.depth)) return fail("a pass's framebuffer is incomplete");
        Drawn d;
        glGenVertexArrays(1, &d.array);
        glBindVertexArray(d.array);
        glGenBuffers(1, &d.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, d.buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pass.vertices.size()), pass.vertices.data(),
                     GL_STATIC_DRAW);
        for (const Attribute& a : pass.attributes) {
            glVertexAttribPointer(a.location, a.size, a.type, a.normalised, pass.stride,
                                  reinterpret_cast<const void*>(a.offset));
            glEnableVertexAttribArray(a.location);
        }
        glBindVertexArray(0);
        d.pass = std::move(pass);
        passes_.push_back(std::move(d));
        return true;
    }
    size_t passCount() const { return passes_.size(); }
    Pass& pass(size_t i) { return passes_[i].pass; }

    // The passes from first up to end (every pass by default), in order, flushed as a headless present flushes.
    void frame(size_t first = 0, size_t end = SIZE_MAX) {
        for (size_t i = first; i < std::min(end, passes_.size()); ++i) {
            Drawn& d = passes_[i];
            const Pass& p = d.pass;
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(p.colour, p.depth));
            glViewport(p.viewport[0], p.viewport[1], p.viewport[2], p.viewport[3]);
            apply(p.states);
            std::map<int, GLuint> bound;
            for (const auto& [stage, id] : p.samples) bound[stage] = texture(id);
            p.use(bound, p.viewport);
            glBindVertexArray(d.array);
            glDrawArrays(p.mode, 0, p.count);
        }
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFlush();
    }
    void finish() { glFinish(); }

    // The colour texture as 8-bit RGBA in GL's row order; empty for a number not made.
    std::vector<uint8_t> read(unsigned id) {
        std::vector<uint8_t> rgba;
        const auto found = textures_.find(id);
        if (found == textures_.end()) return rgba;
        const TextureDesc& desc = found->second.second;
        rgba.resize(static_cast<size_t>(desc.width) * desc.height * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer(id, 0));
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, desc.width, desc.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return rgba;
    }

    // Every object made, gone; called by the destructor, in the context they were made in.
    void release() {
        for (Drawn& d : passes_) {
            glDeleteVertexArrays(1, &d.array);
            glDeleteBuffers(1, &d.buffer);
        }
        passes_.clear();
        for (const auto& [key, f] : framebuffers_)
            if (f) glDeleteFramebuffers(1, &f);
        framebuffers_.clear();
        for (const auto& [id, t] : textures_) glDeleteTextures(1, &t.first);
        textures_.clear();
    }

private:
    struct Drawn {
        Pass pass;
        GLuint array = 0, buffer = 0;
    };

    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    static void apply(const States& s) {
        if (s.blend) {
            glEnable(GL_BLEND);
            glBlendFunc(s.source, s.destination);
        } else {
            glDisable(GL_BLEND);
        }
        if (s.depth_test) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(s.depth_function);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
        glDisable(GL_CULL_FACE);
        glColorMask(s.colour_mask[0], s.colour_mask[1], s.colour_mask[2], s.colour_mask[3]);
    }

    std::map<unsigned, std::pair<GLuint, TextureDesc>> textures_;
    std::map<std::pair<unsigned, unsigned>, GLuint> framebuffers_;
    std::vector<Drawn> passes_;
    std::string error_;
};
