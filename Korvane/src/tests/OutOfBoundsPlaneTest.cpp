/*
 * Checks the four vertical planes that bound the playable area: the inside test, the normal given
 * near a plane, visibility by camera distance, the running time, the settings file and the static
 * current pointer. Planes are built and initialised by a helper, and tests that use the camera,
 * timers or settings start an engine first. Effect type, clock source and current plane are shared
 * by the whole process, so the tests that change the first two put them back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Korvane/OutOfBoundsPlane.h"
#include "KorvaneFixture.h"
#include "Scene/FrameClock.h"

namespace {
using OutOfBoundsPlaneTest = KorvaneEngineTest;

// Init is what places the planes, at 1024 from the origin by default. A plane that is only
// constructed is enough for the last test alone.
ref_ptr<OutOfBoundsPlane> initialisedPlane() {
    ref_ptr<OutOfBoundsPlane> plane(new OutOfBoundsPlane());
    plane->Init("");
    return plane;
}

// Elements 12 to 14 hold the translation. There must be a current renderer, so startEngine has to
// run before this.
void placeCamera(float x, float y, float z) {
    matrix_t camera;
    camera.m[12] = x;
    camera.m[13] = y;
    camera.m[14] = z;
    AbstractRenderer::getCurrentRenderer()->setCameraMatrix(&camera);
}
}  // namespace

TEST_F(OutOfBoundsPlaneTest, InsideOutsideAndImpactNormals) {
    ref_ptr<OutOfBoundsPlane> plane = initialisedPlane();
    // The limit itself is still inside: 1024 passes and 1024.001 does not. Height plays no part,
    // as the point a million up shows.
    EXPECT_FALSE(plane->isOutOfBounds(Point3D(1024.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(plane->isOutOfBounds(Point3D(1024.001f, 0.0f, 0.0f)));
    EXPECT_TRUE(plane->isOutOfBounds(Point3D(0.0f, 0.0f, -1024.5f)));
    EXPECT_FALSE(plane->isOutOfBounds(Point3D(0.0f, 1.0e6f, 0.0f)));

    const float c = OutOfBoundsPlane::kCornerComponent;
    struct Case {
        Point3D point;
        Point3D normal;
    };
    // Normals point back into the area. At (1023, 1023) both planes are 1 away and the corner
    // normal is given, while at (1010, -1000) the distances are 14 and 24 and the nearer plane
    // alone decides.
    const Case cases[] = {
        {{1023.0f, 0.0f, 1023.0f}, {-c, 0.0f, -c}},
        {{-1023.0f, 0.0f, -1023.0f}, {c, 0.0f, c}},
        {{1023.0f, 0.0f, -1023.0f}, {-c, 0.0f, c}},
        {{-1023.0f, 0.0f, 1023.0f}, {c, 0.0f, -c}},
        {{1023.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, -1023.5f}, {0.0f, 0.0f, 1.0f}},
        {{-1020.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 1020.0f}, {0.0f, 0.0f, -1.0f}},
        // Nearer the positive X plane than any other, though nearer the negative Z one than the negative X one.
        {{1010.0f, 0.0f, -1000.0f}, {-1.0f, 0.0f, 0.0f}},
        // Nearer the positive Z plane, though nearer the negative X one than the negative Z one.
        {{-1000.0f, 0.0f, 1010.0f}, {0.0f, 0.0f, -1.0f}},
    };
    for (const Case& k : cases) {
        const Point3D n = plane->getImpactNormal(k.point);
        EXPECT_EQ(n.x, k.normal.x) << k.point.x << " " << k.point.z;
        EXPECT_EQ(n.y, k.normal.y);
        EXPECT_EQ(n.z, k.normal.z) << k.point.x << " " << k.point.z;
    }
}

TEST_F(OutOfBoundsPlaneTest, ThePositiveXPlaneShowsFrom954AndNotFrom953Point9) {
    startEngine();
    // Registered before the plane is initialised, so that the plane has an effect to find.
    Korvane::registerGameDeferredEffects();
    ref_ptr<OutOfBoundsPlane> plane = initialisedPlane();
    EXPECT_NE(plane->getEffect(), nullptr);
    Effect::setEffectType(Effect::TT_FORWARD);
    placeCamera(954.0f, 5.0f, 7.0f);
    plane->UpdateFromCamera(nullptr);
    // The plane at 1024 is 1024 - 954 = 70 away and shows. At 953.9 it is 70.1 away and does not.
    EXPECT_TRUE(plane->isPlaneVisible(OutOfBoundsPlane::PositiveX));
    EXPECT_FALSE(plane->isPlaneVisible(OutOfBoundsPlane::NegativeX));
    EXPECT_FALSE(plane->isPlaneVisible(OutOfBoundsPlane::PositiveZ));
    const Point3D centre = plane->getPlaneCentre(OutOfBoundsPlane::PositiveX);
    // The centre keeps the plane's own x and takes y and z from the camera, so the drawn plane
    // follows the viewer along its surface.
    EXPECT_EQ(centre.x, 1024.0f);
    EXPECT_EQ(centre.y, 5.0f);
    EXPECT_EQ(centre.z, 7.0f);
    EXPECT_EQ(plane->getPlaneMatrix(OutOfBoundsPlane::PositiveX).m[12], 1024.0f);
    placeCamera(953.9f, 5.0f, 7.0f);
    plane->UpdateFromCamera(nullptr);
    EXPECT_FALSE(plane->isPlaneVisible(OutOfBoundsPlane::PositiveX));
    // Outside the forward pass nothing changes.
    placeCamera(954.0f, 5.0f, 7.0f);
    Effect::setEffectType(Effect::TT_DEFERRED);
    plane->UpdateFromCamera(nullptr);
    // The camera is back at 954, where a forward update would show the plane. It stays hidden from
    // the update before, so the deferred one was passed over.
    EXPECT_FALSE(plane->isPlaneVisible(OutOfBoundsPlane::PositiveX));
    Effect::setEffectType(Effect::TT_FORWARD);
}

TEST_F(OutOfBoundsPlaneTest, TimeAdvancesWithTheFrameAndWraps) {
    // A clock the test moves by hand, in nanoseconds.
    LONGLONG now = 1'000'000'000;
    // The source holds a reference to the local variable. The guard below is declared after that
    // variable and so is destroyed first, also when an ASSERT leaves the test early.
    platform::setPerformanceCounterSource([&now] { return now; });
    struct ClockReset {
        ~ClockReset() { platform::setPerformanceCounterSource(nullptr); }
    } reset;
    GameEngine* engine = startEngine();
    ref_ptr<OutOfBoundsPlane> plane = initialisedPlane();
    // Makes the moved clock's present value the starting point, so the first step measures 40 ms
    // and not the time since the engine started.
    engine->resetGameTimingLogic();
    const LONGLONG frame = 40'000'000;
    now += frame;
    engine->UpdateGameTimers();
    ASSERT_NEAR(engine->getCurrentFrameTime(), 40.0f, 1e-3f);
    plane->FrameMove(FrameClock::frame());
    EXPECT_NEAR(plane->getTime(), 0.04f, 1e-6f);
    // Past 512 s the time starts again from 0.
    float last = plane->getTime();
    int frames = 1;
    // At 0.04 s a frame, 512 s takes about 12800 frames. The limit of 20000 ends the loop if the
    // time never wraps.
    while (plane->getTime() >= last && frames < 20000) {
        last = plane->getTime();
        now += frame;
        engine->UpdateGameTimers();
        plane->FrameMove(FrameClock::frame());
        ++frames;
    }
    // The wrap sets the time to exactly 0 and drops the remainder. The last value before it lies
    // within one 0.04 s step of the wrap, with 0.05 leaving room for rounding.
    EXPECT_EQ(plane->getTime(), 0.0f);
    EXPECT_GT(last, OutOfBoundsPlane::kTimeWrap - 0.05f);
    EXPECT_LE(last, OutOfBoundsPlane::kTimeWrap);
}

TEST_F(OutOfBoundsPlaneTest, DistanceTakesEffectAtInitAndSettingsRoundTrip) {
    startEngine();
    ref_ptr<OutOfBoundsPlane> plane = initialisedPlane();
    plane->setOutOfBoundsDistance(500.0f);
    // The new distance is only stored at first, and the planes stay at 1024 until Init places them
    // again.
    EXPECT_EQ(plane->getPlanePosition(OutOfBoundsPlane::PositiveX), 1024.0f);
    plane->Init("");
    EXPECT_EQ(plane->getPlanePosition(OutOfBoundsPlane::PositiveX), 500.0f);
    EXPECT_EQ(plane->getPlanePosition(OutOfBoundsPlane::NegativeX), -500.0f);
    EXPECT_EQ(plane->getPlanePosition(OutOfBoundsPlane::PositiveZ), 500.0f);
    EXPECT_EQ(plane->getPlanePosition(OutOfBoundsPlane::NegativeZ), -500.0f);

    std::filesystem::create_directories(folder_.root() / "media" / "levels" / "snow");
    // Moves one plane off the common distance, so the round trip shows that the planes are saved
    // one by one.
    plane->setPlanePositionOnAxis(OutOfBoundsPlane::NegativeZ, -321.5f);
    ASSERT_TRUE(plane->saveToSettings("levels/snow"));
    ref_ptr<OutOfBoundsPlane> other = initialisedPlane();
    EXPECT_TRUE(other->loadFromSettings("levels/snow"));
    EXPECT_EQ(other->getPlanePosition(OutOfBoundsPlane::PositiveX), 500.0f);
    EXPECT_EQ(other->getPlanePosition(OutOfBoundsPlane::NegativeZ), -321.5f);
    // A missing configuration changes nothing and says so.
    EXPECT_FALSE(other->loadFromSettings("levels/none"));
    EXPECT_EQ(other->getPlanePosition(OutOfBoundsPlane::NegativeZ), -321.5f);
    EXPECT_GE(logged("out-of-bounds configuration"), 1u);
    // A missing key leaves its plane.
    writeMedia("levels/part/out_of_bounds_config.cfg", "PositiveX = 10.0\n");
    EXPECT_TRUE(other->loadFromSettings("levels/part"));
    EXPECT_EQ(other->getPlanePosition(OutOfBoundsPlane::PositiveX), 10.0f);
    EXPECT_EQ(other->getPlanePosition(OutOfBoundsPlane::NegativeZ), -321.5f);
}

TEST_F(OutOfBoundsPlaneTest, CurrentIsClearedOnlyByItsOwnDestructor) {
    ref_ptr<OutOfBoundsPlane> first(new OutOfBoundsPlane());
    EXPECT_EQ(OutOfBoundsPlane::current(), first.get());
    EXPECT_EQ(OutOfBoundsPlane::bounce_positions_.size(), 4u);
    ref_ptr<OutOfBoundsPlane> second(new OutOfBoundsPlane());
    EXPECT_EQ(OutOfBoundsPlane::current(), second.get());
    // The older plane goes while the newer one is current, so its destructor must leave the
    // pointer alone.
    first = nullptr;
    EXPECT_EQ(OutOfBoundsPlane::current(), second.get());
    second = nullptr;
    EXPECT_EQ(OutOfBoundsPlane::current(), nullptr);
    ref_ptr<OutOfBoundsPlane> third(new OutOfBoundsPlane());
    EXPECT_STREQ(third->GetType(), "OutOfBoundsPlane");
    ref_ptr<AbstractEntity> clone(third->Clone());
    EXPECT_TRUE(clone->compareType(typeid(OutOfBoundsPlane)));
    // Cloning constructs a plane, and the newest one constructed becomes current, so a clone takes
    // over from its source.
    EXPECT_EQ(OutOfBoundsPlane::current(), clone.get());
}
