// The spot light: its cone numbers, pose frames, pending commits, shadow
// projection and records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/SpotLight.h"

namespace {

void spotLightExpectNear(const Point3D& a, const Point3D& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The expected numbers further down come from these arguments: a reach of 10, the colour (1, 2,
// 3), the two cone half-angles in degrees, and the 0.6 and 2.0 that return in the cone record.
ref_ptr<SpotLight> spot(const matrix_t& pose, bool shadow = false, float inner = 30.0f, float outer = 45.0f) {
    return ref_ptr<SpotLight>(new SpotLight(pose, 10.0f, Point3D(1, 2, 3), inner, outer, shadow, true, true, 0.6f, 2.0f,
                                            false, "", Light::AXIS_FORWARD));
}

TEST(SpotLight, AngleVector) {
    // The vector holds cos 30, cos 45 and the reciprocal of their difference: 1 / (0.8660 -
    // 0.7071) is about 6.29.
    spotLightExpectNear(SpotLight::angleVector(30, 45), Point3D(0.8660254f, 0.7071068f, 6.292529f), 1e-4f);
    // Equal angles would divide by zero, and an inner angle wider than the outer would give a
    // negative factor; both yield 0.0001 instead.
    EXPECT_FLOAT_EQ(SpotLight::angleVector(45, 45).z, 0.0001f);
    EXPECT_FLOAT_EQ(SpotLight::angleVector(50, 45).z, 0.0001f);
    ref_ptr<SpotLight> s = spot(matrix_t());
    s->setAngles(10, 20);
    spotLightExpectNear(s->getAngleVector(), SpotLight::angleVector(10, 20));
}

TEST(SpotLight, ShadowDataOnlyForCastersOrCookies) {
    ref_ptr<SpotLight> plain = spot(matrix_t());
    EXPECT_EQ(plain->getShadowInformation(), nullptr);
    // Turning casting on after construction creates the shadow data, whose map index starts at -1.
    plain->setShadowCaster(true);
    ASSERT_NE(plain->getShadowInformation(), nullptr);
    EXPECT_EQ(plain->getShadowInformation()->shadow_map_index_, -1);
}

TEST(SpotLight, ShadowViewOfAnIdentityPose) {
    matrix_t pose;
    pose.setTrans(Point3D(1, 2, 3));
    ref_ptr<SpotLight> s = spot(pose, true);
    const LightShadowData* shadow = s->getShadowInformation();
    ASSERT_NE(shadow, nullptr);
    // The shadow view reverses all three axes of the light's pose and keeps its position, so its
    // rotation part has determinant -1.
    spotLightExpectNear(shadow->view_pose_.getSidewaysFast(), Point3D(-1, 0, 0));
    spotLightExpectNear(shadow->view_pose_.getUpwardFast(), Point3D(0, -1, 0));
    spotLightExpectNear(shadow->view_pose_.getForwardFast(), Point3D(0, 0, -1));
    spotLightExpectNear(shadow->view_pose_.getTrans(), Point3D(1, 2, 3));

    // The stored projection is mirrored in x and y; the texture matrix was
    // built from the plain one, so the light's own position maps to the
    // centre column and row of the map.
    matrix_t plain;
    // The outer angle is measured from the axis, so the field of view is twice it, 90 degrees
    // here; the far plane is the light's reach of 10.
    plain.makePerspective(2.0f * 45.0f * SpotLight::kDegreesToRadians, 1.0f, 0.1f, 10.0f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(shadow->projection_(0, c), -plain(0, c));
        EXPECT_FLOAT_EQ(shadow->projection_(1, c), -plain(1, c));
        EXPECT_FLOAT_EQ(shadow->projection_(2, c), plain(2, c));
    }
    // A point on the light's axis, 5 units out, lands in the middle of the map.
    const Point3D onAxis(1, 2, 8);
    // The result is homogeneous, so x and y mean map coordinates only after the division by w.
    const Point4D t = shadow->texture_matrix_.transform4D(onAxis);
    EXPECT_NEAR(t.x / t.w, 0.5f, 1e-5f);
    EXPECT_NEAR(t.y / t.w, 0.5f, 1e-5f);
}

TEST(SpotLight, DisabledCasterKeepsItsShadowMatricesOnCommit) {
    ref_ptr<SpotLight> s = spot(matrix_t(), true);
    // A copy, so that a later rebuild of the light's own matrix would show as a difference.
    const matrix_t before = s->getShadowInformation()->view_pose_;
    s->setEnabled(false);
    s->setPosition(Point3D(50, 0, 0));
    // While disabled, the light still takes its new position but leaves the shadow matrices alone;
    // the comparison is byte for byte, with no tolerance.
    EXPECT_TRUE(std::memcmp(before.m, s->getShadowInformation()->view_pose_.m, sizeof before.m) == 0);
    spotLightExpectNear(s->getPosition(), Point3D(50, 0, 0));
    s->setEnabled(true);
    // Enabling comes first, because a commit on a disabled caster skips the shadow view.
    s->commitChanges();
    spotLightExpectNear(s->getShadowInformation()->view_pose_.getTrans(), Point3D(50, 0, 0));
}

// Once added to a scene as dynamic, a light holds its changes back: getters return the old pose
// and bound until the scene's update commits them. A light outside a scene, as in the other tests,
// applies setPosition at once.
TEST(SpotLight, DynamicMovesWaitForTheSceneCommit) {
    LightScene scene;
    ref_ptr<SpotLight> s = spot(matrix_t());
    const AABB before = s->getBound();
    scene.addLight(s, true);
    s->setPosition(Point3D(0, 100, 0));
    EXPECT_TRUE(s->getBound() == before);
    spotLightExpectNear(s->getPosition(), Point3D());
    scene.update(0.0f);
    spotLightExpectNear(s->getPosition(), Point3D(0, 100, 0));
    // The bound travels with the light, so its lower corner rises by the same 100 units.
    EXPECT_FLOAT_EQ(s->getBound().GetMin().y, before.GetMin().y + 100.0f);
}

TEST(SpotLight, OrientationAxisChangesTheDirectionNotTheFrustum) {
    ref_ptr<SpotLight> s = spot(matrix_t());
    const AABB before = s->getBound();
    // The axis selects which column of the pose counts as the direction, and getDirection follows
    // immediately. The bound waits for commitChanges.
    s->setOrientationAxis(Light::AXIS_UPWARD);
    spotLightExpectNear(s->getDirection(), Point3D(0, 1, 0));
    EXPECT_TRUE(s->getBound() == before);
    s->commitChanges();
    EXPECT_FALSE(s->getBound() == before);
    // Once rebuilt, the cone points up and reaches about 10 units along y.
    EXPECT_GT(s->getBound().GetMax().y, 9.0f);
}

TEST(SpotLight, FramesBuiltFromADirection) {
    ref_ptr<SpotLight> s = spot(matrix_t());
    s->setDirection(Point3D(0, 0, 1));
    spotLightExpectNear(s->getGlobalPose().getSidewaysFast(), Point3D(1, 0, 0));
    spotLightExpectNear(s->getGlobalPose().getUpwardFast(), Point3D(0, 1, 0));
    spotLightExpectNear(s->getDirection(), Point3D(0, 0, 1));
    spotLightExpectNear(s->getUpward(), Point3D(0, 1, 0));
    spotLightExpectNear(s->getSideways(), Point3D(1, 0, 0));

    // Straight up is parallel to the up vector the frame is built from, so sideways and upward
    // come out as zero vectors, as a cross product of parallel vectors does.
    s->setDirection(Point3D(0, 1, 0));
    spotLightExpectNear(s->getGlobalPose().getSidewaysFast(), Point3D());
    spotLightExpectNear(s->getGlobalPose().getUpwardFast(), Point3D());

    // Takes the position and then the point to look at: the difference (0, 0, -10) normalises to
    // (0, 0, -1). The first point tested lies 6 units ahead, within the reach of 10, and the
    // second 4 units behind.
    s->setLightTarget(Point3D(1, 1, 1), Point3D(1, 1, -9));
    spotLightExpectNear(s->getPosition(), Point3D(1, 1, 1));
    spotLightExpectNear(s->getDirection(), Point3D(0, 0, -1));
    EXPECT_TRUE(s->contains(Point3D(1, 1, -5)));
    EXPECT_FALSE(s->contains(Point3D(1, 1, 5)));
}

// The cone is 2 degrees at most, yet points square to the axis and behind the light are lit. The
// colour falls linearly with distance alone: at 5 of 10 units the factor is 1 - 5 / 10 = 0.5.
TEST(SpotLight, LightingIgnoresTheCone) {
    ref_ptr<SpotLight> s = spot(matrix_t(), false, 1.0f, 2.0f);
    spotLightExpectNear(s->getLighting(Point3D(0, 5, 0)), Point3D(0.5f, 1.0f, 1.5f));
    spotLightExpectNear(s->getLighting(Point3D(0, 0, -5)), Point3D(0.5f, 1.0f, 1.5f));
    spotLightExpectNear(s->getLighting(Point3D()), Point3D(1, 2, 3));
}

TEST(SpotLight, RecordsAndMatrix) {
    matrix_t pose;
    pose.setTrans(Point3D(4, 5, 6));
    ref_ptr<SpotLight> s = spot(pose, true);
    std::vector<Point4D> records;
    // A shadow caster writes six records here. The first joins position and reach, the third is
    // the angle vector, the fourth has the colour with flags packed into w, and the fifth ends
    // with the outer angle.
    s->insertLightData(records, true);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_FLOAT_EQ(records[0].x, 4.0f);
    EXPECT_FLOAT_EQ(records[0].w, 10.0f);
    EXPECT_FLOAT_EQ(records[1].z, 1.0f);
    EXPECT_FLOAT_EQ(records[1].w, 0.0f);
    EXPECT_NEAR(records[2].x, 0.8660254f, 1e-6f);
    EXPECT_FLOAT_EQ(records[2].w, 1.0f);
    EXPECT_FLOAT_EQ(records[3].y, 2.0f);
    // Both start false, so a true result must have come from decoding the packed float.
    bool inside = false, specular = false;
    LightScene::readLightFlagsFloat(records[3].w, inside, specular);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(specular);
    EXPECT_FLOAT_EQ(records[4].y, 1.0f);
    EXPECT_FLOAT_EQ(records[4].w, 45.0f);
    EXPECT_FLOAT_EQ(records[5].x, 1.0f);
    EXPECT_FLOAT_EQ(records[5].w, 1.0f);

    std::vector<Point4D> cone;
    s->useHighResCone(true);
    s->insertConeLightData(cone);
    ASSERT_EQ(cone.size(), 1u);
    EXPECT_FLOAT_EQ(cone[0].x, 2.0f);
    // Half of the 0.6 given to the constructor; the 2.0 before it is passed through unchanged.
    EXPECT_FLOAT_EQ(cone[0].y, 0.3f);
    EXPECT_FLOAT_EQ(cone[0].z, 45.0f);
    EXPECT_FLOAT_EQ(cone[0].w, 1.0f);

    // This is a packed parameter block, not a transform: the corner that is 1 in an affine matrix
    // holds the reach of 10, and the second row carries the colour, whose third component is 3.
    const matrix_t m = s->toMatrix();
    EXPECT_FLOAT_EQ(m(3, 3), 10.0f);
    EXPECT_FLOAT_EQ(m(2, 3), 1.0f);
    EXPECT_FLOAT_EQ(m(0, 3), 1.0f);
    EXPECT_FLOAT_EQ(m(1, 3), 1.0f);
    EXPECT_FLOAT_EQ(m(1, 2), 3.0f);
}

}  // namespace
