// Rays, segments and planes with their intersection functions, a circle fit,
// point-line helpers and plane bases.
#pragma once

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"

struct Ray {
    Point3D origin;
    Point3D direction;
};

struct Line3D {
    Point3D start;
    Point3D end;
};

struct Plane3D {
    Point3D normal;
    Point3D point;
};

// Points behind the ray's origin count as hits.
bool intersectPlane(const Ray& ray, const Plane3D& plane, Point3D& out);
// Separating-axis test of a half-line against a box, for tree walks: a ray
// starting outside a slab and pointing away misses; an empty (reset) box is
// never hit.
bool rayIntersectsAABB(const Ray& ray, const AABB& box);
bool intersectLine3DWithPlane3D(const Line3D& line, const Plane3D& plane, Point3D& out);
// Least-squares circle in the x-z plane; sets the y of every point to 0. True
// when it converged (to one unit per axis) within the iteration limit.
bool ApproxCircle(int n, Point3D* points, int iterations, Point3D& centre, float& radius);

// Planes as (nx, ny, nz, w).
void PlanePointOnAxis(const Point4D& plane, Point3D& out);
void PerpendicularVector(const Point3D& normal, Point3D& out);
void BasisFromNormal(const Point3D& normal, matrix_t& out);
void PlaneToMatrix(const Point4D& plane, matrix_t& out);

namespace Util {

void trimVector(Point3D& v, float minLength, float maxLength);
// Distance of p3 from the line through p1 and p2.
float abstandPunktGerade(const Point3D& p1, const Point3D& p2, const Point3D& p3);
// Foot of p on the line through a and b.
Point3D fusspunktPunktGerade(const Point3D& a, const Point3D& b, const Point3D& p);
// The point of segment a-b nearest to p; t is its parameter along the segment.
Point3D getLineIntersecPointDot(const Point3D& p, const Point3D& a, const Point3D& b, bool clamp, float* t = nullptr);

}  // namespace Util
