/*
 * Turns pad buttons and keys into view changes for the registered spectators while they are
 * racing. Each frame, update hands them one by one to updateControls, which merges both input
 * sources, gives a spectator without a target the first driver, steps through the players who are
 * not spectators and toggles the free camera. A press counts once: pad buttons are compared with
 * the spectator's own Held entry, keys with key_held_, which belongs to the controller.
 * Registering, unregistering and clearing keep the entries in step with the base class's list.
 */
#include "Tarvisk/players/HumanSpectatorController.h"

#include <algorithm>

#include "Audio/AudioEngine.h"
#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/GamePlayerManager.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"

// The rows stand in the order of the Action enum, whose values are used to ask for the binds.
const ControllerAction HumanSpectatorController::kActions[ACTION_COUNT] = {
    {"next_player", "key:e"},
    {"previous_player", "key:q"},
    {"toggle_freecam", "key:r"},
};

HumanSpectatorController::HumanSpectatorController(PlayerControllerManager* manager) : PlayerController(manager) {
    readKeybindings();
}

HumanSpectatorController::~HumanSpectatorController() {
    CameraEngine* cameras = getCameraEngine();
    if (cameras && cameras->isDebugCamActive()) cameras->toggleDebugCam(0);
    // The state is asked for again after the toggle, so Doppler is switched off only once the free
    // camera reports itself off, which includes the case where it was never on.
    if (cameras && !cameras->isDebugCamActive()) {
        AudioEngine* audio = host().audio();
        if (audio && audio->isValidDevice()) audio->setDopplerEffectActive(false, false);
    }
}

void HumanSpectatorController::readKeybindings() { config_.load(kConfigFile, kActions, ACTION_COUNT); }

void HumanSpectatorController::registerPlayer(ref_ptr<GamePlayer> player) {
    // Registering a player again also resets its remembered buttons.
    if (player) held_[player.get()] = Held();
    PlayerController::registerPlayer(player);
}

void HumanSpectatorController::unregisterPlayer(ref_ptr<GamePlayer> player) {
    // The key is a bare pointer that keeps nothing alive; a stale entry could pass its button
    // states to a later player at the same address.
    held_.erase(player.get());
    PlayerController::unregisterPlayer(player);
}

void HumanSpectatorController::clearPlayers() {
    held_.clear();
    PlayerController::clearPlayers();
}

GamePlayerManager* HumanSpectatorController::getPlayerManager() const {
    // A list that was set wins over the scene's. The result is null when neither exists, so
    // callers must check it.
    if (players_) return players_;
    const KestruneGameScene* scene = KestruneGameScene::getInstance();
    return scene ? scene->getGamePlayerManager() : nullptr;
}

CameraEngine* HumanSpectatorController::getCameraEngine() const { return cameras_ ? cameras_ : host().cameras(); }

// Nothing the spectator's keys do depends on the frame's length.
void HumanSpectatorController::update(float) {
    // The loop walks its own copy, whose references keep the players alive while their controls
    // run.
    const PlayerList players = getRegisteredPlayers();
    for (const ref_ptr<GamePlayer>& player : players) {
        if (auto* spectator = dynamic_cast<SpectatorGamePlayer*>(player.get())) updateControls(spectator);
    }
}

void HumanSpectatorController::updateControlsKeyboard(bool& next, bool& previous, bool& toggle) {
    // Indexed by Action, so the order here must follow the enum.
    bool* inputs[ACTION_COUNT] = {&next, &previous, &toggle};
    const InputEngine* input = inputAccess();
    for (size_t a = 0; a < ACTION_COUNT; ++a) {
        const ref_ptr<KeyBind>& bind = getBind(static_cast<Action>(a));
        const bool down = bind && bind->update(input);
        // Only ever sets true, so a pad press already in the flag survives. A key held for three
        // frames reports true in the first one alone.
        if (down && !key_held_[a]) *inputs[a] = true;
        key_held_[a] = down;
    }
}

void HumanSpectatorController::updateControls(SpectatorGamePlayer* spectator) {
    // Leaving here does not touch the held states, so a pad button pressed during the pause and
    // still down afterwards counts as a new press.
    if (spectator->getPlayingState() != GamePlayerDescription::PS_RACING || isTextConsoleOpen()) return;
    InputEngine* input = inputAccess();
    const int slot = std::max(spectator->getControllerSlot(), 0);
    // A spectator without a controller in its slot is skipped.
    if (!input || static_cast<size_t>(slot) >= input->getControllerCount()) return;
    AbstractController* pad = input->getController(static_cast<unsigned long>(slot));
    // Creates an entry with nothing held if the spectator has none yet.
    Held& held = held_[spectator];
    bool next = pad->getButtonRB();
    bool previous = pad->getButtonLB();
    const bool back = pad->getButtonBack();
    bool keyToggle = false;
    updateControlsKeyboard(next, previous, keyToggle);

    GamePlayerManager* players = getPlayerManager();
    // Runs before the stepping below, so a press in the same frame already moves on from the first
    // driver.
    if (!spectator->getSpectatorTarget() && players) {
        GamePlayerManager::PlayerList drivers;
        players->getAllPlayersOfClassType(GamePlayerDescription::PC_DRIVER, drivers);
        if (!drivers.empty()) spectator->setSpectatorTarget(drivers.front());
    }
    CameraEngine* cameras = getCameraEngine();
    const bool freeCamera = cameras && cameras->isDebugCamActive();
    if (!freeCamera && (next || previous) && players) {
        GamePlayerManager::PlayerList watchable;
        for (const ref_ptr<GamePlayer>& p : players->getAllPlayers())
            if (p && p->getPlayerClass() != GamePlayerDescription::PC_SPECTATOR) watchable.push_back(p);
        const ref_ptr<GamePlayer>& target = spectator->getSpectatorTarget();
        auto it = std::find_if(watchable.begin(), watchable.end(),
                               [&target](const ref_ptr<GamePlayer>& p) { return p.get() == target.get(); });
        // A target that is not in the watchable list gives no position to step from, so the press
        // does nothing.
        if (it != watchable.end()) {
            const size_t i = static_cast<size_t>(it - watchable.begin());
            // With three watchable players, next from index 2 goes to 0 and previous from 0 goes
            // to 2. When both are newly pressed, next wins.
            if (next && !held.next)
                spectator->setSpectatorTarget(watchable[i + 1 == watchable.size() ? 0 : i + 1]);
            else if (previous && !held.previous)
                spectator->setSpectatorTarget(watchable[i == 0 ? watchable.size() - 1 : i - 1]);
        }
    }
    // Recorded even while the free camera is on, so a button held across the switch back does not
    // step the target.
    held.next = next;
    held.previous = previous;
    // Once per press of Back or of the key.
    if ((back && !held.toggle) || keyToggle) spectator->toggleFreeCam();
    // Only the pad's state is stored: keyToggle already lasts a single frame, and storing it would
    // swallow a Back press in the frame after.
    held.toggle = back;
}
