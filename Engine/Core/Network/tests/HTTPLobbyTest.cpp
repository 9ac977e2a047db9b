/*
 * Feeds web replies by hand into an HTTPLobby and checks what its listener hears. A reply goes in
 * through onHttpResponse, and the answers come out of the next update, so each check follows an
 * update call. No web server is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Network/HTTPLobby.h"
#include "Network/NetworkEntity.h"

namespace {

struct Answers : UserLobbyListener {
    std::vector<std::vector<uint64_t>> lists;
    std::vector<std::pair<uint64_t, LobbyParams>> params;
    std::vector<std::pair<uint64_t, bool>> creates, joins;
    void onLobbyListResponse(const std::vector<uint64_t>& ids) override { lists.push_back(ids); }
    void onLobbyParamsResponse(uint64_t id, const LobbyParams& p) override { params.emplace_back(id, p); }
    void onLobbyCreateResponse(uint64_t id, bool ok, const LobbyParams&) override { creates.emplace_back(id, ok); }
    void onLobbyJoinResponse(uint64_t id, bool ok) override { joins.emplace_back(id, ok); }
};

// Entry[1] is missing on purpose: reading stops there, so Entry[2] must not show up as a session.
const char* kReply =
    "Entry[0]\n{\nhost_ip = \"10.0.0.1\"\nhost_user_name = \"ann\"\ngame_params = \"yard\"\nactive_users = 3\n}\n"
    "Entry[2]\n{\nhost_ip = \"10.0.0.3\"\n}\n";

TEST(HTTPLobby, ListsTheSessionsOfAReplyUpToTheFirstMissingIndex) {
    NetworkEntity entity;
    HTTPLobby lobby(entity, "http://127.0.0.1:1");
    Answers answers;
    EXPECT_TRUE(lobby.searchOpenLobbies({{"game_version", "13"}}));
    EXPECT_TRUE(lobby.searchOpenLobbies({}));
    lobby.onHttpResponse(kReply, true);
    lobby.update(answers);
    lobby.update(answers);
    ASSERT_EQ(answers.lists.size(), 1u) << "two requests, one reply, one list";
    // Entry[0] is listed as lobby 1, so ids start one above the index and 0 stays free to mean no
    // lobby.
    EXPECT_EQ(answers.lists[0], (std::vector<uint64_t>{1}));
    ASSERT_EQ(lobby.getSessions().size(), 1u);
    EXPECT_EQ(lobby.getSessions()[0].active_users, 3);

    EXPECT_TRUE(lobby.getLobbyParams(1));
    EXPECT_FALSE(lobby.getLobbyParams(2));
    lobby.update(answers);
    // The data come back under lobby names: host_user_name as game_name and game_params as level.
    // The user count is left out and is read from the session instead.
    ASSERT_EQ(answers.params.size(), 1u);
    EXPECT_EQ(answers.params[0].second,
              (LobbyParams{{"host_ip", "10.0.0.1"}, {"game_name", "ann"}, {"level", "yard"}}));
}

TEST(HTTPLobby, ErrorsAndUnreadableRepliesKeepTheListAndEmptyRepliesEmptyIt) {
    NetworkEntity entity;
    HTTPLobby lobby(entity, "");
    Answers answers;
    lobby.onHttpResponse(kReply, true);
    lobby.update(answers);
    // The rows run in order on one lobby, so the list count adds up: two failures leave it at 1,
    // then an empty reply and a new entry raise it to 2 and 3.
    const struct {
        const char* reply;
        bool ok;
        size_t sessions;
        size_t lists;
    } cases[] = {{"server_error = \"down\"\n", true, 1, 1},
                 {kReply, false, 1, 1},
                 {"other = 1\n", true, 0, 2},
                 {"Entry[0]\n{\nactive_users = \"many\"\n}\n", true, 1, 3}};
    for (const auto& c : cases) {
        lobby.onHttpResponse(c.reply, c.ok);
        lobby.update(answers);
        EXPECT_EQ(lobby.getSessions().size(), c.sessions) << c.reply;
        EXPECT_EQ(answers.lists.size(), c.lists) << c.reply;
    }
    // The last row gave the user count as text, which keeps the session but leaves its count at 0.
    EXPECT_EQ(lobby.getSessions()[0].active_users, 0);
}

TEST(HTTPLobby, CreateAndJoinAreAnsweredOnTheNextUpdate) {
    NetworkEntity entity;
    HTTPLobby lobby(entity, "");
    Answers answers;
    // The return value is false here, yet the next update still reports lobby 1 as created.
    EXPECT_FALSE(lobby.createLobby({{"name", "x"}}, 8));
    EXPECT_FALSE(lobby.joinLobby(0));
    // Lobby 4 was never listed and is accepted all the same; only id 0 is turned down above.
    EXPECT_TRUE(lobby.joinLobby(4));
    EXPECT_TRUE(answers.creates.empty());
    lobby.update(answers);
    EXPECT_EQ(answers.creates, (std::vector<std::pair<uint64_t, bool>>{{1, true}}));
    EXPECT_EQ(answers.joins, (std::vector<std::pair<uint64_t, bool>>{{4, true}}));
    EXPECT_FALSE(lobby.setLobbyParam(1, "a", "b"));
    EXPECT_EQ(lobby.getNumLobbyMembers(1), 0u);
    EXPECT_EQ(lobby.getSingleLobbyParam(1, "a"), "");
}

}  // namespace
