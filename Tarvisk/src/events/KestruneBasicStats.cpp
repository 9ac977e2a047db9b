/*
 * Counts game events as stats and pays currencies for them by rules from a configuration file. The
 * record methods add to a stat in the tree, some with tags; the tree reports a changed total to
 * onStatUpdated, and applyRewards pays the rewards attached to that stat whose filters match,
 * adding to the currency's balance and the reward's own total and telling the HUD. Those totals
 * let resetRewardTotals take the payments back, so recomputeRewards can pay anew from the tree's
 * records.
 */
#include "Tarvisk/events/KestruneBasicStats.h"

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/StatRewardsHUD.h"

namespace {

// Indexed by the Stat enum, so the order must follow it. A reward block names its stat by these
// exact texts; a renamed stat loses its rewards.
constexpr const char* kStatNames[KestruneBasicStats::STAT_COUNT] = {"Kill",
                                                                    "WindshieldHit",
                                                                    "Damage",
                                                                    "Damaged",
                                                                    "Killed",
                                                                    "RaceFinished",
                                                                    "Drift",
                                                                    "e_shield_damage_",
                                                                    "p_shield_damage_",
                                                                    "air_time",
                                                                    "clean_lap",
                                                                    "highspeed_count_",
                                                                    "powerups_",
                                                                    "LevelUp",
                                                                    "double_kill_",
                                                                    "tripple_kill_",
                                                                    "dominating_player_",
                                                                    "kill_assist_"};
constexpr const char* kTagNames[KestruneBasicStats::TAG_COUNT] = {
    "Kill_Friend", "Kill_Enemy",  "Kill_Turret",    "Kill_Vehicle",     "long_shot_",     "moving_kill_",
    "nitro_pow_",  "shield_pow_", "turret_up_pow_", "turret_down_pow_", "windshield_hit_"};
// Marks an XP cache not filled yet. A reward of exactly -1 would be looked up on each call, with
// the same result.
constexpr float kUncached = -1.0f;
constexpr int kShieldPowerup = 2;
constexpr int kTurretUpgradePowerup = 4;
constexpr int kTurretDowngradePowerup = 5;
constexpr int kPlayerShieldKind = 1;

const ref_ptr<StatMetaTag> kNoTag;

}  // namespace

KestruneBasicStats::KestruneBasicStats(float xp, float points, float teamPoints, ref_ptr<StatRewardsHUD> hud,
                                       const std::string& rewardsConfigFile)
    : StatNotifier(new StatsTrackerNodeRoot()),
      hud_(std::move(hud)),
      rewards_config_file_(rewardsConfigFile),
      initial_xp_(xp),
      initial_points_(points),
      initial_team_points_(teamPoints) {
    // The currencies come from the configuration, so the tree is built first; setCurrencyValues
    // does nothing while there are none.
    buildStatTree();
    setCurrencyValues(xp, points, teamPoints);
}

KestruneBasicStats::~KestruneBasicStats() { root_->removeNotificationListener(this); }

void KestruneBasicStats::buildStatTree() {
    const AddStat add;
    for (int i = 0; i < STAT_COUNT; ++i) stats_[i] = root_->addStat(kStatNames[i], add);
    for (int i = 0; i < TAG_COUNT; ++i) tags_[i] = root_->getTag(kTagNames[i]);
    root_->addListener(this);
    // Record tables are sized here, so every stat exists before it.
    root_->finalize();
    // Comes after the stats and tags, because reward blocks are matched to them by name, and
    // before the slots below, which index the currencies it loads.
    loadRewardsConfig();
    xp_slot_ = static_cast<std::size_t>(getCurrencyIndex("XP"));
    points_slot_ = static_cast<std::size_t>(getCurrencyIndex("Points"));
    team_points_slot_ = static_cast<std::size_t>(getCurrencyIndex("TeamPoints"));
}

// Appends to currencies_, rewards_ and the stats' own data without clearing, so a second call
// would make each rewarded event pay twice.
void KestruneBasicStats::loadRewardsConfig() {
    Settings config;
    // A missing file pays nothing; the game runs on without rewards.
    if (!config.insertSettingsFromFile(rewards_config_file_, false)) {
        LOG_WARNING(Log::GAMEPLAY, "rewards configuration " + rewards_config_file_ + " cannot be read: no rewards");
        return;
    }
    // Currencies: the top-level strings, in key order.
    for (const auto& [key, name] : config.getStringMap()) {
        (void)key;
        // The index equals the position in the vector and is used as a subscript elsewhere. The
        // string's value is the name, its key gives only the order: a = XP and b = Points give XP
        // index 0 and Points 1.
        currencies_.push_back(KestruneCurrency{static_cast<int32_t>(currencies_.size()), name, 0.0f});
    }
    // Rewards: the top-level blocks, in block-name order.
    for (const auto& [blockName, block] : config.getSettingsMap()) {
        const std::string currency = block.getString("currency", "");
        const std::string stat = block.getString("stat", "");
        const float value = block.getFloat("value", 0.0f);
        if (currency.empty() || stat.empty() || value == 0.0f) continue;
        const ref_ptr<StatKey>& key = root_->findStat(stat);
        if (!key) continue;
        ref_ptr<KestruneReward> reward = new KestruneReward();
        reward->name_ = blockName;
        reward->currency_index_ = getCurrencyIndex(currency);
        reward->value_ = value;
        reward->stat_index_ = key->key_index_;
        reward->priority_ = block.getInt("priority", 0);
        std::string filter;
        // Filters are numbered from 0 without a gap: with 0, 1 and 3 given, the loop ends at 2 and
        // 3 is not seen. A name that is no known tag adds no filter.
        for (int i = 0; block.get(Settings::indexedKey("filter", i), filter); ++i) {
            const ref_ptr<StatMetaTag>& tag = root_->findTag(filter);
            if (tag) reward->filters_.push_back(tag);
        }
        // Kept twice: this list serves resetRewardTotals, the stat's data serves applyRewards and
        // getRewardValue. Both refer to the same object, so total_ is shared.
        rewards_.push_back(reward);
        key->addData(reward);
    }
}

void KestruneBasicStats::update(float frameTime) {
    root_->update(&frameTime);
    if (hud_) hud_->update();
    if (request_flags_[kRecomputeRequest]) {
        // Served once: the switch that asked is put back.
        debug_request_switches_[kRecomputeRequest] = 0;
        recomputeRewards();
        request_flags_[kRecomputeRequest] = 0;
    }
}

void KestruneBasicStats::setRequestFlags(uint8_t first, uint8_t second, uint8_t recompute) {
    request_flags_[0] = first;
    request_flags_[1] = second;
    request_flags_[kRecomputeRequest] = recompute;
}

// An unknown name gives 0, the first currency, and so does an empty list; callers must check the
// size before using it as a subscript.
int32_t KestruneBasicStats::getCurrencyIndex(const std::string& name) const {
    for (const KestruneCurrency& currency : currencies_)
        if (currency.name_ == name) return currency.index_;
    return 0;
}

// The slots are 0 when no currency was loaded; the size test then gives 0.0 instead of reading
// past the empty vector.
float KestruneBasicStats::currencyValue(std::size_t slot) const {
    return slot < currencies_.size() ? currencies_[slot].value_ : 0.0f;
}

float KestruneBasicStats::getXP() const { return currencyValue(xp_slot_); }
float KestruneBasicStats::getPoints() const { return currencyValue(points_slot_); }
float KestruneBasicStats::getTeamPoints() const { return currencyValue(team_points_slot_); }
float KestruneBasicStats::getKills() const { return root_->getStatValue(stats_[STAT_KILL]); }

void KestruneBasicStats::setCurrencyValues(float xp, float points, float teamPoints) {
    if (currencies_.empty()) return;
    currencies_[getCurrencyIndex("Points")].value_ = points;
    currencies_[getCurrencyIndex("XP")].value_ = xp;
    currencies_[getCurrencyIndex("TeamPoints")].value_ = teamPoints;
}

void KestruneBasicStats::recordWindshieldHit() { root_->addStatValue(1.0f, stats_[STAT_WINDSHIELD_HIT]); }

// Every kill carries a target tag and a side tag; the other two are optional. A long shot at an
// enemy turret with movingKill false is tagged Kill_Turret, Kill_Enemy and long_shot_.
void KestruneBasicStats::recordTaggedKill(Tag target, bool friendly, bool longShot, bool movingKill) {
    root_->addTaggedStatValue(1.0f, stats_[STAT_KILL], tags_[target],
                              tags_[friendly ? TAG_KILL_FRIEND : TAG_KILL_ENEMY],
                              longShot ? tags_[TAG_LONG_SHOT] : kNoTag, movingKill ? tags_[TAG_MOVING_KILL] : kNoTag);
}

void KestruneBasicStats::recordTurretKill(bool friendly, bool longShot, bool movingKill) {
    recordTaggedKill(TAG_KILL_TURRET, friendly, longShot, movingKill);
}

void KestruneBasicStats::recordVehicleKill(bool friendly, bool longShot, bool movingKill) {
    recordTaggedKill(TAG_KILL_VEHICLE, friendly, longShot, movingKill);
}

void KestruneBasicStats::recordKilled() { root_->addStatValue(1.0f, stats_[STAT_KILLED]); }
void KestruneBasicStats::recordDamage(float amount) { root_->addStatValue(amount, stats_[STAT_DAMAGE]); }
void KestruneBasicStats::recordDamaged(float amount) { root_->addStatValue(amount, stats_[STAT_DAMAGED]); }
void KestruneBasicStats::recordRaceFinished(float value) { root_->addStatValue(value, stats_[STAT_RACE_FINISHED]); }
void KestruneBasicStats::recordDrift(float amount) { root_->addStatValue(amount, stats_[STAT_DRIFT]); }

void KestruneBasicStats::recordShieldDamage(int kind, float amount) {
    root_->addStatValue(amount, stats_[kind == kPlayerShieldKind ? STAT_P_SHIELD_DAMAGE : STAT_E_SHIELD_DAMAGE]);
}

void KestruneBasicStats::recordAirTime(float amount) { root_->addStatValue(amount, stats_[STAT_AIR_TIME]); }
void KestruneBasicStats::recordCleanLap() { root_->addStatValue(1.0f, stats_[STAT_CLEAN_LAP]); }
void KestruneBasicStats::recordHighSpeed() { root_->addStatValue(1.0f, stats_[STAT_HIGHSPEED_COUNT]); }

// Types 2, 4 and 5 have their own tags; every other type counts as nitro.
void KestruneBasicStats::recordPowerupPickup(int powerupType) {
    Tag tag = TAG_NITRO_POW;
    if (powerupType == kShieldPowerup)
        tag = TAG_SHIELD_POW;
    else if (powerupType == kTurretUpgradePowerup)
        tag = TAG_TURRET_UP_POW;
    else if (powerupType == kTurretDowngradePowerup)
        tag = TAG_TURRET_DOWN_POW;
    root_->addTaggedStatValue(1.0f, stats_[STAT_POWERUPS], tags_[tag]);
}

void KestruneBasicStats::recordLevelUp(float value) { root_->addStatValue(value, stats_[STAT_LEVEL_UP]); }

// A count of 2 is a double kill, 3 or more goes to tripple_kill_; below 2 nothing is recorded.
void KestruneBasicStats::recordMultiKill(int count, bool tagged) {
    if (count < 2) return;
    const ref_ptr<StatKey>& key = stats_[count == 2 ? STAT_DOUBLE_KILL : STAT_TRIPPLE_KILL];
    if (tagged)
        root_->addTaggedStatValue(1.0f, key, tags_[TAG_WINDSHIELD_HIT]);
    else
        root_->addStatValue(1.0f, key);
}

void KestruneBasicStats::recordDominating() { root_->addStatValue(1.0f, stats_[STAT_DOMINATING_PLAYER]); }
void KestruneBasicStats::recordKillAssist() { root_->addStatValue(1.0f, stats_[STAT_KILL_ASSIST]); }

// Gives the value per unit of the first reward on this stat in that currency. Filters, further
// rewards and the booster are left out, so a payment can differ from it.
float KestruneBasicStats::getRewardValue(const ref_ptr<StatKey>& key, const std::string& currency) const {
    if (!key) return 0.0f;
    const int32_t index = getCurrencyIndex(currency);
    for (const ref_ptr<referencedStatData>& data : key->getData()) {
        const auto* reward = dynamic_cast<const KestruneReward*>(data.get());
        if (reward && reward->currency_index_ == index) return reward->value_;
    }
    return 0.0f;
}

float KestruneBasicStats::getWindshieldHitXP() const { return getRewardValue(stats_[STAT_WINDSHIELD_HIT], "XP"); }

// Looks the value up once and then answers from the cache, including a 0 for a stat without an XP
// reward.
float KestruneBasicStats::cachedXP(float& cache, Stat stat) {
    if (cache == kUncached) cache = getRewardValue(stats_[stat], "XP");
    return cache;
}

float KestruneBasicStats::getDriftXP() { return cachedXP(drift_xp_, STAT_DRIFT); }
float KestruneBasicStats::getAirTimeXP() { return cachedXP(air_time_xp_, STAT_AIR_TIME); }
float KestruneBasicStats::getEnemyShieldDamageXP() { return cachedXP(e_shield_xp_, STAT_E_SHIELD_DAMAGE); }
float KestruneBasicStats::getPlayerShieldDamageXP() { return cachedXP(p_shield_xp_, STAT_P_SHIELD_DAMAGE); }
float KestruneBasicStats::getCleanLapXP() { return cachedXP(clean_lap_xp_, STAT_CLEAN_LAP); }

// Rewards are paid on the change alone: a total going from 40 to 55 pays for 15. The tags of node
// and record are joined so that a filter can match either.
void KestruneBasicStats::onStatUpdated(const ref_ptr<StatKey>& key, float oldTotal, float newTotal,
                                       const std::string& nodeTags, const std::string& recordTags) {
    applyRewards(key, newTotal - oldTotal, nodeTags + recordTags);
}

void KestruneBasicStats::applyRewards(const ref_ptr<StatKey>& key, float difference, const std::string& tagText) {
    if (!key) return;
    float booster = 1.0f;
    if (const KestruneSettings* settings = KestruneSettings::getInstance())
        booster = settings->getGameConfig().getFloat("level_up_booster", 1.0f);
    const int32_t xpIndex = getCurrencyIndex("XP");
    for (const ref_ptr<referencedStatData>& data : key->getData()) {
        ref_ptr<KestruneReward> reward = dynamic_cast<KestruneReward*>(data.get());
        if (!reward) continue;
        // A plain substring test: a filter "Kill" matches every kill tag.
        bool applies = true;
        // All filters must be found; a reward without filters applies to each change of its stat.
        for (const ref_ptr<StatMetaTag>& filter : reward->filters_)
            if (tagText.find(filter->name_) == std::string::npos) applies = false;
        if (!applies) continue;
        // A booster above 1 speeds up levelling only; one below 1 slows every reward.
        const float factor = booster > 1.0f ? (reward->currency_index_ == xpIndex ? booster : 1.0f) : booster;
        // With a value of 10 and a change of 3, a booster of 2 pays 60 XP but 30 in another
        // currency; a booster of 0.5 pays 15 in both.
        const float amount = reward->value_ * difference * factor;
        const auto index = static_cast<std::size_t>(reward->currency_index_);
        if (index >= currencies_.size()) continue;
        currencies_[index].value_ += amount;
        // Must grow by the same amount as the balance, or resetRewardTotals would take back too
        // much or too little.
        reward->total_ += amount;
        if (hud_) hud_->hudSendAddXp(currencies_[index], reward, key, amount);
    }
}

// Takes back just what the rewards paid: a balance of 160 with 60 paid returns to 100, so the
// starting values survive.
void KestruneBasicStats::resetRewardTotals() {
    for (const ref_ptr<KestruneReward>& reward : rewards_) {
        const auto index = static_cast<std::size_t>(reward->currency_index_);
        if (index < currencies_.size()) currencies_[index].value_ -= reward->total_;
        reward->total_ = 0.0f;
    }
}

// The reset comes first, or each reward would be paid on top of the old payment. Each record then
// counts with its whole value, under its own tags and the current booster, and the HUD is told of
// each payment again.
void KestruneBasicStats::recomputeRewards() {
    resetRewardTotals();
    for (int32_t i = 0; i < root_->getNumStats(); ++i) {
        const ref_ptr<StatKey>& key = root_->getStatAt(i);
        for (const auto& [tagText, value] : root_->getStatRecords(key)) applyRewards(key, value, tagText);
    }
}
