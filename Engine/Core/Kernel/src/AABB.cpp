#include "Kernel/AABB.h"

#include <algorithm>
#include <cmath>

#include "Kernel/matrix_t.h"

void AABB::Set(const Point3D& c, float sx, float sy, float sz) {
    min_.set(c.x - sx / 2.0f, c.y - sy / 2.0f, c.z - sz / 2.0f);
    max_.set(c.x + sx / 2.0f, c.y + sy / 2.0f, c.z + sz / 2.0f);
}

bool AABB::operator==(const AABB& o) const {
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(min_[i] - o.min_[i]) < 0.01f)) return false;
        if (!(std::fabs(max_[i] - o.max_[i]) < 0.01f)) return false;
    }
    return true;
}

void AABB::SetCenter(const Point3D& c) {
    const Point3D half = (max_ - min_) * 0.5f;
    min_ = c - half;
    max_ = c + half;
}

void AABB::ExpandBy(const Point3D& p) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] > max_[i]) max_[i] = p[i];
        if (p[i] < min_[i]) min_[i] = p[i];
    }
}

void AABB::ExpandBy(const AABB& b) {
    for (int i = 0; i < 3; ++i) {
        if (b.max_[i] > max_[i]) max_[i] = b.max_[i];
        if (b.min_[i] < min_[i]) min_[i] = b.min_[i];
    }
}

bool AABB::Contains(const Point3D& p) const {
    return p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z && p.z <= max_.z;
}

bool AABB::Contains(float x, float z) const { return x >= min_.x && x <= max_.x && z >= min_.z && z <= max_.z; }

bool AABB::Contains(const AABB& b) const {
    return b.min_.x >= min_.x && b.max_.x <= max_.x && b.min_.y >= min_.y && b.max_.y <= max_.y && b.min_.z >= min_.z &&
           b.max_.z <= max_.z;
}

bool AABB::Overlap(const AABB& b) const {
    const Point3D c1 = GetCenter(), c2 = b.GetCenter();
    for (int i = 0; i < 3; ++i) {
        const float halves = (max_[i] - min_[i]) * 0.5f + (b.max_[i] - b.min_[i]) * 0.5f;
        if (std::fabs(c1[i] - c2[i]) > halves) return false;
    }
    return true;
}

Point3D AABB::Corner(int i) const {
    return Point3D((i & 1) ? max_.x : min_.x, (i & 2) ? max_.y : min_.y, (i & 4) ? max_.z : min_.z);
}

Point3D AABB::ClosestPointOnAABB(const Point3D& p) const {
    Point3D r;
    for (int i = 0; i < 3; ++i) r[i] = std::min(std::max(p[i], min_[i]), max_[i]);
    return r;
}

float AABB::DistanceToPoint(const Point3D& p) const { return std::sqrt(Distance2ToPoint(p)); }

Point3D AABB::FarthestPointOnAABB(const Point3D& p) const {
    Point3D r;
    for (int i = 0; i < 3; ++i) {
        if (p[i] > max_[i])
            r[i] = min_[i];
        else if (p[i] < min_[i])
            r[i] = max_[i];
        else
            r[i] = p[i];
    }
    return r;
}

float AABB::DistanceToPointMax(const Point3D& p) const { return std::sqrt(Distance2ToPointMax(p)); }

float AABB::distanceToAABB(const AABB& b) const {
    Point3D gap;
    for (int i = 0; i < 3; ++i) {
        const float g1 = min_[i] - b.max_[i];
        const float g2 = b.min_[i] - max_[i];
        gap[i] = g1 > 0.0f ? g1 : (g2 > 0.0f ? g2 : 0.0f);
    }
    return gap.mag_exact();
}

void AABB::Transform(const matrix_t& m) {
    Point3D corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = m * Corner(i);
    Reset();
    for (const Point3D& c : corners) ExpandBy(c);
}
