/*
 * Checks D3DX matrix, projection, half-float and matrix stack functions against values that can be
 * worked out by hand. No device is created, and the tests share no state, so they can run in any
 * order. Points are row vectors multiplied from the left, which fixes the order of products
 * throughout. Whole matrices that may differ by rounding go through one tolerance helper, while
 * the other results are compared directly.
 */
#include <gtest/gtest.h>

#include <d3d9_platform.h>
#include <d3dx9.h>

#include <cmath>

namespace {
// The tolerance is absolute and applies to each element, so it suits entries of modest size.
// EXPECT keeps going, so one run lists every element that differs.
void expectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << i << "," << j;
}
}  // namespace

TEST(D3DXMath, ProductAppliesTheLeftMatrixFirst) {
    D3DXMATRIX t, s, ts;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 2, 2);
    // The origin moves to (1, 2, 3) and is then doubled to (2, 4, 6). The reverse product would
    // leave it at (1, 2, 3).
    D3DXMatrixMultiply(&ts, &t, &s);
    D3DXVECTOR3 p(0, 0, 0), out;
    D3DXVec3TransformCoord(&out, &p, &ts);
    // Translated first, then scaled.
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_FLOAT_EQ(out.y, 4);
    EXPECT_FLOAT_EQ(out.z, 6);
    EXPECT_EQ(t * s, ts);
}

TEST(D3DXMath, InverseAndSingularMatrices) {
    D3DXMATRIX r, t, m, inv, product, identity;
    // The axis isn't of unit length; the determinant of 1 checked below holds only if the function
    // normalises it.
    D3DXVECTOR3 axis(1, 2, 3);
    D3DXMatrixRotationAxis(&r, &axis, 0.7f);
    D3DXMatrixTranslation(&t, 4, -5, 6);
    D3DXMatrixMultiply(&m, &r, &t);
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_NEAR(det, 1.f, 1e-5f);
    D3DXMatrixMultiply(&product, &m, &inv);
    expectNear(product, *D3DXMatrixIdentity(&identity));

    // A zero matrix has no inverse. The output starts as the identity, so a write to it before the
    // null return would show.
    D3DXMATRIX zero{}, untouched;
    D3DXMatrixIdentity(&untouched);
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &zero), nullptr);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&untouched));
}

TEST(D3DXMath, RotationsFollowTheLeftHandedConvention) {
    D3DXMATRIX z, axis;
    D3DXVECTOR3 zAxis(0, 0, 2);
    D3DXMatrixRotationZ(&z, 0.5f);
    D3DXMatrixRotationAxis(&axis, &zAxis, 0.5f);
    expectNear(z, axis);
    // A quarter turn about y takes +x to -z.
    D3DXMATRIX y;
    D3DXMatrixRotationY(&y, D3DX_PI / 2);
    D3DXVECTOR3 x(1, 0, 0), out;
    D3DXVec3TransformCoord(&out, &x, &y);
    EXPECT_NEAR(out.z, -1.f, 1e-6f);
}

TEST(D3DXMath, ProjectionsMapDepthToZeroOne) {
    D3DXMATRIX p;
    // With a 90 degree field of view and aspect 1, the x scale is cot(45°) = 1.
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 2, 1.f, 1.f, 1000.f);
    D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 1000), out;
    D3DXVec3TransformCoord(&out, &nearPoint, &p);
    EXPECT_NEAR(out.z, 0.f, 1e-6f);
    D3DXVec3TransformCoord(&out, &farPoint, &p);
    EXPECT_NEAR(out.z, 1.f, 1e-6f);
    EXPECT_FLOAT_EQ(p._11, 1.f);

    D3DXMATRIX ortho;
    D3DXMatrixOrthoOffCenterLH(&ortho, 0, 1280, 0, 720, 0, 1);
    D3DXVECTOR3 corner(1280, 720, 0);
    D3DXVec3TransformCoord(&out, &corner, &ortho);
    EXPECT_FLOAT_EQ(out.x, 1.f);
    EXPECT_FLOAT_EQ(out.y, 1.f);
    D3DXMATRIX centred, shifted;
    D3DXMatrixOrthoLH(&centred, 100, 50, 0, 1);
    D3DXMatrixOrthoOffCenterLH(&shifted, -50, 50, -25, 25, 0, 1);
    expectNear(centred, shifted);
}

TEST(D3DXMath, HalfFloatsRoundToNearestEven) {
    // A half has 10 fraction bits, so values just above 1 are 1/1024 apart. 1 + 1/2048 lies midway
    // between 0x3C00 and 0x3C01 and goes to the even 0x3C00; 1 + 3/2048 goes up to 0x3C02. 1e6 is
    // too large and becomes infinity, and 1e-9 falls to zero.
    struct Case {
        float in;
        WORD half;
    } cases[] = {
        {0.f, 0x0000},
        {1.f, 0x3C00},
        {-2.f, 0xC000},
        {65504.f, 0x7BFF},
        {1e6f, 0x7C00},
        {0.5f, 0x3800},
        {1.f + 1.f / 2048, 0x3C00},
        {1.f + 3.f / 2048, 0x3C02},
        {5.9604645e-8f, 0x0001},
        {1e-9f, 0x0000},
    };
    for (const Case& c : cases) {
        D3DXFLOAT16 h;
        D3DXFloat32To16Array(&h, &c.in, 1);
        EXPECT_EQ(h.value, c.half) << c.in;
    }
    // Each value fits a half exactly, so the round trip must lose nothing.
    const float values[3] = {0.333251953125f, -1024.f, 6.1035156e-5f};
    D3DXFLOAT16 halves[3];
    float back[3];
    D3DXFloat32To16Array(halves, values, 3);
    D3DXFloat16To32Array(back, halves, 3);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(back[i], values[i]);
}

TEST(D3DXMatrixStack, LocalOperationsActBeforeTheTop) {
    ID3DXMatrixStack* stack = nullptr;
    ASSERT_EQ(D3DXCreateMatrixStack(0, &stack), D3D_OK);
    EXPECT_TRUE(D3DXMatrixIsIdentity(stack->GetTop()));
    // The last remaining entry can't be popped.
    EXPECT_EQ(stack->Pop(), D3DERR_INVALIDCALL);
    stack->TranslateLocal(1, 0, 0);
    // Push copies the top, so the scale changes only the copy: x goes 1 * 2 + 1 = 3. After Pop the
    // plain translation is back and gives 1 + 1 = 2.
    stack->Push();
    stack->ScaleLocal(2, 2, 2);
    D3DXVECTOR3 p(1, 1, 1), out;
    D3DXVec3TransformCoord(&out, &p, stack->GetTop());
    // Scaled in the local frame, then translated.
    EXPECT_FLOAT_EQ(out.x, 3.f);
    EXPECT_FLOAT_EQ(out.y, 2.f);
    ASSERT_EQ(stack->Pop(), D3D_OK);
    D3DXVec3TransformCoord(&out, &p, stack->GetTop());
    EXPECT_FLOAT_EQ(out.x, 2.f);
    stack->Release();
}
