/*
 * Checks the counters kept in the Steam statistics and the usage reports sent to a web address,
 * using statistics held in memory and a server on the loopback interface. Kills and starts reach
 * the counters when a Steam session runs and the statistics have arrived; the reports are built as
 * URLs and kept in a list that the tests compare. A session start joins the two: it sends a
 * report, counts the game and sets retention flags from the days since the first session. Leaving
 * the synchronisation state runs the whole chain, with the wipe of older statistics before the
 * count and the upload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Network/NetworkEntity.h"
#include "EngineCore/SteamWorksModule.h"
#include "Network/tests/HTTPTestServer.h"
#include "Tarvisk/events/KestruneHTMLServerTelemetry.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/gamestates/ValidationAndSyncState.h"

namespace {

// The statistics of a Steam user in memory, with a Steam session running while the fixture lives.
class KestruneTelemetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The plain pointer is taken before the move, because network_ owns the statistics
        // afterwards. It stays usable as long as the fixture's network_ keeps them.
        auto stats = std::make_unique<RecordedStats>();
        stats_ = stats.get();
        network_.setStats(std::move(stats));
    }
    // The telemetry instance and the Steam session are reached through static calls and would
    // outlast the fixture, so both are ended here for the next test to start without them.
    void TearDown() override {
        KestruneTelemetry::destroyInstance();
        SteamWorksModule::endSession();
    }
    // Counting needs both halves: a session, and statistics that have arrived. Tests about a
    // missing half set them one by one instead.
    void startSteam() {
        SteamWorksModule::beginSession(7, "racer");
        stats_->setReady(true);
    }

    NetworkEntity network_;
    RecordedStats* stats_ = nullptr;
};

// The punctuation row holds the neighbours of the kept ranges, where a comparison off by one would
// show: "/" and ":" around the digits, "@" and "[" around the capitals, "`" and "{" around the
// small letters. The row with C3 A9 is one character in two bytes, each escaped by itself; where
// char is signed, both are negative before conversion.
TEST(UrlEscapes, PunctuationControlAndHighBytesAreEscapedLettersAndDigitsKept) {
    const struct {
        std::string in, out;
    } cases[] = {{"abcXYZ0189", "abcXYZ0189"},
                 {"a&b=c?d#e f", "a%26b%3Dc%3Fd%23e%20f"},
                 {"_`~-./:@[{", "%5F%60%7E%2D%2E%2F%3A%40%5B%7B"},
                 {"\r\nHost:", "%0D%0AHost%3A"},
                 {"\xC3\xA9", "%C3%A9"},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(escapeUrlText(c.in), c.out) << c.in;
}

TEST(UsageReports, FixedWordsStayCallerValuesAreEscapedAndEachStartsFromTheBase) {
    KestruneHTMLServerTelemetry web("http://reports.example/");
    web.sendSetUserParam("76561", "Ann & Bo=1");
    // An empty value keeps its key, so the URL ends in "steam_id=".
    web.sendEndSession("");
    // The lobby id is 2^64 - 1, the largest 64-bit id; it is handed over as text and must arrive
    // with all its digits.
    web.sendLobbyHosted("7", "2", "1", "18446744073709551615");
    const std::vector<std::string> expected = {
        "http://reports.example/?action=SET_USER_PARAM&username=76561&param=profile_name&value=Ann%20%26%20Bo%3D1",
        "http://reports.example/?action=TELEMETRY&tel_action=end_session&steam_id=",
        "http://reports.example/?action=TELEMETRY&tel_action=lobby_hosted&steam_id=7&class_level=2&map=1&lobby_id="
        "18446744073709551615"};
    EXPECT_EQ(web.getRequests(), expected);
    // Without parameters not even the "?" is added. It also shows that the three reports before
    // left nothing behind in the base address.
    EXPECT_EQ(web.buildUrl({}), "http://reports.example/");
}

TEST(UsageReports, AConfiguredAddressReceivesTheRequest) {
    NetworkEntity network;
    HTTPTestServer server("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    KestruneHTMLServerTelemetry web(server.url("/"));
    web.sendLobbyJoined("12", "1", "0", "99");
    std::string line;
    // Waits up to 250 times 20 ms, five seconds, for the server to see a request line. No frame is
    // run in between, so the report has to leave without one.
    for (int i = 0; i < 250 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        line = server.requestLine();
    }
    EXPECT_EQ(line,
              "GET /?action=TELEMETRY&tel_action=lobby_joined&steam_id=12&class_level=1&map=0&lobby_id=99 HTTP/1.0");
}

TEST_F(KestruneTelemetryTest, KillsRaiseTheOverallLevelTurretAndWeaponCounters) {
    startSteam();
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    ASSERT_EQ(KestruneTelemetry::getInstance(), telemetry);
    // The level id counts from zero and the counter's name from one, so id 2 raises Level_3. The
    // turret and weapon numbers go into their names unchanged.
    telemetry->setLevelId(2);
    telemetry->addKill(1, 5);
    telemetry->addKill(1, 0);
    EXPECT_EQ(stats_->getIntStat("overall_kills"), 2);
    EXPECT_EQ(stats_->getIntStat("Level_3_Turret_1_Kills"), 2);
    EXPECT_EQ(stats_->getIntStat("Kills_With_Weapon_Index_5"), 1);
    EXPECT_EQ(stats_->getIntStat("Kills_With_Weapon_Index_0"), 1);
}

TEST_F(KestruneTelemetryTest, NothingIsCountedWithoutASteamSessionOrBeforeTheStatisticsArrive) {
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    stats_->setReady(true);  // arrived, but no Steam session
    telemetry->addKill(0, 0);
    KestruneTelemetry::recordStartedAs(true);
    SteamWorksModule::beginSession(7, "racer");
    // The second half turns the conditions round: now the session runs and the statistics are
    // missing. Either gap alone has to stop the counters.
    stats_->setReady(false);
    EXPECT_FALSE(KestruneTelemetry::isStatsReady());
    telemetry->addKill(0, 0);
    telemetry->startSession();  // the report still goes, the counters do not
    EXPECT_EQ(stats_->getIntStat("overall_kills"), 0);
    EXPECT_EQ(stats_->getIntStat("started_as_driver"), 0);
    EXPECT_EQ(stats_->getIntStat("games_started"), 0);
    EXPECT_EQ(KestruneTelemetry::getGamesStarted(), 0);
    ASSERT_EQ(telemetry->getWebRequests().getRequests().size(), 1u);
    KestruneTelemetry::destroyInstance();
    EXPECT_EQ(KestruneTelemetry::getInstance(), nullptr);
}

TEST_F(KestruneTelemetryTest, TheStatisticsAreAskedForOnlyInASteamSession) {
    KestruneTelemetry::requestStats();
    EXPECT_EQ(stats_->getRequestCount(), 0);
    EXPECT_EQ(stats_->getGlobalRequestCount(), 0);
    SteamWorksModule::beginSession(7, "racer");
    KestruneTelemetry::requestStats();
    EXPECT_EQ(stats_->getRequestCount(), 1) << "the user's";
    EXPECT_EQ(stats_->getGlobalRequestCount(), 1) << "everyone's";
}

TEST_F(KestruneTelemetryTest, StartsCountTheRoleAndTheCarType) {
    startSteam();
    // The car type call raises the driver counter together with the one for type 12; the call with
    // false below raises the shooter counter.
    KestruneTelemetry::recordStartedCarType(12);
    KestruneTelemetry::recordStartedAs(false);
    EXPECT_EQ(stats_->getIntStat("started_as_driver"), 1);
    EXPECT_EQ(stats_->getIntStat("started_as_car_type_12"), 1);
    EXPECT_EQ(stats_->getIntStat("started_as_shooter"), 1);
}

TEST(DayNumbers, ConsecutiveDaysDifferByOneAndTheYearTurnByZeroToTwo) {
    // Takes a year and a day of the year counted from 0, so 9 and 10 are neighbours inside one
    // year.
    EXPECT_EQ(KestruneTelemetry::dayNumberOf(126, 10) - KestruneTelemetry::dayNumberOf(126, 9), 1);
    for (int year = 100; year < 140; ++year) {
        // Day 364 is the last of a 365-day year counted from 0. The start of a year is rounded up
        // from multiples of 365.242199, so the step into the next year is not fixed at one: from
        // year 0 to year 1 the start moves by 366 days.
        const int step = KestruneTelemetry::dayNumberOf(year + 1, 0) - KestruneTelemetry::dayNumberOf(year, 364);
        EXPECT_GE(step, 0) << year;
        EXPECT_LE(step, 2) << year;
    }
    EXPECT_EQ(KestruneTelemetry::dayNumberOf(0, 0), 0);
    EXPECT_EQ(KestruneTelemetry::dayNumberOf(1, 0), 366);  // ceil(365.242199)
}

TEST_F(KestruneTelemetryTest, SessionsSetTheRetentionFlagsOfTheirDay) {
    // The rows sit on the edges of the rules. The numbered day flags 0, 1, 28, 61 and 365 appear
    // on exactly that day, but retention_31 appears once more than 31 days have passed: not at 31,
    // yet at 32, 61 and 365. Months are blocks of 30 days counted from day 1, so 30 is still month
    // 1, 31 is month 2 and 61 is month 3. A first day in the future sets no flag, though the game
    // is still counted.
    const struct {
        int days;
        std::vector<std::string> flags;
    } cases[] = {{0, {"retention_0"}},
                 {1, {"retention_1", "retention_week_1", "retention_month_1"}},
                 {28, {"retention_28", "retention_month_1"}},
                 {30, {"retention_month_1"}},
                 {31, {"retention_month_2"}},
                 {32, {"retention_31", "retention_month_2"}},
                 {61, {"retention_61", "retention_31", "retention_month_3"}},
                 {365, {"retention_365", "retention_31", "retention_after_year_1"}},
                 {-3, {}}};
    startSteam();
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    for (const auto& c : cases) {
        // Flags stay set once written, so those of the previous row have to go before the next
        // one.
        stats_->resetAllStats(false);
        stats_->setIntStat("first_day", KestruneTelemetry::getDayNumber() - c.days);
        telemetry->startSession();
        std::vector<std::string> set;
        // Flags missing from this list are not looked at, so a new one has to be added here before
        // a row can expect it.
        for (const char* flag :
             {"retention_0", "retention_1", "retention_28", "retention_61", "retention_365", "retention_31",
              "retention_week_1", "retention_week_4", "retention_month_1", "retention_month_2", "retention_month_3",
              "retention_month_7_12", "retention_after_year_1"}) {
            if (stats_->getIntStat(flag) == 1) set.push_back(flag);
        }
        std::vector<std::string> expected = c.flags;
        std::sort(expected.begin(), expected.end());
        std::sort(set.begin(), set.end());
        EXPECT_EQ(set, expected) << c.days;
        EXPECT_EQ(stats_->getIntStat("games_started"), 1) << c.days;
    }
}

TEST_F(KestruneTelemetryTest, TheFirstSessionSetsTheFirstDayAndTwoSessionsCountTwo) {
    startSteam();
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    telemetry->startSession();
    telemetry->startSession();
    EXPECT_EQ(stats_->getIntStat("first_day"), KestruneTelemetry::getDayNumber());
    EXPECT_EQ(stats_->getIntStat("games_started"), 2);
    // A flag is set to 1 rather than raised, so the second session on the same day leaves it at 1
    // while games_started goes to 2. The statistics are stored once per session.
    EXPECT_EQ(stats_->getIntStat("retention_0"), 1);
    EXPECT_EQ(stats_->getStoreCount(), 2);
}

TEST_F(KestruneTelemetryTest, LeavingTheSynchronisationSendsTheProfileCountsTheStartAndUploadsIt) {
    startSteam();
    // A wipe version of 0 makes the seven games count as older statistics. They are wiped first
    // and the start is counted after that, giving 1; without the wipe it would be 8, and with the
    // order reversed 0.
    stats_->setIntStat("wipe_version_stat", 0);
    stats_->setIntStat("games_started", 7);
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    ValidationAndSyncState sync;
    sync.onLeave("MainMenuState", GameStateOptions());
    // The older statistics went before the start was counted.
    EXPECT_EQ(stats_->getIntStat("wipe_version_stat"), 1);
    EXPECT_EQ(stats_->getIntStat("games_started"), 1);
    // The uploaded score is the count after the wipe, sent once.
    EXPECT_EQ(network_.getLeaderboard("Games Started").getUploadedScores(), std::vector<int32_t>{1});
    const std::vector<std::string>& sent = telemetry->getWebRequests().getRequests();
    ASSERT_EQ(sent.size(), 2u);
    // The session's user: Steam id 7, "racer".
    EXPECT_NE(sent[0].find("action=SET_USER_PARAM&username=7&param=profile_name&value=racer"), std::string::npos)
        << sent[0];
    EXPECT_NE(sent[1].find("tel_action=start_session&exe_name=no%20exe%20defined&steam_id=7"), std::string::npos)
        << sent[1];
}

TEST_F(KestruneTelemetryTest, LeavingTheSynchronisationWithoutSteamDoesNothing) {
    // The statistics are ready, so the missing session alone has to hold back the reports, the
    // upload and the store.
    stats_->setReady(true);
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    ValidationAndSyncState sync;
    sync.onLeave("MainMenuState", GameStateOptions());
    EXPECT_TRUE(telemetry->getWebRequests().getRequests().empty());
    EXPECT_TRUE(network_.getLeaderboard("Games Started").getUploadedScores().empty());
    EXPECT_EQ(stats_->getStoreCount(), 0);
}

}  // namespace
