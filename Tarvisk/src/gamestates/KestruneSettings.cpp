#include "Tarvisk/gamestates/KestruneSettings.h"

#include <cmath>

#include "Core/Kernel/Log.h"
#include "Core/Kernel/Point3D.h"

KestruneSettings* KestruneSettings::instance_ = nullptr;

namespace {
// More tiers than any car class could ask for: the rest of such a file is not read.
constexpr int kMaxShieldTiers = 64;
// More absorption entries than there are weapon classes by far.
constexpr int kMaxAbsorptionEntries = 16;

bool isFinite(const Point3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The tiers one by one; the first faulty tier ends the list (logged), so that a car class never meets it.
Settings checkedShieldConfig(const Settings& file, const std::string& path) {
    Settings checked;
    for (int i = 0;; ++i) {
        Settings tier;
        if (!file.getIndexedSetting(KestruneSettings::kElectricTierList, i, tier)) break;
        std::string error;
        if (i >= kMaxShieldTiers)
            error = "is past the " + std::to_string(kMaxShieldTiers) + " tiers a file may hold";
        else
            KestruneSettings::checkShieldTier(tier, error);
        if (!error.empty()) {
            LOG_ERROR(Log::GAMEPLAY, "the shield configuration " + path + ": tier " + std::to_string(i) + " " + error +
                                         "; it and the tiers after it are not used");
            break;
        }
        checked.setIndexedSetting(KestruneSettings::kElectricTierList, i, tier);
    }
    return checked;
}
}  // namespace

bool KestruneSettings::checkShieldTier(const Settings& tier, std::string& error) {
    const char* kAbsorption = "DamageClassAbsorbation";
    for (int i = 0;; ++i) {
        const std::string key = Settings::indexedKey(kAbsorption, i);
        if (!tier.isSet(key)) break;
        float share = 0.0f;
        if (i >= kMaxAbsorptionEntries) {
            error = std::string("has more than ") + std::to_string(kMaxAbsorptionEntries) + " absorption entries";
            return false;
        }
        if (!tier.get(key, share) || !std::isfinite(share) || share < 0.0f || share > 1.0f) {
            error = "has an absorption share \"" + key + "\" that is not a number from 0 to 1";
            return false;
        }
    }
    if (tier.isSet("Color")) {
        Point3D colour;
        if (!tier.get("Color", colour) || !isFinite(colour)) {
            error = "has a \"Color\" that is not three finite numbers";
            return false;
        }
    }
    if (tier.isSet("DamageClassNoRicochet")) {
        int weaponClass = 0;
        float asRead = 0.0f;
        if (!tier.get("DamageClassNoRicochet", asRead) || !std::isfinite(asRead) || asRead != std::floor(asRead) ||
            std::fabs(asRead) > 1.0e6f || !tier.get("DamageClassNoRicochet", weaponClass)) {
            error = "has a \"DamageClassNoRicochet\" that is not a whole number";
            return false;
        }
    }
    return true;
}

void KestruneSettings::initialize(const std::string& gameConfigFile, const std::string& shieldConfigFile) {
    if (instance_) return;
    instance_ = new KestruneSettings();
    if (!instance_->game_config_.load(gameConfigFile)) {
        instance_->game_config_ = Settings();
        LOG_WARNING(Log::GAMEPLAY, "the gameplay configuration " + gameConfigFile +
                                       " cannot be read; every gameplay key keeps its default");
    }
    Settings shields;
    if (!shields.load(shieldConfigFile)) {
        LOG_WARNING(Log::GAMEPLAY, "the shield configuration " + shieldConfigFile +
                                       " cannot be read; every electric shield absorbs all damage");
    } else {
        instance_->shield_config_ = checkedShieldConfig(shields, shieldConfigFile);
    }
    LOG_WARNING(Log::GAMEPLAY, "the cheats file is not read in this build");
}

void KestruneSettings::destroy() {
    delete instance_;
    instance_ = nullptr;
}

Settings KestruneSettings::getShieldSettings(int carClass) const {
    Settings tier;
    if (carClass < 0 || !shield_config_.getIndexedSetting(kElectricTierList, carClass, tier)) return Settings();
    return tier;
}
