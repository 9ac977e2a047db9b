// The box and sphere triggers' containment of a car's box against Bullet's
// collision world, asked through its contact test of one object against the
// world: a car is inside a box trigger exactly when each corner of its box
// touches the trigger's box shape (and a car whose box the world finds apart
// from the trigger's is outside), and inside a sphere trigger when its
// position touches the sphere shape (the trigger's fast distance is allowed
// its error near the surface).
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>

#include "Scene/TriggerAABB.h"
#include "Scene/TriggerActuator.h"
#include "Scene/TriggerSphere.h"

namespace {

struct ContactFlag : btCollisionWorld::ContactResultCallback {
    bool touched = false;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (point.getDistance() <= 0) touched = true;
        return 0;
    }
};

class BulletWorld {
public:
    BulletWorld() : dispatcher_(&configuration_), world_(&dispatcher_, &broadphase_, &configuration_) {}
    ~BulletWorld() { world_.removeCollisionObject(&object_); }
    void place(btCollisionShape* shape, const Point3D& at) {
        shape->setMargin(0);
        object_.setCollisionShape(shape);
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(btVector3(at.x, at.y, at.z));
        object_.setWorldTransform(pose);
        world_.addCollisionObject(&object_);
    }
    // Whether a point touches the placed shape.
    bool touches(const Point3D& p) {
        btSphereShape probe(1e-4f);
        return touches(&probe, p);
    }
    // Whether a box of the given extent about a centre touches the placed shape.
    bool boxTouches(const AABB& box) {
        const Point3D half = (box.GetMax() - box.GetMin()) * 0.5f;
        btBoxShape probe(btVector3(half.x, half.y, half.z));
        probe.setMargin(0);
        return touches(&probe, box.GetCenter());
    }

private:
    bool touches(btCollisionShape* probe, const Point3D& at) {
        btCollisionObject object;
        object.setCollisionShape(probe);
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(btVector3(at.x, at.y, at.z));
        object.setWorldTransform(pose);
        ContactFlag flag;
        world_.contactTest(&object, flag);
        return flag.touched;
    }

    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_;
    btCollisionObject object_;
};

TEST(VolumeTriggersBulletTest, BoxContainmentOfACarsBoxAgreesWithBullet) {
    const AABB box(Point3D(-4, -2, -6), Point3D(6, 3, 4));
    TriggerAABB trigger(box);
    BulletWorld world;
    btBoxShape shape(btVector3(5, 2.5f, 5));
    world.place(&shape, box.GetCenter());
    std::mt19937 random(86u);
    std::uniform_real_distribution<float> at(-8.0f, 8.0f);
    TriggerActuatorHolder holder(nullptr);
    int inside = 0, compared = 0, apartCount = 0;
    for (int i = 0; i < 3000; ++i) {
        const Point3D centre(at(random), at(random) * 0.5f, at(random));
        holder.bounds_ = AABB(centre, 2.0f, 1.0f, 4.0f);
        bool allCorners = true;
        bool nearFace = false;
        for (int c = 0; c < 8; ++c) {
            const Point3D corner = holder.bounds_.Corner(c);
            for (int axis = 0; axis < 3; ++axis) {
                nearFace = nearFace || std::fabs(corner[axis] - box.GetMin()[axis]) < 1e-3f ||
                           std::fabs(corner[axis] - box.GetMax()[axis]) < 1e-3f;
            }
            allCorners = allCorners && world.touches(corner);
        }
        if (nearFace) continue;
        ++compared;
        inside += allCorners;
        const bool apart = !world.boxTouches(holder.bounds_);
        apartCount += apart;
        EXPECT_EQ(trigger.containsActuator(&holder), allCorners) << centre.x << " " << centre.y << " " << centre.z;
        if (apart) {
            EXPECT_FALSE(trigger.containsActuator(&holder)) << centre.x << " " << centre.y << " " << centre.z;
        }
    }
    EXPECT_GT(inside, 100) << "the sample holds cars inside";
    EXPECT_GT(compared - inside - apartCount, 100) << "cars straddling a face";
    EXPECT_GT(apartCount, 100) << "and cars apart from the box";
}

TEST(VolumeTriggersBulletTest, SpherePositionsAgreeWithBulletAwayFromTheSurface) {
    const Point3D centre(2, 1, -3);
    TriggerSphere trigger(centre, 6.0f);
    BulletWorld world;
    btSphereShape shape(6.0f);
    world.place(&shape, centre);
    std::mt19937 random(8686u);
    std::uniform_real_distribution<float> at(-10.0f, 10.0f);
    TriggerActuatorHolder holder(nullptr);
    int inside = 0;
    for (int i = 0; i < 3000; ++i) {
        holder.position_ = Point3D(at(random), at(random), at(random));
        // The triggers' fast distance errs by up to about one part in a hundred; nearer the surface the two differ.
        if (std::fabs(std::sqrt(holder.position_.dist2(centre)) - 6.0f) < 0.12f) continue;
        const bool touched = world.touches(holder.position_);
        inside += touched;
        EXPECT_EQ(trigger.containsActuator(&holder), touched)
            << "distance " << std::sqrt(holder.position_.dist2(centre)) << " fast " << holder.position_.dist(centre);
    }
    EXPECT_GT(inside, 300);
}

}  // namespace
