/*
 * Splits the end of an event between entry and update: entry prepares the sound and the loading
 * screen, and the update passes the entry options to the stack's exit, where GameSceneGameState
 * picks them up.
 */
#include "Tarvisk/gamestates/EventUnloadState.h"

#include "EngineCore/UI3DObject.h"
#include "Tarvisk/gamestates/EventSound.h"

EventUnloadState::EventUnloadState(KestruneGameScene* scene) : EventState(kName, scene) { setPauseAllowed(false); }

void EventUnloadState::onEnter(const std::string&, const GameStateOptions& options) {
    takeOptions(options);
    if (sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host())) {
        sounds->startSFX("music_game_over", false, false, 0.0f, false);
        sounds->startSFX("music_epic_00", false, false, 0.0f, false);
    }
    LoadingDrawModeScope loading(1);
    subscribe();
    if (!host().engineRunning()) return;
    host().disableRendering(true);
    if (UI3DObject* ui = host().ui()) {
        ui->getLoadingHUDAndLock();
        ui->unlockLoadingHUD();
    }
}

// Further updates before the stack lets the state go do nothing, because the latch is closed.
void EventUnloadState::onUpdate(const FrameContext&) { exitStack(options_); }

void EventUnloadState::onLeave(const std::string&, const GameStateOptions&) { unsubscribe(); }
