// The engine started headless on the GL device for a demo program working in
// a folder of its own: frames go to <work>/frames, cooked media to
// <work>/pmedia and user data to <work>/userdata, while the game's and the
// engine's media are read from the source tree. Ending it (its destructor or
// `end`) takes the engine down after what the program made, on every way out.
#pragma once

#include <d3d9_platform.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "Physic/PhysicEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineSettings/ApplicationSettings.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetMetalEffects.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Graphics/gfx/techniques/terrain/FoliageTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainDecalTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/tools/DeferredDemoDrawing.h"

namespace demo_engine {

// What a level's terrain draws with, and what its material files name: a
// material whose effect is not registered is refused.
inline void registerTerrainEffects() {
    gfx::Register(new TerrainMaterialBlendingEffect());
    gfx::Register(new TerrainDecalStandardEffect());
    gfx::Register(new FoliageEffect());
}

class HeadlessEngine {
public:
    // `beforeEnd` runs first when the engine ends (a level to unload, say).
    explicit HeadlessEngine(std::function<void()> beforeEnd = {}) : before_end_(std::move(beforeEnd)) {}
    ~HeadlessEngine() { end(); }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    // Empty when the engine runs on the GL device with a physics scene;
    // otherwise what failed. The forward frame's effects, the default asset
    // effect, the static-lit metal LOD effect (the yard's baked rocks), the
    // vehicle effect (the cars' material: without it a car's material is
    // refused and its body drawn by the default effect, its livery untinted
    // by its team's colours, white) and the terrain's effects are registered;
    // an effect registered before the start is kept.
    std::string start(const std::filesystem::path& work, const std::string& sourceDir, int width, int height) {
        namespace fs = std::filesystem;
        for (const char* sub : {"frames", "pmedia/physic", "pmedia/meshes", "userdata"})
            fs::create_directories(work / sub);
        setenv("PLATFORM_D3D9_FRAMES_DIR", (work / "frames").c_str(), 1);
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        engine_ = GameEngine::createInstance();
        deferred_demo::registerFrameEffects();
        gfx::Register(new AssetDefaultEffect());
        gfx::Register(new AssetMetalStaticLODEffect());
        if (!gfx::GetEffect(AssetVehicleEffect::kName)) gfx::Register(new AssetVehicleEffect());
        registerTerrainEffects();
        ApplicationSettings settings;
        settings.media_path_ = sourceDir + "/Tarvisk/media/";
        settings.korvane_media_path_ = sourceDir + "/Korvane/media/";
        settings.pmedia_path_ = (work / "pmedia").string() + "/";
        settings.userdata_path_ = (work / "userdata").string() + "/";
        settings.resolution_width_ = width;
        settings.resolution_height_ = height;
        settings.use_render_thread_ = false;
        settings.use_game_deferred_effects_ = deferred_;
        settings.use_sm_anti_aliasing_ = anti_aliasing_;
        settings.posteffect_file_ = post_effect_file_;
        engine_->Initialize(settings);
        GraphicsEngine* graphics = engine_->getGraphicsEngine();
        if (platform::d3d9::deviceKind(static_cast<RendererXBox*>(graphics->getRenderer())->getDevice()) !=
            platform::d3d9::DeviceKind::Gl) {
            return "no GL device: " + platform::d3d9::glStartFailure();
        }
        PhysicEngine* physics = engine_->getPhysicEngine();
        if (!physics || !physics->createScene("", "")) return "no physics scene";
        return {};
    }

    GameEngine* engine() const { return engine_; }
    // Before `start`: the engine draws with the game's deferred pipeline instead of the forward one.
    void useDeferredPipeline(bool deferred) { deferred_ = deferred; }
    // Before `start`: the post chain's anti-aliasing runs, as the game's "UseSMAntiAliasing" turns it on.
    void useAntiAliasing(bool on) { anti_aliasing_ = on; }
    // Before `start`: the post chain is read from this file (a media path), as the game's is; empty, the engine's
    // default chain.
    void usePostEffectFile(std::string file) { post_effect_file_ = std::move(file); }

    void end() {
        if (!engine_) return;
        if (engine_->getCamera()) engine_->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
        if (before_end_) before_end_();
        GameEngine::deleteInstance();
        engine_ = nullptr;
        gfx::Shutdown();
        platform::d3d9::clearDeviceKind();
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
    }

private:
    std::function<void()> before_end_;
    GameEngine* engine_ = nullptr;
    bool deferred_ = false;
    bool anti_aliasing_ = false;
    std::string post_effect_file_;
};

}  // namespace demo_engine
