// A group of objects that lie close together, with the union of their
// bounds. An object may join when the gap between its box and the group's
// is at most the group's largest gap. The objects are not owned.
#pragma once

#include <cmath>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Referenced.h"

// The distance between two boxes; 0 when they overlap.
inline float boxGap(const AABB& a, const AABB& b) {
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float d = 0.0f;
        if (a.GetMin()[axis] > b.GetMax()[axis]) {
            d = a.GetMin()[axis] - b.GetMax()[axis];
        } else if (a.GetMax()[axis] < b.GetMin()[axis]) {
            d = a.GetMax()[axis] - b.GetMin()[axis];
        }
        sum += d * d;
    }
    return std::sqrt(sum);
}

template <typename T>
class Cluster : public Referenced {
public:
    // How far a cluster's leaf reaches in the tree the crowd files clusters in.
    static constexpr float kLeafReach = 300.0f;

    Cluster() = default;
    Cluster(const Cluster& other)
        : Referenced(), max_distance_(other.max_distance_), bound_(other.bound_), objects_(other.objects_) {}
    Cluster(float maxDistance, T object) : max_distance_(maxDistance) { addObject(object); }
    ~Cluster() override = default;

    void addObject(T object) {
        bound_.ExpandBy(object->getBound());
        objects_.push_back(object);
    }
    const AABB& getBound() const { return bound_; }
    const std::vector<T>& getObjects() const { return objects_; }
    int getNumObjects() const { return static_cast<int>(objects_.size()); }
    float getMaxDistance() const { return max_distance_; }
    bool isNear(T object) const { return boxGap(bound_, object->getBound()) <= max_distance_; }
    bool isNear(const Cluster& other) const { return boxGap(bound_, other.bound_) <= max_distance_; }

    // What the bounding tree asks of its items.
    float getFarDistance() const { return kLeafReach; }
    bool contains(float x, float z) const { return bound_.Contains(x, z); }

private:
    float max_distance_ = 0.0f;
    AABB bound_;
    std::vector<T> objects_;
};
