/*
 * Checks a camera's matrices, screen mapping and culling against hand-worked values and against
 * glm as an independent reference. A test gives a fresh camera a pose and a lens and rebuilds the
 * frustum before asking what it culls, because the planes are stored and do not follow a pose that
 * is merely set. Matrices are row-major for row vectors: sideways, up, the axis pointing away from
 * the target, then the position. The screen runs from 0 to 1 with y downward. The pose file tests
 * go through a global IO engine that their fixture creates and deletes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CamBlind.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Scene/FrameClock.h"
#include "TestSupport/TempFolder.h"

namespace {
// Comparisons with NaN are false, so a plain range check lets it through; the lens and frustum
// tests feed it in on purpose.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

ref_ptr<PositionCamera> newCamera() { return new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)); }

// At the origin looking along -z with the given lens and aspect ratio.
ref_ptr<PositionCamera> lookingDownMinusZ(float fov, float aspect) {
    // The frustum comes last because its planes are built from the pose and lens held at that
    // moment. With 90 degrees and aspect 1 the side planes then stand at 45 degrees, which keeps
    // the expected values below easy to work out by hand.
    ref_ptr<PositionCamera> camera = newCamera();
    camera->LookAt(Point3D(0, 0, 0), Point3D(0, 0, -10));
    camera->setFOV(fov);
    camera->CalculateFrustum(aspect);
    return camera;
}

// Reads the first three of the four floats in a row and leaves the fourth unchecked. Row 3 starts
// at element 12 and holds the camera's position.
void expectRow(const matrix_t& m, int row, const Point3D& expected) {
    EXPECT_NEAR(m.m[4 * row], expected.x, 1e-5f) << "row " << row;
    EXPECT_NEAR(m.m[4 * row + 1], expected.y, 1e-5f) << "row " << row;
    EXPECT_NEAR(m.m[4 * row + 2], expected.z, 1e-5f) << "row " << row;
}

// The tolerance is absolute and inclusive, so 0.0f asks for exact equality, as the test of the
// standing cameras does.
void expectPoint(const Point3D& actual, const Point3D& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The flat arrays agree: a row-major matrix for row vectors holds the same 16
// floats as the column-major matrix glm uses for column vectors.
void expectSameMatrix(const matrix_t& ours, const glm::mat4& theirs) {
    // Both layouts keep the translation in elements 12 to 14, so the comparison needs no
    // transpose.
    const float* g = glm::value_ptr(theirs);
    // The tolerance is absolute up to a magnitude of 1 and relative above it: an element of 50 may
    // be off by 5e-4, one of 0.5 by 1e-5.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(ours.m[k], g[k], 1e-5f * std::max(1.0f, std::fabs(g[k]))) << "element " << k;
}

// Copies the 16 floats in storage order, which already turns the row-vector matrix into its
// column-vector equivalent. A transpose here would undo that.
glm::mat4 toGlm(const matrix_t& m) { return glm::make_mat4(m.m); }
}  // namespace

TEST(AbstractCameraTest, ANewCameraHasTheDefaultLensAndCullsEverything) {
    ref_ptr<PositionCamera> camera = newCamera();
    const matrix_t identity;
    // Compares the bits, not the values, so even -0.0 in place of 0.0 would fail.
    EXPECT_EQ(std::memcmp(camera->GetCameraMatrix().m, identity.m, sizeof identity.m), 0);
    EXPECT_EQ(std::memcmp(camera->GetProjectionMatrix().m, identity.m, sizeof identity.m), 0);
    EXPECT_FLOAT_EQ(camera->getFOV(), 70.0f);
    EXPECT_FLOAT_EQ(camera->getNearPlane(), 0.3f);
    EXPECT_FLOAT_EQ(camera->getFarPlane(), 7000.0f);
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(camera->getFocalArea(), 7.0f);
    EXPECT_EQ(camera->GetViewportID(), 0);
    EXPECT_FALSE(camera->isBoundToAnyViewport());
    EXPECT_EQ(camera->getTypeName(), "PositionCamera");
    // No frustum has been calculated yet, so a box and a point straight ahead both count as
    // outside. A caller must build the planes before culling.
    EXPECT_EQ(camera->AABBInFrustum(AABB(Point3D(0, 0, -5), 1, 1, 1)), AbstractCamera::CULL_OUTSIDE);
    EXPECT_FALSE(camera->PointInFrustum(0.0f, 0.0f, -5.0f));
}

TEST(AbstractCameraTest, LookAtAlongMinusZGivesTheUnitFrameAndTheScreenCentre) {
    ref_ptr<PositionCamera> camera = lookingDownMinusZ(70.0f, 16.0f / 9.0f);
    expectRow(camera->GetCameraMatrix(), 0, Point3D(1, 0, 0));
    expectRow(camera->GetCameraMatrix(), 1, Point3D(0, 1, 0));
    expectRow(camera->GetCameraMatrix(), 2, Point3D(0, 0, 1));
    // getForward gives the third row, which points from the target back to the eye: (0, 0, 0) -
    // (0, 0, -10), normalised, is (0, 0, 1). Code that wants the viewing direction has to negate
    // it.
    expectPoint(camera->getForward(), Point3D(0, 0, 1), 1e-6f);
    const Point3D screen = camera->projectToScreen(Point3D(0, 0, -5));
    EXPECT_NEAR(screen.x, 0.5f, 1e-6f);
    EXPECT_NEAR(screen.y, 0.5f, 1e-6f);
}

TEST(AbstractCameraTest, LookingStraightUpFallsBackToPlusXOrMinusX) {
    ref_ptr<PositionCamera> two = newCamera();
    two->LookAt(Point3D(1, 2, 3), Point3D(1, 7, 3));
    // up (1, 0, 0): sideways = (0, 1, 0) x (1, 0, 0)
    expectRow(two->GetCameraMatrix(), 0, Point3D(0, 0, -1));
    // The view is vertical, so the usual up vector would be parallel to it and give no sideways
    // axis; +x takes its place. Row 2 is eye minus target, (0, -5, 0), normalised.
    expectRow(two->GetCameraMatrix(), 1, Point3D(1, 0, 0));
    expectRow(two->GetCameraMatrix(), 2, Point3D(0, -1, 0));
    expectRow(two->GetCameraMatrix(), 3, Point3D(1, 2, 3));

    // The three-argument form falls back to the opposite axis when the given up is parallel to a
    // vertical view: (0, 1, 0) x (-1, 0, 0) = (0, 0, 1), so the picture is turned by 180 degrees
    // against the two-argument form.
    ref_ptr<PositionCamera> three = newCamera();
    three->LookAt(Point3D(1, 2, 3), Point3D(1, 7, 3), Point3D(0, 1, 0));
    expectRow(three->GetCameraMatrix(), 0, Point3D(0, 0, 1));
    expectRow(three->GetCameraMatrix(), 1, Point3D(-1, 0, 0));
    expectRow(three->GetCameraMatrix(), 2, Point3D(0, -1, 0));
}

TEST(AbstractCameraTest, LookAtThatCannotPointLeavesThePose) {
    // With the eye on the target there is no direction. In the last case the view runs along (1,
    // 0, 0), the same as up, so their cross product is zero; the fallback for vertical views does
    // not apply to a level one.
    struct Case {
        const char* what;
        Point3D target;
        bool withUp;
        Point3D up;
    } cases[] = {
        {"eye on target, two arguments", Point3D(4, 5, 6), false, Point3D()},
        {"eye on target, three arguments", Point3D(4, 5, 6), true, Point3D(0, 1, 0)},
        {"up along a level view", Point3D(14, 5, 6), true, Point3D(1, 0, 0)},
    };
    for (const Case& c : cases) {
        ref_ptr<PositionCamera> camera = newCamera();
        // A valid pose away from the origin comes first, so that a refused call which reset the
        // matrix to identity would show.
        camera->LookAt(Point3D(4, 5, 6), Point3D(4, 5, -6));
        const matrix_t before = camera->GetCameraMatrix();
        if (c.withUp)
            camera->LookAt(Point3D(4, 5, 6), c.target, c.up);
        else
            camera->LookAt(Point3D(4, 5, 6), c.target);
        EXPECT_EQ(std::memcmp(camera->GetCameraMatrix().m, before.m, sizeof before.m), 0) << c.what;
    }
}

TEST(AbstractCameraTest, SetFovIgnoresNaNAndClampsOutOfRange) {
    // A small positive angle is kept as it is, while a negative one becomes 0.1; so 0.05 stays
    // although it lies below that replacement value. The upper end, 360, is itself allowed.
    struct Case {
        float in;
        float expected;
    } cases[] = {{0.05f, 0.05f}, {-3.0f, 0.1f}, {400.0f, 360.0f}, {360.0f, 360.0f}, {kNaN, 55.0f}};
    for (const Case& c : cases) {
        ref_ptr<PositionCamera> camera = newCamera();
        // 55 differs from the default of 70, so the NaN case proves that the previous angle is
        // kept and not that the default comes back.
        camera->setFOV(55.0f);
        camera->setFOV(c.in);
        EXPECT_FLOAT_EQ(camera->getFOV(), c.expected) << c.in;
    }
}

TEST(AbstractCameraTest, HorizontalFieldOfViewFollowsTheAspectRatio) {
    // The stored angle is the vertical one, and tan(horizontal / 2) = aspect * tan(vertical / 2).
    // For 90 degrees and aspect 2 that is 2 * atan(2 * 1) = 126.8699 degrees.
    struct Case {
        float aspect;
        float horizontal;
    } cases[] = {{1.0f, 90.0f}, {2.0f, 126.8699f}};
    for (const Case& c : cases) {
        ref_ptr<PositionCamera> camera = lookingDownMinusZ(90.0f, c.aspect);
        EXPECT_NEAR(camera->getFOVHorizontal(), c.horizontal, 1e-3f);
        // The inverse conversion must land on the vertical angle again: 2 * atan(tan(63.435
        // degrees) / 2) = 90.
        camera->setFOVHorizontal(c.horizontal);
        EXPECT_NEAR(camera->getFOV(), 90.0f, 1e-3f);
    }
}

TEST(AbstractCameraTest, ProjectionEqualsTheLeftHandedZeroToOnePerspective) {
    struct Case {
        float fov, aspect, nearPlane, farPlane;
    } cases[] = {
        {70.0f, 16.0f / 9.0f, 0.3f, 7000.0f}, {40.0f, 640.0f / 720.0f, 1.0f, 500.0f}, {120.0f, 1.0f, 0.1f, 10.0f}};
    for (const Case& c : cases) {
        ref_ptr<PositionCamera> camera = newCamera();
        camera->setPerspective(c.fov, c.aspect, c.nearPlane, c.farPlane);
        // In this convention depth is 0 at the near distance and 1 at the far one. For near 0.1
        // and far 10, element 10 is 10 / 9.9 = 1.0101 and element 14 is -1 / 9.9 = -0.10101.
        const glm::mat4 reference = glm::perspectiveLH_ZO(glm::radians(c.fov), c.aspect, c.nearPlane, c.farPlane);
        expectSameMatrix(camera->GetProjectionMatrix(), reference);
    }
}

TEST(AbstractCameraTest, LookAtWithUpIsTheInverseOfTheRightHandedView) {
    // The last case looks almost straight down with a tilted up vector that is not of unit length,
    // so LookAt has to normalise and square up the axes itself.
    struct Case {
        Point3D eye, target, up;
    } cases[] = {
        {Point3D(0, 0, 0), Point3D(0, 0, -10), Point3D(0, 1, 0)},
        {Point3D(3, 4, -2), Point3D(-7, 1, 5), Point3D(0, 1, 0)},
        {Point3D(10, 50, 10), Point3D(12, 0, 9), Point3D(0.3f, 1.0f, 0.1f)},
    };
    for (const Case& c : cases) {
        ref_ptr<PositionCamera> camera = newCamera();
        camera->LookAt(c.eye, c.target, c.up);
        // The camera matrix goes from camera to world, while lookAtRH goes from world to camera,
        // hence the inverse. A right-handed view looks along its own -z, which matches the third
        // row pointing away from the target.
        const glm::mat4 view =
            glm::lookAtRH(glm::vec3(c.eye.x, c.eye.y, c.eye.z), glm::vec3(c.target.x, c.target.y, c.target.z),
                          glm::vec3(c.up.x, c.up.y, c.up.z));
        expectSameMatrix(camera->GetCameraMatrix(), glm::inverse(view));
    }
}

TEST(AbstractCameraTest, ScreenProjectionAgreesWithTheZeroToOneProjectWithYFlipped) {
    ref_ptr<PositionCamera> camera = newCamera();
    camera->LookAt(Point3D(3, 4, -2), Point3D(-7, 1, 5), Point3D(0, 1, 0));
    camera->setPerspective(60.0f, 1.5f, 0.5f, 200.0f);
    matrix_t frame = camera->GetCameraMatrix();
    // Elements 8 to 10 are the third row. It points backward, but the left-handed projection
    // expects depth to grow forward, so it is negated before inverting. Without this, points in
    // front of the camera would get a negative depth.
    for (int i = 8; i < 11; ++i) frame.m[i] = -frame.m[i];
    const glm::mat4 model = glm::inverse(toGlm(frame));
    const glm::mat4 projection = toGlm(camera->GetProjectionMatrix());
    // A unit viewport makes glm return x and y in the same 0 to 1 range as projectToScreen.
    const glm::vec4 viewport(0.0f, 0.0f, 1.0f, 1.0f);
    const Point3D worlds[] = {Point3D(-7, 1, 5), Point3D(-5, 3, 4), Point3D(-2, 2.5f, 1), Point3D(-20, -4, 14)};
    for (const Point3D& w : worlds) {
        const glm::vec3 reference = glm::projectZO(glm::vec3(w.x, w.y, w.z), model, projection, viewport);
        const Point3D screen = camera->projectToScreen(w);
        EXPECT_NEAR(screen.x, reference.x, 1e-5f);
        // glm's window y grows upward and the camera's screen y downward. Depth is not flipped.
        EXPECT_NEAR(screen.y, 1.0f - reference.y, 1e-5f);
        EXPECT_NEAR(screen.z, reference.z, 1e-5f);
        // The round trip needs a wider tolerance because depth crowds toward 1. The farthest point
        // lies about 29 units ahead, where one float step in depth already spans about 1e-4 world
        // units.
        expectPoint(camera->unProjectFromScreen(screen), w, 1e-3f);
    }
    // Back from the screen at depths where float precision still holds.
    const Point3D screens[] = {Point3D(0.5f, 0.5f, 0.0f), Point3D(0.3f, 0.7f, 0.5f), Point3D(0.9f, 0.1f, 0.9f)};
    for (const Point3D& s : screens) {
        const glm::vec3 back = glm::unProjectZO(glm::vec3(s.x, 1.0f - s.y, s.z), model, projection, viewport);
        const Point3D ours = camera->unProjectFromScreen(s);
        expectPoint(ours, Point3D(back.x, back.y, back.z), 1e-5f * std::max(1.0f, glm::length(back)));
    }
}

TEST(AbstractCameraTest, SidePlanesTestPointsAndSpheresAndIgnoreNearAndFar) {
    ref_ptr<PositionCamera> camera = lookingDownMinusZ(90.0f, 1.0f);
    // Every side plane runs through the eye: a point on a plane is outside.
    EXPECT_FALSE(camera->PointInFrustum(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(camera->PointInFrustumSideWalls(0.0f, 0.0f, 0.0f));
    // With 90 degrees and aspect 1 the right plane runs through (z, 0, -z).
    EXPECT_FALSE(camera->PointInFrustum(10.1f, 0.0f, -10.0f));
    EXPECT_TRUE(camera->PointInFrustum(9.9f, 0.0f, -10.0f));
    EXPECT_TRUE(camera->PointInFrustum(0.0f, 0.0f, -9000.0f));  // beyond the far distance
    // At depth 10 the half-height is 10, so y = 50 is far above the top plane. The side-wall
    // variant tests left and right only and accepts the point, which the full test below rejects.
    EXPECT_TRUE(camera->PointInFrustumSideWalls(0.0f, 50.0f, -10.0f));
    EXPECT_FALSE(camera->PointInFrustum(0.0f, 50.0f, -10.0f));

    // Moving 2 units along the outward normal (1, 0, 1) / sqrt(2) adds 2 / sqrt(2) = sqrt(2) to
    // both x and z.
    const float root2 = std::sqrt(2.0f);
    // The centre 2 units outside the right plane, along its normal.
    const Point3D outside(10.0f + root2, 0.0f, -10.0f + root2);
    // The distance, about -2, is taken from the camera's own plane because its normal is only
    // nearly of unit length; a literal 2 would miss the exact border case. The y term drops out
    // since outside.y is 0.
    const float d = camera->getFrustumPlane(AbstractCamera::PLANE_RIGHT).x * outside.x +
                    camera->getFrustumPlane(AbstractCamera::PLANE_RIGHT).z * outside.z +
                    camera->getFrustumPlane(AbstractCamera::PLANE_RIGHT).w;
    // A sphere that just touches the plane is outside; one per cent more radius brings it in.
    EXPECT_FALSE(camera->SphereInFrustum(outside.x, outside.y, outside.z, -d));
    EXPECT_TRUE(camera->SphereInFrustum(outside.x, outside.y, outside.z, -d * 1.01f));
    // This variant wants the whole sphere inside. The centre is 10 / sqrt(2) = 7.07 units from
    // each side plane, so a radius of 8 sticks out and 6 fits.
    EXPECT_FALSE(camera->SphereInFrustum2(0.0f, 0.0f, -10.0f, 8.0f));
    EXPECT_TRUE(camera->SphereInFrustum2(0.0f, 0.0f, -10.0f, 6.0f));
    // The first cube's centre is outside but a corner reaches in, which is enough. For the second,
    // even a reach of 1 per axis comes no nearer than (12, -11), and 12 > 11 is still outside.
    EXPECT_TRUE(camera->CubeInFrustum(10.5f, 0.0f, -10.0f, 1.0f));
    EXPECT_FALSE(camera->CubeInFrustum(13.0f, 0.0f, -10.0f, 1.0f));
}

TEST(AbstractCameraTest, BoxesAreCulledByTheSideWallsOnly) {
    ref_ptr<PositionCamera> camera = lookingDownMinusZ(90.0f, 1.0f);
    // The two results differ in the last case only: at depth 10 the view ends at y = 10, so a box
    // at 30 is outside the full test, yet it lies between the left and right walls.
    struct Case {
        Point3D centre;
        float size;
        AbstractCamera::CullResult all;
        AbstractCamera::CullResult sides;
    } cases[] = {
        {Point3D(0, 0, -10), 1.0f, AbstractCamera::CULL_INSIDE, AbstractCamera::CULL_INSIDE},
        {Point3D(0, 0, 10), 1.0f, AbstractCamera::CULL_OUTSIDE, AbstractCamera::CULL_OUTSIDE},  // behind
        {Point3D(10, 0, -10), 2.0f, AbstractCamera::CULL_INTERSECT, AbstractCamera::CULL_INTERSECT},
        {Point3D(0, 0, -7000), 10.0f, AbstractCamera::CULL_INSIDE, AbstractCamera::CULL_INSIDE},  // cuts far
        {Point3D(0, 0, -0.3f), 0.1f, AbstractCamera::CULL_INSIDE, AbstractCamera::CULL_INSIDE},   // cuts near
        {Point3D(0, 30, -10), 2.0f, AbstractCamera::CULL_OUTSIDE, AbstractCamera::CULL_INSIDE},   // above
    };
    for (const Case& c : cases) {
        const AABB box(c.centre, c.size, c.size, c.size);
        EXPECT_EQ(camera->AABBInFrustum(box), c.all) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
        EXPECT_EQ(camera->AABBInFrustumSideWallsOnly(box), c.sides) << c.centre.y;
    }
}

TEST(AbstractCameraTest, TheNearPlaneLiesAtAboutHalfTheNearDistance) {
    ref_ptr<PositionCamera> camera = lookingDownMinusZ(70.0f, 16.0f / 9.0f);
    const Point4D& nearPlane = camera->getFrustumPlane(AbstractCamera::PLANE_NEAR);
    // A point at 0.2 is nearer than the near distance of 0.3 and still on the inner side of this
    // plane.
    EXPECT_GT(nearPlane.z * -0.2f + nearPlane.w, 0.0f);
    // near * far / (2 far - near)
    EXPECT_NEAR(-nearPlane.w / nearPlane.z, -0.3f * 7000.0f / (14000.0f - 0.3f), 1e-3f);
    const Point4D& farPlane = camera->getFrustumPlane(AbstractCamera::PLANE_FAR);
    // On the view axis x and y are 0, so -w / z is where the plane crosses it. The tolerance
    // amounts to 14 units.
    EXPECT_NEAR(-farPlane.w / farPlane.z, -7000.0f, 7000.0f * 0.002f);  // float precision at this depth range
    // The fast root leaves unit normals to about 0.2 %.
    for (int i = 0; i < AbstractCamera::PLANE_COUNT; ++i) {
        const Point4D& q = camera->getFrustumPlane(i);
        EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), 1.0f, 0.002f) << i;
    }
}

TEST(AbstractCameraTest, ABrokenPoseLeavesTheFrustumInvalid) {
    // Element 5 lies in the up row, element 0 is the only non-zero entry of the sideways row, so
    // clearing it makes the matrix singular, and element 12 is the x position.
    struct Case {
        const char* what;
        int element;
        float value;
    } cases[] = {{"NaN", 5, kNaN}, {"singular", 0, 0.0f}, {"infinite", 12, std::numeric_limits<float>::infinity()}};
    for (const Case& c : cases) {
        ref_ptr<PositionCamera> camera = lookingDownMinusZ(70.0f, 1.0f);
        ASSERT_TRUE(camera->hasValidFrustum());
        matrix_t broken = camera->GetCameraMatrix();
        broken.m[c.element] = c.value;
        camera->SetCameraMatrix(broken);
        EXPECT_TRUE(camera->hasValidFrustum()) << "setting the pose does not rebuild the planes";
        camera->CalculateFrustumFromProjectionMatrix();
        EXPECT_FALSE(camera->hasValidFrustum()) << c.what;
        // This box is straight ahead and would be inside with the intact pose; an invalid frustum
        // rejects it instead of giving an arbitrary answer.
        EXPECT_EQ(camera->AABBInFrustum(AABB(Point3D(0, 0, -10), 1, 1, 1)), AbstractCamera::CULL_OUTSIDE) << c.what;
    }
}

TEST(AbstractCameraTest, ValidateLooksForNonFiniteSidePlanesAndFar) {
    ref_ptr<PositionCamera> camera = lookingDownMinusZ(70.0f, 1.0f);
    EXPECT_TRUE(camera->validate());
    matrix_t projection = camera->GetProjectionMatrix();
    projection.m[10] = kNaN;  // reaches far and near only
    camera->SetProjectionMatrix(projection);
    camera->CalculateFrustumFromProjectionMatrix();
    EXPECT_FALSE(camera->hasValidFrustum());
    // Both values are finite in themselves, but squaring the largest float overflows to infinity,
    // so the trouble appears only once planes are made from them.
    projection.m[10] = std::numeric_limits<float>::max();
    projection.m[14] = -std::numeric_limits<float>::max();
    camera->SetProjectionMatrix(projection);
    camera->CalculateFrustumFromProjectionMatrix();
    EXPECT_FALSE(camera->validate());
}

TEST(AbstractCameraTest, FrustumPointsFollowTheLens) {
    Point3D out[8];
    AbstractCamera::CalculateFrustumPoints(Point3D(1, 2, 3), Point3D(0, 0, 1), Point3D(1, 0, 0), Point3D(0, 1, 0),
                                           90.0f, 2.0f, 1.0f, 10.0f, out);
    // At distance d the half-height is d and the half-width twice that.
    expectPoint(out[0], Point3D(3, 3, 4), 1e-5f);
    expectPoint(out[1], Point3D(-1, 3, 4), 1e-5f);
    expectPoint(out[2], Point3D(-1, 1, 4), 1e-5f);
    // The last far corner, at distance 10: 20 sideways, 10 down and 10 forward from (1, 2, 3)
    // gives (21, -8, 13).
    expectPoint(out[7], Point3D(21, -8, 13), 1e-4f);
    ref_ptr<PositionCamera> camera = lookingDownMinusZ(90.0f, 1.0f);
    // The box reaches from the eye itself to distance 20: its z ends at 0, not at the near
    // distance of 0.3.
    const AABB box = camera->calculateFrustumAABB(20.0f);
    expectPoint(box.GetMin(), Point3D(-20, -20, -20), 1e-3f);
    expectPoint(box.GetMax(), Point3D(20, 20, 0), 1e-3f);
    Point3D corners[12];
    camera->setPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    // The order differs from the static function above: here corner 0 is lower left and corner 2
    // upper right, with the far corners following from index 4.
    camera->GetFrustumPoints(corners);
    expectPoint(corners[0], Point3D(-1, -1, -1), 1e-4f);
    expectPoint(corners[2], Point3D(1, 1, -1), 1e-4f);
    expectPoint(corners[5], Point3D(-100, 100, -100), 1e-2f);
}

namespace {
// The folder member is built before SetUp and destroyed after TearDown, so it outlives the engine
// that works in it.
class CameraPoseFileTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }
    TempFolder folder{"tarvisk_pose"};
};
}  // namespace

TEST_F(CameraPoseFileTest, APoseSavedAndLoadedRestoresPositionViewLensAndResetsTheRoll) {
    const std::string path = folder / "pose.cfg";
    ref_ptr<PositionCamera> saved = newCamera();
    // The tilted up vector gives the saved camera a roll, so that its loss on loading can be seen.
    saved->LookAt(Point3D(5, 6, 7), Point3D(-1, 2, 3), Point3D(0.5f, 1.0f, 0.0f));
    saved->setFOV(33.0f);
    saved->setPerspective(33.0f, 1.0f, 0.75f, 100.0f);
    ASSERT_TRUE(saved->savePoseToFile(path));

    ref_ptr<PositionCamera> loaded = newCamera();
    loaded->setPoseFromFile(path);
    expectPoint(loaded->getPosition(), Point3D(5, 6, 7), 1e-4f);
    expectPoint(loaded->getForward(), saved->getForward(), 1e-4f);
    EXPECT_FLOAT_EQ(loaded->getFOV(), 33.0f);
    EXPECT_FLOAT_EQ(loaded->getNearPlane(), 0.75f);
    // The roll follows the two-argument rule: the sideways axis is level.
    EXPECT_NEAR(loaded->getSideways().y, 0.0f, 1e-5f);

    // A missing file leaves the whole matrix bit for bit as it was.
    const matrix_t before = loaded->GetCameraMatrix();
    loaded->setPoseFromFile(folder / "missing.cfg");
    EXPECT_EQ(std::memcmp(loaded->GetCameraMatrix().m, before.m, sizeof before.m), 0);
    // A plain file occupies the name of the parent folder, so the folder cannot be created and
    // saving has to report failure.
    folder.write("blocker", "a file where a folder would be");
    EXPECT_FALSE(loaded->savePoseToFile(folder / "blocker/pose.cfg"));
}

TEST(AbstractCameraTest, BlindAndPositionCamerasStandStill) {
    ref_ptr<CamBlind> blind = new CamBlind();
    // Several frames are run because a camera that drifts a little per frame could pass after one.
    for (int frame = 0; frame < 3; ++frame) {
        blind->FrameMove(FrameClock::frame());
        blind->CalculateFrustum(1280.0f / 720.0f);
    }
    EXPECT_EQ(blind->getTypeName(), "CamBlind");
    expectPoint(blind->getPosition(), Point3D(0, 1, 0), 0.0f);
    expectPoint(blind->getForward(), Point3D(0, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(blind->getAspectRatio(), 1280.0f / 720.0f);
    blind->Initialize(nullptr, Point3D(0, 1, 0), Point3D(5, 5, 5));
    expectPoint(blind->getPosition(), Point3D(0, 1, 0), 0.0f);

    ref_ptr<PositionCamera> position = new PositionCamera(Point3D(10, 2, 5));
    position->FrameMove(FrameClock::frame());
    expectPoint(position->getPosition(), Point3D(10, 2, 5), 0.0f);
    expectRow(position->GetCameraMatrix(), 0, Point3D(1, 0, 0));
    expectRow(position->GetCameraMatrix(), 2, Point3D(0, 0, 1));
}
