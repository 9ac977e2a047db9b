/*
 * Opens the pause menu over a race, holds the world while it is up and turns the player's choice
 * into a pop. Entering saves the category volumes, subscribes to messages and applies the pause;
 * input messages then move or confirm the movie's selection, and onUpdate polls the movie for the
 * resulting choice. selectOption sets the sound for that choice and pops the state, and onLeave
 * lifts the pause. Escape bypasses the movie and pops directly. pause_applied_ and
 * simulation_paused_ record what has to be undone.
 */
#include "Tarvisk/gamestates/PauseState.h"

#include "Audio/SoundTools.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Physic/PhysicEngine.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Tarvisk/events/RaceMessages.h"
#include "Tarvisk/events/RaceTrackDriver.h"
#include "Tarvisk/gamestates/EventSound.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace {

constexpr int32_t kEscape = 27;

// Asks the input engine for the action's state instead of looking at a message; without an input
// engine no action is active.
bool action(const InputHost& host, const char* name) {
    InputEngine* input = host.input();
    return input && input->getAction(name, true);
}

}  // namespace

PauseState::PauseState(KestruneGameScene* scene, ref_ptr<PauseMenuMovie> menu)
    : EventState(kName, scene), menu_(std::move(menu)) {
    setActiveNotOnTop(true);
    setPauseAllowed(false);
}

// Covers a state destroyed without onLeave, which would otherwise leave the world frozen. After a
// normal leave simulation_paused_ is already false, so physics, particles and scene are not
// touched again.
PauseState::~PauseState() {
    unsubscribe();
    releasePause();
}

void PauseState::onEnter(const std::string&, const GameStateOptions& options) {
    takeOptions(options);
    simulation_paused_ = false;
    // Has to come before applyPause: online that sets "sfx" to 0.3, and the saved map must hold
    // the volumes from before the menu.
    if (AudioEngine* audio = host().audio()) saved_volumes_ = audio->getCategoryVolumeMap();
    subscribe();
    host().setGameTimeMult(1.0f);
    if (menu_) menu_->show();
    updateHudPlayerInfo();
    applyPause();
}

// The movie gets the first human player and whether there are more: with two humans it is the
// first one and true. With no human the movie keeps what it had.
void PauseState::updateHudPlayerInfo() {
    if (!menu_ || !scene_ || !scene_->getGamePlayerManager()) return;
    GamePlayerManager::PlayerList humans;
    scene_->getGamePlayerManager()->getAllHumanPlayers(humans);
    if (!humans.empty()) menu_->setPlayerInfo(humans.front().get(), humans.size() > 1);
}

// Offline it stops physics, particles, scene and game time and notes that in simulation_paused_.
// Online it returns after the sound change, so the flag stays false and releasePause has no
// simulation to restart.
void PauseState::applyPause() {
    pause_applied_ = true;
    if (sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host()))
        sounds->startSFX("accept_a", true, true, 0.0f, false);
    if (sound::SoundTools::hasInstance()) sound::SoundTools::instance().checkSoundMemory(true);
    const bool online = race_start::isOnline();
    muteForPause(online);
    if (online) return;
    if (PhysicEngine* p = host().physics()) p->pauseSimulation(true);
    if (ParticleSystemEngine* particles = ParticleSystemEngine::instance_) particles->setPaused(true);
    if (scene_) scene_->setPaused(true);
    host().setGameTimeMult(0.0f);
    simulation_paused_ = true;
}

void PauseState::muteForPause(bool online) {
    sound::SoundToolsLockScope lock;
    AudioEngine* audio = host().audio();
    if (online) {
        if (audio) audio->addCategoryToCategoryVolumeMap("sfx", 0.3f);
        return;
    }
    if (audio) audio->setDopplerEffectActive(false, false);
    if (sound::SoundTools::hasInstance()) sound::SoundTools::instance().setPauseSoundFX(true, true);
}

// Goes by the flags set on entry and does not ask again whether the game is online. If the
// connection changes while the menu is open, exactly what was stopped is started again. After an
// online entry only the time multiplier is set.
void PauseState::releasePause() {
    if (!pause_applied_) return;
    host().setGameTimeMult(1.0f);
    if (!simulation_paused_) return;
    if (sound::SoundTools::hasInstance())
        if (FMOD::EventCategory* music = sound::SoundTools::instance().getFMODEventCategory("music"))
            music->setPaused(false);
    if (PhysicEngine* p = host().physics()) p->pauseSimulation(false);
    if (ParticleSystemEngine* particles = ParticleSystemEngine::instance_) particles->setPaused(false);
    if (scene_) scene_->setPaused(false);
    host().setGameTimeMult(1.0f);
    simulation_paused_ = false;
}

void PauseState::onUpdate(const FrameContext&) {
    // Polled every frame; NONE (0), meaning no choice yet, is dropped by selectOption.
    if (menu_) selectOption(menu_->getChoice());
}

void PauseState::onLeave(const std::string&, const GameStateOptions&) {
    unsubscribe();
    releasePause();
    if (menu_) menu_->hide();
}

void PauseState::onResume(const std::string&, const GameStateOptions&) {
    // The menu can be chosen from again after a covering state has gone; with the latch still set,
    // selectOption would ignore every choice.
    clearTransitionLatch();
    subscribe();
}

void PauseState::selectOption(int32_t choice) {
    if (choice != CONTINUE && choice != QUIT && choice != RESTART) return;
    // Only the first choice of an opened menu counts.
    if (isTransitionRequested()) return;
    // Runs behind the latch check, so a movie that reports the same choice over several frames
    // starts the sounds once.
    applyChoiceAudio(choice);
    GameStateOptions options;
    if (choice == RESTART) options.set("RestartRace", "true");
    if (choice == QUIT) options.set("QuitRace", "ToMainMenu");
    popSelf(options);
}

// Continue brings back the volumes saved on entry, restart clears the voice-over and plays a
// button sound, and quit silences the race's effects and voices. The lock is held for the whole
// switch, so the steps of one choice stay together.
void PauseState::applyChoiceAudio(int32_t choice) {
    sound::SoundToolsLockScope lock;
    const bool tools = sound::SoundTools::hasInstance();
    AudioEngine* audio = event_sound::validAudio(host());
    sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host());
    switch (choice) {
    case RESTART:
        if (tools) sound::SoundTools::instance().setPauseSoundFX(true, false);
        if (sounds) {
            sounds->clearVoiceOver();
            sounds->startSFX("main_button", true, true, 0.0f, false);
        }
        break;
    case CONTINUE:
        if (tools) sound::SoundTools::instance().setPauseSoundFX(false, false);
        if (audio) {
            if (sounds) sounds->startSFX("accept_a", true, true, 0.0f, false);
            audio->setDopplerEffectActive(false, true);
            // Emptied first, so entries added while the menu was open do not survive beside the
            // saved ones. After an online pause the 0.3 for "sfx" goes here, and the loop puts
            // back the earlier value if there was one.
            audio->resetCategoryVolumeMap();
            for (const auto& [category, volume] : saved_volumes_)
                audio->addCategoryToCategoryVolumeMap(category, volume);
        }
        break;
    case QUIT:
        if (audio) {
            if (sounds) {
                sounds->clearVoiceOver();
                sounds->startSFX("music_epic_00", false, true, 0.0f, false);
            }
            if (tools)
                if (FMOD::EventCategory* sfx = sound::SoundTools::instance().getFMODEventCategory("sfx"))
                    sfx->setVolume(0.0f);
            audio->addCategoryToCategoryVolumeMap("sfx", 0.0f);
        }
        if (tools) {
            sound::SoundTools& t = sound::SoundTools::instance();
            // "music" is not in this list, so events of that category are not stopped here.
            for (const char* category : {"sfx", "voice_over", "full_vol"}) t.stopAllEventsInEventCategory(category);
            t.setPauseSoundFX(true, false);
        }
        break;
    default: break;
    }
}

// The checks are separate ifs, not a chain, so one message can pass several of them. The action()
// calls do not depend on the message type: an active key action takes effect with whichever
// message arrives.
void PauseState::onMessage(GSMessage* message) {
    // Online the race runs on under the menu, so a driver may finish while it is open. A human
    // finisher closes the menu as if continue had been chosen; for other drivers it stays open.
    // Either way the message is handed on to the playing state.
    if (auto* finished = dynamic_cast<MsgRaceFinished*>(message); finished && race_start::isOnline()) {
        GamePlayer* player = finished->getDriver();
        if (player && player->getControllerType() == GamePlayerDescription::CT_HUMAN) selectOption(CONTINUE);
        // The racing state below is not subscribed while the menu covers it.
        if (GameStateManager* states = stack())
            if (auto* playing = dynamic_cast<MessageSubscriber*>(states->getState("EventPlayingState")))
                playing->onMessage(message);
    }
    if (dynamic_cast<MsgXBOXPad_ANY_Button_Start_down*>(message) ||
        dynamic_cast<MsgXBOXPad_ANY_Button_A_down*>(message) || action(host(), "App.Accept") ||
        action(host(), "Return_Pressed")) {
        if (menu_) menu_->confirmSelection();
    }
    if (dynamic_cast<MsgXBOXPad_ANY_Left_Stick_Up*>(message) || action(host(), "Key_Up_Pressed")) {
        if (menu_) menu_->previousMenuEntry();
    }
    if (dynamic_cast<MsgXBOXPad_ANY_Left_Stick_Down*>(message) || action(host(), "Key_Down_Pressed")) {
        if (menu_) menu_->nextMenuEntry();
    }
    if (auto* key = dynamic_cast<MsgKeyboardDown*>(message); key && key->key_code_ == kEscape) {
        // Escape does not go through selectOption and needs its own latch check; a finish or an
        // earlier choice may already have requested the pop.
        if (isTransitionRequested()) return;
        applyChoiceAudio(CONTINUE);
        popSelf(GameStateOptions());
    }
}
