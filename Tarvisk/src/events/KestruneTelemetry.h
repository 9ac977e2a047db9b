// Usage and retention counters in the player's online statistics, and the
// usage reports of sessions and lobbies to the game's web service. Off when
// the application settings disable telemetry; the counters further need a
// Steam session whose statistics have arrived, the reports do not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Tarvisk/events/KestruneHTMLServerTelemetry.h"

class Stats;

class KestruneTelemetry {
public:
    static KestruneTelemetry* getInstance() { return instance_; }
    static KestruneTelemetry* createInstance();
    static void destroyInstance();
    static bool isDisabled();
    static bool isStatsReady();

    // The statistics counters.
    // In a Steam session: asks for the user's statistics, then for everyone's.
    static void requestStats();
    static void storeStats();
    static int32_t getGamesStarted();
    static void recordStartedAs(bool driver);
    static void recordStartedCarType(int32_t carType);
    // A whole number per local calendar day; see dayNumberOf.
    static int32_t getDayNumber();
    // ceil(365.242199 * years since 1900 + day of the year from 0).
    static int32_t dayNumberOf(int yearsSince1900, int dayOfYear);

    virtual ~KestruneTelemetry() = default;

    // The local user, written before the profile name is sent.
    void setSteamId(uint64_t id) { steam_id_ = id; }
    void setProfileName(const std::string& name) { profile_name_ = name; }
    const std::string& getSteamIdText() const { return steam_id_text_; }

    void sendProfileName();
    // Reports the session start and counts it, with the retention flags of the days since the first one.
    void startSession();
    void endSession();
    void lobbyJoined(int32_t classLevel, int32_t levelId, uint64_t lobbyId);
    void lobbyHosted(int32_t classLevel, int32_t levelId, uint64_t lobbyId);
    void gameflowEvent(const std::string& event);

    // One kill by the shooter with its turret's list position and weapon.
    void addKill(int32_t turretIndex, int32_t weaponIndex);

    void setLevelId(int32_t levelId) { level_id_ = levelId; }
    int32_t getLevelId() const { return level_id_; }

    KestruneHTMLServerTelemetry& getWebRequests() { return *html_telemetry_; }

private:
    KestruneTelemetry();
    static Stats* readyStats();
    static void raise(Stats& stats, const std::string& name);
    static void setRetentionFlags(Stats& stats, int32_t days);

    static KestruneTelemetry* instance_;
    std::unique_ptr<KestruneHTMLServerTelemetry> html_telemetry_;
    int32_t level_id_ = 0;
    uint64_t steam_id_ = 0;
    std::string steam_id_text_;
    std::string profile_name_;
};
