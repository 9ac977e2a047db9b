#include "Tarvisk/hud/KestruneHUDManager.h"

#include "GUI/ScaleformModule.h"
#include "Tarvisk/hud/DriverSetupHUD.h"
#include "Tarvisk/hud/LobbyHUD.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/hud/ResultHUD.h"
#include "Tarvisk/hud/StartScreenHUD.h"
#include "Tarvisk/hud/TurretSetupHUD.h"
#include "Tarvisk/hud/UtilsHUD.h"

void KestruneHUDManager::createHuds(int row) {
    if (!ScaleformModule::instance_) return;
    switch (row) {
    case kFrontEndRow: createFrontEndHuds(); break;
    case kLobbyRow: addHud(new LobbyHUD(), kLobbyRow); break;
    case kResultRow: addHud(new ResultHUD(), kResultRow); break;
    default: break;
    }
}

// The row keeps this order: start screen, utilities, menu, driver set-up,
// shooter set-up; each HUD is added as soon as it is made.
void KestruneHUDManager::createFrontEndHuds() {
    addHud(new StartScreenHUD(), kFrontEndRow);
    addHud(new UtilsHUD(), kFrontEndRow);
    addMenuHud();
    addHud(new DriverSetupHUD(), kFrontEndRow);
    addHud(new TurretSetupHUD(), kFrontEndRow);
}

// The main menu and lobby HUD (kind 1).
void KestruneHUDManager::addMenuHud() { addHud(new MenuHUD(), kFrontEndRow); }
