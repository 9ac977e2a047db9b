/*
 * Checks a camera's field of view, frustum corners and boxes, box culling, and the camera engine's
 * viewport slots. Most culling and box tests start from one helper camera at the origin with a 90
 * degree lens and an aspect of 1, so its side walls lie at |x| = z and |y| = z and the expected
 * values can be worked out by hand. Each test builds its own cameras and shares no state with the
 * others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Engine/cameras/AbstractCamera.h"
#include "Engine/cameras/CameraEngine.h"

namespace {
// Adds nothing but a name, so the tests exercise the behaviour of the base class.
class TestCamera : public AbstractCamera {
public:
    TestCamera() : AbstractCamera("test_camera") {}
};

// A camera at the origin looking along +z: its forward row points to -z.
ref_ptr<TestCamera> lookingAlongZ(float fov = 90.0f, float aspect = 1.0f) {
    ref_ptr<TestCamera> camera = new TestCamera();
    matrix_t m;
    // Negating the forward and sideways rows together is a half turn about y; negating only one
    // would mirror the axes.
    m.setForward(Point3D(0.0f, 0.0f, -1.0f));
    m.setSideways(Point3D(-1.0f, 0.0f, 0.0f));
    camera->SetCameraMatrix(m);
    camera->setPerspective(fov, aspect, 1.0f, 100.0f);
    return camera;
}
}  // namespace

TEST(AbstractCameraTest, SetFovIgnoresNaNAndClampsOutOfRange) {
    struct Case {
        float in;
        // 0.05 is kept although it is below 0.1, so 0.1 replaces a negative input and is not a
        // floor for small positive ones.
        float expected;
    } cases[] = {{45.0f, 45.0f}, {-5.0f, 0.1f}, {400.0f, 360.0f}, {360.0f, 360.0f}, {0.05f, 0.05f}};
    for (const Case& c : cases) {
        ref_ptr<TestCamera> camera = new TestCamera();
        camera->setFOV(c.in);
        EXPECT_FLOAT_EQ(camera->getFOV(), c.expected) << c.in;
    }
    ref_ptr<TestCamera> camera = new TestCamera();
    // A known value is set first, so that ignoring NaN can be told apart from falling back to a
    // default.
    camera->setFOV(70.0f);
    camera->setFOV(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(camera->getFOV(), 70.0f);
}

TEST(AbstractCameraTest, FrustumPointsFollowTheLens) {
    Point3D out[8];
    AbstractCamera::CalculateFrustumPoints(Point3D(1, 2, 3), Point3D(0, 0, 1), Point3D(1, 0, 0), Point3D(0, 1, 0),
                                           90.0f, 2.0f, 1.0f, 10.0f, out);
    // At distance d the half-height is tan(45 deg) d = d and the half-width twice that.
    EXPECT_NEAR(out[0].x, 1.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(out[0].y, 2.0f + 1.0f, 1e-5f);
    EXPECT_NEAR(out[0].z, 4.0f, 1e-5f);
    // Corner 2 lies diagonally opposite corner 0 on the near plane, and corner 6 is its
    // counterpart on the far plane, at z = 3 + 10 = 13.
    EXPECT_NEAR(out[2].x, 1.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(out[2].y, 2.0f - 1.0f, 1e-5f);
    EXPECT_NEAR(out[6].x, 1.0f + 20.0f, 1e-4f);
    EXPECT_NEAR(out[6].y, 2.0f - 10.0f, 1e-4f);
    EXPECT_NEAR(out[6].z, 13.0f, 1e-4f);
    const AABB box = AbstractCamera::CalculateFrustumAABB(Point3D(1, 2, 3), Point3D(0, 0, 1), Point3D(1, 0, 0),
                                                          Point3D(0, 1, 0), 90.0f, 2.0f, 1.0f, 10.0f);
    // The far plane sets the width and height, 1 - 20 = -19 and 2 + 10 = 12, while the near plane
    // sets the lowest z, 3 + 1 = 4.
    EXPECT_NEAR(box.GetMin().x, -19.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().y, 12.0f, 1e-4f);
    EXPECT_NEAR(box.GetMin().z, 4.0f, 1e-4f);
}

TEST(AbstractCameraTest, AABBInFrustumTestsOnlyTheSideWalls) {
    // At z = 10 the right wall is at x = 10, so the box centred there straddles it and the one at
    // x = 50 is clear of it. The near and far distances, 1 and 100, cut nothing here. A box behind
    // the eye still fails, because the side walls meet at the eye.
    ref_ptr<TestCamera> camera = lookingAlongZ();
    struct Case {
        Point3D centre;
        float size;
        AbstractCamera::CullResult expected;
    } cases[] = {
        {Point3D(0, 0, 10), 1.0f, AbstractCamera::CULL_INSIDE},
        {Point3D(0, 0, -10), 1.0f, AbstractCamera::CULL_OUTSIDE},   // behind the camera
        {Point3D(10, 0, 10), 2.0f, AbstractCamera::CULL_CROSSING},  // on the right wall
        {Point3D(50, 0, 10), 2.0f, AbstractCamera::CULL_OUTSIDE},   // far to the side
        {Point3D(0, 0, 500), 1.0f, AbstractCamera::CULL_INSIDE},    // beyond the far wall
        {Point3D(0, 0, 0.5f), 0.2f, AbstractCamera::CULL_INSIDE},   // before the near wall
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera->AABBInFrustum(AABB(c.centre, c.size, c.size, c.size)), c.expected)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    }
}

TEST(AbstractCameraTest, NoValidFrustumCullsEverything) {
    ref_ptr<TestCamera> camera = lookingAlongZ();
    matrix_t broken;
    // One NaN element is enough to invalidate the frustum. The box tested below is inside for the
    // intact camera, so its rejection comes from the matrix.
    broken.m[5] = std::numeric_limits<float>::quiet_NaN();
    camera->SetCameraMatrix(broken);
    EXPECT_FALSE(camera->hasValidFrustum());
    EXPECT_EQ(camera->AABBInFrustum(AABB(Point3D(0, 0, 10), 1, 1, 1)), AbstractCamera::CULL_OUTSIDE);
}

TEST(AbstractCameraTest, FrustumBoxStartsAtThePosition) {
    ref_ptr<TestCamera> camera = lookingAlongZ(90.0f, 1.0f);
    // Here the box begins at the eye, z = 0, and not at the near plane as in the static version.
    // At distance 20 the half-width is 20 * tan(45 deg) = 20.
    const AABB box = camera->calculateFrustumAABB(20.0f);
    EXPECT_NEAR(box.GetMin().z, 0.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().z, 20.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().x, 20.0f, 1e-3f);
    EXPECT_NEAR(box.GetMin().y, -20.0f, 1e-3f);
}

TEST(CameraEngineTest, ViewportSlotsHoldCamerasAndRefuseOutOfRange) {
    CameraEngine engine(4);
    EXPECT_FALSE(engine.GetViewportCamera(2));
    // The getter returns a reference to the slot, so assigning to it installs the camera.
    engine.GetViewportCamera(2) = lookingAlongZ();
    EXPECT_TRUE(engine.GetViewportCamera(2));
    // Four slots mean indices 0 to 3. The first index past the end and a negative one both read as
    // an empty pointer.
    EXPECT_FALSE(engine.GetViewportCamera(4));
    EXPECT_FALSE(engine.GetViewportCamera(-1));
}
