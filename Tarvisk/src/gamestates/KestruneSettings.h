// The game settings singleton: the cheat switches of "cheats.txt", the
// gameplay, world, shield and car set-up configurations, the deployables with
// their unlock state and price, the level system built from the gameplay
// configuration, the local user's name and colour, the player descriptions of
// the coming race and the local results of the last one. Every file is
// optional: a missing one leaves its tree empty and its keys at their defaults.
#pragma once

#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/events/KestruneLevelSystem.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"
#include "Tarvisk/players/GamePlayerDescription.h"

// One deployable: its block's name in the deployables configuration, whether it is unlocked, its price.
struct WeaponDescription {
    std::string name;
    bool unlocked = true;
    int32_t price = 0;
};

class KestruneHUDManager;

class KestruneSettings {
public:
    static constexpr const char* kGameConfigFile = "media:/gameplay/gameplay.config";
    // The numbered list "ElectricTier", one block per car class.
    static constexpr const char* kShieldConfigFile = "media:/gameplay/ShieldConfig.config";
    static constexpr const char* kElectricTierList = "ElectricTier";
    static constexpr const char* kCheatsFile = "media:/cheats.txt";
    static constexpr const char* kWorldConfigFile = "media:/worlds.cfg";
    static constexpr const char* kCarSetupFile = "media:/gameplay/CarSetup.config";
    static constexpr const char* kDeployablesFile = "media:/gameplay/DeployablesConfig.config";
    // Beside the editor's data, relative to the working directory.
    static constexpr const char* kGuidDatabaseFile = "../../Editor2/bin/editor_data/GUIDDatabase.cfg";
    static constexpr const char* kDefaultUserName = "Player";

    // The files one start-up reads; an empty name is not read.
    struct Files {
        std::string cheats = kCheatsFile;
        std::string game_config = kGameConfigFile;
        std::string world_config = kWorldConfigFile;
        std::string shield_config = kShieldConfigFile;
        std::string car_setup = kCarSetupFile;
        std::string deployables = kDeployablesFile;
        std::string guid_database = kGuidDatabaseFile;
    };

    static KestruneSettings* getInstance() { return instance_; }
    // Creates the singleton once and reads every file of the game's media.
    static void initialize();
    // Reads only the gameplay and shield configurations named (the rest stays empty).
    static void initialize(const std::string& gameConfigFile, const std::string& shieldConfigFile = kShieldConfigFile);
    static void initialize(const Files& files);
    static void destroy();

    const Settings& getGameConfig() const { return game_config_; }
    Settings& getGameConfig() { return game_config_; }
    const Settings& getWorldConfig() const { return world_config_; }
    const Settings& getCarSetupSettings() const { return car_setup_; }
    Settings& getCarSetupSettings() { return car_setup_; }
    const Settings& getCheats() const { return cheats_; }
    // A copy of tier carClass of the shield configuration; an empty block when there is no such tier.
    Settings getShieldSettings(int carClass) const;
    const Settings& getShieldConfig() const { return shield_config_; }
    // Checks one shield tier: absorption shares finite and within 0..1, a colour of finite components and a
    // ricochet class an integer. False with the first fault named in error.
    static bool checkShieldTier(const Settings& tier, std::string& error);

    const std::vector<WeaponDescription>& getDeployableDescriptions() const { return deployables_; }
    // Appends one description per block of the deployables configuration, by name.
    void fillDeploayableDescriptions(const std::string& file = kDeployablesFile);

    const KestruneLevelSystem& getLevelSystem() const { return level_system_; }
    KestruneLevelSystem& getLevelSystem() { return level_system_; }
    void initGameSystems(const Settings& gameConfig) { level_system_ = KestruneLevelSystem(gameConfig); }

    // The game's HUD rows; the application start creates their HUDs.
    const ref_ptr<KestruneHUDManager>& getHUDManager() const { return hud_manager_; }

    const std::string& getLocalUsername() const { return local_user_name_; }
    void setLocalUsername(const std::string& name) {
        local_user_name_ = name;
        local_user_named_ = true;
    }
    // Whether the user's settings gave the name (else it is the default).
    bool isLocalUserNamed() const { return local_user_named_; }
    const Point3D& getLocalUserColor() const { return local_user_colour_; }

    // Kept sorted by player id; a description whose id is already there is refused.
    bool addPlayerDescription(const GamePlayerDescription& description);
    bool removePlayerDescription(const PlayerID& id);
    void clearPlayerDescriptions() { player_descriptions_.clear(); }
    const std::vector<GamePlayerDescription>& getPlayerDescriptions() const { return player_descriptions_; }
    // The descriptions of human and AI players, the ones this machine runs.
    unsigned int getNumLocalPlaserDesc() const;

    void setLocalRaceResults(const ref_ptr<LocalPlayerRaceResults>& results) { local_race_results_ = results; }
    ref_ptr<LocalPlayerRaceResults> getLocalRaceResults() const { return local_race_results_; }

    bool areCheatsActive() const { return cheats_active_; }
    void setCheatsActive(bool on) { cheats_active_ = on; }
    bool getGodModeActive() const { return god_mode_; }
    void setGodModeActive(bool on) { god_mode_ = on; }
    bool getPermanentShieldActive() const { return permanent_shield_; }
    void setPermanentShieldActive(bool on) { permanent_shield_ = on; }
    bool getPermanentBoostActive() const { return permanent_boost_; }
    void setPermanentBoostActive(bool on) { permanent_boost_ = on; }
    bool getAllWeaponsAvailable() const { return all_weapons_available_; }
    void setAllWeaponsAvailable(bool on) { all_weapons_available_ = on; }
    bool getAllWeaponsAvailableForAiOnly() const { return all_weapons_available_for_ai_only_; }
    void setAllWeaponsAvailableForAiOnly(bool on) { all_weapons_available_for_ai_only_ = on; }
    bool getUnlimitedVehicleDeploayables() const { return unlimited_vehicle_deployables_; }
    void setUnlimitedVehicleDeploayables(bool on) { unlimited_vehicle_deployables_ = on; }
    bool getUnlimitedAmmo() const { return unlimited_ammo_; }
    void setUnlimitedAmmo(bool on) { unlimited_ammo_ = on; }
    bool getAllCarsAvailable() const { return all_cars_available_; }
    void setAllCarsAvailable(bool on) { all_cars_available_ = on; }
    bool getHuntModeActive() const { return hunt_mode_; }
    void setHuntModeActive(bool on) { hunt_mode_ = on; }
    float getLevelUpBooster() const { return level_up_booster_; }
    void setLevelUpBooster(float booster) { level_up_booster_ = booster; }

private:
    explicit KestruneSettings(const std::string& guidDatabase);
    void readCheats(const std::string& file);
    static KestruneSettings* instance_;

    Settings cheats_;
    ref_ptr<KestruneHUDManager> hud_manager_;
    bool cheats_active_ = false;
    bool god_mode_ = false;
    bool permanent_shield_ = false;
    bool permanent_boost_ = false;
    bool all_weapons_available_ = false;
    bool all_weapons_available_for_ai_only_ = false;
    bool unlimited_vehicle_deployables_ = false;
    bool unlimited_ammo_ = false;
    bool all_cars_available_ = false;
    bool hunt_mode_ = false;
    float level_up_booster_ = 1.0f;
    Settings game_config_;
    Settings world_config_;
    Settings shield_config_;
    Settings car_setup_;
    std::string local_user_name_ = kDefaultUserName;
    bool local_user_named_ = false;
    Point3D local_user_colour_;
    std::vector<GamePlayerDescription> player_descriptions_;
    std::vector<WeaponDescription> deployables_;
    KestruneLevelSystem level_system_;
    ref_ptr<LocalPlayerRaceResults> local_race_results_;
};
