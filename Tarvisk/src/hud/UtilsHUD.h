// The version-number and race-start countdown overlays: two movies that play
// above the other screens from the HUD's construction to its destruction.
// Hiding the HUD does not stop them.
#pragma once

#include <string>

#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformMovieInstance.h"

class UtilsHUD : public ScaleformHUD {
public:
    static constexpr const char* kVersionMovieFile = "hud/KRV_versionnumber.swf";
    static constexpr const char* kCountdownMovieFile = "hud/KRV_COUNTDOWN.swf";

    // Loads both movies and starts each that loaded.
    UtilsHUD();

    // Takes the base's own movie off the screen; the overlays keep playing.
    void hide() override { ScaleformHUD::hide(); }

    // "HUDVersionNumberSetVersionText" with the text.
    void setVersionText(const std::string& text);
    // "HUDCountdownToggleCountdown" with the flag.
    void toggleCountdown(bool on);
    // "HUDCountdownSetCountdown" without arguments.
    void setCountdown();
    // The same call, under the name the countdown state uses.
    void resetCountdown() { setCountdown(); }

    const ref_ptr<ScaleformMovieInstance>& getVersionMovie() const { return version_movie_; }
    const ref_ptr<ScaleformMovieInstance>& getCountdownMovie() const { return countdown_movie_; }

protected:
    ~UtilsHUD() override;

private:
    ref_ptr<ScaleformMovieInstance> startOverlay(const std::string& file) const;

    ref_ptr<ScaleformMovieInstance> version_movie_;
    ref_ptr<ScaleformMovieInstance> countdown_movie_;
};
