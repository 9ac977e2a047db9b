/*
 * Passes the cursor and button presses on to a set-up screen's movie; when the movie did not load,
 * both calls do nothing.
 */
#include "GUI/ScaleformModule.h"
#include "Tarvisk/hud/DriverSetupHUD.h"

SetupScreenHUD::SetupScreenHUD(int kind, const char* movieFile) : ScaleformHUD(kind, 0, ScaleformModule::STAGE_HUD) {
    if (loadMovie(movieFile)) mouse_description_ = movie_->getActionscriptObject(kMouseObject);
}

SetupScreenHUD::~SetupScreenHUD() { mouse_description_ = nullptr; }

void SetupScreenHUD::setCursorPosition(float x, float y) {
    if (!mouse_description_) return;
    mouse_description_->setMemberNumber("CURSOR_X", x);
    mouse_description_->setMemberNumber("CURSOR_Y", y);
}

void SetupScreenHUD::setMouseDown(bool down) {
    if (!movie_ || down == mouse_down_) return;
    // Releases are stored too, so the next press counts as new: down, down, up, down invokes the
    // movie twice.
    mouse_down_ = down;
    if (down) movie_->invoke(kMouseDownFunction);
}
