#pragma once

// The cropping path of the hull builder: the grown hull becomes a set of planes (with bevels at sharp edges),
// the planes move out by the skin width, and a box around the points is cut down by them one at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "Asset/ms3d/HullGrowth.h"
#include "Asset/ms3d/HullMath.h"

// A half-edge runs from its own vertex to the vertex of the next half-edge of its facet.
struct PolyHalfEdge {
    int16_t twin = -1;  // the half-edge of the neighbouring facet running the other way; -1 while unknown
    uint8_t vertex = 0;
    uint8_t facet = 0;
};

// Half-edges are stored facet by facet in ascending facet order, each facet's loop counter-clockwise seen from
// outside.
struct ConvexPolyhedron {
    std::vector<HullVec> vertices;
    std::vector<PolyHalfEdge> edges;
    std::vector<HullPlane> facets;
};

// Sizes of the slicing tables; a slice whose input or result does not fit them fails.
constexpr uint32_t kSliceMaxVertices = 256;
constexpr uint32_t kSliceMaxHalfEdges = 512;
constexpr uint32_t kSliceMaxFacets = 128;

constexpr uint32_t kHullMaxCropPlanes = 35;
constexpr float kHullBevelAngleDegrees = 120.0f;

std::unique_ptr<ConvexPolyhedron> boxPolyhedron(const HullVec& lo, const HullVec& hi);
// The part of c under q, or null when the topology breaks or the result would not fit the slicing tables.
std::unique_ptr<ConvexPolyhedron> slicePolyhedron(const ConvexPolyhedron& c, const HullPlane& q, float tolerance);
bool polyhedronIsSound(const ConvexPolyhedron& c, float tolerance);
// False when the planes do not meet in one point (an edge parallel to the cutting plane).
bool intersectThreePlanes(const HullPlane& a, const HullPlane& b, const HullPlane& c, HullVec& point);
int32_t pickCropPlane(const std::vector<HullPlane>& planes, const ConvexPolyhedron& c, float threshold,
                      float tolerance);

bool hullPlanesWithBevels(HullWorkspace& ws, const std::vector<HullVec>& p, uint32_t vertexLimit,
                          std::vector<HullPlane>& planes, float bevelAngleDegrees);

// Face list: the face count, then per face its vertex count and vertex indices in loop order.
struct HullCropOutput {
    std::vector<int32_t> faces;
    std::vector<HullVec> vertices;
};
bool cropBoxByPlanes(HullWorkspace& ws, std::vector<HullPlane> planes, const std::vector<HullVec>& p,
                     uint32_t maxPlanes, float skin, HullCropOutput& out);

// The whole cropping path: planes from the grown hull, then the crop.
bool cropHull(HullWorkspace& ws, const std::vector<HullVec>& p, uint32_t maxPlanes, float bevelAngleDegrees, float skin,
              uint32_t vertexLimit, HullCropOutput& out);
