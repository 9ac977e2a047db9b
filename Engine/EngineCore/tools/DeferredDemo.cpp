// A headless deferred frame: a floor and three boxes drawn into the G-buffer,
// lit by the sun through its three shadow cascades and by two point lights
// read from a static-light file, fogged, and written as a PNG of the
// presented back buffer.
//
//   DeferredDemo <output.png> [render thread: 0 or 1] [work folder]
//
// Exits non-zero when the device, the effects or the image fail.
#include <d3d9_platform.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DeferredDemoScene.h"
#include "Scene/FrameClock.h"

namespace fs = std::filesystem;

namespace {

using namespace deferred_demo;

// The render thread shows a frame one frame late; a few frames settle both modes.
constexpr int kFrames = 4;
// Joined to the demo:/ prefix, which main maps to the work folder, so the file is written and read
// there.
constexpr const char* kLightsFile = "demo_lights.bin";

// The two point lights, written to a static-light file and read back as the game loads them.
bool loadLights(std::vector<Light*>& out) {
    // The first vector owns the lights until the function returns; the second is the plain pointer
    // list that saving takes, and is valid only as long as the first.
    std::vector<ref_ptr<PointLight>> written;
    std::vector<Light*> raw;
    for (const Point& p : kPointLights) {
        written.push_back(new PointLight(p.position, p.radius, p.colour, false));
        raw.push_back(written.back().get());
    }
    const std::string path = "demo:/" + std::string(kLightsFile);
    if (!LightScene::saveStaticLights(path, raw)) {
        std::fprintf(stderr, "the light file could not be written\n");
        return false;
    }
    // Reading back must give as many lights as were written; a file that loads with another count
    // is a failure too, so the image is never drawn with a lamp missing.
    if (!LightScene::loadStaticLights(path, out) || out.size() != std::size(kPointLights)) {
        std::fprintf(stderr, "the light file could not be read back\n");
        return false;
    }
    return true;
}

// Picks the last PNG by file name, not by write time: of f_0002.png and f_0010.png it returns the
// second. A folder that cannot be opened, or one with no PNG, gives an empty path, which main
// reports as no frame presented.
fs::path newestFrame(const fs::path& folder) {
    fs::path newest;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
            newest = entry.path();
    }
    return newest;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes differ by cause: 2 for wrong usage, 3 for a missing GL device, 1 for the other
    // failures handled here.
    if (argc < 2) {
        std::fprintf(stderr, "usage: DeferredDemo <output.png> [render thread 0|1] [work folder]\n");
        return 2;
    }
    // Made absolute first, so that a bare "shot.png" still has a parent folder; the default work
    // folder then lies beside it as "shot_work".
    const fs::path output = fs::absolute(argv[1]);
    const bool renderThread = argc > 2 && std::string(argv[2]) == "1";
    const fs::path work = argc > 3 ? fs::path(argv[3]) : output.parent_path() / (output.stem().string() + "_work");
    std::error_code ignored;
    // The work folder is emptied, even one given as the third argument, so that newestFrame cannot
    // pick up an image of an earlier run.
    fs::remove_all(work, ignored);
    fs::create_directories(work / "frames");
    fs::create_directories(work / "cache");
    // Set before the graphics engine starts; it names the same folder that newestFrame searches at
    // the end.
    setenv("PLATFORM_D3D9_FRAMES_DIR", (work / "frames").c_str(), 1);

    // The thread interface is registered by address, so this object must outlive its use; the
    // registration is cleared near the end of main, before the object goes.
    Win32ThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    IOEngine::createInstance();
    // One interface object serves the three mappings below: source media, cooked media and the
    // work folder.
    ref_ptr<IODirectInterface> plain = new DefaultIOInterface(IOEngine::getInstance(), 3);
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", plain, '/'));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("pmedia:/", (work / "cache").string() + "/", plain, '/'));
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("demo:/", work.string() + "/", plain, '/'));
    // The device kind is chosen before the graphics engine creates its device, and is cleared
    // again after the engine has gone.
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);

    // Failures inside the block set this value instead of returning, so that the shutdown calls
    // run on those paths as well. The block itself destroys the environment, cameras and graphics
    // engine before the effects and the IO engine are taken down.
    int result = 0;
    {
        Environment environment;
        // A copy is taken because normalize works in place; the static and dynamic directions get
        // the same unit vector.
        Point3D sunTravel = kSunTravel;
        sunTravel.normalize();
        environment.SetSunLightDirectionDynamic(sunTravel);
        environment.SetSunLightDirectionStatic(sunTravel);
        environment.SetDiffuseColor(kSunColour);
        // The demonstration lights by its sun and lamps alone: no sky light rides on the sun.
        environment.getSkyGradient().setAmbientColMult(0.0f);
        environment.getSkyGradient().setAmbientColSideMult(0.0f);
        environment.setDeferredSunLightEnabled(true);

        GraphicsEngine graphics;
        CameraEngine cameras(GraphicsEngine::kMaxViewports);
        graphics.getScene3D()->setCameraEngine(&cameras);
        registerDemoEffects();
        ApplicationSettings settings;
        settings.resolution_width_ = kWidth;
        settings.resolution_height_ = kHeight;
        settings.use_game_deferred_effects_ = true;
        settings.use_render_thread_ = renderThread;
        settings.shadow_map_resolution_ = kShadowMapResolution;
        if (!graphics.Initialize(settings)) {
            std::fprintf(stderr, "the graphics engine could not start\n");
            result = 1;
        }
        // The demo shows the sun's shadow whatever the device's quality preset.
        graphics.getPerformanceSettings()->calculateShadows(true);
        // Asking for a GL device does not prove that one was made, so the kind of the renderer's
        // own device is compared. The test on result comes first, so the renderer is not touched
        // after a failed start.
        if (result == 0 &&
            platform::d3d9::deviceKind(static_cast<RendererXBox*>(graphics.getRenderer())->getDevice()) !=
                platform::d3d9::DeviceKind::Gl) {
            std::fprintf(stderr, "no GL device: %s\n", platform::d3d9::glStartFailure().c_str());
            result = 3;
        }
        // After an earlier failure loadLights is not called, the list stays empty and the loop
        // below adds nothing. Otherwise each light read from the file is handed to the light scene
        // through a ref_ptr.
        std::vector<Light*> lights;
        if (result == 0 && !loadLights(lights)) result = 1;
        for (Light* light : lights) LightScene::getInstance()->addLight(ref_ptr<Light>(light), false);
        if (result == 0) {
            applyDemoFog(static_cast<PostEffectEngine*>(graphics.getPostEffectEngine()));
            ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
            // The cast makes this a float division: 1280 by 960 gives 1.333, where an integer
            // division would give 1.
            camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, kNear, kFar);
            camera->SetCameraMatrix(cameraPose(kEye, kLookAt));
            camera->CalculateFrustumFromProjectionMatrix();
            cameras.SetViewportCamera(0, camera);
            graphics.addEntity(ref_ptr<AbstractEntity>(new DemoScene()));
            // Each pass moves the scene, renders it and finishes the render, in that order.
            for (int frame = 0; frame < kFrames; ++frame) {
                graphics.FrameMoveNoPhysic(FrameClock::frame());
                graphics.FrameMove(FrameClock::frame());
                graphics.Render(FrameClock::frame());
                graphics.FinishRender();
            }
        }
        // Entities are shut down while the engine still runs, and the engine after them; both
        // calls are made after a failure too.
        graphics.shutdownEntities();
        graphics.Shutdown();
    }
    gfx::Shutdown();
    platform::d3d9::clearDeviceKind();
    IOEngine::deleteInstance();
    // Cleared because the registered object is a local of main and the pointer would outlive it.
    Thread::setThreadOSInterface(nullptr);
    // Reported only now, after the teardown. The work folder is left in place, so its frames can
    // still be looked at.
    if (result != 0) return result;

    const fs::path frame = newestFrame(work / "frames");
    if (frame.empty()) {
        std::fprintf(stderr, "no frame was presented\n");
        return 1;
    }
    // The error code was last used by remove_all, but a successful copy clears it, so the test
    // below sees the outcome of this copy alone.
    fs::copy_file(frame, output, fs::copy_options::overwrite_existing, ignored);
    if (ignored) {
        std::fprintf(stderr, "the image could not be written to %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
