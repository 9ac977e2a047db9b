#pragma once

// Convex hull builder: turns a cloud of points into a convex polyhedron of at most a given number of vertices,
// either as the grown hull's triangles or, inflated by a skin width, as the polygons of a box cut down by the
// hull's planes. Each call keeps its working state to itself, so builds may run on several threads at once.

#include <cstdint>
#include <vector>

enum ConvexHullFlags : uint32_t {
    HULL_TRIANGLES = 1,      // triangle faces instead of polygons
    HULL_REVERSE_ORDER = 2,  // reverse the winding of every output face
    HULL_SKIN_WIDTH = 4,     // push the hull's planes out by the skin width
};

constexpr uint32_t kConvexHullOk = 0;
constexpr uint32_t kConvexHullFailed = 1;

struct ConvexHullParams {
    uint32_t flags = 0;
    uint32_t pointCount = 0;
    const float* points = nullptr;  // x, y, z of the first point; further points follow at the stride
    uint32_t stride = 3 * sizeof(float);
    float weldTolerance = 0.0f;  // per axis, after the points are scaled to the unit box
    float skinWidth = 0.0f;      // used only with HULL_SKIN_WIDTH
    uint32_t vertexLimit = 0;    // 0 means no limit
};

// Faces wind counter-clockwise seen from outside unless HULL_REVERSE_ORDER is set. Vertices are numbered in the
// order the faces first use them.
struct ConvexHullResult {
    bool polygons = true;
    uint32_t vertexCount = 0;
    std::vector<float> vertices;  // 3 floats a vertex
    uint32_t faceCount = 0;
    uint32_t indexCount = 0;
    std::vector<uint32_t> indices;   // triangles: 3 a face; polygons: each face's indices, face after face
    std::vector<uint8_t> faceSizes;  // polygons only: the vertex count of each face
};

// Returns kConvexHullOk, or kConvexHullFailed with the result untouched: no points, a cloud that spans no volume
// after welding, or a coordinate (or a skin width in use) that is not a finite number.
uint32_t buildConvexHull(const ConvexHullParams& params, ConvexHullResult& result);
uint32_t releaseConvexHull(ConvexHullResult& result);
