/*
 * Shows the title, sets up the services the front end needs and hands over to
 * "ValidationAndSyncState" once the player starts. Entering creates the network entity, telemetry
 * and teamplay where they do not exist yet, then waits for input. A start key, a mouse click, a
 * lobby invitation or the "autostart" option sets countdown_, and onUpdate counts it down and
 * pushes the next state when it reaches zero. The screen listens to messages only while it is on
 * top: being covered or left unsubscribes it, and resuming subscribes it again.
 */
#include "Tarvisk/gamestates/StartScreen.h"

#include "Audio/AudioEngine.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Network/KestruneNetwork.h"
#include "Network/NetworkEntity.h"
#include "Network/LobbyServer.h"
#include "Network/RakNetBackend.h"
#include "EngineCore/SteamWorksModule.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TestCaseEngine.h"
#include "EngineCore/TextConsole.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/hud/UtilsHUD.h"

namespace {
KestruneHUDManager* huds() {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getHUDManager().get() : nullptr;
}

// Null without settings, without a HUD manager or when no such HUD is found, so callers test it
// before showing or hiding.
ScaleformHUD* startScreenHud() {
    KestruneHUDManager* manager = huds();
    return manager ? manager->findHud(ScaleformHUD::KIND_START_SCREEN, KestruneHUDManager::kFrontEndRow) : nullptr;
}

// Runs the network entity once a frame: what other computers sent, lobby answers and connection events.
class NetworkFramePump : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(NetworkFramePump)
    void Init(const char*) override {}
    void Render() override {}
    void FrameMove(const FrameContext&) override {
        // The entity is looked up anew each frame, since this pump belongs to the engine and may
        // outlast the screen that owns the network entity.
        if (NetworkEntity* entity = NetworkEntity::this_) entity->FrameMove();
    }
};
}  // namespace

StartScreen::StartScreen(GameEngine* engine) : GameState("StartScreen"), host_(engine) {}

StartScreen::~StartScreen() {
    unsubscribe();
    // Destroyed only if this screen created it; one that was there before belongs to somebody
    // else.
    if (owns_teamplay_) KestruneTeamplay::destroy();
    // The console and the game's network layer keep the network entity they use; they let go of ours before
    // ours goes.
    if (network_) {
        KestruneNetwork::releaseInstance();
        if (TextConsole* console = TextConsole::getInstance()) {
            network_->removeSystemListener(console);
            console->setNetworkEntity(nullptr);
        }
    }
}

// A test step is turned into a pad message for the message engine, so it takes the same way as
// real input.
bool StartScreen::applyTestCase(const std::string& step) {
    return TestCaseEngine::makePadMessageFromName(step, engineAccess().getMessageEngine());
}

void StartScreen::onEnter(const std::string&, const GameStateOptions& options) {
    LOG_INFO(Log::GAMEPLAY, "StartScreen: entered");
    entry_options_ = options;
    GameEngine& engine = engineAccess();
    // network_ is set only when no entity existed, and the destructor uses it to tell whether the
    // entity is ours to take down.
    if (!NetworkEntity::this_) {
        network_ = std::make_unique<NetworkEntity>();
        engine.addEntityIfMissing<TextConsole>("TextConsole");
    }
    if (AudioEngine* audio = audioAccess(); audio && audio->isValidDevice()) audio->registerTextConsoleCommands();
    if (!SteamWorksModule::this_) engine.addEntityIfMissing<SteamWorksModule>("SteamWorksModule");
    if (NetworkEntity* entity = NetworkEntity::this_) {
        if (!SteamWorksModule::isSteamSession()) {
            // Without Steam the computers meet as peers of the RakNet back end; the lobbies, when the peer settings
            // ask for them, are served by the hosting computer.
            entity->setNetworkBackend(std::make_unique<RakNetBackend>());
            std::unique_ptr<NetworkLobbyInterface> lobbies = createPeerLobbyBackend(*entity);
            // Peers of other processes are heard only when the entity runs each frame; a game of one computer
            // keeps its one-computer lobbies and leaves the host unserviced as before.
            if (lobbies) engine.addEntityIfMissing<NetworkFramePump>("NetworkFramePump");
            entity->setLobbyBackend(std::move(lobbies));
        }
        entity->getStats().requestCurrentStats();
    }
    if (!KestruneTelemetry::getInstance()) KestruneTelemetry::createInstance();
    KestruneTelemetry::requestStats();
    subscribe();
    if (!KestruneTeamplay::getInstance()) {
        KestruneTeamplay* teamplay = KestruneTeamplay::create();
        owns_teamplay_ = true;
        KestruneHUDManager* manager = huds();
        if (auto* menu = dynamic_cast<MenuHUD*>(manager ? manager->findHudKind1() : nullptr))
            teamplay->addListener(menu);
    }
    if (KestruneSettings* settings = KestruneSettings::getInstance()) {
        // Written on each entry, so any other game mode also switches a hunt left over from before
        // off.
        settings->setHuntModeActive(settings->getWorldConfig().getString("game_mode", "") == "hunt");
    }
    // Must precede the autostart check: confirm sets the countdown, and clearing it afterwards
    // would cancel the start.
    countdown_ = 0;
    if (KestruneHUDManager* manager = huds()) {
        if (auto* utils = dynamic_cast<UtilsHUD*>(manager->findHudKind5())) utils->setVersionText("");
    }
    // A run the demo selection started has had its choice made there; any other shows the title and waits.
    if (entry_options_.isSet("autostart")) {
        confirm();
        return;
    }
    if (ScaleformHUD* hud = startScreenHud()) hud->show(false);
    LOG_INFO(Log::GAMEPLAY, "StartScreen: waiting for a key");
}

// Only arms the countdown and turns on the menu's loading display; the push itself comes from
// onUpdate, kConfirmFrames updates later.
void StartScreen::confirm() {
    countdown_ = kConfirmFrames;
    KestruneHUDManager* manager = huds();
    ScaleformHUD* menu = manager ? manager->findHudKind1() : nullptr;
    if (menu && menu->getMovie()) menu->getMovie()->invoke("HUDMainToggleLoading", true);
}

bool StartScreen::invitedToLobby() const {
    const std::vector<std::string>& words = engineAccess().getSettings().command_line_;
    // More than two words are required, so the connect word with nothing after it is no
    // invitation.
    return words.size() > 2 && words[1] == kConnectLobbyWord;
}

void StartScreen::onUpdate(const FrameContext&) {
    // The command line stays the same for the whole run; without the flag, coming back to this
    // screen would hand over again at once.
    if (!invitation_used_ && invitedToLobby()) {
        invitation_used_ = true;
        countdown_ = 1;
    }
    if (InputEngine* input = engineAccess().getInputEngine();
        input && input->NativeMouseInterface_LeftButtonPressed()) {
        countdown_ = 1;
    }
    if (countdown_ <= 0) return;
    // Zero means idle. A countdown of 1, set just above by an invitation or a click, reaches zero
    // in this same update and pushes at once; the next update stops at the check before, so one
    // start gives one push.
    if (--countdown_ > 0) return;
    if (GameStateManager* states = engineAccess().getStateManager()) {
        states->pushState("ValidationAndSyncState", handOverOptions());
    }
}

// The first "World" entry decides. No settings, no worlds or an entry without "Path" all give
// kInvalidLevel, so the caller always has a value to pass on.
std::string StartScreen::startupLevel() {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (!settings) return kInvalidLevel;
    const std::vector<Settings> worlds = settings->getWorldConfig().getIndexedSettingsList("World");
    return worlds.empty() ? kInvalidLevel : worlds.front().getString("Path", kInvalidLevel);
}

// "startup_level" and "PlayStyle" are always present, the latter "Driver" unless the entry options
// name another. "VehicleClass" and "autostart" are passed on only if they were given, so their
// absence stays visible to the next state.
GameStateOptions StartScreen::handOverOptions() const {
    GameStateOptions options;
    options.set("startup_level", startupLevel());
    std::string value;
    options.set("PlayStyle", entry_options_.get("PlayStyle", value) ? value : "Driver");
    if (entry_options_.get("VehicleClass", value)) options.set("VehicleClass", value);
    if (entry_options_.get("autostart", value)) options.set("autostart", value);
    return options;
}

void StartScreen::onLeave(const std::string&, const GameStateOptions&) {
    unsubscribe();
    if (ScaleformHUD* hud = startScreenHud()) hud->hide();
}

// Unsubscribing keeps keys meant for the covering state from arming the countdown here.
void StartScreen::onOverride(const std::string&, const GameStateOptions&) {
    unsubscribe();
    if (ScaleformHUD* hud = startScreenHud()) hud->hide();
}

void StartScreen::onResume(const std::string&, const GameStateOptions& options) {
    // An automatic run goes back to the demo selection, not to the title; returning early leaves
    // this screen unsubscribed and hidden while the change happens.
    if (options.isSet("autostart")) {
        if (GameStateManager* states = engineAccess().getStateManager()) {
            states->changeState("DemoSelectionScreen", GameStateOptions());
        }
        return;
    }
    subscribe();
    if (ScaleformHUD* hud = startScreenHud()) hud->show(false);
}

bool StartScreen::isStartKey(GSMessage* message) {
    if (dynamic_cast<MsgXBOXPad_ANY_Button_A_down*>(message) ||
        dynamic_cast<MsgXBOXPad_ANY_Button_Start_down*>(message))
        return true;
    // Any key of the keyboard but the one that opens the console.
    const auto* key = dynamic_cast<MsgKeyboardDown*>(message);
    // A message that is no key press gives a null key and is not a start.
    return key && key->key_code_ != kConsoleKey;
}

void StartScreen::onMessage(GSMessage* message) {
    if (!isStartKey(message)) return;
    // A second press while the hand-over is under way changes nothing.
    if (countdown_ <= 0) LOG_INFO(Log::GAMEPLAY, "StartScreen: key pressed");
    confirm();
}

// The flag keeps entry and resume from adding the screen twice. Without a message engine it stays
// false, so a later call can try again.
void StartScreen::subscribe() {
    if (subscribed_) return;
    if (MessageEngine* messages = host_.messages()) {
        messages->addSubscriber(this);
        subscribed_ = true;
    }
}

void StartScreen::unsubscribe() {
    if (!subscribed_) return;
    // Cleared even if the message engine is gone, which makes the destructor's call after onLeave
    // do nothing.
    subscribed_ = false;
    if (MessageEngine* messages = host_.messages()) messages->removeSubscriber(this);
}
