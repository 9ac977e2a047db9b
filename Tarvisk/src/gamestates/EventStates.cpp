#include "Tarvisk/gamestates/EventStates.h"

#include "Tarvisk/gamestates/EventLoadState.h"
#include "Tarvisk/gamestates/EventUnloadState.h"

std::vector<ref_ptr<GameState>> createEventStates(KestruneGameScene* scene) {
    return {
        ref_ptr<GameState>(new EventLoadState(scene)),
        ref_ptr<GameState>(new EventUnloadState(scene)),
    };
}
