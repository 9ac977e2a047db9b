// The progression tables: the experience each skill level needs, the skill
// level of each class, what weapons and cars need and cost, a shooter's
// health per class and the credits of a finished race. A plain value: every
// query is const and answers a fixed fallback outside its table.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point4D.h"
#include "Kernel/Referenced.h"
#include "Tarvisk/players/GamePlayerDescription.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

class Settings;

class KestruneLevelSystem : public Referenced {
public:
    // The answer of a requirement or price outside its table.
    static constexpr int32_t kUnreachable = 2147483647;
    static constexpr int kDefaultMaxSkillLevel = 25;
    static constexpr int kDefaultMaxTier = 3;
    static constexpr int kDefaultTurretHealth = 250;
    static constexpr float kDefaultRaceCredits = 1000.0f;
    // The key of the gameplay configuration naming the tables' file, spelled as the configuration has it.
    static constexpr const char* kFileKey = "level_sytem_file";

    KestruneLevelSystem() = default;
    // Reads the file that "level_sytem_file" names under "media:/"; without the
    // key, or when the file does not load, every table stays empty, which is
    // logged as an error, and every XP total is the first skill level.
    explicit KestruneLevelSystem(const Settings& gameConfig);
    virtual ~KestruneLevelSystem() = default;
    KestruneLevelSystem(const KestruneLevelSystem&) = default;
    KestruneLevelSystem& operator=(const KestruneLevelSystem&) = default;

    void loadFromSettings(const Settings& file);

    int getMaxSkillLevel() const { return max_skill_level_; }
    int getMaxTier() const { return max_tier_; }
    int getXPRequirementForSkillLevel(int level) const;
    int getSkillLevelForXP(int xp) const;
    int getSkillLevelRequirementForTier(int tier) const;
    int getClassFromSkillLevel(int level) const;
    float getXpFactorToNextLevel(int xp) const;
    int getTurretHealth(unsigned int carClass) const;
    unsigned int getSkillLevelRequirementForWeapon(WeaponID id) const;
    bool isWeaponAvailableForSkillLevel(WeaponID id, unsigned int level) const;
    unsigned int getPriceOfWeapon(WeaponID id) const;
    unsigned int getSkillLevelRequirementForCar(GamePlayerDescription::UnlockableCarTypes type) const;
    bool isCarAvailableForSkillLevel(GamePlayerDescription::UnlockableCarTypes type, unsigned int level) const;
    unsigned int getPriceOfCar(GamePlayerDescription::UnlockableCarTypes type) const;
    // Positions 1 to 4 of a class in the table; 1000 otherwise.
    float getCreditsForFinishedRace(unsigned int carClass, unsigned int position) const;

private:
    // Four entries per last digit of the type, one per tens digit.
    unsigned int getCarIndexFromUnlockableType(GamePlayerDescription::UnlockableCarTypes type) const;

    std::vector<int32_t> skill_level_requirements_;
    std::vector<int32_t> class_requirements_;
    std::vector<uint32_t> weapon_skill_requirements_;
    std::vector<int32_t> countermeasure_skill_requirements_;
    std::vector<uint32_t> car_skill_requirements_;
    std::vector<uint32_t> turret_health_for_class_;
    std::vector<uint32_t> weapon_prices_;
    std::vector<uint32_t> car_prices_;
    std::vector<Point4D> race_credits_for_class_;
    int max_skill_level_ = kDefaultMaxSkillLevel;
    int max_tier_ = kDefaultMaxTier;
};
