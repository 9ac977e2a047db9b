// Tests that run one table on each device kind: a size x size device of the
// kind the parameter names, with its back buffer at hand, and on request the
// coloured screen vertices' declaration with a strip of four to draw. The next
// test finds the reference device chosen again, and every object the device
// made must be gone when the test ends.
#pragma once

#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "DeviceTestSupport.h"

// The name a case shows for its device kind ("Gl", "Reference").
inline std::string deviceKindName(const ::testing::TestParamInfo<platform::d3d9::DeviceKind>& info) {
    return info.param == platform::d3d9::DeviceKind::Gl ? "Gl" : "Reference";
}

class DeviceKindTest : public ::testing::TestWithParam<platform::d3d9::DeviceKind> {
protected:
    // Called from SetUp; a fatal failure there ends the test.
    void openKindDevice(const std::string& className, UINT size) {
        namespace d3d = platform::d3d9;
        baseline_ = d3d::liveObjectCount();
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        d3d::clearFailures();
        d3d::setDeviceKind(GetParam());
        target_.emplace(className, size, size);
        device_ = target_->device();
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(d3d::deviceKind(device_), GetParam()) << d3d::glStartFailure();
        ASSERT_EQ(device_->GetRenderTarget(0, &back_), D3D_OK);
    }
    // Called from SetUp after openKindDevice.
    void openScreenVertices() {
        ASSERT_EQ(device_->CreateVertexDeclaration(kColouredScreenVertexElements, &screen_declaration_), D3D_OK);
        ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ColouredScreenVertex), D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                              &screen_strip_, nullptr),
                  D3D_OK);
    }
    // Draws the strip in a scene of its own, through the states as they are set.
    void drawScreenStrip(const ColouredScreenVertex (&strip)[4]) {
        void* p = nullptr;
        ASSERT_EQ(screen_strip_->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(p, strip, sizeof strip);
        ASSERT_EQ(screen_strip_->Unlock(), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        device_->SetVertexDeclaration(screen_declaration_);
        device_->SetStreamSource(0, screen_strip_, 0, sizeof(ColouredScreenVertex));
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(device_->EndScene(), D3D_OK);
    }
    // Called from TearDown, after the test has released what it made itself.
    void closeKindDevice() {
        namespace d3d = platform::d3d9;
        if (device_ && (screen_strip_ || screen_declaration_)) {
            device_->SetStreamSource(0, nullptr, 0, 0);
            device_->SetVertexDeclaration(nullptr);
        }
        if (screen_strip_) screen_strip_->Release();
        screen_strip_ = nullptr;
        if (screen_declaration_) screen_declaration_->Release();
        screen_declaration_ = nullptr;
        if (back_) back_->Release();
        back_ = nullptr;
        device_ = nullptr;
        target_.reset();
        d3d::setDeviceKind(d3d::DeviceKind::Reference);
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }

    size_t baseline_ = 0;
    std::optional<TestDevice> target_;
    IDirect3DDevice9Ex* device_ = nullptr;
    IDirect3DSurface9* back_ = nullptr;
    IDirect3DVertexDeclaration9* screen_declaration_ = nullptr;
    IDirect3DVertexBuffer9* screen_strip_ = nullptr;
};
