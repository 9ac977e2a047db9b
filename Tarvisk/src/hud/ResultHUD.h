// The result screen after a race: one line per team, the player names, the
// team logos, the local player's progression and a countdown; its menu
// reports "continue" (3) or "exit" (2) through "selectedPauseMenuButton",
// kept until the result state takes it. Like the pause screen, the HUD
// keeps the stand-in movie's highlighted entry and raises the callback on a
// confirmation.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformHUD.h"
#include "Tarvisk/hud/PauseHUD.h"

class GamePlayer;

class ResultHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/game_results.swf";
    enum Selection { SELECTION_NONE = 0, SELECTION_EXIT = 2, SELECTION_CONTINUE = 3 };
    static constexpr int kTeamCount = 4;
    // The screen's layout (fractions of the screen's height): the table's rows, one a team, then the menu and
    // the countdown under them; the movie's panel ends just under the countdown (0.63), so that the finish
    // camera is seen round it.
    static constexpr float kRowsTop = 0.2f, kRowsHeight = 0.22f, kMenuTop = 0.42f, kCountdownTop = 0.54f;
    // The movie's array of the table's lines.
    static constexpr const char* kResultRows = "root.result_rows";
    // The same table a column each, as the screen shows it, so that the columns line up whatever the names.
    static constexpr const char* kResultPlaces = "root.result_places";
    static constexpr const char* kResultNames = "root.result_names";
    static constexpr const char* kResultTimes = "root.result_times";
    static constexpr const char* kResultGaps = "root.result_gaps";
    static constexpr const char* kResultPoints = "root.result_points";
    // One car's line of the table: a gap is empty where there is none to tell.
    struct Row {
        int place = 0;
        std::string name, time, gap;
        int points = 0;
    };
    // "1.  Name   01:11:90   +00:00:00   3 pts" ("1 pt" for one point).
    static std::string rowText(const Row& row);
    // The rows, in the order given, as the lines and as the columns.
    void showRows(const std::vector<Row>& rows);

    ResultHUD();

    // Rewrites the whole page from the current game scene; written even
    // while the movie is hidden. The logos go only with the first fill.
    void showTeamResults();
    void setPlayerResults(const ref_ptr<GamePlayer>& player);
    // The menu and the countdown are dropped while the movie is hidden.
    void nextMenuEntry();
    void previousMenuEntry();
    void confirmSelection();
    void setCountdown(int seconds);
    // The pending choice, cleared by the take.
    int takeSelection();
    int takeChoice() { return takeSelection(); }
    // 3, 2, 1, 0 by the team's place in the last fill; 0 for another team id.
    int getTeamResult(int team) const;
    void onSelectedPauseMenuButton(const std::string& name, const std::vector<ScaleformValue>& arguments);

    const char* getHighlightedEntry() const { return menu_.highlighted(); }
    // 3 for place 1 down to 0 for place 4 and any other place.
    static int pointsForPlace(int place) { return place >= 1 && place <= 4 ? 4 - place : 0; }

protected:
    ~ResultHUD() override = default;

private:
    int selection_ = SELECTION_NONE;
    std::array<int, kTeamCount> team_results_{};
    bool team_logos_sent_ = false;
    MovieMenuEntries menu_;
};

// The player's progress towards its next level in whole percent; 0 for none.
int getLevelProgressPercent(const ref_ptr<GamePlayer>& player);
