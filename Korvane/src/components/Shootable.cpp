/*
 * Takes a dying target off the homing list and turns health into a percentage.
 */
#include "Korvane/components/Shootable.h"

#include <algorithm>
#include <cmath>

#include "Korvane/components/AssetWeaponManager.h"

Shootable::Shootable(const char* dbgName) : dbg_name_(dbgName) {}

Shootable::~Shootable() {
    if (AssetWeaponManager* weapons = AssetWeaponManager::getInstance()) weapons->releaseHomingShootable(this);
}

int32_t Shootable::getHealthAsPercentage() {
    // Written as a negation so that NaN also gives 0.
    if (!(initial_health_ > 0.0f)) return 0;
    const float percent = std::ceil(health_ / initial_health_ * 100.0f);
    if (!(percent > 0.0f)) return 0;
    return static_cast<int32_t>(std::min(percent, 100.0f));
}
