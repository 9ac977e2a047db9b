// The plain GL peer of the yard's frames: the recorded lap's triangles drawn
// by a program of its own from the same vertex and index bytes, each mesh in
// static buffers of its own as the engine keeps them, pass by pass into a
// colour and depth target of the pass's size with the pass's view-projection,
// blending and depth writes as each draw had them. Its shading is the plainest
// that reads the vertex: the position's height tints a constant colour. A
// plant's card is spread from its foot in view space by its corner bytes, as
// the foliage effect spreads it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "BenchSupport/PlainGl.h"
#include "PlainGlYardObjects.h"
#include "YardFrame.h"

class PlainGlYardPeer {
public:
    explicit PlainGlYardPeer(const yard_frame::Recording& recording) : recording_(recording) {
        if (!context_.current()) return;
        program_ = linkPlainGlProgram(kVertex, kFragment);
        plant_program_ = linkPlainGlProgram(kPlantVertex, kFragment);
        if (!program_ || !plant_program_) return;
        view_projection_ = glGetUniformLocation(program_, "viewProjection");
        plant_view_ = glGetUniformLocation(plant_program_, "view");
        plant_projection_ = glGetUniformLocation(plant_program_, "projection");
        for (const yard_frame::Mesh& mesh : recording_.meshes) {
            GpuMesh m;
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
            m.plant = mesh.stride == yard_frame::kPlantStride;
            if (m.plant) {
                // The foot as four normalised shorts, then the corner and atlas bytes.
                glVertexAttribPointer(0, 4, GL_SHORT, GL_TRUE, static_cast<GLsizei>(mesh.stride), nullptr);
                glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(mesh.stride),
                                      reinterpret_cast<const void*>(8));
                glEnableVertexAttribArray(1);
            } else {
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(mesh.stride), nullptr);
            }
            glEnableVertexAttribArray(0);
            m.count = static_cast<GLsizei>(mesh.indices.size());
            meshes_.push_back(m);
        }
        glBindVertexArray(0);
        glGenQueries(1, &primitives_);
        ok_ = true;
    }
    ~PlainGlYardPeer() {
        if (!context_.current()) return;
        deletePlainGlYardObjects(meshes_, targets_);
        glDeleteQueries(1, &primitives_);
        glDeleteProgram(program_);
        glDeleteProgram(plant_program_);
    }
    PlainGlYardPeer(const PlainGlYardPeer&) = delete;
    PlainGlYardPeer& operator=(const PlainGlYardPeer&) = delete;

    bool ok() const { return ok_; }

    // The next frame of the lap, flushed as the headless present flushes.
    void frame() {
        const std::vector<yard_frame::Pass>& passes = recording_.frames[next_];
        next_ = (next_ + 1) % recording_.frames.size();
        for (const yard_frame::Pass& pass : passes) {
            glBindFramebuffer(GL_FRAMEBUFFER, target(pass.width, pass.height));
            glViewport(0, 0, pass.width, pass.height);
            glDepthMask(GL_TRUE);
            glClearColor(0.4f, 0.5f, 0.7f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glUseProgram(plant_program_);
            glUniformMatrix4fv(plant_view_, 1, GL_FALSE, pass.view);
            glUniformMatrix4fv(plant_projection_, 1, GL_FALSE, pass.projection);
            glUseProgram(program_);
            glUniformMatrix4fv(view_projection_, 1, GL_FALSE, pass.view_projection);
            bool plants = false;
            for (const yard_frame::Draw& d : pass.draws) {
                if (d.blend) {
                    glEnable(GL_BLEND);
                } else {
                    glDisable(GL_BLEND);
                }
                glDepthMask(d.depth_write ? GL_TRUE : GL_FALSE);
                const GpuMesh& m = meshes_[static_cast<size_t>(d.mesh)];
                if (m.plant != plants) {
                    plants = m.plant;
                    glUseProgram(plants ? plant_program_ : program_);
                }
                glBindVertexArray(m.array);
                glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        glBindVertexArray(0);
        glFlush();
    }
    void finish() { glFinish(); }

    // The triangles one lap hands GL, counted by GL itself.
    std::uint64_t countLapTriangles() {
        next_ = 0;
        std::uint64_t total = 0;
        for (size_t i = 0; i < recording_.frames.size(); ++i) {
            glBeginQuery(GL_PRIMITIVES_GENERATED, primitives_);
            frame();
            glEndQuery(GL_PRIMITIVES_GENERATED);
            GLuint64 n = 0;
            glGetQueryObjectui64v(primitives_, GL_QUERY_RESULT, &n);
            total += n;
        }
        next_ = 0;
        return total;
    }

private:
    struct GpuMesh : PlainGlYardMesh {
        bool plant = false;
    };
    struct Target {
        GLuint framebuffer = 0, colour = 0, depth = 0;
        std::array<GLuint, 1> framebuffers() const { return {framebuffer}; }
        std::array<GLuint, 2> textures() const { return {colour, depth}; }
    };

    GLuint target(int width, int height) {
        auto found = targets_.find({width, height});
        if (found != targets_.end()) return found->second.framebuffer;
        Target t;
        glGenTextures(1, &t.colour);
        glBindTexture(GL_TEXTURE_2D, t.colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenTextures(1, &t.depth);
        glBindTexture(GL_TEXTURE_2D, t.depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glGenFramebuffers(1, &t.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth, 0);
        targets_.emplace(std::make_pair(width, height), t);
        return t.framebuffer;
    }

    // Points are row vectors times the engine's matrix; GL's depth runs from -w where the engine's starts at 0.
    static constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 viewProjection;
out float height;
void main() {
    vec4 p = viewProjection * vec4(position, 1.0);
    gl_Position = vec4(p.xy, 2.0 * p.z - p.w, p.w);
    height = position.y;
}
)";
    // The foot spans +-2048 across and +-512 up; the corner bytes spread the card up to 10 units.
    static constexpr const char* kPlantVertex = R"(#version 330 core
layout(location = 0) in vec4 foot;
layout(location = 1) in vec4 corner;
uniform mat4 view;
uniform mat4 projection;
out float height;
void main() {
    vec3 position = foot.xyz * vec3(2048.0, 512.0, 2048.0);
    vec4 v = view * vec4(position, 1.0);
    v.xy += vec2((corner.x * 255.0 - 127.0) * (10.0 / 255.0), corner.y * 10.0);
    vec4 p = projection * v;
    gl_Position = vec4(p.xy, 2.0 * p.z - p.w, p.w);
    height = position.y;
}
)";
    static constexpr const char* kFragment = R"(#version 330 core
in float height;
out vec4 colour;
void main() { colour = vec4(vec3(0.35, 0.45, 0.25) + vec3(clamp(height / 200.0, 0.0, 0.5)), 0.8); }
)";

    PlainGlContext context_;
    const yard_frame::Recording& recording_;
    GLuint program_ = 0;
    GLuint plant_program_ = 0;
    GLint view_projection_ = -1;
    GLint plant_view_ = -1;
    GLint plant_projection_ = -1;
    GLuint primitives_ = 0;
    std::vector<GpuMesh> meshes_;
    std::map<std::pair<int, int>, Target> targets_;
    size_t next_ = 0;
    bool ok_ = false;
};
