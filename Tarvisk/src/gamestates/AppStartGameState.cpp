/*
 * Start-up runs as one pass through onEnter, and the order of its steps matters. The movie service
 * comes first because createHuds looks at it to judge whether the menu can work, and the game
 * states are registered before one of them is pushed by name. The helpers fetch the engine's parts
 * themselves and skip their work when a part is absent, so a missing camera engine or event module
 * does not stop the start. Only a menu movie that cannot be loaded ends the pass early.
 */
#include "Tarvisk/gamestates/AppStartGameState.h"

#include "Asset/ms3d/M3DScene.h"
#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Audio/SoundTools.h"
#include "FileIO/ResourceEngine.h"
#include "Input/InputEngine.h"
#include "Kernel/Log.h"
#include "Scene/EventModule.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Graphics/GraphicsEngine.h"
#include "EngineCore/UI3DObject.h"
#include "Graphics/cameras/CamBlind.h"
#include "Graphics/cameras/CamFreemove.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "GUI/PerformanceStatHUD.h"
#include "GUI/ScaleformDeviceCanvas.h"
#include "GUI/ScaleformMeshFileAnimation.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/UserNotifyNode.h"
#include "Korvane/Korvane.h"
#include "Korvane/components/AssetAnimTrigger.h"
#include "EngineCore/events/CamEvent.h"
#include "Korvane/components/ContactAssetNode.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "Tarvisk/gamestates/BikeEventNode.h"
#include "Tarvisk/gamestates/DemoSelectionScreen.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/gamestates/MainMenuState.h"
#include "Tarvisk/gamestates/GameSceneGameState.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/MainMenuState.h"
#include "Tarvisk/gamestates/StartScreen.h"
#include "Tarvisk/gamestates/ValidationAndSyncState.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/players/ai/AiPathEvent.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"

AppStartGameState::AppStartGameState() : GameState("AppStartGameState") {}

AppStartGameState::~AppStartGameState() = default;

bool AppStartGameState::isDemoMode() {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    // Without settings, or without the key, the answer is false: the default is an empty text,
    // which differs from "demo".
    return settings && settings->getGameConfig().getString("game_mode", "") == kDemoMode;
}

void AppStartGameState::onEnter(const std::string&, const GameStateOptions& options) {
    // Set before any step that can fail, so wasEntered() is true even when createHuds ends the
    // start-up early.
    entered_ = true;
    LOG_INFO(Log::LOADING, "AppStartGameState: entered");
    GameEngine& engine = engineAccess();

    // The engine modules, each only when no entity of its name exists.
    if (!ScaleformModule::instance_) {
        // This local reference holds the module during its set-up; if the engine refuses the
        // entity, movies_ takes over, as the module would otherwise lose this reference at the end
        // of the block.
        ref_ptr<ScaleformModule> movies(new ScaleformModule());
        movies->setName("ScaleformModule");
        movies->setRenderBackend(createDeviceRenderBackend());
        installMeshFileAnimationLoader();
        // Without a scene to draw in, the state keeps the module.
        if (!engine.addEntity(movies.get())) movies_ = movies;
    }
    engine.addEntityIfMissing<M3DScene>("M3DScene");
    engine.addEntityIfMissing<Sky::SkyDome>("SkyDome");
    if (options.isSet("perf_hud")) engine.addEntityIfMissing<PerformanceStatHUD>("PerformanceStatHUD");
    Korvane::installEventModule();
    Korvane::createDefaultTextures();

    registerEventNodeTypes();
    // On false the quit has already been requested, so no camera is registered, no game state is
    // added and none is pushed. The entities and event node types set up above stay in place.
    if (!createHuds()) return;
    registerCameras();
    // Read once and used twice below: the demo selection screen is registered only in demo mode,
    // so the state that is pushed must be chosen by the same answer.
    const bool demoMode = isDemoMode();
    if (GameStateManager* states = engine.getStateManager()) registerGameStates(*states, engine, demoMode);
    BloomPostEffect::sh_light_adjustment_mult_ = 0.0f;

    // A missing or invalid audio device skips only the effects map; the first visible state is
    // still pushed.
    if (AudioEngine* audio = audioAccess(); audio && audio->isValidDevice() && audio->getSplitScreenSoundManager()) {
        audio->getSplitScreenSoundManager()->createSplitScreenSoundEffectsMap();
    }
    // Must come after registerGameStates, since the state is named here and not handed over as an
    // object.
    if (GameStateManager* states = engine.getStateManager()) {
        states->pushState(demoMode ? "DemoSelectionScreen" : "StartScreen", GameStateOptions());
    }
    // The lock covers both the check for the instance and its use, so the two belong together. A
    // return added before the unlock would leave it locked.
    sound::SoundTools::lock();
    if (sound::SoundTools::hasInstance() && sound::SoundTools::instance().getUseVolumeShortcutKeys()) {
        if (InputEngine* input = engine.getInputEngine()) input->mapVolumeShortCutKeys();
    }
    sound::SoundTools::unlock();
}

// Missing settings, HUD manager, resource engine or UI do not count as failure: the part that
// needs them is skipped and the result is still true.
bool AppStartGameState::createHuds() {
    if (KestruneSettings* settings = KestruneSettings::getInstance(); settings && settings->getHUDManager()) {
        KestruneHUDManager& huds = *settings->getHUDManager();
        huds.createHudRow(KestruneHUDManager::kFrontEndRow);
        huds.createHudRow(KestruneHUDManager::kLobbyRow);
        // The menu is driven through its movie: without it no race can be chosen or started, so rather than sit
        // in a blank menu the game stops, saying why. The loading screen below is optional.
        const auto* menu = dynamic_cast<const MenuHUD*>(huds.findHudKind1());
        // The game stops only if a movie service exists, this is not demo mode, and the HUD found
        // really is a MenuHUD without a movie. A failed cast gives null and lets the start go on.
        if (ScaleformModule::instance_ && !isDemoMode() && menu && !menu->hasMovie()) {
            const std::string reason = std::string("the game stops: the main menu's movie media:/") +
                                       MenuHUD::kMenuMovie + " cannot be loaded, and without it no race can be started";
            LOG_ERROR(Log::GAMEPLAY, reason);
            engineAccess().quitCannotGoOn(reason);
            return false;
        }
    }
    ResourceEngine* resources = ResourceEngine::getInstance();
    UI3DObject* ui = engineAccess().getUI();
    if (!resources || !ui) return true;
    if (ref_ptr<ScaleformMovieBase> loading = resources->loadAs<ScaleformMovieBase>(kLoadingMovie, true)) {
        // The UI gets an instance made from the loaded movie, not the loaded resource itself.
        ui->setLoadingHud(loading->createInstance());
    } else {
        LOG_WARNING(Log::GAMEPLAY,
                    std::string("no loading screen: ") + kLoadingMovie + " cannot be loaded; races load without it");
    }
    return true;
}

void AppStartGameState::registerEventNodeTypes() {
    EventModule* events = EventModule::getInstance();
    // Leaves before the list below allocates its prototypes, so nothing has to be freed here.
    if (!events) return;
    // A type the module already knows keeps its first prototype.
    for (AbstractEventNode* prototype : std::initializer_list<AbstractEventNode*>{
             new FxEvent(), new ContactAssetNode(), new AssetAnimTrigger(), new AiPathEvent(), new BikeEvent(),
             new ParticleEvent(), new CamEvent(), new WaypointEvent(), new UserNotifyNode()}) {
        // A true result hands the prototype over to the module; a refused one still belongs to
        // this loop and is deleted. If the types were registered twice, the second set would be
        // freed here.
        if (!events->registerNodeType(prototype)) delete prototype;
    }
}

void AppStartGameState::registerCameras() {
    GameEngine& engine = engineAccess();
    CameraEngine* cameras = engine.getCamera();
    if (!cameras) return;
    cameras->RegisterCam(ref_ptr<AbstractCamera>(new CamFreemove(0)), "CamFreemove");
    cameras->RegisterCam(ref_ptr<AbstractCamera>(new CamBlind()), "CamBlind");
    // Without a graphics engine only the viewport's description is skipped; viewport 0 still gets
    // its camera.
    if (GraphicsEngine* graphics = engine.getGraphicsEngine()) {
        graphics->SetViewport(0, ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    }
    // This is a second CamBlind, separate from the one registered by name above.
    cameras->SetViewportCamera(0, ref_ptr<AbstractCamera>(new CamBlind()));
}

// Demo mode adds a state and leaves none out: with no game scene state present, five states are
// added in demo mode and four otherwise.
void AppStartGameState::registerGameStates(GameStateManager& states, GameEngine& engine, bool demoMode) {
    if (demoMode) states.addState(ref_ptr<GameState>(new DemoSelectionScreen()));
    states.addState(ref_ptr<GameState>(new StartScreen(&engine)));
    states.addState(ref_ptr<GameState>(new ValidationAndSyncState()));
    states.addState(ref_ptr<GameState>(new MainMenuState(&engine)));
    if (!states.getState(GameSceneGameState::kName))
        states.addState(ref_ptr<GameState>(new GameSceneGameState(&engine)));
}

void AppStartGameState::onLeave(const std::string&, const GameStateOptions&) {
    // Looked up and released again, as the test-case engine may hold on to the stack.
    ref_ptr<AbstractEntity> testCases = engineAccess().getEntity("TestCaseEngine");
    (void)testCases;
}
