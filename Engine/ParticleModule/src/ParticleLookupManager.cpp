/*
 * Keeps particles in numbered buckets and finds those near a segment or a point by testing each
 * one in the bucket. The buckets hold plain pointers that the queries follow, so a particle must
 * be removed before it is destroyed. Both queries write to the same results_ array, so a returned
 * list lasts only until the next query.
 */
#include "ParticleModule/ParticleLookupManager.h"

#include <algorithm>

#include "ParticleModule/Particle.h"

void ParticleLookupManager::add(int32_t bucket, Particle* particle) {
    // Duplicates are not checked: a particle added twice is reported twice, though one remove
    // takes out both entries.
    if (valid(bucket) && particle) buckets_[static_cast<size_t>(bucket)].push_back(particle);
}

void ParticleLookupManager::remove(int32_t bucket, Particle* particle) {
    if (!valid(bucket)) return;
    std::vector<Particle*>& list = buckets_[static_cast<size_t>(bucket)];
    list.erase(std::remove(list.begin(), list.end(), particle), list.end());
}

Particle** ParticleLookupManager::querySegment(int32_t bucket, const Point3D& start, const Point3D& delta, float radius,
                                               unsigned& count) {
    count = 0;
    if (!valid(bucket)) return nullptr;
    const Point3D end = start + delta;
    const Point3D d(end.x - start.x, end.y - start.y, end.z - start.z);
    const float dd = d.dot(d);
    const float r2 = radius * radius;
    for (Particle* p : buckets_[static_cast<size_t>(bucket)]) {
        // t marks the nearest point on the segment: from the origin along (10,0,0), a particle at
        // (4,3,0) gives t = 0.4 and squared distance 9, a hit from radius 3 up. A segment without
        // length becomes a point test.
        float t = dd > 0.0f ? (p->position - start).dot(d) / dd : 1.0f;
        // Written as a negated test so that a NaN also ends up as 0.
        if (!(t > 0.0f)) t = 0.0f;
        if (!(t < 1.0f)) t = 1.0f;
        const Point3D q = start + d * t - p->position;
        if (q.dot(q) <= r2) {
            results_[count++] = p;
            // A full list holds the first matches in bucket order, not the nearest.
            if (count >= kMaxResults) break;
        }
    }
    return count > 0 ? results_.data() : nullptr;
}

Particle** ParticleLookupManager::querySphere(int32_t bucket, const Point3D& centre, float radius, unsigned& count) {
    count = 0;
    if (!valid(bucket)) return nullptr;
    const float r2 = radius * radius;
    for (Particle* p : buckets_[static_cast<size_t>(bucket)]) {
        const Point3D q = p->position - centre;
        if (q.dot(q) <= r2) {
            results_[count++] = p;
            if (count >= kMaxResults) break;
        }
    }
    return count > 0 ? results_.data() : nullptr;
}

size_t ParticleLookupManager::size(int32_t bucket) const {
    return valid(bucket) ? buckets_[static_cast<size_t>(bucket)].size() : 0;
}

void ParticleLookupManager::clear() {
    for (auto& b : buckets_) b.clear();
}
