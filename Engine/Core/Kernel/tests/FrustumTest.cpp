/*
 * Checks that frustums built from camera matrices, from a cone or from camera axes enclose the
 * right volume, whichever way their axes are handed. Several cases share one camera whose bounds
 * are easy to work out by hand, and probe it with points, spheres, boxes and cubes on either side
 * of its planes. The slicing cases cut a frustum into parts and compare these with the parent
 * through corners, planes and probe points. Each test builds its own frustums, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Kernel/Frustum.h"

namespace {

// A camera at the origin looking along +z with +y up, through the matrix builders.
Frustum cameraFrustum() {
    matrix_t cam;
    cam.makeLookAt(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1));
    matrix_t proj;
    // 1.5707964 radians is 90 degrees, so at depth z the view reaches z units to each side. At
    // depth 20 that admits x = 10 and rejects x = 30.
    proj.makePerspective(1.5707964f, 1.0f, 1.0f, 100.0f);
    return Frustum(cam, proj);
}

TEST(FrustumTest, CameraMatricesGiveInwardPlanes) {
    const Frustum f = cameraFrustum();
    EXPECT_TRUE(f.PointInFrustum(Point3D(0, 0, 50)));
    EXPECT_TRUE(f.PointInFrustum(Point3D(10, -10, 20)));
    EXPECT_FALSE(f.PointInFrustum(Point3D(0, 0, -5)));
    EXPECT_FALSE(f.PointInFrustum(Point3D(0, 0, 0.5f)));
    EXPECT_FALSE(f.PointInFrustum(Point3D(0, 0, 101)));
    EXPECT_FALSE(f.PointInFrustum(Point3D(30, 0, 20)));
    EXPECT_FALSE(f.PointInFrustum(Point3D(0, -30, 20)));
    // The near rectangle at depth 1 with a 90 degree field is two units wide.
    EXPECT_NEAR(f.getFrustumPointNearPlane(0).dist2(f.getFrustumPointNearPlane(3)), 4.0f, 1e-4f);
    EXPECT_NEAR(f.getFrustumPointFarPlane(0).z, 100.0f, 1e-2f);
    // The matrix builder's eye lies on the near plane, one unit ahead of the camera's own position
    // at the origin.
    EXPECT_TRUE(f.getEye().compare(Point3D(0, 0, 1), 1e-5f));
    // Corner 0 comes from the top of the screen.
    EXPECT_GT(f.getFrustumPointNearPlane(Frustum::POINT_TOP_LEFT).y, 0.0f);
    EXPECT_LT(f.getFrustumPointNearPlane(Frustum::POINT_BOTTOM_LEFT).y, 0.0f);
    for (int i = 0; i < 6; ++i) {
        const Point4D& p = f.getPlaneData(i);
        // Unit normals make the plane equation yield true distances, which a sphere's radius can
        // be compared with.
        EXPECT_NEAR(Point3D(p.x, p.y, p.z).mag(), 1.0f, 1e-5f);
    }
}

TEST(FrustumTest, SpotConeAndCameraVectorsGiveInwardPlanes) {
    const Point3D dirs[] = {Point3D(0, 0, 1), Point3D(1, 0, 0), Point3D(0, -1, 0.001f).getNormalized(),
                            Point3D(-1, 2, 3).getNormalized()};
    for (const Point3D& d : dirs) {
        const Frustum spot(Point3D(1, 2, 3), d, 50.0f, 30.0f);
        EXPECT_TRUE(spot.PointInFrustum(Point3D(1, 2, 3) + d * 25.0f));
        EXPECT_FALSE(spot.PointInFrustum(Point3D(1, 2, 3) - d * 1.0f));
        EXPECT_FALSE(spot.PointInFrustum(Point3D(1, 2, 3) + d * 51.0f));
        // Here the eye is the cone's apex, unlike with the matrix builder.
        EXPECT_TRUE(spot.getEye().compare(Point3D(1, 2, 3)));
    }
    // right x up = -dir.
    const Frustum cam(Point3D(0, 0, 0), Point3D(0, 0, 1), Point3D(-1, 0, 0), Point3D(0, 1, 0), 90.0f, 2.0f, 1.0f,
                      10.0f);
    EXPECT_TRUE(cam.PointInFrustum(Point3D(0, 0, 5)));
    // The 90 degrees span the height and 2 is width over height: at depth 5 the half height is 5
    // and the half width 10, so x = 9 is in while x = 11 and y = 5.5 are out.
    EXPECT_TRUE(cam.PointInFrustum(Point3D(9, 0, 5)));
    EXPECT_FALSE(cam.PointInFrustum(Point3D(11, 0, 5)));
    EXPECT_FALSE(cam.PointInFrustum(Point3D(0, 5.5f, 5)));
    // At the far depth of 10 the height is 20 and the width 40, so corners 0 and 1 must bound a
    // vertical edge.
    EXPECT_NEAR(cam.getFrustumPointFarPlane(0).dist(cam.getFrustumPointFarPlane(1)), 20.0f, 0.4f);
}

// A frame whose sideways row is forward x upward: the mirror of the look-at
// order, as cube-face and light cameras build their frames.
matrix_t mirroredFrame(const Point3D& eye, const Point3D& forward, const Point3D& upward) {
    matrix_t frame;
    frame.setForward(forward);
    frame.setUpward(upward);
    // With forward (0, 0, 1) and upward (0, 1, 0) this gives (-1, 0, 0); the look-at order gives
    // (1, 0, 0).
    frame.setSideways(forward.cross(upward));
    frame.setTrans(eye.x, eye.y, eye.z);
    return frame;
}

TEST(FrustumTest, EitherHandednessSeesAheadAndNotBehind) {
    struct Case {
        Point3D forward;
        Point3D upward;
        bool mirrored;
    };
    const Case cases[] = {
        {Point3D(0, -1, 0), Point3D(0, 0, -1), true}, {Point3D(0, 1, 0), Point3D(0, 0, 1), true},
        {Point3D(-1, 0, 0), Point3D(0, 1, 0), true},  {Point3D(1, 0, 0), Point3D(0, 1, 0), true},
        {Point3D(0, 0, -1), Point3D(0, 1, 0), true},  {Point3D(0, 0, 1), Point3D(0, 1, 0), false},
        {Point3D(1, 0, 0), Point3D(0, 1, 0), false},  {Point3D(0, -1, 0), Point3D(1, 0, 0), false},
    };
    const Point3D eye(5, -3, 7);
    matrix_t projection;
    projection.makePerspective(1.5707964f, 1.0f, 1.0f, 10000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        matrix_t frame = mirroredFrame(eye, c.forward, c.upward);
        // Swapping the operands negates the sideways row alone, so the view direction stays the
        // same and only the handedness changes.
        if (!c.mirrored) frame.setSideways(c.upward.cross(c.forward));
        const Frustum f(frame, projection);
        // The camera looks along its negative forward row.
        const Point3D ahead = eye - c.forward * 20.0f;
        const Point3D behind = eye + c.forward * 20.0f;
        AABB box;
        box.Set(ahead, 2.0f, 2.0f, 2.0f);
        EXPECT_EQ(f.AABBInFrustum(box), Frustum::CULL_INSIDE);
        box.Set(behind, 2.0f, 2.0f, 2.0f);
        EXPECT_EQ(f.AABBInFrustum(box), Frustum::CULL_OUTSIDE);
        EXPECT_TRUE(f.PointInFrustum(ahead));
        EXPECT_FALSE(f.PointInFrustum(behind));
        EXPECT_EQ(f.SphereInFrustum(behind, 1.0f), Frustum::CULL_OUTSIDE);

        // The vector builder with the same axes, and the slices of the frustum.
        const Frustum v(eye, -c.forward, frame.getSideways(), frame.getUpward(), 90.0f, 1.0f, 1.0f, 100.0f);
        EXPECT_TRUE(v.PointInFrustum(ahead));
        EXPECT_FALSE(v.PointInFrustum(behind));
        Frustum left, right, top, bottom;
        f.verticalSlice(0.5f, left, right);
        f.horizontalSlice(0.5f, top, bottom);
        std::vector<Frustum> cells;
        f.slice(2, 2, cells);
        for (const Frustum* part : {&left, &right, &top, &bottom, &cells[0], &cells[3]}) {
            // Near corner 0 and far corner 2 are diagonally opposite, so their midpoint lies well
            // inside the part and not on one of its side planes.
            EXPECT_TRUE(
                part->PointInFrustum((part->getFrustumPointNearPlane(0) + part->getFrustumPointFarPlane(2)) * 0.5f));
            EXPECT_FALSE(part->PointInFrustum(behind));
        }
    }
}

TEST(FrustumTest, CullingTests) {
    const Frustum f = cameraFrustum();
    EXPECT_EQ(f.SphereInFrustum(Point3D(0, 0, 50), 1.0f), Frustum::CULL_INSIDE);
    EXPECT_EQ(f.SphereInFrustum(Point3D(0, 0, 100), 1.0f), Frustum::CULL_INTERSECTING);
    EXPECT_EQ(f.SphereInFrustum(Point3D(0, 0, 200), 1.0f), Frustum::CULL_OUTSIDE);
    // Outside the far plane by exactly the radius still counts as intersecting.
    const Point4D& farPlane = f.getPlaneData(Frustum::PLANE_FAR);
    const Point3D n(farPlane.x, farPlane.y, farPlane.z);
    // Points on the plane satisfy n.p + w = 0, so -n * w is the one nearest the origin. The far
    // normal points back at the camera, about (0, 0, -1) with w about 100, which gives (0, 0,
    // 100); subtracting n * 2 then moves outward to z = 102.
    const Point3D onFar = Point3D(0, 0, 0) - n * farPlane.w;
    EXPECT_EQ(f.SphereInFrustum(onFar - n * 2.0f, 2.0f), Frustum::CULL_INTERSECTING);
    // The point test is strict: a point on a plane is outside, though a sphere touching it
    // intersects.
    EXPECT_FALSE(f.PointInFrustum(onFar));

    EXPECT_EQ(f.AABBInFrustum(AABB(Point3D(0, 0, 50), 2, 2, 2)), Frustum::CULL_INSIDE);
    EXPECT_EQ(f.AABBInFrustum(AABB(Point3D(0, 0, 1), 2, 2, 2)), Frustum::CULL_INTERSECTING);
    EXPECT_EQ(f.AABBInFrustum(AABB(Point3D(0, 0, -50), 2, 2, 2)), Frustum::CULL_OUTSIDE);
    EXPECT_TRUE(f.CubeInFrustum(Point3D(0, 0, 50), 1.0f));
    // The centre is behind the near plane at z = 1; partial overlap is enough for a cube to count.
    EXPECT_TRUE(f.CubeInFrustum(Point3D(0, 0, 0), 2.0f));
    EXPECT_FALSE(f.CubeInFrustum(Point3D(0, 0, -50), 1.0f));
    AABB box;
    f.calculateBoundingBox(box);
    EXPECT_NEAR(box.GetMax().z, 100.0f, 1e-2f);
    // The far plane's half width equals its depth of 100, and the box starts at the near plane,
    // not at the camera.
    EXPECT_NEAR(box.GetMax().x, 100.0f, 1e-2f);
    EXPECT_NEAR(box.GetMin().z, 1.0f, 1e-4f);
}

TEST(FrustumTest, SliceOfOneCellReproducesTheFrustum) {
    const Frustum f = cameraFrustum();
    std::vector<Frustum> cells;
    // Stale entries show that slice replaces the vector's contents instead of appending to them.
    cells.resize(3);
    f.slice(1, 1, cells);
    ASSERT_EQ(cells.size(), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(cells[0].getFrustumPointNearPlane(i).compare(f.getFrustumPointNearPlane(i), 1e-5f));
        EXPECT_TRUE(cells[0].getFrustumPointFarPlane(i).compare(f.getFrustumPointFarPlane(i), 1e-3f));
    }
    for (int i = 0; i < 6; ++i) {
        const Point4D& a = cells[0].getPlaneData(i);
        const Point4D& b = f.getPlaneData(i);
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.w, b.w, 1e-3f);
    }
    const Point3D farCentre = (f.getFrustumPointFarPlane(0) + f.getFrustumPointFarPlane(2)) * 0.5f;
    // A cell's eye is the centre of its far plane, so it differs from the parent's eye even when
    // the volumes match.
    EXPECT_TRUE(cells[0].getEye().compare(farCentre, 1e-3f));
}

TEST(FrustumTest, SlicesTileTheParent) {
    const Frustum f = cameraFrustum();
    std::vector<Frustum> cells;
    f.slice(4, 3, cells);
    ASSERT_EQ(cells.size(), 12u);
    const Point3D probes[] = {Point3D(0.1f, 0.2f, 30), Point3D(-20, 13, 40), Point3D(5, -40, 70), Point3D(60, 60, 99)};
    for (const Point3D& p : probes) {
        ASSERT_TRUE(f.PointInFrustum(p));
        int inside = 0;
        for (const Frustum& c : cells) inside += c.PointInFrustum(p) ? 1 : 0;
        // A count of 0 would mean a gap between cells, 2 or more an overlap.
        EXPECT_EQ(inside, 1);
    }
    Frustum left, right, top, bottom;
    f.verticalSlice(0.25f, left, right);
    f.horizontalSlice(0.5f, top, bottom);
    for (const Point3D& p : probes) {
        EXPECT_NE(left.PointInFrustum(p), right.PointInFrustum(p));
        EXPECT_NE(top.PointInFrustum(p), bottom.PointInFrustum(p));
    }
    EXPECT_TRUE(top.PointInFrustum(Point3D(0, 10, 50)));
    EXPECT_TRUE(bottom.PointInFrustum(Point3D(0, -10, 50)));
    // The left part holds corner 0's side of the screen (a ray from the eye at the origin).
    const Point3D nearLeft = f.getFrustumPointNearPlane(0) * 0.9f + f.getFrustumPointNearPlane(2) * 0.1f;
    EXPECT_TRUE(left.PointInFrustum(nearLeft * 5.0f));
    EXPECT_FALSE(right.PointInFrustum(nearLeft * 5.0f));
}

TEST(FrustumTest, DefaultIsAllZero) {
    const Frustum f;
    EXPECT_TRUE(f.getEye().isZero());
    EXPECT_TRUE(f.getFrustumPointFarPlane(3).isZero());
    EXPECT_EQ(f.getPlaneData(5).w, 0.0f);
    Point3D pts[4];
    f.getNearPlanePoints(pts);
    EXPECT_TRUE(pts[2].isZero());
}

}  // namespace
