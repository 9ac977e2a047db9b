// The GUI renderer over the engine's renderer on the device kind of the
// test's parameter (the GL device or the reference one), reading the game's
// media as "media:/", with the device's draw records kept: the fixture of
// the tests of the GUI's Direct3D 9 renderers and font faces.
#pragma once

#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/RenderCheck.h"
#include "RendererDX9/RendererXBox.h"
#include "rodadu_d3d9/XBoxRenderer.h"

class GuiDeviceFixture : public ::testing::TestWithParam<platform::d3d9::DeviceKind> {
protected:
    // The renderers started, the checks' reports going to the hook; a test's own folder, when given, is
    // "pmedia:/".
    void startGui(RenderCheckHook hook, const std::string& pmediaFolder = std::string()) {
        platform::d3d9::setDeviceKind(GetParam());
        platform::d3d9::clearFailures();
        setRenderCheckHook(hook);
        IOEngine::instance_ = &io_;
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", std::string(RODADU_SOURCE_ROOT) + "/Tarvisk/media/", plain_, '/'));
        if (!pmediaFolder.empty())
            io_.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", pmediaFolder + "/", plain_, '/'));
        engine_ = new RendererXBox();
        ASSERT_TRUE(engine_->initialize(320, 240, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                        false, false));
        gui_ = new Rodad::XBoxRenderer();
        ASSERT_EQ(platform::d3d9::deviceKind(device()), GetParam())
            << "the GL device did not start: " << platform::d3d9::glStartFailure();
        ASSERT_TRUE(gui_->guiEffect()->loaded) << "media:/shader/rodadu.fx did not load";
        platform::d3d9::keepDrawRecords(device(), true);
    }
    void stopGui() {
        delete gui_;
        delete engine_;
        setRenderCheckHook(nullptr);
        platform::d3d9::clearFailures();
        platform::d3d9::clearDeviceKind();
        IOEngine::instance_ = nullptr;
    }
    IDirect3DDevice9Ex* device() const { return engine_->getDevice(); }
    // One GUI frame around the drawing, on a black target: the draws it made.
    template <typename Draw>
    std::vector<platform::d3d9::DrawRecord> frame(Draw draw) {
        platform::d3d9::takeDrawRecords(device());
        device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        device()->BeginScene();
        gui_->beginRender();
        draw();
        gui_->endRender();
        device()->EndScene();
        return platform::d3d9::takeDrawRecords(device());
    }

    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    RendererXBox* engine_ = nullptr;
    Rodad::XBoxRenderer* gui_ = nullptr;
};
