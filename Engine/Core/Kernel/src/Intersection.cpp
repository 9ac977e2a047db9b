/*
 * Answers geometric queries on rays, segments, planes and boxes, fits a circle to points and
 * builds matrices from planes. The two plane tests write their out point only when they return
 * true. PlaneToMatrix takes its axes from BasisFromNormal, which relies on PerpendicularVector,
 * and its position from PlanePointOnAxis; both helpers use sortAxes so that they divide by the
 * largest normal component. A plane comes in two forms: Plane3D holds a point and a normal,
 * Point4D a normal and w, where normal · p = w.
 */
#include "Kernel/Intersection.h"

#include <cmath>

// The sign of t is not checked, so a plane behind the origin counts as a hit too. The parallel
// threshold applies to the raw dot product and therefore scales with the lengths of normal and
// direction.
bool intersectPlane(const Ray& ray, const Plane3D& plane, Point3D& out) {
    const float k = plane.normal.dot(ray.direction);
    if (std::fabs(k) < 0.00001f) return false;
    const float t = -plane.normal.dot(ray.origin - plane.point) / k;
    out = ray.origin + ray.direction * t;
    return true;
}

// Separating axis test in coordinates relative to the box centre, with e as half extents. It
// yields no hit distance, and an origin inside the box passes the face tests for every direction.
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
    // With half extents 1, o = (3, 0, 0) and d = (-1, 0.5, 0), this compares 1.5 with 1.5: the ray
    // grazes the corner and counts as a hit. With d.y = 0.6 it is 1.8 against 1.6, a miss.
    if (std::fabs(d.x * o.y - d.y * o.x) > std::fabs(d.x) * e.y + std::fabs(d.y) * e.x) return false;
    return true;
}

bool intersectLine3DWithPlane3D(const Line3D& line, const Plane3D& plane, Point3D& out) {
    const Point3D d = line.end - line.start;
    const float k = plane.normal.dot(d);
    if (std::fabs(k) < 0.00001f) return false;
    const float t = -plane.normal.dot(line.start - plane.point) / k;
    // Since d spans the whole segment, t is the fraction along it, and both end points count as
    // hits.
    if (t < 0.0f || t > 1.0f) return false;
    out = line.start + d * t;
    return true;
}

// Fixed-point iteration in the xz plane, which also sets y to 0 in the caller's points. False
// after the last iteration still leaves the latest estimate in centre and radius.
bool ApproxCircle(int n, Point3D* points, int iterations, Point3D& centre, float& radius) {
    if (n <= 0 || points == nullptr) return false;
    float mx = 0.0f, mz = 0.0f;
    for (int i = 0; i < n; ++i) {
        points[i].y = 0.0f;
        mx += points[i].x;
        mz += points[i].z;
    }
    mx /= static_cast<float>(n);
    mz /= static_cast<float>(n);
    centre.set(mx, 0.0f, mz);
    for (int it = 0; it < iterations; ++it) {
        float sum = 0.0f, sx = 0.0f, sz = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float dx = points[i].x - centre.x;
            const float dz = points[i].z - centre.z;
            const float len = std::sqrt(dx * dx + dz * dz);
            // A point on the centre has no direction; skipping it avoids a division by zero,
            // though it still counts in n.
            if (len <= 1e-7f) continue;
            sum += len;
            sx += -dx / len;
            sz += -dz / len;
        }
        radius = sum / static_cast<float>(n);
        // The new centre is the mean of the points plus radius times the average unit vector from
        // point to centre.
        const float cx = mx + radius * sx / static_cast<float>(n);
        const float cz = mz + radius * sz / static_cast<float>(n);
        const bool done = std::fabs(cx - centre.x) <= 1.0f && std::fabs(cz - centre.z) <= 1.0f;
        centre.set(cx, 0.0f, cz);
        if (done) return true;
    }
    return false;
}

namespace {

// Axis indices ordered by |n|, smallest first; ties keep the axis order.
void sortAxes(const Point3D& n, int& i0, int& i1, int& i2) {
    int idx[3] = {0, 1, 2};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b + 1 < 3 - a; ++b)
            if (std::fabs(n[idx[b]]) > std::fabs(n[idx[b + 1]])) std::swap(idx[b], idx[b + 1]);
    i0 = idx[0];
    i1 = idx[1];
    i2 = idx[2];
}

}  // namespace

void PlanePointOnAxis(const Point4D& plane, Point3D& out) {
    const Point3D n(plane.x, plane.y, plane.z);
    int i0, i1, i2;
    sortAxes(n, i0, i1, i2);
    out.zero();
    // The point solves normal · p = w with a single component: plane (0, 2, 0, 6) gives (0, 3, 0).
    // The normal must not be zero.
    out[i2] = plane.w / n[i2];
}

void PerpendicularVector(const Point3D& n, Point3D& out) {
    int i0, i1, i2;
    sortAxes(n, i0, i1, i2);
    out[i0] = 0.0f;
    // Dividing by the largest component keeps |r| at most 1. For n = (0, 3, 4), r is 0.75 and out
    // becomes (0, 0.8, -0.6), whose dot product with n is 0.
    const float r = n[i1] / n[i2];
    out[i1] = std::sqrt(1.0f / (r * r + 1.0f));
    out[i2] = -out[i1] * r;
    out.normalize();
}

void BasisFromNormal(const Point3D& normal, matrix_t& out) {
    out.identity();
    const Point3D up = normal.getNormalized();
    Point3D side;
    PerpendicularVector(normal, side);
    out.setUpward(up);
    out.setSideways(side);
    out.setForward(side.cross(normal).getNormalized());
}

void PlaneToMatrix(const Point4D& plane, matrix_t& out) {
    BasisFromNormal(Point3D(plane.x, plane.y, plane.z), out);
    Point3D p;
    PlanePointOnAxis(plane, p);
    // The translation has to come last, because BasisFromNormal resets the whole matrix to
    // identity.
    out.setTrans(p);
}

namespace Util {

void trimVector(Point3D& v, float minLength, float maxLength) {
    const float len = v.mag_exact();
    // A zero vector has no direction to scale, so it stays zero even when minLength is positive.
    if (len == 0.0f) return;
    if (len < minLength)
        v *= minLength / len;
    else if (len > maxLength)
        v *= maxLength / len;
}

float abstandPunktGerade(const Point3D& p1, const Point3D& p2, const Point3D& p3) {
    // Parallelogram area over base length: p1 = (0, 0, 0), p2 = (4, 0, 0), p3 = (1, 3, 0) gives 12
    // / 4 = 3. p1 and p2 must differ.
    return (p3 - p2).cross(p3 - p1).mag_exact() / (p2 - p1).mag_exact();
}

Point3D fusspunktPunktGerade(const Point3D& a, const Point3D& b, const Point3D& p) {
    const Point3D u = (b - a).getNormalized();
    const Point3D w = (p - a).getNormalized();
    return a + (b - a) * u.dot(w);
}

Point3D getLineIntersecPointDot(const Point3D& p, const Point3D& a, const Point3D& b, bool clamp, float* t) {
    const Point3D d = b - a;
    const float len2 = d.magsquared();
    float s = 0.0f;
    // A segment shorter than 0.01 counts as a point: the result is a, and t is reported as 0.
    if (len2 >= 0.0001f) {
        s = (p - a).dot(d) / len2;
        if (clamp) s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    }
    if (t) *t = s;
    return len2 < 0.0001f ? a : a + d * s;
}

}  // namespace Util
