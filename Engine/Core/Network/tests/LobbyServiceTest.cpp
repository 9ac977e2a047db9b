/*
 * Runs the lobby service between real network entities on the loopback interface: a host serving
 * lobbies through HostedLobbyBackend and a joiner asking through RemoteLobbyBackend. A request
 * leaves in one frame and its answer reaches the listener in a later one, so the tests step the
 * frames of the entities they name until a condition holds, and only then check. An entity left
 * out of that list does not move. Beside the normal path the tests cover lost connections,
 * damaged, forged and flooding messages, and crowds of strangers. The last tests check the wire
 * format alone, without any network.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Network/LobbyServer.h"
#include "Network/LobbyWire.h"
#include "Network/NetworkEntity.h"
#include "Network/RakNetBackend.h"
#include "Network/RemoteLobbyBackend.h"
#include "TestSupport/LogCapture.h"
#include "TwoHosts.h"

namespace {

using two_hosts::framesUntil;
using two_hosts::portOf;

// Keeps the answers in order of arrival, so a test can wait for a list to grow and then look at
// the newest entry.
struct LobbyAnswers : UserLobbyListener {
    std::vector<std::vector<uint64_t>> lists;
    std::vector<std::pair<uint64_t, LobbyParams>> params;
    std::vector<std::pair<uint64_t, bool>> joins, creates;
    void onLobbyListResponse(const std::vector<uint64_t>& ids) override { lists.push_back(ids); }
    void onLobbyParamsResponse(uint64_t id, const LobbyParams& p) override { params.emplace_back(id, p); }
    void onLobbyJoinResponse(uint64_t id, bool ok) override { joins.emplace_back(id, ok); }
    void onLobbyCreateResponse(uint64_t id, bool ok, const LobbyParams&) override { creates.emplace_back(id, ok); }
};

// A hosting computer and a joining one.
struct LobbyPair : two_hosts::TwoHosts {
    NetworkEntity& host = first;
    NetworkEntity& joiner = second;
    LobbyAnswers hostAnswers, joinerAnswers;
    // Both pointers are borrowed: the entities own the back ends, so a pointer is good only while
    // its back end stays set.
    HostedLobbyBackend* served = nullptr;
    RemoteLobbyBackend* remote = nullptr;
    uint64_t lobby = 0;

    void SetUp() override {
        TwoHosts::SetUp();
        // A failed ASSERT in the base leaves only the base's function, so without this check the
        // setup would go on with hosts that never came up.
        if (HasFatalFailure()) return;
        auto hosted = std::make_unique<HostedLobbyBackend>(host);
        // Taken before the move, after which the local owner is empty.
        served = hosted.get();
        host.setLobbyBackend(std::move(hosted));
        host.addLobbyListener(&hostAnswers);
        host.startNetworking(0);
        ASSERT_TRUE(host.createLobby({{"name", "yard"}, {"laps", "2"}}, 4));
        // The lobby's id is known only from the create answer, and every test needs it, so the
        // setup waits for that answer here.
        ASSERT_TRUE(framesUntil({&host}, [&] { return hostAnswers.creates.size() == 1; }));
        lobby = hostAnswers.creates[0].first;
        ASSERT_TRUE(hostAnswers.creates[0].second);

        auto owned = std::make_unique<RemoteLobbyBackend>(joiner, "127.0.0.1", portOf(host.getLocalAddress()));
        remote = owned.get();
        joiner.setLobbyBackend(std::move(owned));
        joiner.addLobbyListener(&joinerAnswers);
    }
};

TEST_F(LobbyPair, AJoinerFindsJoinsAndReadsTheHostsLobbyAndBecomesItsPeer) {
    // Asked before the connection is open: the request waits for it.
    ASSERT_TRUE(joiner.searchOpenLobbies({{"name", "yard"}}));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joinerAnswers.lists.size() == 1; }));
    EXPECT_EQ(remote->getHostGUID(), host.getLocalPeer());
    EXPECT_EQ(joinerAnswers.lists[0], std::vector<uint64_t>{lobby});
    ASSERT_TRUE(joiner.searchOpenLobbies({{"name", "ridge"}}));
    ASSERT_TRUE(joiner.getLobbyParams(lobby));
    // Both requests went out together, and waiting for the second answer is enough because the
    // host answers in order. The search for a name no lobby has must still bring a list, an empty
    // one; at() throws if it did not come.
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joinerAnswers.params.size() == 1; }));
    EXPECT_EQ(joinerAnswers.lists.at(1), std::vector<uint64_t>{});
    EXPECT_EQ(findLobbyParam(joinerAnswers.params[0].second, "laps"), "2");

    ASSERT_TRUE(joiner.joinLobby(lobby));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joinerAnswers.joins.size() == 1; }));
    EXPECT_TRUE(joinerAnswers.joins[0].second);
    EXPECT_EQ(joiner.getJoinedLobby(), lobby);
    EXPECT_EQ(joiner.getLobbyOwner(lobby), host.getLocalPeer());
    // This count comes from the host's snapshot and takes in the owner and the joiner.
    EXPECT_EQ(joiner.getNumLobbyMembers(lobby), 2u);
    EXPECT_FALSE(joiner.isHost(0));
    EXPECT_TRUE(joiner.isHost(host.getLocalPeer()));
    // The join connects the joiner to the members as peers.
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return host.isPeerConnection(joiner.getLocalPeer()); }));

    // The owner's data reach the joiner; the joiner may not write them, only its own member data.
    ASSERT_TRUE(host.setLobbyParam(lobby, "state", "racing"));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joiner.getSingleLobbyParam(lobby, "state") == "racing"; }));
    // The refusal is in the return value, so no frames are needed. The joiner is a member but not
    // the owner.
    EXPECT_FALSE(joiner.setLobbyParam(lobby, "state", "mine"));
    EXPECT_TRUE(joiner.setLobbyMemberParam(lobby, "ready", "1"));
    // An id one higher names a lobby the joiner is not in, so even member data are refused.
    EXPECT_FALSE(joiner.setLobbyMemberParam(lobby + 1, "ready", "1"));

    joiner.leaveLobby(lobby);
    // Waits on the host's count because the leave has to travel there first.
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return host.getNumLobbyMembers(lobby) == 1; }));
    // The count of 1 listed before the join does not come back: after leaving, the joiner knows no
    // count until it asks for the data again.
    EXPECT_EQ(joiner.getNumLobbyMembers(lobby), 0u);
}

TEST_F(LobbyPair, TheListGivesAJoinerTheMemberCountOfALobbyItIsNotIn) {
    // Notes the number of answers before asking, then waits for exactly one more, so an answer
    // from an earlier call cannot pass for the new one. It is false when the request is refused or
    // no answer comes.
    const auto askParams = [&] {
        const size_t before = joinerAnswers.params.size();
        return joiner.getLobbyParams(lobby) &&
               framesUntil({&host, &joiner}, [&] { return joinerAnswers.params.size() == before + 1; });
    };
    ASSERT_TRUE(askParams());
    // Only the owner is in the lobby so far.
    EXPECT_EQ(joiner.getNumLobbyMembers(lobby), 1u);
    // The count travels beside the owner's data, which reach the joiner as the owner wrote them.
    EXPECT_EQ(joinerAnswers.params.back().second, (LobbyParams{{"name", "yard"}, {"laps", "2"}}));

    // An owner that writes the count's key itself does not set the count.
    ASSERT_TRUE(host.setLobbyParam(lobby, LobbyWire::kMemberCountKey, "9"));
    ASSERT_TRUE(askParams());
    EXPECT_EQ(joiner.getNumLobbyMembers(lobby), 1u);
    EXPECT_EQ(findLobbyParam(joinerAnswers.params.back().second, LobbyWire::kMemberCountKey), "");

    ASSERT_TRUE(joiner.joinLobby(lobby));
    // From here the count comes from the snapshot of a joined lobby, no longer from the last
    // listing.
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joiner.getNumLobbyMembers(lobby) == 2; }));
    joiner.leaveLobby(lobby);
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return host.getNumLobbyMembers(lobby) == 1; }));
    // Leaving drops the snapshot, and the older listed count is not used in its place; the fresh
    // request below brings back 1.
    EXPECT_EQ(joiner.getNumLobbyMembers(lobby), 0u);
    ASSERT_TRUE(askParams());
    EXPECT_EQ(joiner.getNumLobbyMembers(lobby), 1u);

    // What the host's answer may carry as a count: a whole number up to a lobby's members, or none.
    const std::vector<std::pair<std::string, uint32_t>> counts = {
        {"3", 3}, {"16", 16}, {"17", 0}, {"-1", 0}, {"2x", 0}, {"", 0}, {"007", 0}, {" 4", 0},
    };
    // 16 is the highest count taken and 17 already gives 0. A sign, a leading space, a trailing
    // letter or leading zeros also give 0 rather than a partly read number.
    for (size_t i = 0; i < counts.size(); ++i) {
        SCOPED_TRACE(counts[i].first);
        LobbyWire::Message answer;
        answer.kind = LobbyWire::PARAMS;
        // Each round uses a fresh id, 500 to 507, so a count left from an earlier round cannot
        // satisfy the check.
        answer.lobby = 500 + i;
        answer.pairs = {{"name", "far"}, {LobbyWire::kMemberCountKey, counts[i].first}};
        ByteWriter body;
        LobbyWire::write(body, answer);
        const size_t before = joinerAnswers.params.size();
        // The answer is written by hand and sent past the host's lobby back end. The joiner takes
        // it because it arrives on the host's connection. Even with an unusable count the rest of
        // the data is delivered.
        ASSERT_TRUE(host.sendLobbyServiceMessage(body, joiner.getLocalPeer()));
        ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joinerAnswers.params.size() == before + 1; }));
        EXPECT_EQ(joiner.getNumLobbyMembers(answer.lobby), counts[i].second);
        EXPECT_EQ(joinerAnswers.params.back().second, (LobbyParams{{"name", "far"}}));
    }
}

TEST_F(LobbyPair, AJoinerWhoseConnectionClosesLeavesTheLobby) {
    ASSERT_TRUE(joiner.joinLobby(lobby));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return host.getNumLobbyMembers(lobby) == 2; }));
    // The test calls no leaveLobby, so the host has to take the member out when the connection
    // goes.
    joiner.setLobbyBackend(nullptr);
    joiner.setNetworkBackend(nullptr);
    // Only the host is stepped, as the joiner has no network left.
    ASSERT_TRUE(framesUntil({&host}, [&] { return host.getNumLobbyMembers(lobby) == 1; }));
    EXPECT_EQ(host.getLobbyOwner(lobby), host.getLocalPeer());
}

TEST_F(LobbyPair, AJoinerKnocksAgainUntilALobbyHostComesBackOnItsAddress) {
    ASSERT_TRUE(joiner.searchOpenLobbies({}));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joinerAnswers.lists.size() == 1; }));
    const uint64_t before = remote->getHostGUID();
    // Read while the back end is still there, since the new host must open the same port.
    const uint16_t port = portOf(host.getLocalAddress());
    // The hosting process goes away; another one starts on the same address, as a restarted host would.
    host.setLobbyBackend(nullptr);
    // The old back end has to give up the port before another entity can take it below.
    host.setNetworkBackend(nullptr);
    ASSERT_TRUE(
        framesUntil({&joiner}, [&] { return remote->getHostGUID() == 0 && !joiner.isSystemConnected(before); }));
    NetworkEntity again;
    again.setNetworkBackend(std::make_unique<RakNetBackend>("127.0.0.1", port));
    ASSERT_TRUE(again.hasNetworkBackend());
    again.setLobbyBackend(std::make_unique<HostedLobbyBackend>(again));
    again.startNetworking(0);
    // No request asks for it: the joiner's own frames connect it to the new host.
    ASSERT_TRUE(framesUntil({&again, &joiner}, [&] { return remote->getHostGUID() == again.getLocalPeer(); }));
    // The address is the same but the GUID is not, so a joiner holding on to the old GUID would
    // refuse the new host's answers.
    EXPECT_NE(remote->getHostGUID(), before);
    ASSERT_TRUE(joiner.searchOpenLobbies({}));
    ASSERT_TRUE(framesUntil({&again, &joiner}, [&] { return joinerAnswers.lists.size() == 2; }));
    // The new host starts without lobbies; the old ones were held by the back end that went away.
    EXPECT_TRUE(joinerAnswers.lists[1].empty());
}

TEST_F(LobbyPair, DamagedRequestsAndAnswersFromOthersAreRefused) {
    // The first search is there to open the connection, because the raw messages below are sent
    // straight to the host's GUID.
    ASSERT_TRUE(joiner.searchOpenLobbies({}));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joinerAnswers.lists.size() == 1; }));
    // Requests cut, lying about a count, of an unknown kind, or with trailing bytes.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {LobbyWire::SEARCH, 5, 3, 'a'},
        {LobbyWire::SEARCH, 200},
        {LobbyWire::JOIN, 1, 2, 3},
        {LobbyWire::GET_PARAMS, 1, 0, 0, 0, 0, 0, 0, 0, 9},
        {LobbyWire::CREATE, 0, 0, 0, 0, 0},
        {LobbyWire::CREATE, 255, 0, 0, 0, 0},
        {99},
        {LobbyWire::LIST, 0},
    };
    // The JOIN row has three of its eight id bytes, and the GET_PARAMS row has a whole id with a
    // stray 9 behind it. The LIST row is an answer, which a host does not take as a request.
    for (const std::vector<uint8_t>& bytes : bad) {
        ByteWriter body;
        for (uint8_t b : bytes) body.writeBYTE(b);
        ASSERT_TRUE(joiner.sendLobbyServiceMessage(body, host.getLocalPeer()));
    }
    // A good search behind the bad messages shows that the connection survived them, and its
    // answer shows that the host has worked through them.
    ASSERT_TRUE(joiner.searchOpenLobbies({}));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joinerAnswers.lists.size() == 2; }));
    // Each of the nine bad messages counts once and the good searches do not. The host's own lobby
    // is still the only one, so neither CREATE row made another.
    EXPECT_EQ(served->getRefusedCount(), bad.size());
    EXPECT_EQ(served->getHost().search({}).size(), 1u);

    // A third computer that is not the lobby host answers the joiner: refused.
    NetworkEntity rogue;
    rogue.setNetworkBackend(std::make_unique<RakNetBackend>("127.0.0.1", 0));
    ASSERT_TRUE(rogue.connectToAddress("127.0.0.1", portOf(joiner.getLocalAddress())));
    ASSERT_TRUE(framesUntil({&host, &joiner, &rogue}, [&] { return rogue.isSystemConnected(joiner.getLocalPeer()); }));
    // The forged answer is well formed, so the sender is the only reason to refuse it.
    LobbyWire::Message forged;
    forged.kind = LobbyWire::JOIN_RESULT;
    forged.lobby = 77;
    forged.success = true;
    ByteWriter body;
    LobbyWire::write(body, forged);
    ASSERT_TRUE(rogue.sendLobbyServiceMessage(body, joiner.getLocalPeer()));
    // Waiting for the refusal count proves that the message arrived; without it the two checks
    // below would also pass if it were still on its way.
    ASSERT_TRUE(framesUntil({&host, &joiner, &rogue}, [&] { return remote->getRefusedCount() == 1; }));
    EXPECT_TRUE(joinerAnswers.joins.empty());
    EXPECT_EQ(joiner.getJoinedLobby(), 0u);
}

TEST_F(LobbyPair, ALobbyCreationFloodIsBoundedAndTheHonestJoinStillWorks) {
    // A stranger's flood: as many creations a frame as the rate lets through and more, over many frames.
    LobbyWire::Message create;
    create.kind = LobbyWire::CREATE;
    create.max_members = 8;
    create.pairs = {{"name", "flood"}};
    ByteWriter body;
    LobbyWire::write(body, create);
    // The messages below bypass the joiner's lobby back end and its waiting queue, so the
    // connection must be open first.
    ASSERT_TRUE(joiner.connectToAddress("127.0.0.1", portOf(host.getLocalAddress())));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return joiner.isSystemConnected(host.getLocalPeer()); }));
    // Starts after the connection is up, so it catches the lines of the flood and what follows.
    LogCapture log;
    // Eight more than the host takes in one update, so the surplus grows with each of the 40
    // frames.
    const uint32_t perFrame = HostedLobbyBackend::kRequestsPerUpdate + 8;
    for (int frame = 0; frame < 40; ++frame) {
        for (uint32_t i = 0; i < perFrame; ++i) ASSERT_TRUE(joiner.sendLobbyServiceMessage(body, host.getLocalPeer()));
        host.FrameMove();
        joiner.FrameMove();
    }
    // Frames for the rest to arrive, then a search behind them on the reliable channel marks the end.
    int frames = 0;
    // The condition only counts frames and turns true at its 51st check, so this is a plain wait
    // and its result is not needed.
    framesUntil({&host, &joiner}, [&] { return ++frames > 50; });
    ASSERT_TRUE(joiner.searchOpenLobbies({}));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] { return !joinerAnswers.lists.empty(); }));
    // The host's own lobby and at most the stranger's bound of its own.
    EXPECT_LE(served->getHost().search({}).size(), 1 + HostedLobbyBackend::kLobbiesPerSystem);
    EXPECT_GT(served->getRefusedCount(), 1000u);
    // Refusals are counted, not written one a line.
    EXPECT_LT(log.count("is refused"), 20u);

    // The joiner is the same computer that sent the flood, so going over the limits must not shut
    // it out of a normal join.
    ASSERT_TRUE(joiner.joinLobby(lobby));
    ASSERT_TRUE(framesUntil({&host, &joiner}, [&] {
        // Looks for a successful answer for this very lobby instead of counting answers, so other
        // join answers do not matter.
        return std::any_of(joinerAnswers.joins.begin(), joinerAnswers.joins.end(),
                           [&](const auto& j) { return j.first == lobby && j.second; });
    }));
}

TEST_F(LobbyPair, StrangersInNoLobbyCannotTakeTheConnectionsTheMembersNeed) {
    std::vector<std::unique_ptr<NetworkEntity>> strangers;
    // Every entity has to be stepped in each wait, or its side of the connection would stand
    // still.
    std::vector<NetworkEntity*> all = {&host, &joiner};
    // Three more than the host keeps, so it has to drop some of them.
    for (size_t i = 0; i < HostedLobbyBackend::kStrangersKept + 3; ++i) {
        // Held by pointer, so the addresses kept in the other list stay good while this vector
        // grows.
        strangers.push_back(std::make_unique<NetworkEntity>());
        strangers.back()->setNetworkBackend(std::make_unique<RakNetBackend>("127.0.0.1", 0));
        ASSERT_TRUE(strangers.back()->connectToAddress("127.0.0.1", portOf(host.getLocalAddress())));
        all.push_back(strangers.back().get());
        // One after the other, so that the first are the oldest.
        NetworkEntity* latest = strangers.back().get();
        ASSERT_TRUE(framesUntil(all, [&] { return latest->isSystemConnected(host.getLocalPeer()); }));
    }
    // The surplus is dropped over later frames, so the check waits for the number to settle at the
    // bound.
    ASSERT_TRUE(framesUntil(all, [&] {
        return host.getNetworkBackend()->getConnectedSystems().size() == HostedLobbyBackend::kStrangersKept;
    }));
    // The oldest went first; the newest are still there.
    EXPECT_FALSE(host.isSystemConnected(strangers.front()->getLocalPeer()));
    EXPECT_TRUE(host.isSystemConnected(strangers.back()->getLocalPeer()));

    // The honest joiner comes in, joins and becomes a peer; the stranger it displaces is an old one.
    ASSERT_TRUE(joiner.joinLobby(lobby));
    ASSERT_TRUE(framesUntil(all, [&] { return host.isPeerConnection(joiner.getLocalPeer()); }));
    EXPECT_EQ(joiner.getJoinedLobby(), lobby);
    // The newest stranger is still connected, so making room for the joiner did not cost the
    // latest arrival its place.
    EXPECT_TRUE(host.isSystemConnected(strangers.back()->getLocalPeer()));
}

TEST(LobbyWire, EveryMessageReadsBackAsWritten) {
    using namespace LobbyWire;
    // The cases sit at the edges of the format: an empty key and value, a text of the greatest
    // length, a full list of ids and a lobby id that needs more than 32 bits.
    std::vector<Message> cases(8);
    cases[0].kind = SEARCH;
    cases[0].pairs = {{"game_version", "13"}, {"", ""}};
    cases[1].kind = CREATE;
    cases[1].max_members = 8;
    cases[1].pairs = {{"name", std::string(kMaxText, 'x')}};
    cases[2].kind = SET_MEMBER_PARAM;
    cases[2].lobby = 0x1234567890ull;
    cases[2].key = "ready";
    cases[2].value = "1";
    cases[3].kind = LIST;
    cases[3].ids = std::vector<uint64_t>(kMaxIds, 5);
    cases[4].kind = JOIN_RESULT;
    cases[4].lobby = 9;
    cases[4].success = true;
    cases[5].kind = SNAPSHOT;
    cases[5].snapshot = {12, 3, {3, 4}, {{"k", "v"}}};
    // Set to the snapshot's own id, because the checks below compare the message's lobby as well
    // as the snapshot.
    cases[5].lobby = 12;
    cases[6].kind = CREATE_RESULT;
    cases[6].lobby = 2;
    cases[6].pairs = {{"a", "b"}};
    cases[7].kind = GONE;
    cases[7].lobby = 4;
    for (const Message& m : cases) {
        ByteWriter w;
        write(w, m);
        // The reader works on the writer's buffer, so the writer has to outlive it.
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
        Message back;
        ASSERT_TRUE(read(r, back)) << int(m.kind);
        EXPECT_EQ(back.kind, m.kind);
        EXPECT_EQ(back.lobby, m.lobby);
        EXPECT_EQ(back.pairs, m.pairs);
        EXPECT_EQ(back.ids, m.ids);
        EXPECT_EQ(back.snapshot, m.snapshot);
        EXPECT_EQ(back.key, m.key);
        EXPECT_EQ(back.value, m.value);
        EXPECT_EQ(back.success, m.success);
        // Every cut of a whole message is refused.
        for (int32_t cut = 0; cut < w.getBufferSize(); ++cut) {
            ByteReader part(w.getBuffer(), static_cast<uint32_t>(cut), false);
            EXPECT_FALSE(read(part, back)) << int(m.kind) << " cut at " << cut;
        }
    }
}

// A flag byte other than 0 or 1 would read as true and write back as 1: the answer is refused instead.
TEST(LobbyWire, AFlagOtherThanZeroOrOneIsRefused) {
    using namespace LobbyWire;
    for (Kind kind : {JOIN_RESULT, CREATE_RESULT}) {
        Message m;
        m.kind = kind;
        m.lobby = 7;
        m.success = true;
        ByteWriter w;
        write(w, m);
        std::vector<uint8_t> bytes(w.getBuffer(), w.getBuffer() + w.getBufferSize());
        // The kind is byte 0 and the lobby id bytes 1 to 8, so the flag is byte 9 in both kinds of
        // answer. Nothing else is changed, so the flag alone causes the refusal.
        bytes[9] = 2;
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        Message back;
        EXPECT_FALSE(read(r, back)) << int(kind);
    }
}

}  // namespace
