// Lights: CPU lighting, bounds and containment, the shader records, packed
// matrices and the intensity curves driven by a scripted generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"

namespace {

// Copies the four bytes with memcpy, so a flag word stored in a float can be compared as an
// integer. A comparison of the floats themselves would prove nothing: the patterns 0 to 3 are
// neighbouring floats next to zero, and EXPECT_FLOAT_EQ accepts values up to 4 steps apart.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The tolerance is absolute and applies to each component, so a failure shows which axis is off.
// Callers that expect large values must pass their own eps, since 1e-5 is finer than a float can
// resolve there.
void lightExpectNear(const Point3D& a, const Point3D& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Compares with a tolerance relative to the value, so it suits records whose w is a plain number.
// A w that holds flag bits has to go through bitsOf instead.
void expectRecord(const Point4D& r, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.z, z);
    EXPECT_FLOAT_EQ(r.w, w);
}

// Scripted generator: hands out the queued values in turn.
struct ScriptedRandom {
    // The list lives in a function-local static, so it is one queue for the whole test program.
    // Whatever one test leaves in it stays until the fixture clears it.
    static std::vector<int>& values() {
        static std::vector<int> v;
        return v;
    }
    static size_t& next() {
        static size_t n = 0;
        return n;
    }
    // The position only counts up and is wrapped by the modulo, so a script of {0} answers 0 for
    // as long as it is asked. The list must be filled before the first draw, because an empty one
    // would mean a modulo by zero.
    static int draw() { return values()[next()++ % values().size()]; }
};

// Gives each curve test an empty script, a clock at zero and ScriptedRandom as the source of
// random numbers. A test fills the script first and builds its lights or LightAnimation objects
// after that, because the phase is drawn while the animation is being made.
class ScriptedRandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedRandom::values().clear();
        ScriptedRandom::next() = 0;
        // The clock is a static of LightScene that outlives the test, so its value is kept here
        // and put back in TearDown.
        saved_clock_ = LightScene::light_anim_time_;
        LightScene::light_anim_time_ = 0.0f;
        LightAnimation::setRandomSource(&ScriptedRandom::draw);
    }
    void TearDown() override {
        // Withdraws the scripted function, so that tests running later do not draw from a queue
        // that may be empty.
        LightAnimation::setRandomSource(nullptr);
        LightScene::light_anim_time_ = saved_clock_;
    }
    float saved_clock_ = 0.0f;
};

// Every point-shaped light shares the falloff C (1 - d / R) and the cosine toward the light.
struct FalloffCase {
    const char* name;
    Point3D point;
    Point3D normal;
    // Chooses which getLighting overload the case calls. A flag is needed because a zero normal is
    // a case of its own and cannot stand for "no normal".
    bool withNormal;
    Point3D expected;
};

// Builds one of five light classes at the same place with the same radius and colour; callers
// count which from 0 to 4, and 4 falls to the default branch. The other shape values, such as the
// 0.5 and the length 7, are there to show that they leave the CPU falloff alone.
ref_ptr<Light> pointShaped(int which, const Point3D& at, float radius, const Point3D& colour) {
    matrix_t pose;
    pose.setTrans(at);
    switch (which) {
    case 0: return ref_ptr<Light>(new PointLight(at, radius, colour, false));
    case 1: return ref_ptr<Light>(new VolumePointLight(at, radius, colour, false, 0.5f));
    case 2: return ref_ptr<Light>(new HemisphereLight(pose, radius, colour, false, Light::AXIS_UPWARD));
    case 3: return ref_ptr<Light>(new CylinderLight(pose, radius, 7.0f, colour, false, Light::AXIS_FORWARD, 1, 2));
    default:
        return ref_ptr<Light>(new AmbientBlobCylinderLight(pose, radius, 7.0f, colour, false, Light::AXIS_FORWARD));
    }
}

// With radius 10, a point 5 away keeps 1 - 5 / 10 = 0.5 of the colour. In the 60 degree case the
// light lies straight above the point, so the cosine is the normal's y of 0.5 and the result is
// 0.5 * 0.5 = 0.25. Facing away would give a negative cosine and a point outside a negative
// falloff; both have to end at black.
TEST(Light, PointShapedLightsShareTheRadialFalloff) {
    const Point3D at(1, 2, 3);
    const Point3D c(0.5f, 1.0f, 2.0f);
    const float r = 10.0f;
    const FalloffCase cases[] = {
        {"half way, no normal", at + Point3D(5, 0, 0), {}, false, c * 0.5f},
        {"half way, facing", at + Point3D(5, 0, 0), {-1, 0, 0}, true, c * 0.5f},
        {"half way, at 60 degrees", at + Point3D(0, -5, 0), {0, 0.5f, std::sqrt(0.75f)}, true, c * 0.25f},
        {"facing away", at + Point3D(5, 0, 0), {1, 0, 0}, true, {}},
        {"zero normal", at + Point3D(5, 0, 0), {0, 0, 0}, true, {}},
        {"exactly at the radius", at + Point3D(0, 0, 10), {}, false, {}},
        {"just outside", at + Point3D(0, 0, 10.001f), {}, false, {}},
    };
    for (int which = 0; which < 5; ++which) {
        ref_ptr<Light> light = pointShaped(which, at, r, c);
        for (const FalloffCase& k : cases) {
            SCOPED_TRACE(std::string(k.name) + " for light type " + std::to_string(light->getType()));
            const Point3D got = k.withNormal ? light->getLighting(k.point, k.normal) : light->getLighting(k.point);
            lightExpectNear(got, k.expected);
            // The tolerance above would let a tiny negative value pass, so the sign is tested on
            // its own.
            EXPECT_GE(got.x, 0.0f);
        }
    }
}

// At the light's own position the direction toward it has no length, and normalising it would
// divide zero by zero. The lights must answer with the full colour there, whatever the normal, as
// the falloff is 1 - 0 / R = 1.
TEST(Light, LightingAtTheLightItselfIsTheFullColourNeverNaN) {
    const Point3D at(4, 5, 6);
    const Point3D c(0.25f, 0.5f, 0.75f);
    for (int which = 0; which < 5; ++which) {
        ref_ptr<Light> light = pointShaped(which, at, 3.0f, c);
        const Point3D plain = light->getLighting(at);
        const Point3D withNormal = light->getLighting(at, Point3D(0, 1, 0));
        EXPECT_FALSE(plain.isNaN());
        EXPECT_FALSE(withNormal.isNaN());
        lightExpectNear(plain, c);
        lightExpectNear(withNormal, c);
    }
    ref_ptr<AmbientBlobLight> blob(new AmbientBlobLight(at, 3.0f, c));
    // The blob is missing from pointShaped because it ignores the normal, so it gets its own check
    // here.
    lightExpectNear(blob->getLighting(at, Point3D(0, -1, 0)), c);
}

// The point is 2 away with radius 4, which leaves half the colour. The light lies below the point,
// so the upward normal faces away from it; a point light would give black there, while the blob
// gives 0.5 for both normals.
TEST(Light, AmbientBlobIgnoresTheNormal) {
    ref_ptr<AmbientBlobLight> blob(new AmbientBlobLight(Point3D(), 4.0f, Point3D(1, 1, 1)));
    const Point3D p(0, 2, 0);
    lightExpectNear(blob->getLighting(p, Point3D(0, 1, 0)), Point3D(0.5f, 0.5f, 0.5f));
    lightExpectNear(blob->getLighting(p, Point3D(0, -1, 0)), Point3D(0.5f, 0.5f, 0.5f));
}

// The vector given to the constructor points toward the light, since a normal along it is lit and
// the opposite one is black. The normal is not normalised: one of length 0.5 halves (2, 3, 4) to
// (1, 1.5, 2).
TEST(Light, DirectionalLightIgnoresThePosition) {
    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0, 1, 0), Point3D(2, 3, 4)));
    lightExpectNear(sun->getLighting(Point3D(1e6f, 0, 0)), Point3D(2, 3, 4));
    lightExpectNear(sun->getLighting(Point3D(), Point3D(0, 0.5f, 0)), Point3D(1, 1.5f, 2));
    lightExpectNear(sun->getLighting(Point3D(), Point3D(0, -1, 0)), Point3D());
    // A directional light has no place or reach, so no point counts as contained and its bound
    // stays invalid. Code that culls by bounds must treat it separately.
    EXPECT_FALSE(sun->contains(Point3D()));
    EXPECT_FALSE(sun->getBound().IsValid());
    EXPECT_FLOAT_EQ(sun->getFarDistance(), 3000.0f);
    ASSERT_NE(sun->getShadowInformation(), nullptr);
    EXPECT_EQ(sun->getShadowInformation()->shadow_map_index_, -1);
}

// At radius 2 a point exactly 2 away is outside for the sphere tests, which agrees with the
// falloff being zero there. The cylinder tests against a box instead and counts the faces as
// inside.
TEST(Light, SphereLightsContainStrictlyBoxLightsInclusively) {
    ref_ptr<PointLight> point(new PointLight(Point3D(), 2.0f, Point3D(1, 1, 1), false));
    EXPECT_TRUE(point->contains(Point3D(1.999f, 0, 0)));
    EXPECT_FALSE(point->contains(Point3D(2, 0, 0)));
    ref_ptr<AmbientBlobLight> blob(new AmbientBlobLight(Point3D(), 2.0f, Point3D(1, 1, 1)));
    EXPECT_FALSE(blob->contains(Point3D(0, 0, 2)));
    matrix_t pose;
    ref_ptr<HemisphereLight> hemi(new HemisphereLight(pose, 2.0f, Point3D(1, 1, 1), false, Light::AXIS_UPWARD));
    EXPECT_FALSE(hemi->contains(Point3D(0, 2, 0)));
    EXPECT_TRUE(hemi->contains(Point3D(0, 1.9f, 0)));

    ref_ptr<CylinderLight> cyl(
        new CylinderLight(pose, 2.0f, 4.0f, Point3D(1, 1, 1), false, Light::AXIS_FORWARD, 1.0f, 1.0f));
    // This is a corner of the box, about 1.41 from the axis, so the test is not a round one. The
    // radius argument of 2 makes the box reach 1 to each side, and it runs from 0 to the length 4
    // along the axis.
    EXPECT_TRUE(cyl->contains(Point3D(1, 1, 4)));
    EXPECT_TRUE(cyl->contains(Point3D(-1, -1, 0)));
    EXPECT_FALSE(cyl->contains(Point3D(1.01f, 0, 2)));
}

// Setters have to rebuild the bound. Shrinking the radius from 2 to 1 around (1, 2, 3) moves the
// minimum from (-1, 0, 1) to (0, 1, 2), and moving the light to the origin then gives a maximum of
// (1, 1, 1).
TEST(Light, BoundsFollowTheShape) {
    ref_ptr<PointLight> point(new PointLight(Point3D(1, 2, 3), 2.0f, Point3D(1, 1, 1), false));
    lightExpectNear(point->getBound().GetMin(), Point3D(-1, 0, 1));
    lightExpectNear(point->getBound().GetMax(), Point3D(3, 4, 5));
    point->setRadius(1.0f);
    lightExpectNear(point->getBound().GetMin(), Point3D(0, 1, 2));
    point->setPosition(Point3D(0, 0, 0));
    lightExpectNear(point->getBound().GetMax(), Point3D(1, 1, 1));

    matrix_t pose;
    ref_ptr<CylinderLight> cyl(
        new CylinderLight(pose, 2.0f, 4.0f, Point3D(1, 1, 1), false, Light::AXIS_FORWARD, 1.0f, 1.0f));
    lightExpectNear(cyl->getBound().GetMin(), Point3D(-1, -1, 0));
    lightExpectNear(cyl->getBound().GetMax(), Point3D(1, 1, 4));
    // The box starts at the position and extends one way along the chosen axis. Turned sideways,
    // the length 4 therefore appears in x, from 0 to 4, and the other two axes get -1 to 1.
    ref_ptr<AmbientBlobCylinderLight> sideways(
        new AmbientBlobCylinderLight(pose, 2.0f, 4.0f, Point3D(1, 1, 1), false, Light::AXIS_SIDEWAYS));
    lightExpectNear(sideways->getBound().GetMin(), Point3D(0, -1, -1));
    lightExpectNear(sideways->getBound().GetMax(), Point3D(4, 1, 1));
    // The constructor takes no values for these two parameters, so the class supplies 1 and 45
    // itself.
    EXPECT_FLOAT_EQ(sideways->getParameterA(), 1.0f);
    EXPECT_FLOAT_EQ(sideways->getParameterB(), 45.0f);
}

// A light that is not dynamic takes a new position at once, bound included. A dynamic one keeps
// the old position and the old bound until the scene's update, so both change together and readers
// between two updates see a consistent pair.
TEST(Light, StaticPoseLightsCommitAtOnceDynamicOnesWait) {
    matrix_t pose;
    ref_ptr<HemisphereLight> hemi(new HemisphereLight(pose, 1.0f, Point3D(1, 1, 1), false, Light::AXIS_UPWARD));
    hemi->setPosition(Point3D(5, 0, 0));
    lightExpectNear(hemi->getPosition(), Point3D(5, 0, 0));
    lightExpectNear(hemi->getBound().GetMin(), Point3D(4, -1, -1));

    LightScene scene;
    ref_ptr<CylinderLight> cyl(
        new CylinderLight(pose, 2.0f, 4.0f, Point3D(1, 1, 1), false, Light::AXIS_FORWARD, 1.0f, 1.0f));
    scene.addLight(cyl, true);
    // The rest only means something for a dynamic light, so the test stops here if addLight did
    // not make it one.
    ASSERT_TRUE(cyl->isDynamic());
    cyl->setPosition(Point3D(10, 0, 0));
    lightExpectNear(cyl->getPosition(), Point3D(0, 0, 0));
    lightExpectNear(cyl->getBound().GetMin(), Point3D(-1, -1, 0));
    scene.update(16.0f);
    lightExpectNear(cyl->getPosition(), Point3D(10, 0, 0));
    lightExpectNear(cyl->getBound().GetMin(), Point3D(9, -1, 0));
}

// Each axis uses all three pose vectors, one for each result. AXIS_UPWARD, for instance, takes the
// pose's upward as direction, its sideways as up and its forward as side.
TEST(Light, OrientationAxisPicksDirectionUpAndSide) {
    matrix_t pose;
    pose.setSideways(Point3D(1, 0, 0));
    pose.setUpward(Point3D(0, 1, 0));
    pose.setForward(Point3D(0, 0, 1));
    const struct {
        Light::eOrientationAxis axis;
        Point3D direction, up, side;
    } cases[] = {
        {Light::AXIS_SIDEWAYS, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {Light::AXIS_UPWARD, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {Light::AXIS_FORWARD, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& k : cases) {
        // The direction starts at (9, 9, 9), a value no case expects, so a branch that failed to
        // write it would show.
        Point3D d(9, 9, 9), u, s;
        Light::poseVectors(pose, k.axis, d, u, s);
        lightExpectNear(d, k.direction);
        lightExpectNear(u, k.up);
        lightExpectNear(s, k.side);
    }
    // For a value outside the three axes the direction keeps what the caller put in, while up and
    // side come back as zero. A caller must therefore give the direction a sensible start value.
    Point3D d(9, 9, 9), u(1, 1, 1), s(1, 1, 1);
    Light::poseVectors(pose, static_cast<Light::eOrientationAxis>(7), d, u, s);
    lightExpectNear(d, Point3D(9, 9, 9));
    lightExpectNear(u, Point3D());
    lightExpectNear(s, Point3D());
}

// The first argument is bit 0 and the second bit 1, so (false, true) gives 2. The bits are stored
// as they are and not converted to a number, which would turn 2 into the pattern of 2.0.
TEST(Light, FlagWordsCarryTheirBitPatterns) {
    EXPECT_EQ(bitsOf(LightScene::createLightFlagsFloat(true, true)), 3u);
    EXPECT_EQ(bitsOf(LightScene::createLightFlagsFloat(false, true)), 2u);
    EXPECT_EQ(bitsOf(LightScene::createLightFlagsFloat(true, false)), 1u);
    EXPECT_EQ(bitsOf(LightScene::createLightFlagsFloat(false, false)), 0u);
    bool a = false, b = false;
    LightScene::readLightFlagsFloat(LightScene::createLightFlagsFloat(true, true), a, b);
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    // a still holds true from the read before, so this also shows that a cleared bit is written
    // back as false and not merely skipped.
    LightScene::readLightFlagsFloat(LightScene::createLightFlagsFloat(false, true), a, b);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
}

// Checks how many records each class appends and what stands in them. A reader has to step by the
// same counts: 2 for point, directional and blob, 3 for volume and hemisphere, 5 for the cylinder.
// In the flag words, bit 0 comes from the argument of insertLightData and bit 1 from the
// constructor's bool, so true and true give 3.
TEST(Light, RecordsOfEachClass) {
    std::vector<Point4D> records(1, Point4D(7, 7, 7, 7));  // appended to, never cleared
    ref_ptr<PointLight> point(new PointLight(Point3D(1, 2, 3), 4.0f, Point3D(0.1f, 0.2f, 0.3f), true));
    point->insertLightData(records, true);
    ASSERT_EQ(records.size(), 3u);
    expectRecord(records[0], 7, 7, 7, 7);
    expectRecord(records[1], 1, 2, 3, 4);
    EXPECT_FLOAT_EQ(records[2].x, 0.1f);
    EXPECT_EQ(bitsOf(records[2].w), 3u);

    records.clear();
    ref_ptr<VolumePointLight> volume(new VolumePointLight(Point3D(1, 2, 3), 4.0f, Point3D(1, 1, 1), false, 0.7f));
    volume->insertLightData(records, false);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(bitsOf(records[1].w), 0u);
    // The volume light's extra value travels in the w of a third record whose other components are
    // zero.
    expectRecord(records[2], 0, 0, 0, 0.7f);

    records.clear();
    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0, -1, 0), Point3D(1, 2, 3)));
    sun->insertLightData(records, true);
    ASSERT_EQ(records.size(), 2u);
    // The w of both records holds a plain 1.0 here, not a flag word, so they are compared as
    // numbers.
    expectRecord(records[0], 0, -1, 0, 1.0f);
    expectRecord(records[1], 1, 2, 3, 1.0f);

    records.clear();
    matrix_t pose;
    pose.setTrans(Point3D(5, 6, 7));
    ref_ptr<HemisphereLight> hemi(new HemisphereLight(pose, 2.0f, Point3D(1, 2, 3), true, Light::AXIS_UPWARD));
    hemi->insertLightData(records, false);
    ASSERT_EQ(records.size(), 3u);
    expectRecord(records[0], 5, 6, 7, 2);
    EXPECT_FLOAT_EQ(records[1].y, 1.0f);
    // The flags sit beside the direction in this class, and the colour moves to the third record.
    // The constructor passed true and the call passed false, which leaves bit 1 alone: 2.
    EXPECT_EQ(bitsOf(records[1].w), 2u);
    expectRecord(records[2], 1, 2, 3, 1.0f);

    records.clear();
    ref_ptr<AmbientBlobLight> blob(new AmbientBlobLight(Point3D(1, 1, 1), 2.0f, Point3D(3, 3, 3)));
    blob->insertLightData(records, true);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(bitsOf(records[1].w), 1u);

    records.clear();
    ref_ptr<CylinderLight> cyl(
        new CylinderLight(pose, 2.0f, 4.0f, Point3D(1, 2, 3), true, Light::AXIS_FORWARD, 0.25f, 0.5f));
    cyl->insertLightData(records, true);
    ASSERT_EQ(records.size(), 5u);
    expectRecord(records[0], 5, 6, 7, 2);
    EXPECT_EQ(bitsOf(records[1].w), 3u);
    // The direction shares its record with the length, and the next record starts with the two
    // values given to the constructor. The last one carries the up vector, so the whole
    // orientation can be rebuilt from the records.
    expectRecord(records[2], 0, 0, 1, 4);
    expectRecord(records[3], 0.25f, 0.5f, 1, 1);
    expectRecord(records[4], 0, 1, 0, 1);
}

// The light's values are packed into fixed cells of a matrix: row 3 starts with the position and
// ends with the radius, and row 1 starts with the colour. Cell (2, 3) holds a number that differs
// between the classes: 0, 7, 5 and 2 for the four tested here.
TEST(Light, PackedMatrices) {
    ref_ptr<PointLight> point(new PointLight(Point3D(1, 2, 3), 4.0f, Point3D(0.2f, 0.4f, 0.6f), true));
    const matrix_t m = point->toMatrix();
    EXPECT_FLOAT_EQ(m(1, 0), 0.2f);
    EXPECT_FLOAT_EQ(m(1, 1), 0.4f);
    // For the point light this cell holds the constructor's bool as 1 or 0 and not the blue value
    // of 0.6. The cylinder below, built with false, has 0 in it, while the directional light keeps
    // its blue of 3 there.
    EXPECT_FLOAT_EQ(m(1, 2), 1.0f);
    EXPECT_FLOAT_EQ(m(1, 3), 0.0f);
    EXPECT_FLOAT_EQ(m(2, 3), 0.0f);
    EXPECT_FLOAT_EQ(m(3, 0), 1.0f);
    EXPECT_FLOAT_EQ(m(3, 3), 4.0f);

    ref_ptr<VolumePointLight> volume(new VolumePointLight(Point3D(), 4.0f, Point3D(1, 1, 1), false, 0.3f));
    EXPECT_FLOAT_EQ(volume->toMatrix()(1, 3), 0.3f);
    EXPECT_FLOAT_EQ(volume->toMatrix()(2, 3), 7.0f);

    matrix_t pose;
    ref_ptr<CylinderLight> cyl(
        new CylinderLight(pose, 2.0f, 4.0f, Point3D(1, 1, 1), false, Light::AXIS_FORWARD, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(cyl->toMatrix()(0, 3), 4.0f);
    EXPECT_FLOAT_EQ(cyl->toMatrix()(2, 3), 5.0f);
    EXPECT_FLOAT_EQ(cyl->toMatrix()(1, 2), 0.0f);

    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0, 0, -1), Point3D(1, 2, 3)));
    EXPECT_FLOAT_EQ(sun->toMatrix()(2, 2), -1.0f);
    EXPECT_FLOAT_EQ(sun->toMatrix()(2, 3), 2.0f);
    EXPECT_FLOAT_EQ(sun->toMatrix()(1, 2), 3.0f);
}

// At clock and phase zero a plain sine curve gives sin(0) + 1 = 1, and a product of two such
// factors gives 1 as well. Type 0 and the unknown type 42 also give 1, so they leave a colour
// unchanged.
TEST_F(ScriptedRandomTest, CurvesAtClockZeroAndPhaseZero) {
    ScriptedRandom::values() = {0};
    const LightAnimation::AnimType ones[] = {0, 1, 2, 3, 4, 14, 15, 16, 17, 18, 19, 42};
    for (LightAnimation::AnimType type : ones) {
        LightAnimation a(type);
        EXPECT_FLOAT_EQ(a.getPhase(), 0.0f);
        EXPECT_NEAR(a.getIntensity(), 1.0f, 1e-6f) << type;
    }
    // These types start in the dark part of their period, so they give exactly 0 at x = 0.
    for (LightAnimation::AnimType type = 5; type <= 10; ++type) {
        EXPECT_FLOAT_EQ(LightAnimation(type).getIntensity(), 0.0f) << type;
    }
}

// The clock counts milliseconds, and the types differ in frequency: at s = 0.5 type 1 takes
// sin(0.5), type 4 sin(8 * 0.5) and type 16 multiplies the curves at 2 s and 16 s. The animations
// are made before the clock is set, so it must be read on each call.
TEST_F(ScriptedRandomTest, SinesFollowTheClock) {
    ScriptedRandom::values() = {0};
    LightAnimation slow(1), fast(4), product(16);
    LightScene::light_anim_time_ = 500.0f;  // s = 0.5
    EXPECT_NEAR(slow.getIntensity(), std::sin(0.5f) + 1.0f, 1e-5f);
    EXPECT_NEAR(fast.getIntensity(), std::sin(4.0f) + 1.0f, 1e-5f);
    EXPECT_NEAR(product.getIntensity(), (std::sin(1.0f) + 1.0f) * (std::sin(8.0f) + 1.0f), 1e-4f);
}

// Samples one whole period in steps of 10 ms, with the time passed in, so the shared clock stays
// at zero. The dark part returns an exact zero, which is why comparing with == can separate it
// from the lit part.
TEST_F(ScriptedRandomTest, PulseShinesForHalfOfEachPeriod) {
    ScriptedRandom::values() = {0};
    LightAnimation pulse(8);  // width 1, frequency 4: period 6.283 * 4 in x
    int dark = 0, lit = 0;
    for (int ms = 0; ms < 6283; ms += 10) {
        const float v = pulse.getIntensityAt(static_cast<float>(ms));
        if (v == 0.0f) {
            ++dark;
        } else {
            ++lit;
            EXPECT_NEAR(v, std::sin(ms * 0.001f * 4.0f) + 1.0f, 1e-4f);
        }
    }
    // About half of the 629 samples must be dark; the margin of 0.02 takes up the samples that
    // fall near an edge.
    EXPECT_NEAR(static_cast<double>(dark) / (dark + lit), 0.5, 0.02);
}

// The constructor takes the first value, so 32767 becomes the phase 32767 / 32767 = 1. The two
// intensity calls then take 16383 and 0, one draw each.
TEST_F(ScriptedRandomTest, RandomCurvesAndPhaseComeFromTheGenerator) {
    ScriptedRandom::values() = {32767, 16383, 0};
    LightAnimation noise(11);
    EXPECT_FLOAT_EQ(noise.getPhase(), 1.0f);
    EXPECT_NEAR(noise.getIntensity(), 16383.0f / 32767.0f, 1e-6f);
    EXPECT_FLOAT_EQ(noise.getIntensity(), 0.0f);
    // The script has wrapped round: the new object's phase is 32767 again and its intensity draws
    // 16383. The result is 0.5 although the phase is 1, so the phase does not enter this curve.
    LightAnimation same(12);
    EXPECT_FLOAT_EQ(same.getIntensity(), 16383.0f / 32767.0f);
}

// The flicker depends on the drawn value modulo 20. The script starts at 40, so 57 and 59 must act
// like 17 and 19; comparing the raw value would miss them. Over all residues the mean stays (18 +
// 0.5 + 1.5) / 20 = 1.
TEST_F(ScriptedRandomTest, FlickerResidues) {
    std::vector<int> script;
    for (int r = 0; r < 20; ++r) script.push_back(r + 40);  // residues 0 to 19
    ScriptedRandom::values() = script;
    // The constructor draws once for the phase. Without this extra value in front, every intensity
    // in the loop would be one residue off.
    ScriptedRandom::values().insert(ScriptedRandom::values().begin(), 0);  // the phase
    LightAnimation flicker(13);
    int ones = 0;
    for (int r = 0; r < 20; ++r) {
        const float v = flicker.getIntensity();
        if (r == 17) {
            EXPECT_FLOAT_EQ(v, 0.5f);
        } else if (r == 19) {
            EXPECT_FLOAT_EQ(v, 1.5f);
        } else {
            EXPECT_FLOAT_EQ(v, 1.0f);
            ++ones;
        }
    }
    EXPECT_EQ(ones, 18);
}

// Setting type 0 on a light without an animation makes none and draws nothing. The first real type
// draws 8191 for the phase, and the later change to 9 must keep it; a second draw would take 100
// and give a phase near 0.003. Going back to 0 leaves the colour unscaled.
TEST_F(ScriptedRandomTest, AnimationTypeChangesKeepThePhase) {
    ScriptedRandom::values() = {8191, 100};
    ref_ptr<PointLight> light(new PointLight(Point3D(), 1.0f, Point3D(1, 2, 3), false));
    light->setLightIntensityAnimation(0);
    EXPECT_EQ(light->getAnimation(), nullptr);
    EXPECT_EQ(ScriptedRandom::next(), 0u);
    light->setLightIntensityAnimation(5);
    ASSERT_NE(light->getAnimation(), nullptr);
    const float phase = light->getAnimation()->getPhase();
    EXPECT_FLOAT_EQ(phase, 8191.0f / 32767.0f);
    light->setLightIntensityAnimation(9);
    EXPECT_EQ(light->getLightIntensityAnimation(), 9u);
    EXPECT_FLOAT_EQ(light->getAnimation()->getPhase(), phase);
    light->setLightIntensityAnimation(0);
    EXPECT_EQ(light->getLightIntensityAnimation(), 0u);
    lightExpectNear(light->getColorIntensity(), Point3D(1, 2, 3));
}

// At one second the factor is sin(1) + 1, about 1.84, and it reaches getColorIntensity and the
// shader records. getLighting uses the plain colour: half the radius away it gives half of (1, 2,
// 3) at any time.
TEST_F(ScriptedRandomTest, ColourIntensityScalesTheColourNotTheCpuLighting) {
    ScriptedRandom::values() = {0};
    ref_ptr<PointLight> light(new PointLight(Point3D(), 2.0f, Point3D(1, 2, 3), false));
    light->setLightIntensityAnimation(1);
    LightScene::light_anim_time_ = 1000.0f;
    const float k = std::sin(1.0f) + 1.0f;
    lightExpectNear(light->getColorIntensity(), Point3D(k, 2 * k, 3 * k), 1e-5f);
    lightExpectNear(light->getLighting(Point3D(1, 0, 0)), Point3D(0.5f, 1.0f, 1.5f));
    std::vector<Point4D> records;
    light->insertLightData(records, false);
    EXPECT_NEAR(records[1].y, 2 * k, 1e-5f);
}

}  // namespace
