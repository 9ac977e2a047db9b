/*
 * Answers what skill level a player has reached and what weapons, cars and classes require, cost
 * or pay, from tables read out of a settings file. The constructor finds the file's name in the
 * gameplay configuration, and loadFromSettings fills the tables. Most lookups then go through
 * entryOr, which replaces an index outside its table with a fallback, so the queries also work
 * when loading failed and the tables are empty.
 */
#include "Tarvisk/events/KestruneLevelSystem.h"

#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {
// The values are read as int and cast, so a negative number in an unsigned table wraps: -1 becomes
// 4294967295.
template <typename T>
std::vector<T> intList(const Settings& file, const char* name) {
    std::vector<T> table;
    for (int value : file.getIndexedList<int>(name)) table.push_back(static_cast<T>(value));
    return table;
}

// The 64-bit signed index holds both negative ints and large unsigned ids unchanged, so one range
// test before the cast covers them.
template <typename T>
unsigned int entryOr(const std::vector<T>& table, int64_t index, unsigned int fallback) {
    if (index < 0 || index >= static_cast<int64_t>(table.size())) return fallback;
    return static_cast<unsigned int>(table[static_cast<size_t>(index)]);
}
}  // namespace

KestruneLevelSystem::KestruneLevelSystem(const Settings& gameConfig) {
    const std::string file = gameConfig.getString(kFileKey, "");
    if (file.empty()) {
        LOG_ERROR(Log::GAMEPLAY, std::string("the gameplay configuration names no level table (\"") + kFileKey +
                                     "\"): every player stays at the first skill level");
        return;
    }
    Settings tables;
    // The configured name is taken relative to the media root.
    if (!tables.load("media:/" + file)) {
        LOG_ERROR(Log::GAMEPLAY,
                  "the level table \"" + file + "\" cannot be read: every player stays at the first " + "skill level");
        return;
    }
    loadFromSettings(tables);
    if (skill_level_requirements_.empty())
        LOG_ERROR(Log::GAMEPLAY, "the level table \"" + file + "\" has no skill levels: every player stays at the " +
                                     "first skill level");
}

void KestruneLevelSystem::loadFromSettings(const Settings& file) {
    skill_level_requirements_ = intList<int32_t>(file, "SkillLevelRequirement");
    // The size becomes a signed int before the subtraction, so an empty table gives -1 and not a
    // huge unsigned number. This maximum must be set again whenever the table changes.
    max_skill_level_ = static_cast<int>(skill_level_requirements_.size()) - 1;
    class_requirements_ = intList<int32_t>(file, "ClassRequirement");
    max_tier_ = static_cast<int>(class_requirements_.size()) - 1;
    weapon_skill_requirements_ = intList<uint32_t>(file, "WeaponSkillRequirement");
    weapon_prices_ = intList<uint32_t>(file, "WeaponPrice");
    countermeasure_skill_requirements_ = intList<int32_t>(file, "CountermeasureSkillRequirement");
    car_skill_requirements_ = intList<uint32_t>(file, "CarSkillRequirement");
    car_prices_ = intList<uint32_t>(file, "CarPrice");
    turret_health_for_class_ = intList<uint32_t>(file, "TurretHealthForClass");
    race_credits_for_class_ = file.getIndexedList<Point4D>("RaceCompletedCreditsForClass");
}

int KestruneLevelSystem::getXPRequirementForSkillLevel(int level) const {
    return static_cast<int>(entryOr(skill_level_requirements_, level, kUnreachable));
}

int KestruneLevelSystem::getSkillLevelForXP(int xp) const {
    // Without a table nothing has been earned: the first level, not the last.
    if (skill_level_requirements_.empty()) return 0;
    // The table must ascend, because the first requirement above xp ends the search. With 0, 100,
    // 300, an xp of 150 stops at index 2 and gives level 1, exactly 100 also gives 1, and 300 or
    // more falls through to the last level. An xp below the first requirement still gives level 0.
    for (size_t i = 0; i < skill_level_requirements_.size(); ++i)
        if (skill_level_requirements_[i] > xp) return i == 0 ? 0 : static_cast<int>(i) - 1;
    return max_skill_level_;
}

int KestruneLevelSystem::getSkillLevelRequirementForTier(int tier) const {
    return static_cast<int>(entryOr(class_requirements_, tier, kUnreachable));
}

int KestruneLevelSystem::getClassFromSkillLevel(int level) const {
    // Counts the requirements met and turns the count into an index. With 0, 5, 10, level 7 meets
    // two and gives class 1; if none is met, or the table is empty, the result is -1.
    int reached = 0;
    for (int32_t requirement : class_requirements_)
        if (requirement <= level) ++reached;
    return reached - 1;
}

float KestruneLevelSystem::getXpFactorToNextLevel(int xp) const {
    const int level = getSkillLevelForXP(xp);
    if (level < 0) return 0.0f;
    // The last level has no next requirement to divide by, so it counts as full. An empty table
    // ends here as well, with 1.
    if (level >= static_cast<int>(skill_level_requirements_.size()) - 1) return 1.0f;
    const int32_t here = skill_level_requirements_[static_cast<size_t>(level)];
    const int32_t next = skill_level_requirements_[static_cast<size_t>(level) + 1];
    // With requirements 0, 100, 300, an xp of 150 is at level 1 and gives (150 - 100) / (300 -
    // 100) = 0.25.
    return static_cast<float>(xp - here) / static_cast<float>(next - here);
}

int KestruneLevelSystem::getTurretHealth(unsigned int carClass) const {
    return static_cast<int>(entryOr(turret_health_for_class_, carClass, kDefaultTurretHealth));
}

unsigned int KestruneLevelSystem::getSkillLevelRequirementForWeapon(WeaponID id) const {
    return entryOr(weapon_skill_requirements_, id, kUnreachable);
}

bool KestruneLevelSystem::isWeaponAvailableForSkillLevel(WeaponID id, unsigned int level) const {
    // An id outside the table requires kUnreachable, so a missing table row withholds the weapon
    // rather than giving it away.
    return level >= getSkillLevelRequirementForWeapon(id);
}

unsigned int KestruneLevelSystem::getPriceOfWeapon(WeaponID id) const {
    return entryOr(weapon_prices_, id, kUnreachable);
}

unsigned int KestruneLevelSystem::getCarIndexFromUnlockableType(GamePlayerDescription::UnlockableCarTypes type) const {
    const int32_t t = static_cast<int32_t>(type);
    // The units digit picks a block of four and the tens digit the place in it: type 12 gives 2 *
    // 4 + 1 = 9. Tens digits must stay below 4, or two types share an index: 40 and 1 both give 4.
    return static_cast<unsigned int>((t % 10) * 4 + t / 10);
}

unsigned int KestruneLevelSystem::getSkillLevelRequirementForCar(GamePlayerDescription::UnlockableCarTypes type) const {
    return entryOr(car_skill_requirements_, getCarIndexFromUnlockableType(type), kUnreachable);
}

bool KestruneLevelSystem::isCarAvailableForSkillLevel(GamePlayerDescription::UnlockableCarTypes type,
                                                      unsigned int level) const {
    return level >= getSkillLevelRequirementForCar(type);
}

unsigned int KestruneLevelSystem::getPriceOfCar(GamePlayerDescription::UnlockableCarTypes type) const {
    // Prices use the same index as the skill requirements, so both car tables must list the cars
    // in the same order.
    return entryOr(car_prices_, getCarIndexFromUnlockableType(type), kUnreachable);
}

float KestruneLevelSystem::getCreditsForFinishedRace(unsigned int carClass, unsigned int position) const {
    // Positions count from 1. Places after the fourth, and classes without a row, get the default
    // credits.
    if (carClass >= race_credits_for_class_.size() || position < 1 || position > 4) return kDefaultRaceCredits;
    const Point4D& credits = race_credits_for_class_[carClass];
    // The four components become an array so that the place can select one: position 2 reads index
    // 1, which is y.
    const float byPosition[4] = {credits.x, credits.y, credits.z, credits.w};
    return byPosition[position - 1];
}
