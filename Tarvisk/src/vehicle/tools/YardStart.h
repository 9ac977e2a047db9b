// The yard as the headless vehicle programs load it: the engine on the GL
// device, the entities the game's entity list makes (meshes, particles, event
// module, assets with the turret listeners), the yard level loaded and begun,
// and a low afternoon sun so that what stands on the ground stands apart.
#pragma once

#include <win32/win32_time.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Asset/AssetEntity.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Thread.h"
#include "Network/NetworkEntity.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"

namespace yard_start {

// Empty when the yard runs; otherwise what failed. The engine's frames last frameMs.
inline std::string loadYard(demo_engine::HeadlessEngine& headless, KestruneGameScene& scene,
                            const std::filesystem::path& work, const std::string& sourceDir, int width, int height,
                            float frameMs) {
    const std::string failed = headless.start(work, sourceDir, width, height);
    if (!failed.empty()) return failed;
    GameEngine* engine = headless.engine();
    engine->setHwFrameTimeOverride(frameMs);
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    // The particle engine reads the effects the assets carry, as the game's entity list makes it.
    if (!ParticleSystemEngine::ensureParticleEngine()) return "no particle engine";
    if (!Korvane::installEventModule()) return "no event module";
    engine->addEntityIfMissing<AssetEntity>("AssetEntity");
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    if (!assets || !KestruneGameScene::setupComponentListeners(assets.get())) return "no turret listeners";
    Settings level;
    if (!level.load(IO_MEDIA_PREFIX + "levels/yard/yard.cfg")) return "no yard level";
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    scene.setLevelDescription(description);
    // The level's actors get their network indices while it loads, as in the game, so that hits name them.
    NetworkEntity* network = NetworkEntity::getInstance();
    if (network) network->setPhysicActorTableActive(true);
    const bool loaded = Korvane::loadLevel(level, description);
    if (network) network->setPhysicActorTableActive(false);
    if (!loaded) return "the yard does not load";
    if (engine->getCellObjectStreamer()) engine->getCellObjectStreamer()->Update(Point3D(0.0f, 2.0f, 0.0f));
    if (!Korvane::beginGameScene()) return "the game scene does not begin";
    if (Environment* environment = engine->getEnvironment()) {
        const Point3D sun = Point3D(-0.45f, -0.8f, -0.35f).getNormalized();
        environment->SetSunLightDirectionDynamic(sun);
        environment->SetSunLightDirectionStatic(sun);
        environment->SetDiffuseColor(Point3D(0.8f, 0.76f, 0.68f));
        environment->SetAmbientColor(Point3D(0.3f, 0.32f, 0.35f));
        environment->setAmbientColorTint(Point3D(1.0f, 1.0f, 1.0f));
    }
    return {};
}

// The yard's scene ended and the engine shut down, the thread and clock stand-ins handed back.
inline void endYard(demo_engine::HeadlessEngine& headless) {
    Korvane::endGameScene();
    headless.end();
    Thread::setThreadOSInterface(nullptr);
    platform::setPerformanceCounterSource({});
}

// A yard program's main: the run's log goes out, and is compared with the golden file when given.
inline int yardMain(int argc, char** argv, const char* name, double tolerance,
                    int (*run)(const std::filesystem::path&)) {
    return demo_output::runDemo(argc, argv, name, tolerance, [run](const std::filesystem::path& work) {
        const int result = run(work);
        std::fputs(demo_output::out().str().c_str(), stdout);
        return result;
    });
}

}  // namespace yard_start
