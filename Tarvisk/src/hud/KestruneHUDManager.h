// The game's HUD sets: row 0 the front end (start screen, version number and
// countdown overlays, main menu, driver and shooter set-up screens), row 1
// the lobby HUD, row 2 the result HUD of a game scene. Game states reach the
// HUDs through the finders.
#pragma once

#include "GUI/ScaleformHUDManager.h"

class KestruneHUDManager : public ScaleformHUDManager {
public:
    static constexpr int kFrontEndRow = 0;
    static constexpr int kLobbyRow = 1;
    static constexpr int kResultRow = 2;

    KestruneHUDManager() = default;

    // Creates the HUDs of one row, unshown, appending to what the row holds;
    // nothing without the movie service or for another row.
    void createHuds(int row) override;
    // The same, under the name the game states use.
    void createHudRow(int row) { createHuds(row); }

    // Plain pointers, null when the row holds no HUD of the kind.
    ScaleformHUD* findHudKind1() const { return findHud(ScaleformHUD::KIND_MENU, kFrontEndRow); }
    ScaleformHUD* findHudKind2() const { return findHud(ScaleformHUD::KIND_DRIVER_SETUP, kFrontEndRow); }
    ScaleformHUD* findHudKind3() const { return findHud(ScaleformHUD::KIND_TURRET_SETUP, kFrontEndRow); }
    ScaleformHUD* findHudKind4() const { return findHud(ScaleformHUD::KIND_LOBBY, kLobbyRow); }
    ScaleformHUD* findHudKind5() const { return findHud(ScaleformHUD::KIND_UTILS, kFrontEndRow); }
    ScaleformHUD* findHudKind6() const { return findHud(ScaleformHUD::KIND_SCREEN, kResultRow); }
    ScaleformHUD* findResultHud() const { return findHudKind6(); }

protected:
    ~KestruneHUDManager() override = default;

private:
    void createFrontEndHuds();
    // The menu HUD's own place in the front-end row.
    void addMenuHud();
};
