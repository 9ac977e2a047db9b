// The team-play client: the requests it makes, when it sends them, and what
// the service's replies do; the replies come from a web server on the
// loopback interface.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Network/tests/HTTPTestServer.h"
#include "Tarvisk/events/KestruneTeamplay.h"

namespace {

typedef KestruneTeamplayRequest R;
// Nothing listens there, so a request sent to it fails at once.
constexpr const char* kClosedPort = "http://127.0.0.1:9/";

// The length header is counted from the body, so a test can pass a body of any size: "rank=4\n"
// gives 7, and the oversized reply further down is announced at its full length too.
std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Turns each callback into one line of text in a list that several listeners share, so a test can
// compare the order across listeners as well as what each one heard. A reply of rank=4 to
// requestBestTeamRank(7) reaches the listener "b" as "b best 4 7". The list is held by reference
// and has to outlive the listener.
struct RankListener : KestruneTeamplayListener {
    explicit RankListener(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}
    void record(const char* what, const Settings& reply, const KestruneTeamplayRequest* request) {
        // A rank of -1 marks a reply that has no rank key, and "-" marks a callback that came
        // without its request, so neither can pass for an ordinary result.
        calls_.push_back(name_ + " " + what + " " + std::to_string(reply.getInt("rank", -1)) + " " +
                         (request ? request->lower_steam_id : "-"));
    }
    void onTeamRankReply(const Settings& r, const KestruneTeamplayRequest* q) override { record("team", r, q); }
    void onBestTeamRankReply(const Settings& r, const KestruneTeamplayRequest* q) override { record("best", r, q); }
    void onMyTeamsRankReply(const Settings& r, const KestruneTeamplayRequest* q) override { record("mine", r, q); }
    void onTeamRanksFromToReply(const Settings& r, const KestruneTeamplayRequest* q) override { record("page", r, q); }
    std::string name_;
    std::vector<std::string>& calls_;
};

class KestruneTeamplayTest : public ::testing::Test {
protected:
    // Time stands still unless a test moves now_, because the client reads it through the clock
    // set here. The closed port is the default address, so a test that needs a real answer has to
    // set its own. The log targets are saved before they are silenced, because the log is shared
    // by the whole process.
    void SetUp() override {
        outputs_ = Log::getInstance().outputTargets();
        Log::getInstance().setOutputTargets(0);
        network_.setHTTPTimeoutMs(3000);
        teamplay_ = KestruneTeamplay::create();
        teamplay_->setServerUrl(kClosedPort);
        teamplay_->setSalt("salt");
        teamplay_->setClock([this] { return now_; });
    }
    // Runs before the fixture's members are destroyed, so the client goes while network_ and the
    // now_ that its clock reads still exist.
    void TearDown() override {
        KestruneTeamplay::destroy();
        Log::getInstance().setOutputTargets(outputs_);
    }
    // Frames until the request in flight is answered; false when none came in about five seconds.
    bool awaitReply() {
        // 500 rounds of 10 ms outlast the 3000 ms HTTP timeout from SetUp, so a request that times
        // out still ends inside the loop. FrameMove has to run in each round, as the replies are
        // taken in there.
        for (int i = 0; i < 500; ++i) {
            network_.FrameMove();
            if (teamplay_->getCurrentRequest().action == R::NONE) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Sends the next request to a server answering the text, and waits for the answer.
    void answer(const std::string& reply) {
        // The server lives until the function returns, so it is still there while awaitReply runs.
        HTTPTestServer server(reply);
        teamplay_->setServerUrl(server.url("/"));
        // A whole second is more than the half second kept between sends, so the refresh below
        // sends at once even right after another answer.
        now_ += 1.0;
        const size_t sent = teamplay_->getSentRequests().size();
        teamplay_->refreshTeamData();
        ASSERT_EQ(teamplay_->getSentRequests().size(), sent + 1);
        ASSERT_TRUE(awaitReply());
    }

    int outputs_ = 0;
    NetworkEntity network_;  // made first, so the client hears its replies
    KestruneTeamplay* teamplay_ = nullptr;
    double now_ = 100.0;
};

TEST_F(KestruneTeamplayTest, EachRequestHasItsUrlWithTheCallersValuesEscaped) {
    // None of these calls sends anything: without refreshTeamData the requests stay in the queue,
    // in call order. Seven calls make eight requests, since createTeam also queues a team-data
    // request for the new pair.
    teamplay_->requestBestTeamRank(42);
    teamplay_->requestMyTeamsRank(42);
    teamplay_->buildTeamRequest(13, 24, 42);
    teamplay_->requestTeamRank(5, 6);
    teamplay_->getTeamData(5, 6, false);
    teamplay_->createTeam(3, 9, "Ann", "Bo&x=1", 4, "Red Fox");
    teamplay_->addTeamPoints(3, 9, 25, -1);
    const std::string base = std::string(kClosedPort) + "?action=TEAMPLAY";
    // Order of the signed text: salt, lower id 3, higher id 9, team name, logo id 4, then the two
    // player names. The hash covers the raw "Bo&x=1" while the URL carries "Bo%26x%3D1", so
    // escaping before hashing would change the signature.
    const std::string createText = "salt39Red Fox4AnnBo&x=1";  // the names as they are
    // Reads as salt, 25 points to add, lower id 3, old points 4294967295, higher id 9. The old
    // points stand between the two ids, unlike in the creation text, and -1 becomes 2^32 - 1 both
    // here and in the URL.
    const std::string pointsText = "salt25342949672959";       // -1 old points read unsigned
    const std::vector<std::string> expected = {
        base + "&team_action=GET_BEST_TEAM_RANK&lower_steam_id=42&higher_steam_id=42",
        base + "&team_action=GET_MY_TEAMS_RANK&lower_steam_id=42&higher_steam_id=42",
        base + "&team_action=GET_TEAM_RANKS_FROM_TO&lower_steam_id=13&higher_steam_id=24&team_name=42",
        base + "&team_action=GET_TEAM_RANK&lower_steam_id=5&higher_steam_id=6",
        base + "&team_action=GET_TEAM_LOBBY_DATA&lower_steam_id=5&higher_steam_id=6",
        base +
            "&team_action=CREATE_TEAM&lower_steam_id=3&higher_steam_id=9&lower_name=Ann&higher_name=Bo%26x%3D1"
            "&logo_id=4&teamname=Red%20Fox&hash=" +
            md5Hex(createText),
        base + "&team_action=GET_TEAM_LOBBY_DATA&lower_steam_id=3&higher_steam_id=9",
        base + "&hash=" + md5Hex(pointsText) +
            "&amount_to_add=25&old_points=4294967295&team_action=ADD_TEAM_POINTS&lower_steam_id=3&higher_steam_id=9"};
    std::vector<std::string> urls;
    for (const KestruneTeamplayRequest& r : teamplay_->getQueuedRequests())
        urls.push_back(teamplay_->buildRequestUrl(r));
    EXPECT_EQ(urls, expected);
    // Index 5 is the creation request; an MD5 written in hex has 32 digits.
    EXPECT_EQ(teamplay_->getQueuedRequests()[5].hash.size(), 32u);
}

TEST_F(KestruneTeamplayTest, WithoutTheServiceKeyNoSignedRequestIsMade) {
    teamplay_->setSalt("");
    teamplay_->createTeam(3, 9, "Ann", "Bo", 4, "Red");
    teamplay_->addTeamPoints(3, 9, 25, 10);
    // With a salt these two calls would queue three requests: the creation, its team-data request
    // and the points. The one left carries no hash.
    ASSERT_EQ(teamplay_->getQueuedRequests().size(), 1u);
    EXPECT_EQ(teamplay_->getQueuedRequests()[0].action, R::GET_TEAM_LOBBY_DATA);
}

TEST_F(KestruneTeamplayTest, OneRequestIsInFlightAndSendsAreSpacedUnlessTenWait) {
    // Twelve wait at first and eleven after the first send, both more than ten, so two go out
    // although now_ never moves. The second send leaves ten, and the spacing applies from there.
    for (uint64_t i = 1; i <= 12; ++i) teamplay_->requestTeamRank(i, i + 1);
    // More than ten wait: one goes each free frame whatever the time.
    for (size_t n = 1; n <= 2; ++n) {
        teamplay_->refreshTeamData();
        ASSERT_EQ(teamplay_->getSentRequests().size(), n);
        teamplay_->refreshTeamData();  // one in flight: nothing more
        EXPECT_EQ(teamplay_->getSentRequests().size(), n);
        // Ends the request in flight as failed without waiting for the network; until then the
        // next one cannot go.
        teamplay_->onHttpResponse("", false);
    }
    // Ten left: now the half second counts, measured from the last send.
    teamplay_->refreshTeamData();
    EXPECT_EQ(teamplay_->getSentRequests().size(), 2u);
    // Exactly half a second is not enough, the gap has to be larger: 100.5 sends nothing, 100.51
    // does.
    now_ += 0.5;
    teamplay_->refreshTeamData();
    EXPECT_EQ(teamplay_->getSentRequests().size(), 2u);
    now_ += 0.01;
    teamplay_->refreshTeamData();
    EXPECT_EQ(teamplay_->getSentRequests().size(), 3u);
    // The third request sent is the third one queued, so the queue is served first in, first out.
    // The closing "&" keeps an id such as 30 from matching.
    EXPECT_NE(teamplay_->getSentRequests()[2].find("lower_steam_id=3&"), std::string::npos);
}

TEST_F(KestruneTeamplayTest, WithoutAnAddressRequestsStayQueued) {
    teamplay_->setServerUrl("");
    teamplay_->requestBestTeamRank(7);
    // Five seconds is far beyond the spacing, so it is the address and not the time that holds the
    // request back.
    now_ += 5.0;
    teamplay_->refreshTeamData();
    EXPECT_TRUE(teamplay_->getSentRequests().empty());
    EXPECT_EQ(teamplay_->getQueuedRequests().size(), 1u);
}

TEST_F(KestruneTeamplayTest, TeamDataIsAskedOnceUnlessForcedAndEachOrderIsItsOwnTeam) {
    // Both calls hand out a reference to the same cache entry, which is why the addresses can be
    // compared. The entry exists at once, with a placeholder name until its reply arrives.
    const KestruneTeamData& first = teamplay_->getTeamData(1, 2, false);
    const KestruneTeamData& again = teamplay_->getTeamData(1, 2, false);
    EXPECT_EQ(&first, &again);
    EXPECT_TRUE(first.updating_);
    EXPECT_EQ(first.team_name_, "updating...");
    EXPECT_EQ(teamplay_->getQueuedRequests().size(), 1u);
    teamplay_->getTeamData(1, 2, true);
    teamplay_->getTeamData(2, 1, false);
    // One from the first call, none from the repeat, one forced, and one for the reversed pair,
    // which has an entry of its own.
    EXPECT_EQ(teamplay_->getQueuedRequests().size(), 3u);
    EXPECT_EQ(teamplay_->getTeams().size(), 2u);
    // The key is the two ids written one after the other, lower first; the tests below find the
    // pair 30 and 90 under "3090".
    EXPECT_EQ(KestruneTeamplay::makeTeamKey(12, 345), "12345");
}

TEST_F(KestruneTeamplayTest, ATeamDataReplyFillsTheCacheAndMissingKeysGiveTheDefaults) {
    teamplay_->getTeamData(30, 90, false);
    answer(ok("team_name=\"Red Fox\"\nlogo_id=3\nteam_points=120\n"));
    const KestruneTeamData& team = teamplay_->getTeams().at("3090");
    EXPECT_EQ(team.team_name_, "Red Fox");
    EXPECT_EQ(team.logo_id_, 3);
    EXPECT_EQ(team.team_points_, 120);
    EXPECT_EQ(team.lower_steam_id_, 30u);
    EXPECT_EQ(team.higher_steam_id_, 90u);
    EXPECT_FALSE(team.updating_);
    // Forced, because the entry already exists and a plain call would queue nothing for answer to
    // send. The reply is written into the same entry, so the reference taken above shows the new
    // values.
    teamplay_->getTeamData(30, 90, true);
    answer(ok("other=1\n"));
    EXPECT_EQ(team.team_name_, "");
    EXPECT_EQ(team.logo_id_, -1);
    EXPECT_EQ(team.team_points_, 0);
}

TEST_F(KestruneTeamplayTest, AFailedOrUnreadableReplyFreesTheClientAndChangesNothing) {
    teamplay_->getTeamData(30, 90, false);
    // The body would be a good team reply; the status 500 alone keeps it from being used.
    answer("HTTP/1.0 500 Internal Server Error\r\n\r\nteam_name=\"x\"\n");
    const KestruneTeamData& team = teamplay_->getTeams().at("3090");
    EXPECT_TRUE(team.updating_);
    EXPECT_EQ(team.team_name_, "updating...");
    teamplay_->getTeamData(30, 90, true);
    // One byte over the limit, so the size is what makes this reply unusable.
    answer(ok(std::string(KestruneTeamplay::kMaxReplyBytes + 1, 'a')));
    EXPECT_TRUE(team.updating_);
    EXPECT_EQ(teamplay_->getCurrentRequest().action, R::NONE);
}

TEST_F(KestruneTeamplayTest, RankRepliesReachEveryListenerInOrderAndCreationRepliesAreNotRead) {
    std::vector<std::string> calls;
    RankListener a("a", calls), b("b", calls);
    teamplay_->addListener(&a);
    teamplay_->addListener(&b);
    // Adding a listener again moves it behind the others instead of doubling it, hence "b" before
    // "a" in the calls below.
    teamplay_->addListener(&a);  // once, at the end
    EXPECT_EQ(teamplay_->getListenerCount(), 2u);
    teamplay_->removeListener(nullptr);
    teamplay_->requestBestTeamRank(7);
    teamplay_->buildTeamRequest(13, 24, 7);
    teamplay_->createTeam(3, 9, "Ann", "Bo", 1, "Red");
    // The three answers go out in queue order: best rank, rank page, creation. The third one,
    // rank=6, leaves no line in the calls.
    answer(ok("rank=4\n"));
    answer(ok("rank=5\n"));
    answer(ok("rank=6\n"));
    EXPECT_EQ(calls, (std::vector<std::string>{"b best 4 7", "a best 4 7", "b page 5 13", "a page 5 13"}));
    // The team-data request that follows a creation is still waiting.
    ASSERT_EQ(teamplay_->getQueuedRequests().size(), 1u);
    EXPECT_EQ(teamplay_->getQueuedRequests()[0].action, R::GET_TEAM_LOBBY_DATA);
    // The listeners live on this function's stack, while the client lasts until TearDown, so they
    // are taken out first.
    teamplay_->removeListener(&a);
    teamplay_->removeListener(&b);
}

TEST_F(KestruneTeamplayTest, OnlyTheReplyToTheRequestInFlightCounts) {
    teamplay_->getTeamData(30, 90, false);
    // A reply while nothing is in flight, and one to another request, change nothing.
    teamplay_->onHttpReply(0, "team_name=\"stray\"\n", true);
    HTTPTestServer server("");  // holds the request until it goes
    teamplay_->setServerUrl(server.url("/"));
    teamplay_->refreshTeamData();
    ASSERT_EQ(teamplay_->getCurrentRequest().action, R::GET_TEAM_LOBBY_DATA);
    teamplay_->onHttpReply(987654, "team_name=\"stray\"\n", true);
    EXPECT_EQ(teamplay_->getCurrentRequest().action, R::GET_TEAM_LOBBY_DATA);
    EXPECT_EQ(teamplay_->getTeams().at("3090").team_name_, "updating...");
}

}  // namespace
