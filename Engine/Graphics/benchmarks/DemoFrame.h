// The deferred demonstration's frame on the headless GPU device, as the
// benchmarks draw it: its boxes, optionally the sun cascades, optionally its
// two point lights and fog, on the main thread or the render thread.
#pragma once

#include <d3d9_platform.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Graphics/cameras/PositionCamera.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DeferredDemoScene.h"
#include "Scene/FrameClock.h"
#include "d3dximage/PngPicture.h"

class DemoFrame {
public:
    struct Options {
        bool shadows = true;
        bool lights_and_fog = false;
        bool render_thread = false;
        int shadow_map_resolution = 1024;
        // Draw records the device keeps while asked to (see keepDrawRecords); 0 keeps the least.
        int record_limit = 0;
    };
    static constexpr const char* kRecordLimit = "PLATFORM_D3D9_RECORD_LIMIT";
    static constexpr const char* kFramesFolder = "PLATFORM_D3D9_FRAMES_DIR";

    explicit DemoFrame(const Options& options) {
        using namespace deferred_demo;
        char pattern[] = "/tmp/demo_frame_benchXXXXXX";
        if (!mkdtemp(pattern)) return;
        folder_ = pattern;
        Thread::setThreadOSInterface(&threads_);
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain = new DefaultIOInterface(IOEngine::getInstance(), 3);
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", plain, '/'));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", folder_ + "/", plain, '/'));
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        // The device keeps no draw records: they are there for tests to take, and copying every vertex of every
        // draw would be timed as the engine's work.
        setenv(kRecordLimit, std::to_string(options.record_limit).c_str(), 1);
        environment_ = std::make_unique<Environment>();
        Point3D sun = kSunTravel;
        sun.normalize();
        environment_->SetSunLightDirectionDynamic(sun);
        environment_->SetSunLightDirectionStatic(sun);
        environment_->SetDiffuseColor(kSunColour);
        // The demonstration lights by its sun and lamps alone: no sky light rides on the sun.
        environment_->getSkyGradient().setAmbientColMult(0.0f);
        environment_->getSkyGradient().setAmbientColSideMult(0.0f);
        environment_->setDeferredSunLightEnabled(true);
        graphics_ = std::make_unique<GraphicsEngine>();
        cameras_ = std::make_unique<CameraEngine>(GraphicsEngine::kMaxViewports);
        graphics_->getScene3D()->setCameraEngine(cameras_.get());
        registerDemoEffects();
        ApplicationSettings settings;
        settings.resolution_width_ = kWidth;
        settings.resolution_height_ = kHeight;
        settings.use_game_deferred_effects_ = true;
        settings.use_render_thread_ = options.render_thread;
        settings.shadow_map_resolution_ = options.shadow_map_resolution;
        if (!graphics_->Initialize(settings)) return;
        graphics_->getPerformanceSettings()->calculateShadows(options.shadows);
        if (options.lights_and_fog) {
            for (const Point& p : kPointLights) {
                LightScene::getInstance()->addLight(
                    ref_ptr<Light>(new PointLight(p.position, p.radius, p.colour, false)), false);
            }
            applyDemoFog(static_cast<PostEffectEngine*>(graphics_->getPostEffectEngine()));
        }
        ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
        camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, kNear, kFar);
        camera->SetCameraMatrix(cameraPose(kEye, kLookAt));
        camera->CalculateFrustumFromProjectionMatrix();
        cameras_->SetViewportCamera(0, camera);
        graphics_->addEntity(ref_ptr<AbstractEntity>(new DemoScene()));
        ok_ = true;
    }
    ~DemoFrame() {
        if (graphics_) {
            graphics_->getScene3D()->setPassObserver(nullptr);
            graphics_->shutdownEntities();
            graphics_->Shutdown();
        }
        graphics_.reset();
        cameras_.reset();
        environment_.reset();
        gfx::Shutdown();
        platform::d3d9::clearDeviceKind();
        unsetenv(kRecordLimit);
        IOEngine::deleteInstance();
        Thread::setThreadOSInterface(nullptr);
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    DemoFrame(const DemoFrame&) = delete;
    DemoFrame& operator=(const DemoFrame&) = delete;

    bool ok() const { return ok_; }
    GraphicsEngine* graphics() const { return graphics_.get(); }
    // One frame's updates and its hand-over to the renderer, without waiting for it.
    void begin() {
        graphics_->FrameMoveNoPhysic(FrameClock::frame());
        graphics_->FrameMove(FrameClock::frame());
        graphics_->Render(FrameClock::frame());
    }
    // Waits for the render thread's frame, when it has one.
    void finish() { graphics_->FinishRender(); }
    void frame() {
        begin();
        finish();
    }

    // One frame drawn and presented, read back as 8-bit RGBA, top row first;
    // empty when the device wrote no image. The present writes the image
    // only while the folder is set, so timed frames write none.
    std::vector<std::uint8_t> captureFrame() {
        std::vector<std::uint8_t> rgba;
        const std::filesystem::path frames = std::filesystem::path(folder_) / "frames";
        std::error_code ignored;
        std::filesystem::remove_all(frames, ignored);
        if (!std::filesystem::create_directories(frames, ignored)) return rgba;
        setenv(kFramesFolder, frames.c_str(), 1);
        frame();
        unsetenv(kFramesFolder);
        std::filesystem::path newest;
        for (const auto& entry : std::filesystem::directory_iterator(frames, ignored)) {
            if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
                newest = entry.path();
        }
        if (newest.empty()) return rgba;
        d3dximage::PngPicture picture = d3dximage::readPng(newest, 4);
        if (picture.width == deferred_demo::kWidth && picture.height == deferred_demo::kHeight)
            rgba = std::move(picture.pixels);
        return rgba;
    }

private:
    std::string folder_;
    Win32ThreadOS threads_;
    std::unique_ptr<Environment> environment_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<CameraEngine> cameras_;
    bool ok_ = false;
};
