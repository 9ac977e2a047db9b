/*
 * Builds the states a scene's event stack can run and gives the pause, countdown, finish and
 * result states the movie they show.
 */
#include "Tarvisk/gamestates/EventStates.h"

#include "Tarvisk/gamestates/EventCountdownState.h"
#include "Tarvisk/gamestates/EventDemoSelectionState.h"
#include "Tarvisk/gamestates/EventHuntState.h"
#include "Tarvisk/gamestates/EventHUDLinks.h"
#include "Tarvisk/gamestates/EventFinishedState.h"
#include "Tarvisk/gamestates/EventIntroState.h"
#include "Tarvisk/gamestates/EventLoadState.h"
#include "Tarvisk/gamestates/EventPlayingState.h"
#include "Tarvisk/gamestates/EventResultState.h"
#include "Tarvisk/gamestates/PauseState.h"
#include "Tarvisk/gamestates/EventUnloadState.h"

// Each call makes new states that keep the plain scene pointer, so the scene must outlive them;
// GameSceneGameState deletes the stack before the scene for this reason. The states refer to each
// other by name, and the first to run is chosen later with setInitial.
std::vector<ref_ptr<GameState>> createEventStates(KestruneGameScene* scene) {
    return {
        ref_ptr<GameState>(new PauseState(scene, event_huds::makePauseMenuMovie())),
        ref_ptr<GameState>(new EventLoadState(scene)),
        ref_ptr<GameState>(new EventIntroState(scene)),
        ref_ptr<GameState>(new EventCountdownState(scene, event_huds::makeStartWaitingMovie())),
        ref_ptr<GameState>(new EventPlayingState(scene)),
        ref_ptr<GameState>(new EventDemoSelectionState(scene)),
        ref_ptr<GameState>(new EventHunt(scene)),
        ref_ptr<GameState>(new EventFinishedState(scene, event_huds::makeRaceEndMovie())),
        ref_ptr<GameState>(new EventResultState(scene, event_huds::makeResultMovie())),
        ref_ptr<GameState>(new EventUnloadState(scene)),
    };
}
