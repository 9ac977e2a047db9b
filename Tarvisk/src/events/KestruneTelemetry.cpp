/*
 * Counts play in the player's statistics and hands session, lobby and gameflow reports to the HTML
 * telemetry object. The counters go through readyStats, and while it gives null they do nothing
 * and nothing is kept for later. The reports check only isDisabled, so they go on without a Steam
 * session. They carry the id text that sendProfileName makes, so the id has to be set and the name
 * sent before startSession.
 */
#include "Tarvisk/events/KestruneTelemetry.h"

#include <cmath>
#include <ctime>

#include "Network/NetworkEntity.h"
#include "EngineCore/SteamWorksModule.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/gamestates/KestruneSettings.h"

KestruneTelemetry* KestruneTelemetry::instance_ = nullptr;

// The address is read once, here, so the settings must exist before the instance is created.
KestruneTelemetry::KestruneTelemetry() : html_telemetry_(std::make_unique<KestruneHTMLServerTelemetry>()) {
    // The same web-service address as team play's; none configured: the reports are kept, not sent.
    if (const KestruneSettings* settings = KestruneSettings::getInstance())
        html_telemetry_->setServerUrl(settings->getGameConfig().getString(KestruneTeamplay::kServerUrlKey, ""));
}

// Replaces any earlier instance, so pointers taken from getInstance before this call dangle, and
// the level id, Steam id and name have to be set again.
KestruneTelemetry* KestruneTelemetry::createInstance() {
    delete instance_;
    instance_ = new KestruneTelemetry();
    return instance_;
}

void KestruneTelemetry::destroyInstance() {
    delete instance_;
    instance_ = nullptr;
}

// Without an engine this gives false, so telemetry then counts as enabled.
bool KestruneTelemetry::isDisabled() {
    const GameEngine* engine = GameEngine::getGameEngine();
    return engine && engine->getSettings().disable_telemetry_;
}

bool KestruneTelemetry::isStatsReady() { return readyStats() != nullptr; }

Stats* KestruneTelemetry::readyStats() {
    NetworkEntity* network = NetworkEntity::getInstance();
    if (isDisabled() || !network || !SteamWorksModule::isSteamSession()) return nullptr;
    Stats& stats = network->getStats();
    return stats.isStatsReady() ? &stats : nullptr;
}

// Changes the value by reading it and setting it one higher; apart from startSession, the callers
// here leave storing to storeStats.
void KestruneTelemetry::raise(Stats& stats, const std::string& name) {
    stats.setIntStat(name, stats.getIntStat(name) + 1);
}

// Repeats the first checks of readyStats rather than calling it, since that also demands the
// statistics this request is meant to fetch.
void KestruneTelemetry::requestStats() {
    NetworkEntity* network = NetworkEntity::getInstance();
    if (isDisabled() || !network || !SteamWorksModule::isSteamSession()) return;
    network->getStats().requestCurrentStats();
    network->getStats().requestGlobalStats();
}

void KestruneTelemetry::storeStats() {
    if (Stats* stats = readyStats()) stats->storeStats();
}

// 0 can also mean that the statistics are not ready.
int32_t KestruneTelemetry::getGamesStarted() {
    Stats* stats = readyStats();
    return stats ? stats->getIntStat("games_started") : 0;
}

void KestruneTelemetry::recordStartedAs(bool driver) {
    if (Stats* stats = readyStats()) raise(*stats, driver ? "started_as_driver" : "started_as_shooter");
}

// Counts the driver start as well, so a caller that also calls recordStartedAs(true) counts it
// twice.
void KestruneTelemetry::recordStartedCarType(int32_t carType) {
    Stats* stats = readyStats();
    if (!stats) return;
    recordStartedAs(true);
    raise(*stats, "started_as_car_type_" + std::to_string(carType));
}

// Within a year each day adds exactly one: year 124, day 0 gives 45290.03, rounded up to 45291,
// and day 1 gives 45292.
int32_t KestruneTelemetry::dayNumberOf(int yearsSince1900, int dayOfYear) {
    return static_cast<int32_t>(std::ceil(365.242199 * double(yearsSince1900) + double(dayOfYear)));
}

int32_t KestruneTelemetry::getDayNumber() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return dayNumberOf(local.tm_year, local.tm_yday);
}

void KestruneTelemetry::sendProfileName() {
    if (isDisabled()) return;
    steam_id_text_ = std::to_string(steam_id_);
    html_telemetry_->sendSetUserParam(steam_id_text_, profile_name_);
}

// Flags are only ever set to 1, so those of earlier sessions remain. Day 7 sets retention_7,
// retention_week_2 and retention_month_1; a negative count, as after the clock was set back, sets
// none.
void KestruneTelemetry::setRetentionFlags(Stats& stats, int32_t d) {
    static const int32_t kExactDays[] = {365, 182, 92, 61, 28, 21, 14, 10, 7, 5, 4, 3, 2, 1, 0};
    for (int32_t day : kExactDays) {
        if (d == day) stats.setIntStat("retention_" + std::to_string(day), 1);
    }
    if (d > 31) stats.setIntStat("retention_31", 1);
    struct Span {
        int32_t first, last;
        const char* name;
    };
    static const Span kSpans[] = {
        {1, 6, "retention_week_1"},    {7, 13, "retention_week_2"},      {14, 20, "retention_week_3"},
        {21, 27, "retention_week_4"},  {1, 30, "retention_month_1"},     {31, 60, "retention_month_2"},
        {61, 91, "retention_month_3"}, {92, 181, "retention_month_4_6"}, {182, 364, "retention_month_7_12"}};
    // The spans overlap and include both ends, so the loop must not stop at the first match.
    for (const Span& span : kSpans) {
        if (d >= span.first && d <= span.last) stats.setIntStat(span.name, 1);
    }
    if (d >= 365) stats.setIntStat("retention_after_year_1", 1);
}

void KestruneTelemetry::startSession() {
    if (isDisabled()) return;
    const GameEngine* engine = GameEngine::getGameEngine();
    const bool hasProgram = engine && !engine->getSettings().command_line_.empty();
    html_telemetry_->sendStartSession(hasProgram ? engine->getSettings().command_line_.front() : "no exe defined",
                                      steam_id_text_);
    Stats* stats = readyStats();
    if (!stats) return;
    raise(*stats, "games_started");
    const int32_t today = getDayNumber();
    int32_t first = stats->getIntStat("first_day");
    // 0 stands for a first day not yet recorded; the first counted session therefore has a day
    // difference of 0.
    if (first == 0) {
        stats->setIntStat("first_day", today);
        first = today;
    }
    setRetentionFlags(*stats, today - first);
    // One store covers the count, the first day and the flags, so it comes last.
    stats->storeStats();
}

void KestruneTelemetry::endSession() {
    if (!isDisabled()) html_telemetry_->sendEndSession(steam_id_text_);
}

void KestruneTelemetry::lobbyJoined(int32_t classLevel, int32_t levelId, uint64_t lobbyId) {
    if (isDisabled()) return;
    html_telemetry_->sendLobbyJoined(steam_id_text_, std::to_string(classLevel), std::to_string(levelId),
                                     std::to_string(lobbyId));
}

void KestruneTelemetry::lobbyHosted(int32_t classLevel, int32_t levelId, uint64_t lobbyId) {
    if (isDisabled()) return;
    html_telemetry_->sendLobbyHosted(steam_id_text_, std::to_string(classLevel), std::to_string(levelId),
                                     std::to_string(lobbyId));
}

void KestruneTelemetry::gameflowEvent(const std::string& event) {
    if (!isDisabled()) html_telemetry_->sendGameflowEvent(steam_id_text_, event);
}

void KestruneTelemetry::addKill(int32_t turretIndex, int32_t weaponIndex) {
    Stats* stats = readyStats();
    if (!stats) return;
    raise(*stats, "overall_kills");
    // Only the level is shifted to count from 1: level id 0 with turret 2 raises
    // Level_1_Turret_2_Kills. The id is whatever setLevelId last gave, 0 by default.
    raise(*stats, "Level_" + std::to_string(level_id_ + 1) + "_Turret_" + std::to_string(turretIndex) + "_Kills");
    raise(*stats, "Kills_With_Weapon_Index_" + std::to_string(weaponIndex));
}
