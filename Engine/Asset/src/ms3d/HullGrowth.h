#pragma once

// Hull growth: welding of the input cloud and the incremental hull of at most a given number of vertices. All
// working state lives in a HullWorkspace owned by one build, so hulls can be built on several threads at once.

#include <cstdint>
#include <vector>

#include "Asset/ms3d/HullMath.h"

// The working triangle of hull growth. n[k] is the triangle across the edge opposite corner k, that is the edge
// from the corner after k to the corner after that.
struct HullTriangle {
    int32_t v[3] = {-1, -1, -1};
    int32_t n[3] = {-1, -1, -1};
    int32_t id = -1;
    int32_t furthest = -1;  // -1 while not computed, or when the triangle can no longer be extruded
    float rise = 0.0f;
    bool present = true;  // a deleted triangle keeps its slot so ids are never reused within a build

    bool hasVertex(int32_t p) const { return v[0] == p || v[1] == p || v[2] == p; }
};

// Marks of a point during growth.
enum HullPointMark : uint8_t {
    kHullPointExcluded = 0,
    kHullPointAllowed = 1,
    kHullPointConfirmed = 3,
};

// Answers extreme-point queries exactly as the plain scans do (the first point of the largest dot product), but
// scans only the candidates: the points not strictly inside the hull grown so far. Its vertices are confirmed
// extreme points, which stay allowed for the whole build, so a point strictly inside can never be the largest
// in any direction, not even tied.
class HullPointIndex {
public:
    void build(const std::vector<HullVec>& p);
    // Drops the candidates strictly inside the closed surface of the present triangles, if it is convex.
    void restrict(const std::vector<HullTriangle>& triangles);
    bool empty() const { return points_ == nullptr; }
    // allowed may be null (every point counts); -1 when no point counts.
    int32_t extreme(const HullVec& dir, const std::vector<uint8_t>* allowed) const;
    size_t candidateCount() const { return candidates_.size(); }

private:
    const std::vector<HullVec>* points_ = nullptr;
    void copyCandidates();

    std::vector<int32_t> candidates_;  // in ascending order, so ties resolve as in the plain scan
    std::vector<float> x_, y_, z_;     // the candidates' coordinates, side by side for a quick scan
    std::vector<int32_t> witnesses_;   // the vertices of the surface that dropped candidates
};

struct HullWorkspace {
    std::vector<HullTriangle> triangles;
    std::vector<uint8_t> allowed;
    std::vector<uint8_t> extreme;
    HullPointIndex index;
    // Set when the triangle links stop describing a closed surface; growth then fails instead of going on with it.
    bool broken = false;
    // Plane-test tolerance of the cropping step; each crop sets it from the size of its box.
    float planeTolerance = 0.001f;

    void clearTriangles() {
        triangles.clear();
        broken = false;
    }
    HullVec normalOf(const HullTriangle& t, const std::vector<HullVec>& p) const {
        return hullTriangleNormal(p[t.v[0]], p[t.v[1]], p[t.v[2]]);
    }
};

// Merges points closer than the tolerance on every axis (after scaling the cloud to the unit box) and replaces
// degenerate clouds by an 8-point box. Returns false only when there are no points; else the kept points, in
// the scaled units, and the per-axis scale that restores the input's units.
bool weldHullPoints(uint32_t count, const float* points, uint32_t stride, std::vector<HullVec>& kept, float tolerance,
                    HullVec& scale);

int32_t extremePoint(const std::vector<HullVec>& p, const HullVec& dir);
int32_t extremePointAllowed(const std::vector<HullVec>& p, const HullVec& dir, const std::vector<uint8_t>& allowed);
// An extreme point that stays extreme when the direction wobbles a little; points that do not are excluded from
// later searches. Returns -1 only when no point is allowed.
int32_t sturdyExtremePoint(const std::vector<HullVec>& p, const HullVec& dir, std::vector<uint8_t>& allowed,
                           const HullPointIndex* index = nullptr);

struct HullSimplex {
    int32_t p[4] = {-1, -1, -1, -1};
    bool valid() const { return p[0] >= 0; }
};
HullSimplex findHullSimplex(const std::vector<HullVec>& p, std::vector<uint8_t>& allowed,
                            const HullPointIndex* index = nullptr);

// Grows the hull into ws.triangles; vertexLimit 0 means no limit. False when no hull could be started.
bool growHull(HullWorkspace& ws, const std::vector<HullVec>& p, uint32_t vertexLimit);
