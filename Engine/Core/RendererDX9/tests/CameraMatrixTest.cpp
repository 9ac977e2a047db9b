/*
 * Checks the view, projection and world products of a matrix calculator without starting a
 * renderer. The matrices act on row vectors: sixteen floats in row order, with the translation in
 * elements 12 to 14. Each test creates its own calculators, changes their state and reads matrices
 * back, so much of what is pinned is which call refreshes which product. Two helpers do the
 * reading: one compares a whole matrix, the other sends a point through it.
 */
#include <gtest/gtest.h>

#include "Kernel/ref_ptr.h"
#include "RendererDX9/CameraMatrixCalculatorDX.h"

namespace {
void expectMatrix(const matrix_t& m, const float (&expected)[16], float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], eps) << i;
}
// Multiplies the point as a row vector with w taken as 1 and never divides by w, so it suits the
// view, world and rectangle matrices but not a perspective one.
Point3D apply(const matrix_t& m, const Point3D& p) {
    const float x = p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0);
    const float y = p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1);
    const float z = p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2);
    return Point3D(x, y, z);
}
}  // namespace

TEST(CameraMatrixCalculator, CameraMatrixGivesTheViewMatrix) {
    ref_ptr<CameraMatrixCalculatorDX> calc(new CameraMatrixCalculatorDX());
    matrix_t identity;
    calc->setCameraMatrix(&identity);
    expectMatrix(*calc->getViewMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});
    EXPECT_EQ(calc->getOwnCameraMatrix()->m[10], 1.f);

    // A camera at (1, 2, 3) looking along +x (forward row), up +y, side -z.
    matrix_t camera;
    camera.set(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1);
    calc->setCameraMatrix(&camera);
    // The point lies 10 units along the camera's forward row, and the view gives z = -10: it
    // negates the forward axis, as the -1 in element 10 above also shows.
    const Point3D ahead = apply(*calc->getViewMatrix(), Point3D(11, 2, 3));
    EXPECT_NEAR(ahead.x, 0.f, 1e-5f);
    EXPECT_NEAR(ahead.y, 0.f, 1e-5f);
    EXPECT_NEAR(ahead.z, -10.f, 1e-5f);
    const Point3D eye = apply(*calc->getViewMatrix(), Point3D(1, 2, 3));
    EXPECT_NEAR(eye.x, 0.f, 1e-5f);

    calc->setCameraMatrix(nullptr);
    for (float v : calc->getOwnCameraMatrix()->m) EXPECT_EQ(v, 0.f);
    for (float v : calc->getViewMatrix()->m) EXPECT_EQ(v, 0.f);
    // The base keeps its own camera matrix.
    EXPECT_EQ(calc->getCameraMatrix().m[0], 1.f);
}

TEST(CameraMatrixCalculator, OrthoIgnoresThePositionOfTheRectangle) {
    ref_ptr<CameraMatrixCalculatorDX> a(new CameraMatrixCalculatorDX()), b(new CameraMatrixCalculatorDX());
    // Both rectangles are 100 by 50, which gives scales of 2 / 100 = 0.02 and 2 / 50 = 0.04. All
    // sixteen elements must agree, including the translation.
    a->setOrtho(0, 100, 0, 50, 0, 1);
    b->setOrtho(-50, 50, -25, 25, 0, 1);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(a->getProjectionMatrix()->m[i], b->getProjectionMatrix()->m[i]);
    EXPECT_FLOAT_EQ(a->getProjectionMatrix()->m[0], 0.02f);
    EXPECT_FLOAT_EQ(a->getProjectionMatrix()->m[5], 0.04f);
}

TEST(CameraMatrixCalculator, PerspectiveAndProducts) {
    ref_ptr<CameraMatrixCalculatorDX> calc(new CameraMatrixCalculatorDX());
    calc->resetView();
    calc->setPerspective(90.f, 2.f, 1.f, 101.f);
    // cot(45 degrees) = 1; x is divided by the aspect ratio.
    expectMatrix(*calc->getProjectionMatrix(), {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}, 1e-4f);
    const matrix_t made = calc->makePerspective(60.f, 1.f, 1.f, 10.f);
    EXPECT_NEAR(made.m[5], 1.7320508f, 1e-4f);

    const matrix_t before = *calc->getWorldViewProjectionMatrix();
    calc->pushMatrix();
    calc->translateLocal(Point3D(5, 0, 0));
    EXPECT_NE(calc->getWorldViewProjectionMatrix()->m[12], before.m[12]);
    calc->popMatrix();
    // popMatrix has to bring back the combined product as well as the world matrix.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(calc->getWorldViewProjectionMatrix()->m[i], before.m[i]);

    // The world stack acts locally: scale, then the earlier translation.
    calc->translateLocal(Point3D(1, 0, 0));
    calc->scaleLocal(Point3D(2, 2, 2));
    const Point3D moved = apply(*calc->getWorldMatrix(), Point3D(1, 1, 1));
    // The scale acts first: 1 * 2 + 1 = 3.
    EXPECT_FLOAT_EQ(moved.x, 3.f);
    calc->rotateAxisLocal(90.f, Point3D(0, 0, 1));
    // The newest operation acts first: the rotation takes (1, 0, 0) to (0, 1, 0), the scale to (0,
    // 2, 0) and the translation to (1, 2, 0).
    const Point3D turned = apply(*calc->getWorldMatrix(), Point3D(1, 0, 0));
    EXPECT_NEAR(turned.x, 1.f, 1e-5f);
    EXPECT_NEAR(turned.y, 2.f, 1e-5f);
}

TEST(CameraMatrixCalculator, SetViewMatrixRecomputesNothing) {
    ref_ptr<CameraMatrixCalculatorDX> calc(new CameraMatrixCalculatorDX());
    calc->resetView();
    calc->setPerspective(90.f, 1.f, 1.f, 100.f);
    const matrix_t before = *calc->getWorldViewProjectionMatrix();
    matrix_t view;
    view.setTrans(0, 0, 50);
    calc->setViewMatrix(view);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(calc->getWorldViewProjectionMatrix()->m[i], before.m[i]);
    EXPECT_FLOAT_EQ(calc->getWorldViewMatrix()->m[14], 50.f);
    calc->loadIdentity();
    // loadIdentity updates the product from the view-projection, which the
    // new view has not reached yet.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(calc->getWorldViewProjectionMatrix()->m[i], before.m[i]);
    // Setting the projection rebuilds the view-projection, and only here does the new view arrive
    // in the full product.
    calc->setPerspective(90.f, 1.f, 1.f, 100.f);
    EXPECT_NE(calc->getWorldViewProjectionMatrix()->m[14], before.m[14]);
}

TEST(CameraMatrixCalculator, RectangleMatrixMapsTheUnitSquare) {
    ref_ptr<CameraMatrixCalculatorDX> calc(new CameraMatrixCalculatorDX());
    const matrix_t m = calc->getRectangleMatrix(10, 110, 60, 10);
    // The third argument is the y reached at 1 and the fourth the y at 0, so y runs from 10 to 60.
    const Point3D origin = apply(m, Point3D(0, 0, 0));
    const Point3D corner = apply(m, Point3D(1, 1, 0));
    EXPECT_FLOAT_EQ(origin.x, 10.f);
    EXPECT_FLOAT_EQ(origin.y, 10.f);
    EXPECT_FLOAT_EQ(corner.x, 110.f);
    EXPECT_FLOAT_EQ(corner.y, 60.f);
}
