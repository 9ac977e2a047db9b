// A draw leaves its targets' bytes to be read back before the CPU sees them;
// a device may skip marking targets the draw before marked, but only while
// no read came between. Random runs of draws into a few targets and reads of
// them must always read the colour drawn last.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "DeviceKindTest.h"

namespace d3d = platform::d3d9;

namespace {

constexpr UINT kDrawnTargetReadSize = 8;
constexpr int kTargets = 3;
constexpr int kSteps = 200;
constexpr DWORD kRgb = 0x00FFFFFFu;

using ScreenVertex = ColouredScreenVertex;

class DrawnTargetReadTest : public DeviceKindTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openKindDevice("DrawnTargetReadTestClass", kDrawnTargetReadSize));
        ASSERT_NO_FATAL_FAILURE(openScreenVertices());
        for (int i = 0; i < kTargets; ++i) {
            IDirect3DSurface9* target = nullptr;
            ASSERT_EQ(device_->CreateRenderTarget(kDrawnTargetReadSize, kDrawnTargetReadSize, D3DFMT_A8R8G8B8,
                                                  D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr),
                      D3D_OK);
            targets_.push_back(target);
        }
    }
    void TearDown() override {
        if (device_) device_->SetRenderTarget(0, back_);
        for (IDirect3DSurface9* t : targets_) t->Release();
        targets_.clear();
        closeKindDevice();
    }
    // Covers the whole of the bound target in one colour.
    void fill(DWORD colour) {
        const float far = static_cast<float>(kDrawnTargetReadSize);
        const ScreenVertex quad[4] = {
            {0, 0, 0.5f, 1, colour}, {far, 0, 0.5f, 1, colour}, {0, far, 0.5f, 1, colour}, {far, far, 0.5f, 1, colour}};
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    }
    // The colour of a middle pixel, as the CPU reads the target.
    DWORD centre(IDirect3DSurface9* target) {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        if (!locked.pBits) return 0;
        DWORD pixel = 0;
        std::memcpy(&pixel,
                    static_cast<const BYTE*>(locked.pBits) + (kDrawnTargetReadSize / 2) * locked.Pitch +
                        (kDrawnTargetReadSize / 2) * 4,
                    sizeof pixel);
        target->UnlockRect();
        return pixel & kRgb;
    }

    std::vector<IDirect3DSurface9*> targets_;
};

TEST_P(DrawnTargetReadTest, ReadsSeeTheColourDrawnLast) {
    ASSERT_EQ(device_->SetVertexDeclaration(screen_declaration_), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    for (const unsigned seed : {11u, 12u, 13u}) {
        std::mt19937 random(seed);
        std::vector<DWORD> drawn(kTargets, 0);
        int reads = 0;
        for (IDirect3DSurface9* t : targets_) {
            ASSERT_EQ(device_->SetRenderTarget(0, t), D3D_OK);
            ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);
        }
        for (int step = 0; step < kSteps; ++step) {
            const int k = static_cast<int>(random() % kTargets);
            if (random() % 3 != 0) {
                // Colours of whole levels, so no rounding can blur them.
                const DWORD colour = 0xFF000000u | ((random() % 4) * 0x55u << 16) | ((random() % 4) * 0x55u << 8) |
                                     ((random() % 4) * 0x55u);
                ASSERT_EQ(device_->SetRenderTarget(0, targets_[k]), D3D_OK);
                ASSERT_EQ(device_->BeginScene(), D3D_OK);
                ASSERT_NO_FATAL_FAILURE(fill(colour));
                ASSERT_EQ(device_->EndScene(), D3D_OK);
                drawn[k] = colour & kRgb;
            } else {
                ASSERT_EQ(centre(targets_[k]), drawn[k]) << "seed " << seed << ", step " << step << ", target " << k;
                ++reads;
            }
        }
        EXPECT_GT(reads, kSteps / 5) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, DrawnTargetReadTest,
                         ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference), deviceKindName);

}  // namespace
