// The lobby movie of the HUD set's second row: a numbered list of player
// descriptions with their state and role. Sent whether or not the movie is
// hidden.
#pragma once

#include <string>
#include <vector>

#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class LobbyHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/KRV_LOBBY.swf";

    LobbyHUD() : ScaleformHUD(KIND_LOBBY, 0, ScaleformModule::STAGE_HUD) { loadMovie(kMovieFile); }

    // Ordered by player id; of several with one id only the last is listed.
    void updatePlayerList(const std::vector<GamePlayerDescription>& descriptions);

    // "<index> <name>" and the state: "\t(idle)", "(ready)" or "(invalid)".
    static std::string lineOf(size_t index, const GamePlayerDescription& description);
    // "Driver", "AI-Driver", "MP-Driver", the same for "Shooter", or "Undefined".
    static std::string roleOf(const GamePlayerDescription& description);

protected:
    ~LobbyHUD() override = default;
};
