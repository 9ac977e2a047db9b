/*
 * Compares quadtree nodes by the squared distance from their box centres to one shared reference
 * point, so the point must be set before a sort and stay unchanged while it runs.
 */
#include "Terrain/TerrainNodeOrder.h"

#include "Kernel/AABB.h"
#include "Terrain/TerrainQuadtree.h"

namespace {
Point3D& reference() {
    static Point3D point(0.0f, 0.0f, 0.0f);
    return point;
}

float squaredDistanceToCentre(uint32_t node) {
    const AABB box = nodeBounds(node);
    const Point3D centre = (box.GetMin() + box.GetMax()) * 0.5f;
    return centre.dist2(reference());
}
}  // namespace

void setNodeDistanceReference(const Point3D& point) { reference() = point; }

const Point3D& getNodeDistanceReference() { return reference(); }

bool compareNodeDistance(uint32_t a, uint32_t b) { return squaredDistanceToCentre(a) < squaredDistanceToCentre(b); }
