// The game settings singleton. It holds the gameplay configuration read from
// "gameplay/gameplay.config" and the shield tiers read from
// "gameplay/ShieldConfig.config" at start-up; the cheats file comes with the
// game's own systems and is not read yet.
#pragma once

#include <string>

#include "Core/FileIO/Settings.h"

class KestruneSettings {
public:
    // "gameplay/gameplay.config" of the game's media.
    static constexpr const char* kGameConfigFile = "media:/gameplay/gameplay.config";

    // "gameplay/ShieldConfig.config": the numbered list "ElectricTier", one block per car class.
    static constexpr const char* kShieldConfigFile = "media:/gameplay/ShieldConfig.config";
    static constexpr const char* kElectricTierList = "ElectricTier";

    static KestruneSettings* getInstance() { return instance_; }
    // Reads the gameplay configuration and the shield configuration through
    // the IO engine; a file that cannot be read, or a shield tier with values
    // a shield cannot use, leaves it empty (every key at its default), logged.
    static void initialize(const std::string& gameConfigFile = kGameConfigFile,
                           const std::string& shieldConfigFile = kShieldConfigFile);
    static void destroy();

    const Settings& getGameConfig() const { return game_config_; }
    Settings& getGameConfig() { return game_config_; }
    // A copy of tier carClass of the shield configuration; an empty block when there is no such tier.
    Settings getShieldSettings(int carClass) const;
    const Settings& getShieldConfig() const { return shield_config_; }
    // Checks one shield tier: absorption shares finite and within 0..1, a colour of finite components and a
    // ricochet class an integer. False with the first fault named in error.
    static bool checkShieldTier(const Settings& tier, std::string& error);

private:
    KestruneSettings() = default;
    static KestruneSettings* instance_;
    Settings game_config_;
    Settings shield_config_;
};
