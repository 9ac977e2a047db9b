// The title screen's movie: it is sent nothing and calls nothing back; the
// HUD lets the start screen show and hide it like any other screen.
#pragma once

#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"

class StartScreenHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/KRV_MAIN.swf";

    StartScreenHUD() : ScaleformHUD(KIND_START_SCREEN, 0, ScaleformModule::STAGE_HUD) {
        // The title and the start prompt are the movie's own.
        loadMovie(kMovieFile);
    }

protected:
    ~StartScreenHUD() override = default;
};
