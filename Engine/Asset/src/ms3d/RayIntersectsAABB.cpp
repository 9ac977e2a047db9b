#include "Asset/src/ms3d/RayIntersectsAABB.h"

#include <cmath>

bool rayIntersectsAABB(const Ray& ray, const AABB& box) {
    if (!box.IsValid()) return false;
    const Point3D c = box.GetCenter();
    const Point3D e = (box.GetMax() - box.GetMin()) * 0.5f;
    const Point3D o = ray.origin - c;
    const Point3D& d = ray.direction;
    // Face axes: the origin lies beyond the box on an axis and the ray points away.
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(o[a]) > e[a] && o[a] * d[a] >= 0.0f) return false;
    }
    // Edge axes, as for the infinite line through the ray.
    if (std::fabs(d.y * o.z - d.z * o.y) > std::fabs(d.y) * e.z + std::fabs(d.z) * e.y) return false;
    if (std::fabs(d.z * o.x - d.x * o.z) > std::fabs(d.x) * e.z + std::fabs(d.z) * e.x) return false;
    if (std::fabs(d.x * o.y - d.y * o.x) > std::fabs(d.x) * e.y + std::fabs(d.y) * e.x) return false;
    return true;
}
