// Usage counters in the player's online statistics: kills by level, turret
// and weapon. Off when the application settings disable telemetry or the
// statistics have not arrived.
#pragma once

#include <cstdint>
#include <string>

class KestruneTelemetry {
public:
    static KestruneTelemetry* getInstance() { return instance_; }
    static KestruneTelemetry* createInstance();
    static void destroyInstance();
    static bool isDisabled();
    static bool isStatsReady();

    virtual ~KestruneTelemetry() = default;

    // One kill by the shooter with its turret's list position and weapon.
    void addKill(int32_t turretIndex, int32_t weaponIndex);

    void setLevelId(int32_t levelId) { level_id_ = levelId; }
    int32_t getLevelId() const { return level_id_; }

private:
    KestruneTelemetry() = default;
    static void raise(const std::string& name);

    static KestruneTelemetry* instance_;
    int32_t level_id_ = 0;

    // What the race flow counts when an event starts.
public:
    // One start as a driver (true) or as a shooter (false); nothing unless the statistics are ready.
    static void recordStartedAs(bool driver);
    // One start as a driver of that car type, counted as a driver's start too.
    static void recordStartedCarType(int32_t carType);
};
