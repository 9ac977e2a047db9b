// The in-game HUDs behind the event states' movie handles: the countdown,
// the waiting list, the pause menu, the end-of-race results and the result
// screen. Each is null when there is no movie service, so the states run
// without display.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventMovies.h"

class UtilsHUD;

namespace event_huds {

ref_ptr<CountdownMovie> makeCountdownMovie();
ref_ptr<StartWaitingMovie> makeStartWaitingMovie();
ref_ptr<PauseMenuMovie> makePauseMenuMovie();
ref_ptr<RaceEndMovie> makeRaceEndMovie();
ref_ptr<ResultMovie> makeResultMovie();
// The front end's utility overlays (version number and lobby countdown), which stay up over a race; null
// without the game settings' HUDs.
UtilsHUD* utilsHud();

}  // namespace event_huds
