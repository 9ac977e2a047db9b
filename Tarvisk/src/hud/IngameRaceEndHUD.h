// The local player's results once the race is over: credits, XP, level
// fields, the place of the player's team and the finish time. Sent whether
// or not the movie is hidden.
#pragma once

#include <string>
#include <vector>

#include "GUI/ScaleformHUD.h"

class GamePlayerDescription;
class KestruneVehiclePlayer;
class KestruneTurretGamePlayer;

// A race time as minutes:seconds:hundredths, each at least two digits, with a
// leading "-" for negative times: 65.25 s gives "01:05:25"; "-:-:-" for a
// time that is not finite.
std::string formatRaceTime(float seconds);

class IngameRaceEndHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/game_results.swf";
    // The movie's two panels: the results' table and the finish screen's place and time.
    static constexpr const char* kResultsPanel = "results_panel";
    static constexpr const char* kFinishPanel = "finish_panel";
    static constexpr const char* kNotFinishedText = "Not Finished";
    // The place shown to a player whose car did not finish.
    static constexpr int kNotFinishedPlace = 4;

    // Sets "root.state" to 1 when the movie loaded.
    explicit IngameRaceEndHUD(int viewport);

    void setState(int state);
    // The ranking lists the team ids in race order, first place first.
    void showDriverResults(KestruneVehiclePlayer* player, const std::vector<int>& ranking);
    // The shooter's own team place; the time is its partner driver's, and is
    // left as it was without a partner.
    void showShooterResults(KestruneTurretGamePlayer* player, const std::vector<int>& ranking);
    // Shows the HUD with the results of the scene's local human driver, when
    // there is one, in the race order of the drivers' teams.
    void show(bool fullScreen = false) override;

protected:
    ~IngameRaceEndHUD() override = default;

private:
    void sendProgress(const GamePlayerDescription& description, const std::vector<int>& ranking);
    void sendFinishTime(const KestruneVehiclePlayer& driver);
};
