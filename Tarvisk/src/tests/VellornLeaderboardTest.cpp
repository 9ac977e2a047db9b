// The leaderboard client: its requests (one at a time, query values encoded), the replies it takes (only its
// own, refused whole when damaged or oversized), the overlay's layout, and a round trip through a stand-in of
// the service on Python's http.server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Network/NetworkEntity.h"
#include "Tarvisk/events/VellornLeaderboard.h"
#include "TestSupport/LogCapture.h"

namespace {

// Port 1 refuses at once: requests start, and nothing but the test's own replies reach the client.
constexpr const char* kNowhere = "http://127.0.0.1:1";

// Index 3 is missing, so a reader that stops at the first gap returns three entries and never
// reaches Entry[4]. Entry[1] has a value without a decimal point and Entry[2] has none at all,
// which covers the whole-number and the default case in one reply.
const char* kThreeAndAGap =
    "Entry[0]\n{\n  user = \"ann\"\n  rank = 0\n  value = 83.5\n}\n"
    "Entry[1]\n{\n  user = \"bo\"\n  rank = 1\n  value = 90\n}\n"
    "Entry[2]\n{\n  user = \"cy\"\n  rank = 2\n}\n"
    "Entry[4]\n{\n  user = \"after the gap\"\n}\n";

// A fresh network entity exists before each test body runs, so a board made there has something to
// send through. Being declared first, it is also destroyed after the log capture.
class VellornLeaderboardTest : public ::testing::Test {
protected:
    NetworkEntity network_;
    LogCapture log_;
};

TEST_F(VellornLeaderboardTest, ABoardRequestRegistersTheClientAndASecondOneSendsNothing) {
    VellornLeaderboard board(kNowhere);
    EXPECT_EQ(VellornLeaderboard("").getServerUrl(), VellornLeaderboard::kDefaultEndpoint);
    EXPECT_EQ(board.getState(), VellornLeaderboard::STATE_IDLE);
    ASSERT_TRUE(board.requestLeaderboard(3, 0, 20, VellornLeaderboard::ORDER_ASCENDING));
    EXPECT_EQ(board.getLastUrl(), std::string(kNowhere) + "/?action=GET_LEADERBOARD&track_id=3&from=0&to=20&order=asc");
    EXPECT_EQ(board.getState(), VellornLeaderboard::STATE_LIST_PENDING);
    // The id is compared again after the three refused calls. An unchanged id matters because
    // replies are matched by it: if a refused call replaced it, the answer to the first request
    // would no longer be recognised.
    const uint32_t pending = board.getPendingRequestId();
    EXPECT_NE(pending, 0u);
    EXPECT_FALSE(board.requestLeaderboard(3, 0, 5, 2));
    EXPECT_FALSE(board.submitRank(3, LeaderboardEntry{"late", 0, 1.0f}));
    EXPECT_FALSE(board.clearLeaderboard(3));
    EXPECT_EQ(board.getPendingRequestId(), pending) << "nothing sent while a request waits";
    // The refused list request asked for to=5, so finding to=20 shows that a refusal does not
    // overwrite the last address either.
    EXPECT_NE(board.getLastUrl().find("to=20"), std::string::npos);
}

// Each case gets its own board because a board with a request waiting refuses the next one. The
// order argument adds order=desc for 2 and is left out of the query for 0 and for 3, so an unknown
// order still sends a valid request.
TEST_F(VellornLeaderboardTest, EachRequestIsBuiltWithItsQueryEncoded) {
    struct Case {
        const char* what;
        std::function<bool(VellornLeaderboard&)> send;
        std::string url;
        VellornLeaderboard::State state;
    };
    const Case cases[] = {
        {"no order", [](VellornLeaderboard& b) { return b.requestLeaderboard(3, 0, 20, 0); },
         "/?action=GET_LEADERBOARD&track_id=3&from=0&to=20", VellornLeaderboard::STATE_LIST_PENDING},
        {"descending", [](VellornLeaderboard& b) { return b.requestLeaderboard(7, 5, 9, 2); },
         "/?action=GET_LEADERBOARD&track_id=7&from=5&to=9&order=desc", VellornLeaderboard::STATE_LIST_PENDING},
        {"another order", [](VellornLeaderboard& b) { return b.requestLeaderboard(7, 5, 9, 3); },
         "/?action=GET_LEADERBOARD&track_id=7&from=5&to=9", VellornLeaderboard::STATE_LIST_PENDING},
        {"a result",
         [](VellornLeaderboard& b) {
             // Without encoding, this name would end the user_id at the ampersand and add a second
             // action to the query. The space becomes %20, the ampersand %26 and the equals sign
             // %3D.
             return b.submitRank(3, LeaderboardEntry{"a b&action=x", 0, 83.456f});
         },
         "/?action=SET_RANK&user_id=a%20b%26action%3Dx&track_id=3&value=83.456",
         VellornLeaderboard::STATE_SUBMIT_PENDING},
        {"six digits",
         [](VellornLeaderboard& b) {
             // Values are written with six significant digits, not a fixed number of decimals:
             // 1234.5678 becomes 1234.57, while 83.456 above keeps its three decimals.
             return b.submitRank(3, LeaderboardEntry{"ann", 0, 1234.5678f});
         },
         "/?action=SET_RANK&user_id=ann&track_id=3&value=1234.57", VellornLeaderboard::STATE_SUBMIT_PENDING},
        {"a clear", [](VellornLeaderboard& b) { return b.clearLeaderboard(4); },
         "/?action=CLEAR_LEADERBOARD&track_id=4", VellornLeaderboard::STATE_CLEAR_PENDING},
    };
    for (const Case& c : cases) {
        VellornLeaderboard board(kNowhere);
        ASSERT_TRUE(c.send(board)) << c.what;
        EXPECT_EQ(board.getLastUrl(), kNowhere + c.url) << c.what;
        EXPECT_EQ(board.getState(), c.state) << c.what;
    }
}

// The entry put in by hand shows whether a reply was taken. A reply with the id one higher, and
// one that arrives without any id, leave both that entry and the pending state alone. The matching
// id then replaces the entry instead of adding to it, giving 3 and not 4.
TEST_F(VellornLeaderboardTest, OnlyTheReplyToTheWaitingRequestCounts) {
    VellornLeaderboard board(kNowhere);
    board.entries_.push_back(LeaderboardEntry{"kept", 0, 1.0f});
    ASSERT_TRUE(board.requestLeaderboard(3, 0, 20, 1));
    const uint32_t id = board.getPendingRequestId();
    board.onHttpReply(id + 1, kThreeAndAGap, true);
    board.onHttpResponse(kThreeAndAGap, true);
    EXPECT_EQ(board.getState(), VellornLeaderboard::STATE_LIST_PENDING) << "other listeners' replies are not ours";
    ASSERT_EQ(board.entries_.size(), 1u);
    board.onHttpReply(id, kThreeAndAGap, true);
    EXPECT_EQ(board.getState(), VellornLeaderboard::STATE_REPLY_RECEIVED);
    ASSERT_EQ(board.entries_.size(), 3u) << "up to the first missing index";
    EXPECT_EQ(board.entries_[0].user_, "ann");
    EXPECT_FLOAT_EQ(board.entries_[0].value_, 83.5f);
    EXPECT_EQ(board.entries_[1].rank_, 1);
    EXPECT_FLOAT_EQ(board.entries_[1].value_, 90.0f) << "a whole number reads as a value too";
    EXPECT_FLOAT_EQ(board.entries_[2].value_, 0.0f);
    // This late reply holds one entry, so accepting it would shrink the board from 3 to 1.
    board.onHttpReply(id, "Entry[0]\n{\n  user = \"late\"\n}\n", true);
    EXPECT_EQ(board.entries_.size(), 3u) << "a second reply to the same request is not waited for";
}

TEST_F(VellornLeaderboardTest, RepliesThatAreNotABoardLeaveTheEntries) {
    // The loop runs up to and including kMaxEntries, which makes exactly one entry more than the
    // limit. The numbering has no gap, so the count alone is what gets the reply refused.
    std::string many;
    for (size_t i = 0; i <= VellornLeaderboard::kMaxEntries; ++i)
        many += "Entry[" + std::to_string(i) + "]\n{\n  rank = " + std::to_string(i) + "\n}\n";
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        size_t entries;  // after the reply; the board held 1
    };
    // The expected count separates two outcomes. A readable reply without a usable first entry is
    // an empty board and clears the old one, giving 0; a refused reply leaves the held entry,
    // giving 1. The error case carries three good entries after its flag, so the flag by itself
    // must cause the refusal.
    const Case cases[] = {
        {"a first entry numbered 1", "Entry[1]\n{\n  user = \"bo\"\n}\n", true, 0},
        {"no entries", "count = 0\n", true, 0},
        {"the service's error", std::string("server_error = 1\n") + kThreeAndAGap, true, 1},
        {"a failed request", "", false, 1},
        {"too many entries", many, true, 1},
        {"an oversized user", "Entry[0]\n{\n  user = \"" + std::string(65, 'u') + "\"\n}\n", true, 1},
    };
    for (const Case& c : cases) {
        VellornLeaderboard board(kNowhere);
        board.entries_.push_back(LeaderboardEntry{"kept", 0, 1.0f});
        ASSERT_TRUE(board.requestLeaderboard(3, 0, 20, 1));
        board.onHttpReply(board.getPendingRequestId(), c.reply, c.ok);
        EXPECT_EQ(board.entries_.size(), c.entries) << c.what;
        // The wait has to end even for a refused reply, since a board left pending would turn down
        // every later request.
        EXPECT_EQ(board.getState(), VellornLeaderboard::STATE_REPLY_RECEIVED) << c.what << ": the wait ends";
    }
    VellornLeaderboard board(kNowhere);
    board.entries_.push_back(LeaderboardEntry{"kept", 0, 1.0f});
    // The reply text is a valid board, so it is the kind of request that was waiting, not the
    // content, that keeps it from being read.
    ASSERT_TRUE(board.submitRank(3, LeaderboardEntry{"ann", 0, 2.0f}));
    board.onHttpReply(board.getPendingRequestId(), kThreeAndAGap, true);
    EXPECT_EQ(board.entries_.size(), 1u) << "a submission's reply is no board";
    EXPECT_TRUE(board.requestLeaderboard(3, 0, 20, 1)) << "after a reply the next request goes out";
}

// The address scheme cannot be fetched, so the call returns false. The state must stay idle then,
// because no reply would ever arrive to end a wait.
TEST_F(VellornLeaderboardTest, WithoutANetworkOrAFetchableAddressNothingWaits) {
    VellornLeaderboard board("ftp://example");
    EXPECT_FALSE(board.requestLeaderboard(3, 0, 20, 1));
    EXPECT_EQ(board.getState(), VellornLeaderboard::STATE_IDLE) << "a request that never started is not waited for";
}

TEST_F(VellornLeaderboardTest, TheOverlayDrawsEachTextOverItsWhiteShadow) {
    VellornLeaderboard board(kNowhere);
    EXPECT_EQ(board.layout(20, 80, "Leaderboard").size(), 2u) << "the title alone";
    board.entries_ = {LeaderboardEntry{"ann", 0, 83.456f}, LeaderboardEntry{"abcdefghijklmnopqrstu", 1, 3600.0f}};
    // The pending request is what brings in the "Downloading..." text. With the title and three
    // texts for each of two entries that makes 8 texts, or 16 with their shadows.
    ASSERT_TRUE(board.requestLeaderboard(3, 0, 20, 1));
    const auto texts = board.layout(20, 80, "Leaderboard");
    ASSERT_EQ(texts.size(), 16u);
    const RGBA_float white{1, 1, 1, 1}, red{0.8f, 0, 0, 1}, yellow{0.8f, 0.8f, 0, 1}, gold{1, 0.8f, 0, 1};
    struct Expected {
        float x, y;
        int size;
        RGBA_float colour;
        std::string text;
    };
    // Positions follow from the origin (20, 80): the title is 18 right and 20 down, and rows are
    // 22 apart, at 143 and 165. Rank 0 is shown as 1. The time is minutes, seconds and hundredths,
    // cut and not rounded, so 83.456 gives 01:23:45, and 3600 gives 60:00:00 because minutes do
    // not roll over into hours. The 21-letter name keeps 19 letters and gets two dots.
    const Expected expected[] = {{38, 100, 32, red, "Leaderboard"},
                                 {180, 100, 16, yellow, "Downloading..."},
                                 {40, 143, 16, red, "1"},
                                 {70, 143, 16, gold, "ann"},
                                 {210, 143, 16, red, "01:23:45"},
                                 {40, 165, 16, red, "2"},
                                 {70, 165, 16, gold, "abcdefghijklmnopqrs.."},
                                 {210, 165, 16, red, "60:00:00"}};
    // Shadow and text come in pairs with the shadow first, so texts drawn in list order land on
    // top. The shadow sits one unit right and down.
    for (size_t i = 0; i < 8; ++i) {
        const auto& shadow = texts[2 * i];
        const auto& text = texts[2 * i + 1];
        const Expected& e = expected[i];
        EXPECT_EQ(text.text, e.text);
        EXPECT_FLOAT_EQ(text.x, e.x) << e.text;
        EXPECT_FLOAT_EQ(text.y, e.y) << e.text;
        EXPECT_EQ(text.size, e.size) << e.text;
        EXPECT_EQ(text.colour, e.colour) << e.text;
        EXPECT_EQ(shadow.text, e.text);
        EXPECT_FLOAT_EQ(shadow.x, e.x + 1) << e.text;
        EXPECT_FLOAT_EQ(shadow.y, e.y + 1) << e.text;
        EXPECT_EQ(shadow.colour, white) << e.text;
    }
    // The result is the number of entries, 2, and not the 16 texts of the layout.
    EXPECT_EQ(board.drawLeaderboard(20, 80, "Leaderboard", "font.ttf"), 2) << "without a renderer, still counted";
    EXPECT_EQ(VellornLeaderboard::formatTime(-3.0f), "00:00:00");
}

// The service stand-in runs as a child that ends by itself once it has answered, or after its own time limit.
class Service {
public:
    // fgets blocks until the child prints its first line, so once the constructor returns with a
    // port the child has announced it. If the start or the parsing fails, port_ stays 0, which the
    // test checks before it connects. The quotes keep a script path with spaces in one piece.
    Service() {
        const std::string script =
            (std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/src/tests/leaderboard_service.py").string();
        pipe_ = popen(("python3 \"" + script + "\"").c_str(), "r");
        char line[64] = {};
        if (pipe_ && std::fgets(line, sizeof line, pipe_)) std::sscanf(line, "port %d", &port_);
    }
    // pclose waits for the child to exit, so this returns when the child has ended by itself.
    ~Service() {
        if (pipe_) pclose(pipe_);
    }
    // A copy would hold the same stream and close it a second time.
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    int port() const { return port_; }

private:
    FILE* pipe_ = nullptr;
    int port_ = 0;
};

// Pumps the network entity until the board has its reply, bounded in wall time.
bool waitForReply(NetworkEntity& network, const VellornLeaderboard& board) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A new request moves the state back to pending, so the same board can be waited on again.
    // FrameMove has to be called in the loop, because the reply reaches the board through it.
    while (board.getState() != VellornLeaderboard::STATE_REPLY_RECEIVED &&
           std::chrono::steady_clock::now() < deadline) {
        network.FrameMove();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The state is read again since the loop may also have ended at the deadline.
    return board.getState() == VellornLeaderboard::STATE_REPLY_RECEIVED;
}

TEST_F(VellornLeaderboardTest, APythonServiceReadsTheEncodedResultAndAnswersTheBoard) {
    Service service;
    ASSERT_GT(service.port(), 0) << "the service stand-in did not start";
    VellornLeaderboard board("http://127.0.0.1:" + std::to_string(service.port()));
    // The name holds characters with a meaning of their own in an address: ampersand, percent
    // sign, slash and question mark. The list request follows only after this reply, as the board
    // allows one request at a time.
    ASSERT_TRUE(board.submitRank(3, LeaderboardEntry{"Ann&co%1/x?y", 0, 83.45f}));
    ASSERT_TRUE(waitForReply(network_, board));
    ASSERT_TRUE(board.requestLeaderboard(3, 0, 20, VellornLeaderboard::ORDER_ASCENDING));
    ASSERT_TRUE(waitForReply(network_, board));
    ASSERT_EQ(board.entries_.size(), 3u) << "the service answers three entries and one after a gap";
    EXPECT_EQ(board.entries_[0].user_, "Ann&co%1/x?y") << "the user id came through the query whole";
    EXPECT_FLOAT_EQ(board.entries_[0].value_, 83.45f);
    EXPECT_EQ(board.entries_[2].user_, "cy");
    EXPECT_FLOAT_EQ(board.entries_[2].value_, 101.25f);
}

}  // namespace

namespace {

TEST(LeaderboardReplySeedsTest, EverySeedOfTheFuzzTargetIsReadOrRefusedAsItsNameSays) {
    LogCapture log;
    struct Case {
        const char* seed;
        bool reads;
        size_t entries;
    };
    // A value that is no number reads as none (0); a block cut before its end holds no entry.
    const Case cases[] = {{"00_three_and_a_gap", true, 3}, {"01_server_error", false, 0}, {"02_first_missing", true, 0},
                          {"03_long_user", false, 0},      {"04_not_a_number", true, 1},  {"05_cut", true, 0}};
    const std::filesystem::path folder =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/src/fuzz/corpus/leaderboard_reply_fuzzer";
    // Counting the files catches a seed added without a case, and opening each one by name below
    // catches a case whose seed is gone. The cast to void keeps the loop variable from being
    // reported as unused.
    size_t seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) (void)file, ++seeds;
    EXPECT_EQ(seeds, std::size(cases)) << "every seed has its case";
    for (const Case& c : cases) {
        std::ifstream in(folder / c.seed, std::ios::binary);
        ASSERT_TRUE(in) << c.seed;
        const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Starting with one recognisable entry tells the outcomes apart: a reply that reads
        // replaces it, even with an empty board, and a refused one must leave it there.
        std::vector<LeaderboardEntry> entries(1, LeaderboardEntry{"before", 7, 1.5f});
        EXPECT_EQ(VellornLeaderboard::readBoardReply(reply, entries), c.reads) << c.seed;
        if (c.reads) {
            EXPECT_EQ(entries.size(), c.entries) << c.seed;
        } else {
            ASSERT_EQ(entries.size(), 1u) << c.seed;
            EXPECT_EQ(entries[0].user_, "before") << c.seed << ": a refused reply leaves the entries";
        }
    }
}

}  // namespace
