// The team panels the driver's and the shooter's HUD movies share: the team
// list and the rows of the ranking, on the movie's "team_ranking" object.
#pragma once

#include <string>
#include <vector>

class KestrunePlayerManager;
class RaceTrackDriver;
class ScaleformActionscriptObject;
class TarviskRaceTrackManager;

namespace team_panels {

// "setup_team" (team, label, own) for each team with a driver or a shooter: "<driver> + <shooter>", or the one
// name there is. Names are other players' text: plain, capped.
void sendTeamList(ScaleformActionscriptObject& ranking, const KestrunePlayerManager& players, int ownTeam);

// "lap_time" (the lap time of `own`, the panel's team driver; raceTime without one in the race) and one
// "set_team_row" per ranked driver (row = place index, the leader's gap empty, as is the gap of a driver that has
// passed no gate yet), then one (row, team, false) per team without a ranked driver, rows after the last ranked
// one in team order. The rows as the movie's script would show them ("1. Name  +00:01:20"), in row order.
std::vector<std::string> sendTeamRows(ScaleformActionscriptObject& ranking, TarviskRaceTrackManager& race,
                                      double raceTime, RaceTrackDriver* own);

}  // namespace team_panels
