/*
 * Ties the registration to the object's lifetime: construction may create the manager, while
 * destruction uses only one that already exists.
 */
#include "Tarvisk/powerups/PowerupPicker.h"

#include "Korvane/PowerupManager.h"

PowerupPicker::PowerupPicker() {
    PowerupManager* manager = PowerupManager::getOrCreateInstance("PowerupPicker::PowerupPicker");
    if (!manager) return;
    manager->addPowerupPicker(this);
}

PowerupPicker::~PowerupPicker() {
    if (PowerupManager* manager = PowerupManager::getInstance()) manager->removePowerupPicker(this);
}
