// The D3DX line object on both devices: each segment of a polyline is a quad
// of the line's width centred on it, blended in the line's colour, and the
// device's declaration, stream 0 and states are as they were afterwards.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceKindTest.h"

namespace d3d = platform::d3d9;

namespace {

constexpr UINT kD3DXLineSize = 32;

class D3DXLineTest : public DeviceKindTest {
protected:
    void SetUp() override {
        openKindDevice("D3DXLineTestClass", kD3DXLineSize);
        if (HasFatalFailure()) return;
        ASSERT_EQ(D3DXCreateLine(device_, &line_), D3D_OK);
    }
    void TearDown() override {
        if (line_) line_->Release();
        line_ = nullptr;
        closeKindDevice();
    }
    // The picture as a map: '#' the colour given, '.' black, '?' anything else.
    std::string map(DWORD colour) const {
        std::string out;
        for (UINT y = 0; y < kD3DXLineSize; ++y) {
            for (UINT x = 0; x < kD3DXLineSize; ++x) {
                const DWORD p = d3d::surfacePixel(back_, x, y) & 0xffffffu;
                out += p == (colour & 0xffffffu) ? '#' : p == 0 ? '.' : '?';
            }
            out += '\n';
        }
        return out;
    }
    std::string row(const std::string& picture, UINT y) const {
        return picture.substr(y * (kD3DXLineSize + 1), kD3DXLineSize);
    }

    ID3DXLine* line_ = nullptr;
};

TEST_P(D3DXLineTest, APolylineIsAQuadOfItsWidthPerSegment) {
    const struct {
        float width;
        // The rows of the horizontal segment, and the columns of the vertical one.
        UINT first, last;
    } cases[] = {{1.0f, 8, 8}, {3.0f, 7, 9}, {4.0f, 6, 9}};
    for (const auto& c : cases) {
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(line_->SetWidth(c.width), D3D_OK);
        // Along y = 8 from x = 4 to 24, then down x = 24 to y = 28; the
        // repeated point is a segment of no length and draws nothing.
        const D3DXVECTOR2 points[] = {{4, 8}, {24, 8}, {24, 8}, {24, 28}};
        ASSERT_EQ(line_->Begin(), D3D_OK);
        EXPECT_EQ(line_->Draw(points, 4, 0xff00ff00u), D3D_OK);
        ASSERT_EQ(line_->End(), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        const std::string picture = map(0xff00ff00u);
        EXPECT_EQ(picture.find('?'), std::string::npos) << picture;
        for (UINT y = c.first; y <= c.last; ++y) {
            // Columns 4 to 23 of the horizontal segment, and the vertical one's.
            const std::string r = row(picture, y);
            EXPECT_EQ(r.substr(4, 20), std::string(20, '#')) << c.width << "\n" << picture;
            EXPECT_EQ(r.substr(0, 3), "...") << c.width << "\n" << picture;
        }
        EXPECT_EQ(row(picture, c.first - 2), std::string(kD3DXLineSize, '.')) << c.width << "\n" << picture;
        // The vertical segment at x = 24 takes the same columns as the rows above.
        const std::string below = row(picture, 20);
        EXPECT_EQ(below.substr(c.first + 16, c.last - c.first + 1), std::string(c.last - c.first + 1, '#')) << picture;
        EXPECT_EQ(below[c.first + 14], '.') << picture;
        EXPECT_EQ(below[c.last + 18], '.') << picture;
        EXPECT_EQ(row(picture, 30), std::string(kD3DXLineSize, '.')) << picture;
    }
    // The lines are still written down as drawn.
    const auto records = d3d::takeLineRecords(line_);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].width, 3.0f);
    EXPECT_EQ(records[1].points.size(), 4u);
}

// A half-transparent line is blended over what is there; the declaration,
// stream 0 and the render states the line sets come back as they were.
TEST_P(D3DXLineTest, LinesBlendAndLeaveTheDeviceAsTheyFoundIt) {
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(96, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    device_->SetVertexDeclaration(declaration);
    device_->SetStreamSource(0, buffer, 12, 12);
    const D3DRENDERSTATETYPE states[] = {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZENABLE,
                                         D3DRS_CULLMODE};
    const DWORD values[] = {FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DZB_TRUE, D3DCULL_CW};
    for (size_t i = 0; i < 5; ++i) device_->SetRenderState(states[i], values[i]);

    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff0000ff, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    const D3DXVECTOR2 points[] = {{0, 16}, {32, 16}};
    EXPECT_EQ(line_->Draw(points, 2, 0x80ff0000u), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    const DWORD blended = d3d::surfacePixel(back_, 16, 16) & 0xffffffu;
    EXPECT_NEAR(static_cast<int>(blended >> 16), 128, 2) << std::hex << blended;
    EXPECT_NEAR(static_cast<int>(blended & 0xff), 127, 2) << std::hex << blended;
    EXPECT_EQ(d3d::surfacePixel(back_, 16, 14) & 0xffffffu, 0x0000ffu);

    IDirect3DVertexDeclaration9* nowDeclaration = nullptr;
    IDirect3DVertexBuffer9* nowBuffer = nullptr;
    UINT offset = 0, stride = 0;
    EXPECT_EQ(device_->GetVertexDeclaration(&nowDeclaration), D3D_OK);
    EXPECT_EQ(nowDeclaration, declaration);
    EXPECT_EQ(device_->GetStreamSource(0, &nowBuffer, &offset, &stride), D3D_OK);
    EXPECT_EQ(nowBuffer, buffer);
    EXPECT_EQ(offset, 12u);
    EXPECT_EQ(stride, 12u);
    for (size_t i = 0; i < 5; ++i) {
        DWORD value = 0xdead;
        EXPECT_EQ(device_->GetRenderState(states[i], &value), D3D_OK);
        EXPECT_EQ(value, values[i]) << states[i];
    }
    if (nowDeclaration) nowDeclaration->Release();
    if (nowBuffer) nowBuffer->Release();
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetVertexDeclaration(nullptr);
    buffer->Release();
    declaration->Release();
}

INSTANTIATE_TEST_SUITE_P(Devices, D3DXLineTest, ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference),
                         deviceKindName);

}  // namespace
