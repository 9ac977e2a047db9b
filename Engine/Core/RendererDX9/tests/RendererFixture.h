/*
 * Sets up a renderer on an emulated Direct3D 9 device for each test and checks afterwards that
 * nothing is left behind. SetUp resets the adapter and the injected failures, hooks the failed
 * device checks into a list and notes the number of live objects; the test then calls start(), and
 * TearDown deletes the renderer and compares the count. The list is shared by the whole test
 * program and emptied before each test. A second, parameterized fixture runs the same steps with
 * the kind of device chosen beforehand.
 */
#pragma once

#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <mutex>
#include <string>
#include <vector>

#include "Renderer/RenderCheck.h"
#include "RendererDX9/RendererXBox.h"

// Collects the texts of failed device checks.
inline std::vector<std::string>& checkReports() {
    static std::vector<std::string> reports;
    return reports;
}
inline std::mutex& checkReportsLock() {
    static std::mutex lock;
    return lock;
}
inline void collectCheck(const char* text, const char*, int, const char*) {
    std::lock_guard<std::mutex> guard(checkReportsLock());
    checkReports().push_back(text);
}
// Compares whole texts, so a part of a message does not match.
inline bool reported(const std::string& text) {
    std::lock_guard<std::mutex> guard(checkReportsLock());
    for (const std::string& r : checkReports()) {
        if (r == text) return true;
    }
    return false;
}

class RendererFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
        platform::d3d9::clearFailures();
        checkReports().clear();
        setRenderCheckHook(collectCheck);
        // Taken last, so whatever the lines above leave alive is not blamed on the test.
        baseline_ = platform::d3d9::liveObjectCount();
    }
    void TearDown() override {
        // Runs before the hook is removed, so checks that fail during destruction are still
        // collected. Without a start() the pointer is null and nothing happens.
        delete renderer_;
        renderer_ = nullptr;
        setRenderCheckHook(nullptr);
        platform::d3d9::clearFailures();
        EXPECT_EQ(platform::d3d9::liveObjectCount(), baseline_);
        EXPECT_EQ(platform::windowCount(), 0u);
    }
    bool start(int width = 320, int height = 240, bool fullscreen = false, bool vsync = false) {
        renderer_ = new RendererXBox();
        return renderer_->initialize(width, height, nullptr, fullscreen, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                     false, vsync, false);
    }
    IDirect3DDevice9Ex* device() const { return renderer_->getDevice(); }

    RendererXBox* renderer_ = nullptr;
    size_t baseline_ = 0;
};

// The same tests on the GL device and on the software reference device.
class DeviceFixture : public RendererFixture, public ::testing::WithParamInterface<platform::d3d9::DeviceKind> {
protected:
    void SetUp() override {
        // The kind must be set before start() creates the device.
        platform::d3d9::setDeviceKind(GetParam());
        RendererFixture::SetUp();
    }
    void TearDown() override {
        RendererFixture::TearDown();
        platform::d3d9::clearDeviceKind();
    }
    // Hides the base version instead of overriding it, as start() is not virtual.
    bool start(int width = 320, int height = 240, bool fullscreen = false, bool vsync = false) {
        const bool started = RendererFixture::start(width, height, fullscreen, vsync);
        if (started) {
            // A device of the other kind would let the tests pass without covering the one asked
            // for.
            EXPECT_EQ(platform::d3d9::deviceKind(device()), GetParam())
                << "the GL device did not start: " << platform::d3d9::glStartFailure();
        }
        return started;
    }
};

inline std::string deviceKindName(const ::testing::TestParamInfo<platform::d3d9::DeviceKind>& info) {
    return info.param == platform::d3d9::DeviceKind::Gl ? "Gl" : "Reference";
}

#define INSTANTIATE_ON_BOTH_DEVICES(Fixture)                                                                           \
    INSTANTIATE_TEST_SUITE_P(Devices, Fixture,                                                                         \
                             ::testing::Values(platform::d3d9::DeviceKind::Gl, platform::d3d9::DeviceKind::Reference), \
                             deviceKindName)
