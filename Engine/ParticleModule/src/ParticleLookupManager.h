// Live particles that game code can find near a point or along a segment, for
// example the particles a round passes through. Particle systems that opt in
// add each particle at its birth and remove it at its end; the particles are
// records of the engine's ring and are not owned here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"

struct Particle;

class ParticleLookupManager {
public:
    static constexpr int32_t kNumBuckets = 1;
    static constexpr uint32_t kMaxResults = 32;

    // Unknown buckets are ignored.
    void add(int32_t bucket, Particle* particle);
    // Every entry of the particle goes.
    void remove(int32_t bucket, Particle* particle);
    // The first registered particles (at most kMaxResults) whose position lies within radius of the segment from
    // start to start + delta, bounds included; null and a count of 0 when none. A zero delta tests the start point.
    // The result stays valid until the next query.
    Particle** querySegment(int32_t bucket, const Point3D& start, const Point3D& delta, float radius, unsigned& count);
    Particle** querySphere(int32_t bucket, const Point3D& centre, float radius, unsigned& count);
    size_t size(int32_t bucket) const;
    void clear();

private:
    bool valid(int32_t bucket) const { return bucket >= 0 && bucket < kNumBuckets; }
    std::array<std::vector<Particle*>, kNumBuckets> buckets_;
    std::array<Particle*, kMaxResults> results_{};
};
