// The title screen's movie: it is sent nothing and calls nothing back; the
// HUD lets the start screen show and hide it like any other screen.
#pragma once

#include "GUI/src/ScaleformHUD.h"
#include "GUI/src/ScaleformModule.h"

class StartScreenHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/KRV_MAIN.swf";

    StartScreenHUD() : ScaleformHUD(KIND_START_SCREEN, 0, ScaleformModule::STAGE_HUD) {
        if (!loadMovie(kMovieFile)) return;
        // The title screen's fixed texts.
        addTextField(swf::TextField{.label = "TARVISK",
                                    .x = 0.0f,
                                    .y = 0.3f,
                                    .width = 1.0f,
                                    .height = 0.16f,
                                    .size = 0.14f,
                                    .align = swf::TextStyle::CENTRE,
                                    .colour = 0xFFFFD23Cu});
        addTextField(swf::TextField{.label = "Press Start",
                                    .x = 0.0f,
                                    .y = 0.62f,
                                    .width = 1.0f,
                                    .height = 0.06f,
                                    .size = 0.05f,
                                    .align = swf::TextStyle::CENTRE});
    }

protected:
    ~StartScreenHUD() override = default;
};
