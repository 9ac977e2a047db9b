/*
 * Fills the team ranking panel that several HUDs share. sendTeamList names the teams and flags one
 * of them; sendTeamRows then places them by race order and returns the row texts for the caller to
 * show. Both go through teams 0 to 3 and keep no state between calls.
 */
#include "Tarvisk/hud/TeamPanels.h"

#include <algorithm>
#include <utility>

#include "GUI/ScaleformActionscriptObject.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/hud/MenuHUDArgs.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace team_panels {

void sendTeamList(ScaleformActionscriptObject& ranking, const KestrunePlayerManager& players, int ownTeam) {
    for (int team = 0; team < 4; ++team) {
        const ref_ptr<GamePlayer> d = players.getVehiclePlayerForTeam(team);
        const ref_ptr<GamePlayer> s = players.getTurretPlayerForTeam(team);
        const std::string dn = d ? menuargs::peerText(d->getPlayerName()) : std::string();
        const std::string sn = s ? menuargs::peerText(s->getPlayerName()) : std::string();
        // A team with nobody in it, or with names that come out empty, gets no setup call. With
        // one name left the label is that name alone, without the plus sign.
        if (dn.empty() && sn.empty()) continue;
        const std::string label = !dn.empty() && !sn.empty() ? dn + " + " + sn : dn.empty() ? sn : dn;
        ranking.invoke("setup_team", team, label, team == ownTeam);
    }
}

std::vector<std::string> sendTeamRows(ScaleformActionscriptObject& ranking, TarviskRaceTrackManager& race,
                                      double raceTime, RaceTrackDriver* own) {
    std::vector<ref_ptr<RaceTrackDriver>> positions;
    race.getSortedRacePositions(positions);
    // The panel reads "LAP TIME": the own car's lap, from nought at each lap; the race clock without one.
    const double lapTime = own && race.getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(own))
                               ? race.getCurrentLapTime(own, raceTime)
                               : raceTime;
    ranking.setMemberText("lap_time", formatRaceTime(static_cast<float>(lapTime)));
    int missing = 0;
    std::vector<std::pair<size_t, std::string>> shown;
    for (int team = 0; team < 4; ++team) {
        bool ranked = false;
        for (size_t i = 0; i < positions.size(); ++i) {
            const ref_ptr<RaceTrackDriver>& entry = positions[i];
            // A null entry still takes up its place, so the cars behind it keep their numbers.
            if (!entry || entry->getTeam() != team) continue;
            ranked = true;
            // A car short of its first gate has no gap to estimate yet, rather than the whole race time.
            const std::string gap =
                i == 0 || !race.hasRaceProgress(entry.get())
                    ? std::string()
                    : formatRaceTime(static_cast<float>(race.getRaceTimeDiffFromPlayerToBest(entry.get())));
            ranking.invoke("set_team_row", static_cast<int>(i), team, true, gap);
            shown.emplace_back(i, std::to_string(i + 1) + ". " + menuargs::peerText(entry->getPlayerName()) +
                                      (gap.empty() ? std::string() : "  +" + gap));
        }
        if (!ranked) {
            // Teams without a car follow straight after the ranked ones: with two ranked, they
            // take rows 2 and 3 in team order.
            ranking.invoke("set_team_row", static_cast<int>(positions.size()) + missing, team, false);
            ++missing;
        }
    }
    // Collected by team, so sorted by place, the first half of each pair, before the numbers are
    // dropped.
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> rows;
    for (auto& [row, text] : shown) rows.push_back(std::move(text));
    return rows;
}

}  // namespace team_panels
