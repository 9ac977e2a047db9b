// The race-start countdown number on a player's viewport.
#pragma once

#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"

class CountdownHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/race_countdown.swf";

    explicit CountdownHUD(int viewport) : ScaleformHUD(KIND_COUNTDOWN, viewport, ScaleformModule::STAGE_HUD) {
        loadMovie(kMovieFile);
        // The number, large, over the middle of the grid.
        addTextField(swf::TextField{.source = "root.countdown",
                                    .x = 0.3f,
                                    .y = 0.26f,
                                    .width = 0.4f,
                                    .height = 0.26f,
                                    .size = 0.24f,
                                    .align = swf::TextStyle::CENTRE,
                                    .colour = 0xFFFFD23Cu});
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
