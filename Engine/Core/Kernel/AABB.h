// Axis-aligned bounding box. The empty box (min = +FLT_MAX, max = -FLT_MAX)
// becomes the point itself on the first ExpandBy.
#pragma once

#include <cfloat>
#include <cstdint>

#include "Kernel/Point3D.h"

// Keeps a box as its two corners and works out size, containment, overlap and distance from them.
// Nothing puts the corners in order when two points are given, so IsValid is the way to tell a
// real box from an empty or inverted one. The non-const GetMin and GetMax hand out the corners
// themselves, which lets callers change the box directly.
struct matrix_t;

class AABB {
public:
    AABB() { Reset(); }
    AABB(const Point3D& mn, const Point3D& mx) : min_(mn), max_(mx) {}
    AABB(const Point3D& centre, float sx, float sy, float sz) { Set(centre, sx, sy, sz); }
    AABB(const AABB& o) : min_(o.min_), max_(o.max_) {}
    // Copies the corners only; flag_ keeps the value it had in the target.
    AABB& operator=(const AABB& o) {
        min_ = o.min_;
        max_ = o.max_;
        return *this;
    }

    void Reset() {
        min_.set(FLT_MAX, FLT_MAX, FLT_MAX);
        max_.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    }
    void Set(const Point3D& mn, const Point3D& mx) {
        min_ = mn;
        max_ = mx;
    }
    void Set(const Point3D& centre, float sx, float sy, float sz);

    bool operator==(const AABB& o) const;

    Point3D& GetMin() { return min_; }
    Point3D& GetMax() { return max_; }
    const Point3D& GetMin() const { return min_; }
    const Point3D& GetMax() const { return max_; }
    Point3D GetCenter() const { return (min_ + max_) * 0.5f; }
    void SetCenter(const Point3D& c);
    // Extents are signed. For an empty box -FLT_MAX - FLT_MAX overflows to minus infinity, which
    // Volume then carries on.
    float GetExtentX() const { return max_.x - min_.x; }
    float GetExtentY() const { return max_.y - min_.y; }
    float GetExtentZ() const { return max_.z - min_.z; }
    float Volume() const { return GetExtentX() * GetExtentY() * GetExtentZ(); }
    // Square of half the diagonal: a 2 x 4 x 4 box gives 0.25 * (4 + 16 + 16) = 9, a radius of 3.
    float Radius2() const { return 0.25f * (max_ - min_).magsquared(); }
    float Radius() const { return fastSqrt(Radius2()); }
    // Equal corners count as valid, so a flat box or a single point passes.
    bool IsValid() const { return max_.x >= min_.x && max_.y >= min_.y && max_.z >= min_.z; }

    void ExpandBy(const Point3D& p);
    void ExpandBy(const AABB& b);
    bool Contains(const Point3D& p) const;
    bool Contains(float x, float z) const;
    bool Contains(const AABB& b) const;
    bool Overlap(const AABB& b) const;
    Point3D Corner(int i) const;
    Point3D ClosestPointOnAABB(const Point3D& p) const;
    float Distance2ToPoint(const Point3D& p) const { return ClosestPointOnAABB(p).dist2(p); }
    float DistanceToPoint(const Point3D& p) const;
    Point3D FarthestPointOnAABB(const Point3D& p) const;
    float Distance2ToPointMax(const Point3D& p) const { return FarthestPointOnAABB(p).dist2(p); }
    float DistanceToPointMax(const Point3D& p) const;
    float distanceToAABB(const AABB& b) const;
    void Transform(const matrix_t& m);

private:
    // Kept for the record layout; nothing reads it.
    uint8_t flag_ = 0;
    Point3D min_;
    Point3D max_;
};
