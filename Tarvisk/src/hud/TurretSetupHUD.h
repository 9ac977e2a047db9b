// The shooter's set-up screen, the driver set-up screen's twin.
#pragma once

#include "Tarvisk/hud/DriverSetupHUD.h"

class TurretSetupHUD : public SetupScreenHUD {
public:
    static constexpr const char* kMovieFile = "hud/KRV_SHOOTER_SETUP.swf";
    TurretSetupHUD() : SetupScreenHUD(KIND_TURRET_SETUP, kMovieFile) {}

protected:
    ~TurretSetupHUD() override = default;
};
