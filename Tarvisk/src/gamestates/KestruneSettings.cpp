/*
 * Loads the game's configuration files once into a singleton and answers lookups from the
 * resulting trees. Start-up ends in the initialize that takes Files; the other two overloads only
 * choose the file names. It makes the instance, reads the files one after another and builds the
 * level system last, from the gameplay tree. A file that cannot be loaded leaves defaults behind
 * instead of stopping the start. Shield tiers are filtered while loading, so a lookup by car class
 * meets only tiers that passed the check. The player descriptions are kept apart from the files,
 * as a list sorted by id.
 */
#include "Tarvisk/gamestates/KestruneSettings.h"

#include "Tarvisk/hud/KestruneHUDManager.h"

#include <algorithm>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Kernel/Point3D.h"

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
    // The loop ends at the first index the file lacks, so the numbering must have no gaps: of
    // tiers 0, 1 and 3 only 0 and 1 are copied.
    for (int i = 0;; ++i) {
        Settings tier;
        if (!file.getIndexedSetting(KestruneSettings::kElectricTierList, i, tier)) break;
        std::string error;
        // Tested after the tier was found, so a file with exactly 64 tiers (0 to 63) passes
        // without a message and only a tier 64 is reported.
        if (i >= kMaxShieldTiers)
            error = "is past the " + std::to_string(kMaxShieldTiers) + " tiers a file may hold";
        else
            KestruneSettings::checkShieldTier(tier, error);
        if (!error.empty()) {
            LOG_ERROR(Log::GAMEPLAY, "the shield configuration " + path + ": tier " + std::to_string(i) + " " + error +
                                         "; it and the tiers after it are not used");
            // The tier's index is the car class, so a faulty tier ends the list instead of being
            // skipped. With a fault in tier 2, classes 0 and 1 keep their shields and
            // getShieldSettings gives an empty block from class 2 on.
            break;
        }
        checked.setIndexedSetting(KestruneSettings::kElectricTierList, i, tier);
    }
    return checked;
}
}  // namespace

// The three parts are optional, so an empty tier passes. checkedShieldConfig looks at the error
// text and not at the result, so each return of false must have set a non-empty error.
bool KestruneSettings::checkShieldTier(const Settings& tier, std::string& error) {
    const char* kAbsorption = "DamageClassAbsorbation";
    for (int i = 0;; ++i) {
        const std::string key = Settings::indexedKey(kAbsorption, i);
        if (!tier.isSet(key)) break;
        float share = 0.0f;
        // Entries 0 to 15 are allowed; a seventeenth is refused by its presence, before its value
        // is read.
        if (i >= kMaxAbsorptionEntries) {
            error = std::string("has more than ") + std::to_string(kMaxAbsorptionEntries) + " absorption entries";
            return false;
        }
        // The test for a finite number is needed beside the range: both comparisons are false for
        // a NaN, which would otherwise pass as a share.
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
        // Read as a float first, so that a fraction shows: 2.5 differs from its floor 2 and is
        // refused. The limit of a million stays within the range where a float holds each whole
        // number exactly and an int has room for it.
        if (!tier.get("DamageClassNoRicochet", asRead) || !std::isfinite(asRead) || asRead != std::floor(asRead) ||
            std::fabs(asRead) > 1.0e6f || !tier.get("DamageClassNoRicochet", weaponClass)) {
            error = "has a \"DamageClassNoRicochet\" that is not a whole number";
            return false;
        }
    }
    return true;
}

KestruneSettings::KestruneSettings(const std::string& guidDatabase) : hud_manager_(new KestruneHUDManager()) {
    if (guidDatabase.empty()) return;
    IOEngine* io = IOEngine::getInstance();
    Settings database;
    if (!io || !io->doesFileExist(guidDatabase) || !database.load(guidDatabase)) return;
    // Noted separately, because getString falls back to the default name and so cannot tell
    // whether the file gave one.
    local_user_named_ = database.isSet("NetworkID");
    local_user_name_ = database.getString("NetworkID", local_user_name_);
    local_user_colour_ = database.getPoint3D("NetworkColor", local_user_colour_);
}

void KestruneSettings::readCheats(const std::string& file) {
    // A failed load is replaced by a fresh tree, so that nothing it may have left behind is taken
    // for a switch.
    if (file.empty() || !cheats_.load(file)) cheats_ = Settings();
    cheats_active_ = cheats_.getBool("enabled", false);
    // A switched-off cheats file counts for nothing: neither its switches nor its tree.
    if (!cheats_active_) cheats_ = Settings();
    // From here the tree is either an enabled one or empty, so with the cheats off each switch
    // below becomes false and the booster 1.
    permanent_boost_ = cheats_.getBool("permanent_boost", false);
    permanent_shield_ = cheats_.getBool("permanent_shield", false);
    all_weapons_available_ = cheats_.getBool("all_weapons_available", false);
    all_cars_available_ = cheats_.getBool("all_cars_available", false);
    level_up_booster_ = cheats_.getFloat("level_up_booster", 1.0f);
    god_mode_ = cheats_.getBool("god_mode", false);
    unlimited_vehicle_deployables_ = cheats_.getBool("unlimitid_vehicle_deployables", false);
    unlimited_ammo_ = cheats_.getBool("unlimited_ammo", false);
}

void KestruneSettings::initialize() { initialize(Files()); }

void KestruneSettings::initialize(const std::string& gameConfigFile, const std::string& shieldConfigFile) {
    Files files;
    // A fresh Files already names the game's own media, so each file not asked for has to be
    // emptied here; a file added to the struct needs its own clear.
    files.cheats.clear();
    files.world_config.clear();
    files.car_setup.clear();
    files.deployables.clear();
    files.guid_database.clear();
    files.game_config = gameConfigFile;
    files.shield_config = shieldConfigFile;
    initialize(files);
}

void KestruneSettings::initialize(const Files& files) {
    // A second call changes nothing, even with other file names; destroy has to come first.
    if (instance_) return;
    // The instance is reachable from this line on, while its trees are still being filled below.
    instance_ = new KestruneSettings(files.guid_database);
    instance_->readCheats(files.cheats);
    if (!instance_->game_config_.load(files.game_config)) {
        instance_->game_config_ = Settings();
        LOG_WARNING(Log::GAMEPLAY, "the gameplay configuration " + files.game_config +
                                       " cannot be read; every gameplay key keeps its default");
    }
    if (files.world_config.empty() || !instance_->world_config_.load(files.world_config))
        instance_->world_config_ = Settings();
    Settings shields;
    if (!shields.load(files.shield_config)) {
        LOG_WARNING(Log::GAMEPLAY, "the shield configuration " + files.shield_config +
                                       " cannot be read; every electric shield absorbs all damage");
    } else {
        instance_->shield_config_ = checkedShieldConfig(shields, files.shield_config);
    }
    if (files.car_setup.empty() || !instance_->car_setup_.load(files.car_setup)) instance_->car_setup_ = Settings();
    if (!files.deployables.empty()) instance_->fillDeploayableDescriptions(files.deployables);
    // Comes after the gameplay file was read, as the level system is built from that tree; if the
    // file failed, it is built from an empty one.
    instance_->initGameSystems(instance_->game_config_);
}

void KestruneSettings::destroy() {
    // Deleting null does nothing, so this may be called without an instance, and initialize can
    // start afresh afterwards.
    delete instance_;
    instance_ = nullptr;
}

void KestruneSettings::fillDeploayableDescriptions(const std::string& file) {
    Settings config;
    if (!config.load(file)) return;
    // The blocks' map is ordered by name.
    for (const auto& block : config.getSettingsMap()) {
        WeaponDescription description;
        description.name = block.first;
        description.unlocked = block.second.getBool("unlocked", true);
        description.price = block.second.getInt("price", 0);
        deployables_.push_back(description);
    }
}

bool KestruneSettings::addPlayerDescription(const GamePlayerDescription& description) {
    const PlayerID& id = description.player_id;
    for (const GamePlayerDescription& held : player_descriptions_)
        if (held.player_id == id) return false;
    player_descriptions_.push_back(description);
    // Ordered by guid, then by index: (5,1), (3,2), (5,0) become (3,2), (5,0), (5,1), whatever the
    // order in which they were added.
    std::stable_sort(player_descriptions_.begin(), player_descriptions_.end(),
                     [](const GamePlayerDescription& a, const GamePlayerDescription& b) {
                         if (a.player_id.guid_ != b.player_id.guid_) return a.player_id.guid_ < b.player_id.guid_;
                         return a.player_id.index_ < b.player_id.index_;
                     });
    return true;
}

bool KestruneSettings::removePlayerDescription(const PlayerID& id) {
    const size_t before = player_descriptions_.size();
    player_descriptions_.erase(std::remove_if(player_descriptions_.begin(), player_descriptions_.end(),
                                              [&id](const GamePlayerDescription& d) { return d.player_id == id; }),
                               player_descriptions_.end());
    return player_descriptions_.size() != before;
}

unsigned int KestruneSettings::getNumLocalPlaserDesc() const {
    unsigned int local = 0;
    for (const GamePlayerDescription& d : player_descriptions_)
        if (d.controller_type == GamePlayerDescription::CT_HUMAN || d.controller_type == GamePlayerDescription::CT_AI)
            ++local;
    return local;
}

Settings KestruneSettings::getShieldSettings(int carClass) const {
    Settings tier;
    // A failed lookup returns a new empty block and not tier, so the result does not depend on
    // what the lookup did to its output.
    if (carClass < 0 || !shield_config_.getIndexedSetting(kElectricTierList, carClass, tier)) return Settings();
    return tier;
}
