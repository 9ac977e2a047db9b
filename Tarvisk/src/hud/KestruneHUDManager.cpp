#include "Tarvisk/hud/KestruneHUDManager.h"

#include "GUI/src/ScaleformModule.h"
#include "Tarvisk/hud/MenuHUD.h"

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

// The main menu and lobby HUD (kind 1).
void KestruneHUDManager::addMenuHud() { addHud(new MenuHUD(), kFrontEndRow); }
