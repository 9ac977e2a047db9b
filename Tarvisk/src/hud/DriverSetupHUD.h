// The driver and shooter set-up screens of the front end: each takes the
// mouse cursor into its movie's "MouseDescription" object and tells the
// movie of each button press. The game creates both but shows neither.
#pragma once

#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformHUD.h"

// The twins differ only in kind and movie.
class SetupScreenHUD : public ScaleformHUD {
public:
    static constexpr const char* kMouseObject = "MouseDescription";
    static constexpr const char* kMouseDownFunction = "HUDDriverSetupMouseDown";

    // "CURSOR_X" then "CURSOR_Y" of the mouse object; nothing without one.
    void setCursorPosition(float x, float y);
    // The movie hears each press once, on the step from released to pressed.
    void setMouseDown(bool down);
    bool hasMouseDescription() const { return mouse_description_.valid(); }

protected:
    SetupScreenHUD(int kind, const char* movieFile);
    ~SetupScreenHUD() override;

private:
    bool mouse_down_ = false;
    ref_ptr<ScaleformActionscriptObject> mouse_description_;
};

class DriverSetupHUD : public SetupScreenHUD {
public:
    static constexpr const char* kMovieFile = "hud/KRV_DRIVER_SETUP.swf";
    DriverSetupHUD() : SetupScreenHUD(KIND_DRIVER_SETUP, kMovieFile) {}

protected:
    ~DriverSetupHUD() override = default;
};
