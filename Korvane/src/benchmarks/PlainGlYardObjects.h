// What the yard's plain GL peers keep in GL and give back the same way: each
// recorded mesh in static buffers of its own with its vertex array, and the
// framebuffers and textures of each pass size's target.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "BenchSupport/PlainGl.h"

struct PlainGlYardMesh {
    GLuint array = 0, vertices = 0, indices = 0;
    GLsizei count = 0;
};

// Deletes the meshes and the targets, where the peer's context is current. A target names its objects through
// framebuffers() and textures(); names of 0 are skipped by GL.
template <typename Mesh, typename Target>
void deletePlainGlYardObjects(const std::vector<Mesh>& meshes, const std::map<std::pair<int, int>, Target>& targets) {
    for (const PlainGlYardMesh& m : meshes) {
        glDeleteBuffers(1, &m.vertices);
        glDeleteBuffers(1, &m.indices);
        glDeleteVertexArrays(1, &m.array);
    }
    for (const auto& [size, t] : targets) {
        for (const GLuint f : t.framebuffers()) glDeleteFramebuffers(1, &f);
        for (const GLuint x : t.textures()) glDeleteTextures(1, &x);
    }
}
