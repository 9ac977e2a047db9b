// The device keeps its verdict on the bound declaration and streams from one
// draw to the next until either is set again. Random runs of set calls and
// draws on both devices must answer every draw as a check made afresh would:
// each element inside one vertex of a bound stream with a stride, or on a
// further stream left unbound.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "DeviceKindTest.h"

namespace d3d = platform::d3d9;

namespace {

constexpr UINT kDrawLayoutCheckSize = 8;
constexpr UINT kBufferBytes = 64 * 48;  // room for a few dozen vertices of every stride tried
constexpr int kStreamsUsed = 2;
constexpr int kDrawLayoutCheckSteps = 400;

struct DrawLayoutCheckLayout {
    std::vector<D3DVERTEXELEMENT9> elements;  // without the end element
};

// Position in stream 0, then colour and texture coordinates in stream 0 or 1.
std::vector<DrawLayoutCheckLayout> layouts() {
    const D3DVERTEXELEMENT9 position{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0};
    return {
        {{position}},
        {{position, {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}}},
        {{position, {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}}},
        {{position,
          {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
          {1, 8, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}}},
    };
}

UINT typeBytes(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    default: return 4;
    }
}

class DrawLayoutCheckTest : public DeviceKindTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openKindDevice("DrawLayoutCheckTestClass", kDrawLayoutCheckSize)); }
    void TearDown() override {
        if (device_) {
            device_->SetVertexDeclaration(nullptr);
            for (UINT s = 0; s < kStreamsUsed; ++s) device_->SetStreamSource(s, nullptr, 0, 0);
        }
        for (IDirect3DVertexDeclaration9* d : declarations_) d->Release();
        for (IDirect3DVertexBuffer9* b : buffers_) b->Release();
        declarations_.clear();
        buffers_.clear();
        closeKindDevice();
    }

    std::vector<IDirect3DVertexDeclaration9*> declarations_;
    std::vector<IDirect3DVertexBuffer9*> buffers_;
};

TEST_P(DrawLayoutCheckTest, KeptVerdictsAnswerAsAFreshCheckOfTheBoundLayout) {
    const std::vector<DrawLayoutCheckLayout> shapes = layouts();
    for (const DrawLayoutCheckLayout& l : shapes) {
        std::vector<D3DVERTEXELEMENT9> elements = l.elements;
        elements.push_back(D3DDECL_END());
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device_->CreateVertexDeclaration(elements.data(), &declaration), D3D_OK);
        declarations_.push_back(declaration);
    }
    for (int i = 0; i < 2; ++i) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(kBufferBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr),
                  D3D_OK);
        buffers_.push_back(buffer);
    }
    // Strides too short for some elements, zero, and long enough for all.
    const UINT strides[] = {0, 4, 12, 16, 20, 24, 32};
    // What the device has bound, as the test set it.
    int layout = -1;
    IDirect3DVertexBuffer9* bound[kStreamsUsed] = {};
    UINT boundStride[kStreamsUsed] = {};

    for (const unsigned seed : {3u, 17u, 101u}) {
        std::mt19937 random(seed);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        int drawn = 0;
        for (int step = 0; step < kDrawLayoutCheckSteps; ++step) {
            switch (random() % 5) {
            case 0: {
                layout = static_cast<int>(random() % (shapes.size() + 1)) - 1;
                ASSERT_EQ(device_->SetVertexDeclaration(layout < 0 ? nullptr : declarations_[layout]), D3D_OK);
                break;
            }
            case 1: {
                const UINT stream = random() % kStreamsUsed;
                const UINT pick = random() % 3;  // none, or one of the two buffers
                bound[stream] = pick == 0 ? nullptr : buffers_[pick - 1];
                boundStride[stream] = strides[random() % std::size(strides)];
                ASSERT_EQ(device_->SetStreamSource(stream, bound[stream], 0, boundStride[stream]), D3D_OK);
                break;
            }
            default: {
                // The rule, checked afresh for every draw.
                bool fits = layout >= 0;
                for (const D3DVERTEXELEMENT9& e : fits ? shapes[layout].elements : std::vector<D3DVERTEXELEMENT9>()) {
                    const UINT stride = boundStride[e.Stream];
                    // A further stream left unbound gives its elements their defaults.
                    const bool unboundFurther = e.Stream > 0 && !bound[e.Stream];
                    fits = fits && (unboundFurther ||
                                    (bound[e.Stream] && stride != 0 && e.Offset + typeBytes(e.Type) <= stride));
                }
                const HRESULT hr = device_->DrawPrimitive(D3DPT_TRIANGLELIST, random() % 8, 1);
                ASSERT_EQ(hr, fits ? D3D_OK : D3DERR_INVALIDCALL)
                    << "seed " << seed << ", step " << step << ", layout " << layout;
                drawn += fits ? 1 : 0;
                break;
            }
            }
        }
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        // Each run draws often enough that kept verdicts were used.
        EXPECT_GT(drawn, kDrawLayoutCheckSteps / 10) << "seed " << seed;
    }
}

// The layout a draw kept in the log is the one bound when it was made, also
// after draws that reused the verdict of an earlier one.
TEST_P(DrawLayoutCheckTest, LoggedDrawsCarryTheLayoutBoundAtTheirTime) {
    const std::vector<DrawLayoutCheckLayout> shapes = layouts();
    for (const DrawLayoutCheckLayout& l : {shapes[1], shapes[3]}) {
        std::vector<D3DVERTEXELEMENT9> elements = l.elements;
        elements.push_back(D3DDECL_END());
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device_->CreateVertexDeclaration(elements.data(), &declaration), D3D_OK);
        declarations_.push_back(declaration);
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(kBufferBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    buffers_.push_back(buffer);
    d3d::keepDrawRecords(device_, true);
    d3d::takeDrawRecords(device_);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->SetVertexDeclaration(declarations_[0]), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, buffer, 0, 16), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    ASSERT_EQ(device_->SetVertexDeclaration(declarations_[1]), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(1, buffer, 0, 8), D3D_OK);  // texture coordinates past the stride
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetStreamSource(1, buffer, 0, 24), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);

    const std::vector<d3d::DrawRecord> records = d3d::takeDrawRecords(device_);
    ASSERT_EQ(records.size(), 4u);
    const std::vector<UINT> first = {16}, second = {16, 24};
    for (size_t i = 0; i < records.size(); ++i) {
        const bool late = i >= 2;
        EXPECT_EQ(records[i].strides, late ? second : first) << "draw " << i;
        EXPECT_EQ(records[i].declaration.size(), late ? 3u : 2u) << "draw " << i;
        ASSERT_EQ(records[i].vertices.size(), late ? 2u : 1u) << "draw " << i;
        EXPECT_EQ(records[i].vertices[0].size(), 3u * 16u) << "draw " << i;
        if (late) {
            EXPECT_EQ(records[i].vertices[1].size(), 3u * 24u) << "draw " << i;
        }
    }
    d3d::keepDrawRecords(device_, false);
}

INSTANTIATE_TEST_SUITE_P(Devices, DrawLayoutCheckTest,
                         ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference), deviceKindName);

}  // namespace
