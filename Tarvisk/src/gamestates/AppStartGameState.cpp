#include "Tarvisk/gamestates/AppStartGameState.h"

#include "Asset/src/ms3d/M3DScene.h"
#include "Core/Kernel/Log.h"
#include "GUI/src/PerformanceStatHUD.h"
#include "Korvane/Korvane.h"
#include "Engine/GameEngine.h"

AppStartGameState::AppStartGameState() : GameState("AppStartGameState") {}

void AppStartGameState::onEnter(const std::string&, const GameStateOptions& options) {
    entered_ = true;
    LOG_INFO(Log::LOADING, "AppStartGameState: entered");
    LOG_WARNING(Log::GAMEPLAY,
                "the modules ScaleformModule, SkyDome and EventModule are not built yet and are not created");
    // The one mesh scene: from here on meshes load through the resource engine.
    engineAccess().addEntityIfMissing<M3DScene>("M3DScene");
    if (options.isSet("perf_hud")) {
        engineAccess().addEntityIfMissing<PerformanceStatHUD>("PerformanceStatHUD");
    }
    Korvane::createDefaultTextures();
    LOG_WARNING(Log::GAMEPLAY,
                "the start screen and the later game states are not built yet: the application start stays on top");
}

void AppStartGameState::onLeave(const std::string&, const GameStateOptions&) {
    // Looked up and released again, as the test-case engine may hold on to the stack.
    ref_ptr<AbstractEntity> testCases = engineAccess().getEntity("TestCaseEngine");
    (void)testCases;
}
