// The separating-axis ray-box test against Bullet's segment-box test.
#include <gtest/gtest.h>

#include <LinearMath/btAabbUtil2.h>

#include <random>

#include "Kernel/Intersection.h"
#include "SceneTestSupport.h"

namespace {

constexpr float kSegmentLength = 10000.0f;

bool bulletHits(const Ray& r, const AABB& b) {
    const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
    const Point3D to = r.origin + r.direction * kSegmentLength;
    btScalar param = 1.0f;
    btVector3 normal;
    return btRayAabb(from, btVector3(to.x, to.y, to.z), btVector3(b.GetMin().x, b.GetMin().y, b.GetMin().z),
                     btVector3(b.GetMax().x, b.GetMax().y, b.GetMax().z), param, normal);
}

bool originInside(const Ray& r, const AABB& b) { return b.Contains(r.origin); }

}  // namespace

TEST(RayBoxTest, AgreesWithBulletOnRandomRaysAndBoxes) {
    std::mt19937 rng(77);
    int hits = 0, misses = 0, checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const AABB box = randomBox(rng, 10.0f, 8.0f);
        Ray r = randomRay(rng, 25.0f);
        // Half the rays aim near the box so that hits are common.
        if (i % 2 == 0) {
            Point3D d = box.GetCenter() +
                        Point3D(0.3f * r.direction.y, 0.3f * r.direction.z, 0.3f * r.direction.x) * 10.0f - r.origin;
            d.normalize();
            r.direction = d;
        }
        // Bullet's segment test leaves a start inside the box to the caller.
        if (originInside(r, box)) {
            EXPECT_TRUE(rayIntersectsAABB(r, box));
            continue;
        }
        const bool expected = bulletHits(r, box);
        EXPECT_EQ(rayIntersectsAABB(r, box), expected) << "case " << i;
        (expected ? hits : misses)++;
        ++checked;
    }
    // Both answers must be well represented for the agreement to mean anything.
    EXPECT_GT(hits, checked / 20);
    EXPECT_GT(misses, checked / 20);
}

TEST(RayBoxTest, EdgeCases) {
    const AABB box(Point3D(-1, -1, -1), Point3D(1, 1, 1));
    struct Case {
        Point3D origin;
        Point3D direction;
        bool hit;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true},                                       // straight in
        {{-5, 0, 0}, {-1, 0, 0}, false},                                     // pointing away
        {{0, 0, 0}, {0, 1, 0}, true},                                        // from inside
        {{-5, 1, 0}, {1, 0, 0}, true},                                       // along a face
        {{-5, 1.01f, 0}, {1, 0, 0}, false}, {{-5, -5, 0}, {1, 1, 0}, true},  // through an edge line
        {{-5, -7.1f, 0}, {1, 1, 0}, false}, {{1, 0, 0}, {1, 0, 0}, true},    // on the face, leaving
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rayIntersectsAABB(Ray{cases[i].origin, cases[i].direction}, box), cases[i].hit) << "case " << i;
    }
    EXPECT_FALSE(rayIntersectsAABB(Ray{Point3D(0, 0, 0), Point3D(1, 0, 0)}, AABB()));
}
