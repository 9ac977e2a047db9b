// The waiting-for-players screen while a race waits to start: eight start
// list slots (a driver and a shooter slot per team) with names and
// readiness, the team logos, the local player's slot and the level's map,
// under a title the countdown state rewrites. Sent whether or not the movie
// is hidden.
#pragma once

#include <string>

#include "GUI/ScaleformHUD.h"

class GamePlayer;

class KestruneStartWaitingHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/waiting_for_players.swf";
    // The movie's array of the names its start list shows.
    static constexpr const char* kStartListLines = "root.start_list_lines";
    static constexpr const char* kDefaultListTitle = "PRESS a key to set READY";
    static constexpr int kSlotCount = 8;

    explicit KestruneStartWaitingHUD(int viewport);

    void toggleStartList(bool show);
    // Sends the whole start list from the current game scene's players.
    void updatePlayerList();
    // Keeps the title and sets "root.list_title".
    void setListTitle(const std::string& title);
    void setStartList();
    void setCarMessage(const std::string& first, const std::string& second);
    const std::string& getListTitle() const { return list_title_; }

    // 4 for a player whose peer left, else 0 not ready, 1 ready, 2 playing,
    // 3 finished from its playing state 1 to 4.
    static int stateCode(const GamePlayer& player);

protected:
    ~KestruneStartWaitingHUD() override = default;

private:
    std::string list_title_;
};
