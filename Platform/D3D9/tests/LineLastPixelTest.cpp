// D3DRS_LASTPIXEL on both devices: on (the default) a line list draws the
// pixel at the end of every segment and a strip the one at its end, each
// once; off, no line draws the pixel it ends in.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DeviceKindTest.h"

namespace d3d = platform::d3d9;

namespace {

// Lines are drawn so that each pixel's red counts how often it was hit, and the back buffer is
// then compared as text with a map built from the expected pixels. A case calls countLayers(),
// sets the last-pixel state, draws through drawVertices() or drawIndexed(), and compares
// layerMap() with lineLastPixelMapOf(). As the whole target is compared, a missing, stray or
// doubled pixel fails alike. The plain and the indexed path share the fixture's vertices_, which
// drawIndexed() replaces on each call.
constexpr UINT kLineLastPixelSize = 16;
// Red 0x20 leaves room for seven exact layers (7 * 32 = 224); an eighth would saturate at 255 and
// still read as 7.
constexpr DWORD kLayer = 0xFF200000u;  // one draw's red; additive blending counts the draws

using LineLastPixelScreenVertex = ColouredScreenVertex;

// Pixel centres lie at whole coordinates in Direct3D 9, so (2, 3) is the middle of pixel (2, 3).
LineLastPixelScreenVertex lineLastPixelAt(float x, float y) { return {x, y, 0.5f, 1.f, kLayer}; }

// Writes one digit per pixel and a newline per row, the same shape as layerMap(), so a failed
// comparison prints two readable pictures. A pixel listed twice would give '2'.
std::string lineLastPixelMapOf(const std::vector<std::pair<int, int>>& pixels) {
    std::string map;
    for (int y = 0; y < static_cast<int>(kLineLastPixelSize); ++y) {
        for (int x = 0; x < static_cast<int>(kLineLastPixelSize); ++x) {
            int n = 0;
            for (const auto& [px, py] : pixels) n += px == x && py == y ? 1 : 0;
            map += static_cast<char>('0' + n);
        }
        map += '\n';
    }
    return map;
}

class LineLastPixelTest : public ::testing::TestWithParam<d3d::DeviceKind>,
                          protected RasterTestFixture<LineLastPixelScreenVertex> {
protected:
    void SetUp() override {
        // The kind has to be chosen before the device is opened.
        d3d::setDeviceKind(GetParam());
        ASSERT_TRUE(openDevice("LineLastPixelTestClass", kLineLastPixelSize, kColouredScreenVertexElements));
        // Checks the kind the device really has, so that a GL case cannot pass on another device;
        // the message tells why GL did not start.
        ASSERT_EQ(d3d::deviceKind(device_), GetParam()) << d3d::glStartFailure();
    }
    void TearDown() override {
        if (indices_) indices_->Release();
        indices_ = nullptr;
        EXPECT_TRUE(closeDevice());
        // The setting belongs to no device and would outlast this test, so it is put back for the
        // next one.
        d3d::setDeviceKind(d3d::DeviceKind::Reference);
    }
    // The same vertices through an index buffer that lists them in order from
    // a base vertex, so an indexed draw must reach the same pixels.
    bool drawIndexed(D3DPRIMITIVETYPE type, const std::vector<LineLastPixelScreenVertex>& vertices, UINT primitives) {
        // Two filler vertices at (0, 0) come first. A draw that ignored the base vertex would
        // start from them and light the wrong pixels.
        constexpr UINT kBase = 2;
        // Appended one by one: GCC 12 misreads a range insert here as an overlapping copy at -O1.
        std::vector<LineLastPixelScreenVertex> shifted(kBase, lineLastPixelAt(0, 0));
        shifted.reserve(kBase + vertices.size());
        for (const LineLastPixelScreenVertex& v : vertices) shifted.push_back(v);
        if (vertices_) vertices_->Release();
        // Set to null so that a failed creation below leaves no released pointer behind for
        // TearDown.
        vertices_ = nullptr;
        if (indices_) indices_->Release();
        indices_ = nullptr;
        const UINT bytes = static_cast<UINT>(shifted.size() * sizeof(LineLastPixelScreenVertex));
        void* p = nullptr;
        if (device_->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_DEFAULT, &vertices_, nullptr) != D3D_OK ||
            vertices_->Lock(0, 0, &p, 0) != D3D_OK) {
            return false;
        }
        std::memcpy(p, shifted.data(), bytes);
        vertices_->Unlock();
        std::vector<uint16_t> order(vertices.size() + 1, 0);
        // For three vertices the buffer is {0, 0, 1, 2}. Starting at index 1 with base 2, the draw
        // reads shifted[2], [3] and [4], which are the caller's vertices in order.
        for (size_t i = 0; i < vertices.size(); ++i) order[i + 1] = static_cast<uint16_t>(i);
        const UINT indexBytes = static_cast<UINT>(order.size() * sizeof(uint16_t));
        if (device_->CreateIndexBuffer(indexBytes, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices_, nullptr) != D3D_OK ||
            indices_->Lock(0, 0, &p, 0) != D3D_OK) {
            return false;
        }
        std::memcpy(p, order.data(), indexBytes);
        indices_->Unlock();
        device_->BeginScene();
        device_->SetVertexDeclaration(declaration_);
        device_->SetStreamSource(0, vertices_, 0, sizeof(LineLastPixelScreenVertex));
        device_->SetIndices(indices_);
        // Index 0 of the buffer is skipped: the draw starts at its second index.
        const bool drawn =
            device_->DrawIndexedPrimitive(type, kBase, 0, static_cast<UINT>(vertices.size()), 1, primitives) == D3D_OK;
        // Reached even when the draw fails, so the scene is closed before the result is returned.
        device_->EndScene();
        device_->SetIndices(nullptr);
        return drawn;
    }
    std::string layerMap() const {
        std::string map;
        for (UINT y = 0; y < kLineLastPixelSize; ++y) {
            for (UINT x = 0; x < kLineLastPixelSize; ++x) {
                // Takes the red byte and divides by one layer: 0x40 / 0x20 gives '2' for a pixel
                // drawn twice.
                map += static_cast<char>('0' + ((d3d::surfacePixel(back_, x, y) >> 16) & 0xFF) / 0x20);
            }
            map += '\n';
        }
        return map;
    }

    // Outlives drawIndexed(); the next call or TearDown releases it.
    IDirect3DIndexBuffer9* indices_ = nullptr;
};

TEST_P(LineLastPixelTest, TheLastPixelIsDrawnOnceWhenTheStateAsksForIt) {
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<LineLastPixelScreenVertex> vertices;
        UINT primitives;
        BOOL lastPixel;
        std::vector<std::pair<int, int>> expected;
    };
    // The line from x = 2 to x = 9 without its end: seven pixels, 2 to 8. rowWithEnd adds the
    // eighth.
    const std::vector<std::pair<int, int>> row = {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}};
    std::vector<std::pair<int, int>> rowWithEnd = row;
    rowWithEnd.push_back({9, 3});
    // In the list both segment ends, (4, 8) and (10, 13), are lit. In the strip the corner (6, 2)
    // belongs to the second segment as its start, so it must count 1; were the first segment to
    // draw its end too, the map would show 2 there.
    const Case cases[] = {
        {"horizontal, off", D3DPT_LINELIST, {lineLastPixelAt(2, 3), lineLastPixelAt(9, 3)}, 1, FALSE, row},
        {"horizontal, on", D3DPT_LINELIST, {lineLastPixelAt(2, 3), lineLastPixelAt(9, 3)}, 1, TRUE, rowWithEnd},
        {"vertical, on",
         D3DPT_LINELIST,
         {lineLastPixelAt(4, 1), lineLastPixelAt(4, 5)},
         1,
         TRUE,
         {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {"diagonal, on",
         D3DPT_LINELIST,
         {lineLastPixelAt(1, 1), lineLastPixelAt(5, 5)},
         1,
         TRUE,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"two segments of a list, on",
         D3DPT_LINELIST,
         {lineLastPixelAt(1, 8), lineLastPixelAt(4, 8), lineLastPixelAt(10, 10), lineLastPixelAt(10, 13)},
         2,
         TRUE,
         {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {10, 10}, {10, 11}, {10, 12}, {10, 13}}},
        {"strip, on: only its end",
         D3DPT_LINESTRIP,
         {lineLastPixelAt(2, 2), lineLastPixelAt(6, 2), lineLastPixelAt(6, 5)},
         2,
         TRUE,
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}},
        {"strip, off",
         D3DPT_LINESTRIP,
         {lineLastPixelAt(2, 2), lineLastPixelAt(6, 2), lineLastPixelAt(6, 5)},
         2,
         FALSE,
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 3}, {6, 4}}},
    };
    for (bool indexed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (indexed ? ", indexed" : ""));
            countLayers();
            // Set for every case, as the state stays on the device from the case before.
            device_->SetRenderState(D3DRS_LASTPIXEL, c.lastPixel);
            if (indexed) {
                ASSERT_TRUE(drawIndexed(c.type, c.vertices, c.primitives));
            } else {
                ASSERT_TRUE(drawVertices(c.type, c.vertices, c.primitives));
            }
            EXPECT_EQ(layerMap(), lineLastPixelMapOf(c.expected));
        }
    }
}

// The last pixel is the one whose diamond holds the line's end. An end that lies between diamonds, though inside a
// pixel's square, lights nothing more: (11, 5) for a line ending at (10.62, 5.41).
TEST_P(LineLastPixelTest, AnEndBetweenDiamondsLightsNoPixelPastTheLine) {
    struct Case {
        const char* name;
        LineLastPixelScreenVertex from, to;
        std::vector<std::pair<int, int>> expected;
    };
    // A diamond holds the points with |dx| + |dy| below 0.5 from the pixel's centre. The end
    // (9.55, 3.2) is 0.45 + 0.2 = 0.65 from (10, 3), so that pixel stays dark; (9.8, 3.2) is 0.2 +
    // 0.2 = 0.4 away and lights it. The start (3.62, 5.41) lies outside the diamond of (4, 5), but
    // the line then crosses it, so the pixel is lit.
    const Case cases[] = {
        {"across, ending between diamonds",
         lineLastPixelAt(3.62f, 5.41f),
         lineLastPixelAt(10.62f, 5.41f),
         {{4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 5}}},
        {"across, ending before the next diamond",
         lineLastPixelAt(2.2f, 3.2f),
         lineLastPixelAt(9.55f, 3.2f),
         {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}},
        {"down, ending before the next diamond",
         lineLastPixelAt(4.2f, 1.25f),
         lineLastPixelAt(4.2f, 7.55f),
         {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}},
        {"across, ending inside a diamond",
         lineLastPixelAt(2.2f, 3.2f),
         lineLastPixelAt(9.8f, 3.2f),
         {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}}},
    };
    for (bool indexed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (indexed ? ", indexed" : ""));
            countLayers();
            // On for every case: with it off, the end inside a diamond would stay dark as well and
            // the cases could not be told apart.
            device_->SetRenderState(D3DRS_LASTPIXEL, TRUE);
            if (indexed) {
                ASSERT_TRUE(drawIndexed(D3DPT_LINELIST, {c.from, c.to}, 1));
            } else {
                ASSERT_TRUE(drawVertices(D3DPT_LINELIST, {c.from, c.to}, 1));
            }
            EXPECT_EQ(layerMap(), lineLastPixelMapOf(c.expected));
        }
    }
}

TEST_P(LineLastPixelTest, TheStateIsOnByDefault) {
    // Starts as FALSE so that a call that wrote nothing would fail the comparison below.
    DWORD value = FALSE;
    ASSERT_EQ(device_->GetRenderState(D3DRS_LASTPIXEL, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    countLayers();
    // Drawn without setting the state, on the device SetUp has just opened, so the end pixel (7,
    // 6) shows that the default also takes effect in drawing.
    ASSERT_TRUE(drawVertices(D3DPT_LINELIST, {lineLastPixelAt(3, 6), lineLastPixelAt(7, 6)}, 1));
    EXPECT_EQ(layerMap(), lineLastPixelMapOf({{3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}}));
}

INSTANTIATE_TEST_SUITE_P(Devices, LineLastPixelTest, ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference),
                         deviceKindName);

}  // namespace
