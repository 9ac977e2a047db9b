// The listener's pick test checked against Bullet's own collision world: car
// boxes driven round an oval lap through power-ups placed on and beside the
// line take exactly the power-ups whose boxes Bullet's contact test reports
// touching them.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Kernel/ByteReader.h"
#include "Korvane/PowerupManager.h"
#include "Tarvisk/powerups/PowerupListener.h"
#include "Tarvisk/powerups/PowerupPicker.h"

namespace {

// Truncated pi is enough here: the cars and the power-ups both get their places through onLap, so
// a tiny error in the angle shifts both alike.
constexpr float kPowerupPickReferencePi = 3.14159265f;
constexpr int kSamples = 240;
constexpr int kPowerups = 36;
constexpr float kRadiusX = 40.0f;
constexpr float kRadiusZ = 25.0f;
// Pairs closer to touching than this are left out: Bullet reports contacts within its own small margin.
constexpr float kTouchSlack = 0.05f;

// The point at fraction t of a lap, with offset added to both radii, so positive is outside the
// line and negative inside. With offset 0, t = 0 gives (40, 0, 0) and t = 0.25 gives (0, 0, 25).
Point3D onLap(float t, float offset) {
    const float a = t * 2.0f * kPowerupPickReferencePi;
    return Point3D((kRadiusX + offset) * std::cos(a), 0.0f, (kRadiusZ + offset) * std::sin(a));
}

// A picker that is always willing and only records what it is handed. The test sets bound before
// each update and reads taken after it.
struct LapCar : PowerupPicker {
    bool allowPicking() override { return true; }
    void onPickup(PowerUp* powerup) override { taken.insert(powerup); }
    matrix_t getPose() override { return matrix_t(); }
    const AABB& getBound() override { return bound; }
    GamePlayerDescription::ControllerType getControllerType() override { return GamePlayerDescription::CT_AI; }
    GamePlayerDescription::PlayingState getPlayingState() override { return GamePlayerDescription::PS_RACING; }
    AABB bound;
    std::set<PowerUp*> taken;
};

struct ContactCollector : btCollisionWorld::ContactResultCallback {
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Both sides go in, so it doesn't matter which of the two is the car. The car's object has
        // no user pointer set, so it only adds a null, which matches no power-up.
        touched.insert(a->getCollisionObject()->getUserPointer());
        touched.insert(b->getCollisionObject()->getUserPointer());
        return 0;
    }
    std::set<void*> touched;
};

btVector3 bt(const Point3D& p) { return btVector3(p.x, p.y, p.z); }

// How far apart two boxes are along the axis that separates them most; negative when they overlap.
float separation(const AABB& a, const AABB& b) {
    float gap = -1e30f;
    for (int i = 0; i < 3; ++i) {
        const float ai = i == 0 ? a.GetMin().x : i == 1 ? a.GetMin().y : a.GetMin().z;
        const float ax = i == 0 ? a.GetMax().x : i == 1 ? a.GetMax().y : a.GetMax().z;
        const float bi = i == 0 ? b.GetMin().x : i == 1 ? b.GetMin().y : b.GetMin().z;
        const float bx = i == 0 ? b.GetMax().x : i == 1 ? b.GetMax().y : b.GetMax().z;
        // One of the two differences is the gap on this axis, whichever box comes first. For 0..2
        // against 3..5 they are 1 and -5, giving 1; for 0..2 against 1..3 they are -1 and -3,
        // giving -1. One axis with a positive gap is enough to keep the boxes apart, hence the
        // maximum over all three.
        gap = std::max(gap, std::max(bi - ax, ai - bx));
    }
    return gap;
}

TEST(PowerupPickReferenceTest, TheCarsTakeWhatBulletsContactTestTouches) {
    ref_ptr<PowerupManager> manager(new PowerupManager());
    ref_ptr<PowerupListener> listener(new PowerupListener());
    ref_ptr<AssetBase> base(new AssetBase(nullptr));
    std::vector<ref_ptr<AssetInstance>> instances;
    std::vector<PowerUp*> powerups;
    for (int i = 0; i < kPowerups; ++i) {
        // On the line, then a little inside and outside it in turn.
        const float offset = (i % 3 == 0) ? 0.0f : (i % 3 == 1 ? -1.7f : 2.9f);
        matrix_t pose;
        // The 0.003 moves the power-ups off the cars' sample points. Without it power-up 3 would
        // share its lap fraction with sample 20 exactly; with it, it lies at sample 20.72.
        pose.setTrans(onLap(static_cast<float>(i) / kPowerups + 0.003f, offset));
        instances.emplace_back(new AssetInstance(base, pose, "pu-" + std::to_string(i)));
        ByteReader reader;
        ASSERT_TRUE(listener->onCreateComponent(instances.back().get(), ComponentParamList(), reader, 0));
        PowerUp* p = listener->getPowerupForAssetInstance(instances.back()).get();
        // Back on the next update: every frame tests every power-up.
        p->instantRespawn_ = true;
        // Plain pointers serve as identities: the same address is looked up in the car's set and
        // in Bullet's.
        powerups.push_back(p);
    }
    LapCar car;

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (PowerUp* p : powerups) {
        const AABB& b = p->getBounds();
        // Bullet's box takes half extents, hence half the size here and the middle of the bounds
        // as the position below.
        shapes.push_back(std::make_unique<btBoxShape>(bt((b.GetMax() - b.GetMin()) * 0.5f)));
        shapes.back()->setMargin(0.0f);
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(shapes.back().get());
        // Placed before it is added, because the world works out an object's broadphase box when
        // it is added. The power-ups don't move afterwards.
        objects.back()->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), bt((b.GetMin() + b.GetMax()) * 0.5f)));
        objects.back()->setUserPointer(p);
        world.addCollisionObject(objects.back().get());
    }
    // These half extents must equal the ones car.bound is built from in the loop, or the two tests
    // would judge different cars.
    btBoxShape carShape(btVector3(1.0f, 0.75f, 2.0f));
    carShape.setMargin(0.0f);
    btCollisionObject carObject;
    carObject.setCollisionShape(&carShape);

    int compared = 0, touching = 0;
    for (int s = 0; s < kSamples; ++s) {
        // The sine weaves the car up to 0.4 to either side of the line, and the 0.75 lifts its
        // centre so that the box stands on y = 0. Sample 0 is centred on (40, 0.75, 0) and spans x
        // 39 to 41 and z -2 to 2.
        const Point3D c = onLap(static_cast<float>(s) / kSamples, 0.4f * std::sin(s * 0.37f)) + Point3D(0, 0.75f, 0);
        car.bound.Set(c - Point3D(1.0f, 0.75f, 2.0f), c + Point3D(1.0f, 0.75f, 2.0f));
        // Emptied before the update, so the set holds this sample's picks alone.
        car.taken.clear();
        listener->update(16.0f);
        carObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(c)));
        ContactCollector contacts;
        world.contactTest(&carObject, contacts);
        for (PowerUp* p : powerups) {
            if (std::fabs(separation(car.bound, p->getBounds())) < kTouchSlack) continue;
            const bool bullet = contacts.touched.count(p) != 0;
            EXPECT_EQ(car.taken.count(p) != 0, bullet)
                << "sample " << s << " power-up at " << p->getBounds().GetMin().x << " " << p->getBounds().GetMin().z;
            ++compared;
            touching += bullet;
        }
    }
    // Only a handful of pairs stand within the slack of touching.
    EXPECT_GT(compared, kSamples * kPowerups * 99 / 100);
    // Two tests that both found nothing would agree everywhere, so some real touches are required.
    EXPECT_GT(touching, 20) << "the lap drives through power-ups";
    // The shapes and objects were declared after the world and are destroyed before it. The world
    // must let go of them first, or its destructor would reach into freed objects.
    for (auto& o : objects) world.removeCollisionObject(o.get());
    listener->onReleaseComponentsFromLevel();
}

}  // namespace
