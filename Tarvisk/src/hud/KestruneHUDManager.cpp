#include "Tarvisk/hud/KestruneHUDManager.h"

#include "GUI/src/ScaleformModule.h"

void KestruneHUDManager::createHuds(int row) {
    if (!ScaleformModule::instance_) return;
    switch (row) {
    case kFrontEndRow: createFrontEndHuds(); break;
    default: break;
    }
}

// The row keeps this order: start screen, utilities, menu, driver set-up,
// shooter set-up; each HUD is added as soon as it is made.
void KestruneHUDManager::createFrontEndHuds() { addMenuHud(); }

// MENU HUD: the main menu and lobby HUD (kind 1) is added to row 0 here, as
// addHud(new MenuHUD(), kFrontEndRow), once it exists.
void KestruneHUDManager::addMenuHud() {}
