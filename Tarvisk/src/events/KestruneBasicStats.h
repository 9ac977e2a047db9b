// One player's stats: what the player does, recorded as named stats in a
// stats tree and paid out in currencies (experience, points, team points) by
// the rules of the rewards configuration.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/events/KestruneReward.h"
#include "Tarvisk/events/StatNotifier.h"
#include "Tarvisk/events/StatsTrackerNode.h"

class StatRewardsHUD;

class KestruneBasicStats : public Referenced, public StatNotifier {
public:
    static constexpr const char* kRewardsConfigFile = "media:/gameplay/RewardsConfig.config";

    // The stats in creation order: this order gives their key indexes.
    enum Stat {
        STAT_KILL,
        STAT_WINDSHIELD_HIT,
        STAT_DAMAGE,
        STAT_DAMAGED,
        STAT_KILLED,
        STAT_RACE_FINISHED,
        STAT_DRIFT,
        STAT_E_SHIELD_DAMAGE,
        STAT_P_SHIELD_DAMAGE,
        STAT_AIR_TIME,
        STAT_CLEAN_LAP,
        STAT_HIGHSPEED_COUNT,
        STAT_POWERUPS,
        STAT_LEVEL_UP,
        STAT_DOUBLE_KILL,
        STAT_TRIPPLE_KILL,
        STAT_DOMINATING_PLAYER,
        STAT_KILL_ASSIST,
        STAT_COUNT
    };
    enum Tag {
        TAG_KILL_FRIEND,
        TAG_KILL_ENEMY,
        TAG_KILL_TURRET,
        TAG_KILL_VEHICLE,
        TAG_LONG_SHOT,
        TAG_MOVING_KILL,
        TAG_NITRO_POW,
        TAG_SHIELD_POW,
        TAG_TURRET_UP_POW,
        TAG_TURRET_DOWN_POW,
        TAG_WINDSHIELD_HIT,
        TAG_COUNT
    };

    KestruneBasicStats(float xp, float points, float teamPoints, ref_ptr<StatRewardsHUD> hud,
                       const std::string& rewardsConfigFile = kRewardsConfigFile);
    ~KestruneBasicStats() override;

    void update(float frameTime);

    float getXP() const;
    float getPoints() const;
    float getTeamPoints() const;
    float getKills() const;
    int32_t getCurrencyIndex(const std::string& name) const;
    void setCurrencyValues(float xp, float points, float teamPoints);
    float getInitialXP() const { return initial_xp_; }
    float getInitialPoints() const { return initial_points_; }
    float getInitialTeamPoints() const { return initial_team_points_; }

    void recordWindshieldHit();
    void recordTurretKill(bool friendly, bool longShot, bool movingKill);
    void recordVehicleKill(bool friendly, bool longShot, bool movingKill);
    void recordKilled();
    void recordDamage(float amount);
    void recordDamaged(float amount);
    void recordRaceFinished(float value);
    void recordDrift(float amount);
    void recordShieldDamage(int kind, float amount);
    void recordAirTime(float amount);
    void recordCleanLap();
    void recordHighSpeed();
    void recordPowerupPickup(int powerupType);
    void recordLevelUp(float value);
    void recordMultiKill(int count, bool tagged);
    void recordDominating();
    void recordKillAssist();

    float getRewardValue(const ref_ptr<StatKey>& key, const std::string& currency) const;
    float getWindshieldHitXP() const;
    float getDriftXP();
    float getAirTimeXP();
    float getEnemyShieldDamageXP();
    float getPlayerShieldDamageXP();
    float getCleanLapXP();

    void onStatUpdated(const ref_ptr<StatKey>& key, float oldTotal, float newTotal, const std::string& nodeTags,
                       const std::string& recordTags) override;
    // Takes every reward paid so far back out of its currency.
    void resetRewardTotals();
    // Pays everything recorded so far again, under the current rewards and booster.
    void recomputeRewards();
    // Three requests the human controllers copy from the debug switches each frame; the third asks for a
    // recompute at the next update, the other two are kept for tools and read by nothing.
    void setRequestFlags(uint8_t first, uint8_t second, uint8_t recompute);
    // The three switches as they stand, into the request flags.
    void takeDebugRequests() {
        setRequestFlags(debug_request_switches_[0], debug_request_switches_[1], debug_request_switches_[2]);
    }
    void requestRecompute() { request_flags_[kRecomputeRequest] = 1; }
    bool isRecomputeRequested() const { return request_flags_[kRecomputeRequest] != 0; }

    // Process-wide debug switches behind the request flags: they start at 0 and only a tool sets them.
    static inline uint8_t debug_request_switches_[3] = {0, 0, 0};

    const ref_ptr<StatKey>& getStat(Stat stat) const { return stats_[stat]; }
    const ref_ptr<StatMetaTag>& getTag(Tag tag) const { return tags_[tag]; }
    const std::vector<ref_ptr<KestruneReward>>& getRewards() const { return rewards_; }
    const std::vector<KestruneCurrency>& getCurrencies() const { return currencies_; }
    const ref_ptr<StatRewardsHUD>& getStatRewardsHUD() const { return hud_; }

private:
    void buildStatTree();
    void loadRewardsConfig();
    void applyRewards(const ref_ptr<StatKey>& key, float difference, const std::string& tagText);
    void recordTaggedKill(Tag target, bool friendly, bool longShot, bool movingKill);
    float currencyValue(std::size_t slot) const;
    float cachedXP(float& cache, Stat stat);

    std::array<ref_ptr<StatKey>, STAT_COUNT> stats_;
    std::array<ref_ptr<StatMetaTag>, TAG_COUNT> tags_;
    std::vector<ref_ptr<KestruneReward>> rewards_;
    std::vector<KestruneCurrency> currencies_;
    // Every player reads these three each frame: their places are found once, when the currencies are known.
    std::size_t xp_slot_ = 0;
    std::size_t points_slot_ = 0;
    std::size_t team_points_slot_ = 0;
    static constexpr int kRecomputeRequest = 2;
    uint8_t request_flags_[3] = {0, 0, 0};
    ref_ptr<StatRewardsHUD> hud_;
    std::string rewards_config_file_;
    float initial_xp_;
    float initial_points_;
    float initial_team_points_;
    float drift_xp_ = -1.0f;
    float air_time_xp_ = -1.0f;
    float e_shield_xp_ = -1.0f;
    float p_shield_xp_ = -1.0f;
    float clean_lap_xp_ = -1.0f;
};
