// The software device's rasterisation rules: pixel centres at integer coordinates, the top-left fill rule, and
// clipping to 0 <= z <= w with partial clipping of triangles that reach behind the eye.
#include <gtest/gtest.h>

#include <d3d9.h>
#include <d3d9_platform.h>

#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"

namespace d3d = platform::d3d9;

namespace {
constexpr UINT kSize = 16;
// Each draw adds this much red, so a pixel's red channel counts how often it was drawn.
constexpr DWORD kOneLayer = 0xFF200000u;
constexpr int kRedPerLayer = 0x20;

struct ClipVertex {
    float x, y, z, w;
    DWORD colour;
};

// A point on the screen in pixels, turned into clip space with w = 1.
ClipVertex at(float sx, float sy, float z = 0.5f, DWORD colour = kOneLayer) {
    return {2.f * sx / kSize - 1.f, 1.f - 2.f * sy / kSize, z, 1.f, colour};
}

class D3D9RasterTest : public ::testing::Test, protected RasterTestFixture<ClipVertex> {
protected:
    void SetUp() override {
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END()};
        ASSERT_TRUE(openDevice("D3D9RasterTestClass", kSize, elements));
    }
    void TearDown() override { EXPECT_TRUE(closeDevice()); }

    void draw(D3DPRIMITIVETYPE type, const std::vector<ClipVertex>& vertices, UINT primitives) {
        ASSERT_TRUE(drawVertices(type, vertices, primitives));
    }

    int layers(UINT x, UINT y) const {
        return static_cast<int>((d3d::surfacePixel(back_, x, y) >> 16) & 0xFF) / kRedPerLayer;
    }

    // The pixels of the target as rows of layer counts, for readable failures.
    std::string layerMap() const {
        std::string map;
        for (UINT y = 0; y < kSize; ++y) {
            for (UINT x = 0; x < kSize; ++x) map += static_cast<char>('0' + layers(x, y));
            map += '\n';
        }
        return map;
    }
};

// What a square from (left, top) to (right, bottom), in whole pixels, covers under the fill rule: the pixels whose
// centres lie inside, or on its left or top edge.
std::string squareMap(UINT left, UINT top, UINT right, UINT bottom) {
    std::string map;
    for (UINT y = 0; y < kSize; ++y) {
        for (UINT x = 0; x < kSize; ++x) map += (x >= left && x < right && y >= top && y < bottom) ? '1' : '0';
        map += '\n';
    }
    return map;
}
}  // namespace

TEST_F(D3D9RasterTest, PixelCentresLieOnWholeCoordinates) {
    countLayers();
    // A square from 0.5 to 4.5 covers the centres 1 to 4; with centres at half coordinates it would cover 0 to 3.
    draw(D3DPT_TRIANGLELIST,
         {at(0.5f, 0.5f), at(4.5f, 0.5f), at(4.5f, 4.5f), at(0.5f, 0.5f), at(4.5f, 4.5f), at(0.5f, 4.5f)}, 2);
    EXPECT_EQ(layerMap(), squareMap(1, 1, 5, 5));
}

TEST_F(D3D9RasterTest, EdgesSharedByTrianglesAreDrawnOnce) {
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<ClipVertex> vertices;
        UINT primitives;
    };
    // The square from (2, 2) to (10, 10); its inner edges run through pixel centres.
    const Case cases[] = {
        {"list, clockwise", D3DPT_TRIANGLELIST, {at(2, 2), at(10, 2), at(10, 10), at(2, 2), at(10, 10), at(2, 10)}, 2},
        {"list, counter-clockwise",
         D3DPT_TRIANGLELIST,
         {at(2, 2), at(10, 10), at(10, 2), at(2, 2), at(2, 10), at(10, 10)},
         2},
        {"list, other diagonal",
         D3DPT_TRIANGLELIST,
         {at(10, 2), at(10, 10), at(2, 10), at(10, 2), at(2, 10), at(2, 2)},
         2},
        {"strip", D3DPT_TRIANGLESTRIP, {at(2, 2), at(10, 2), at(2, 10), at(10, 10)}, 2},
        {"strip of four", D3DPT_TRIANGLESTRIP, {at(2, 2), at(2, 10), at(6, 2), at(6, 10), at(10, 2), at(10, 10)}, 4},
        {"fan around the centre",
         D3DPT_TRIANGLEFAN,
         {at(6, 6), at(2, 2), at(10, 2), at(10, 10), at(2, 10), at(2, 2)},
         4},
        {"fan from a corner", D3DPT_TRIANGLEFAN, {at(2, 2), at(10, 2), at(10, 6), at(10, 10), at(2, 10)}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        countLayers();
        draw(c.type, c.vertices, c.primitives);
        EXPECT_EQ(layerMap(), squareMap(2, 2, 10, 10));
    }
}

TEST_F(D3D9RasterTest, PixelsOnATriangleEdgeFollowTheTopLeftRule) {
    countLayers();
    // A right triangle whose three edges all run through pixel centres: the top edge (y = 2) and the left edge
    // (x = 2) are drawn, the sloping edge from (10, 2) to (2, 10) is not.
    draw(D3DPT_TRIANGLELIST, {at(2, 2), at(10, 2), at(2, 10)}, 1);
    std::string expected;
    for (UINT y = 0; y < kSize; ++y) {
        for (UINT x = 0; x < kSize; ++x) expected += (x >= 2 && y >= 2 && x + y < 12) ? '1' : '0';
        expected += '\n';
    }
    EXPECT_EQ(layerMap(), expected);
}

TEST_F(D3D9RasterTest, WhatLiesOutsideTheDepthRangeIsNotDrawn) {
    struct Case {
        const char* name;
        float zLeft, zRight;
        UINT firstColumn, endColumn;  // the columns drawn
    };
    // A square over the whole target whose depth runs from zLeft at x = 0 to zRight at x = 16.
    const Case cases[] = {
        {"in front of the near plane", -1.f, -0.25f, 0, 0},
        {"beyond the far plane", 1.25f, 2.f, 0, 0},
        {"across the far plane", 0.5f, 1.5f, 0, 8},
        {"across the near plane", -0.5f, 0.5f, 8, 16},
        {"inside", 0.f, 1.f, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        countLayers();
        draw(D3DPT_TRIANGLESTRIP, {at(0, 0, c.zLeft), at(16, 0, c.zRight), at(0, 16, c.zLeft), at(16, 16, c.zRight)},
             2);
        EXPECT_EQ(layerMap(), squareMap(c.firstColumn, 0, c.endColumn, 16));
    }
}

TEST_F(D3D9RasterTest, DepthWrittenStaysInsideTheViewportRange) {
    countLayers();
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    D3DVIEWPORT9 viewport{0, 0, kSize, kSize, 0.25f, 0.75f};
    device_->SetViewport(&viewport);
    draw(D3DPT_TRIANGLESTRIP, {at(0, 0, -0.5f), at(16, 0, 1.5f), at(0, 16, -0.5f), at(16, 16, 1.5f)}, 2);
    for (UINT x = 0; x < kSize; ++x) {
        SCOPED_TRACE(x);
        const float z = d3d::surfaceDepth(depth_, x, 8);
        if (x < 4 || x >= 12) {
            EXPECT_EQ(z, 1.f) << "clipped, left as cleared";
        } else {
            EXPECT_GE(z, 0.25f);
            EXPECT_LE(z, 0.75f);
            EXPECT_NEAR(z, 0.25f + 0.5f * (-0.5f + 2.f * x / kSize), 1e-5f);
        }
    }
}

TEST_F(D3D9RasterTest, ATriangleReachingBehindTheEyeIsClippedNotDropped) {
    countLayers();
    // Two corners in front of the eye (w = 1), one behind it (w = -1), as a perspective projection with a near plane
    // at 0.1 gives them. The part in front is the band from the near edge at y = 12 down past the bottom.
    const ClipVertex a{-0.5f, -0.5f, 0.9f, 1.f, kOneLayer};
    const ClipVertex b{0.5f, -0.5f, 0.9f, 1.f, kOneLayer};
    const ClipVertex behind{0.f, -2.f, -1.1f, -1.f, kOneLayer};
    draw(D3DPT_TRIANGLELIST, {a, b, behind}, 1);
    SCOPED_TRACE(layerMap());
    for (UINT y = 0; y < 12; ++y) {
        for (UINT x = 0; x < kSize; ++x) EXPECT_EQ(layers(x, y), 0) << x << ", " << y;
    }
    for (UINT y = 12; y < kSize; ++y) {
        for (UINT x = 4; x < 12; ++x) EXPECT_EQ(layers(x, y), 1) << x << ", " << y;
        EXPECT_EQ(layers(0, y), 0);
        EXPECT_EQ(layers(15, y), 0);
    }
}

TEST_F(D3D9RasterTest, ATriangleWhollyBehindTheEyeDrawsNothing) {
    countLayers();
    draw(D3DPT_TRIANGLELIST,
         {{-0.5f, -0.5f, -0.2f, -1.f, kOneLayer},
          {0.5f, -0.5f, -0.2f, -1.f, kOneLayer},
          {0.f, 0.5f, -0.2f, -1.f, kOneLayer}},
         1);
    EXPECT_EQ(layerMap(), squareMap(0, 0, 0, 0));
}
