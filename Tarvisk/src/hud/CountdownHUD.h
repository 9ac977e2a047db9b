// The race-start countdown number on a player's viewport.
#pragma once

#include "GUI/src/ScaleformHUD.h"

class CountdownHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/race_countdown.swf";

    explicit CountdownHUD(int viewport) : ScaleformHUD(KIND_COUNTDOWN, viewport, ScaleformModule::STAGE_HUD) {
        loadMovie(kMovieFile);
    }

    // "root.countdown"; sent whether or not the movie is hidden.
    void setCountdown(int seconds) {
        if (movie_) movie_->setNumber("root.countdown", seconds);
    }
    // "player_type": 0 for a driver, 1 for a shooter.
    void setPlayerType(int type) {
        if (movie_) movie_->setNumber("player_type", type);
    }

protected:
    ~CountdownHUD() override = default;
};
