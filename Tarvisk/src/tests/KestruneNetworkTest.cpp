/*
 * Runs up to three computers of a network game in one process and checks lobbies, start times,
 * player descriptions, team data, avatars and console commands between them. A session owns the
 * shared transport and lobby host, and messages are received and answered in the frames that
 * `pump` runs, so a test sends, pumps and then reads the other side. The peers' clocks stand still
 * until a test moves them, which makes time windows and send intervals exact. Messages can also be
 * put on the transport as raw bytes, past the sender's own layer, to show what the receiver alone
 * accepts.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/Log.h"
#include "Network/TurretUpdateMsgData.h"
#include "Input/InputMessages.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TextConsole.h"
#include "KestruneNetworkSupport.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/events/KestruneNetworkMessages.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"

namespace {

// A marker for "no time held", so it is compared exactly and not within a tolerance.
constexpr double kUnset = KestruneNetwork::kUnsetTime;

// Up to three computers: A hosts the lobby, B and C join it.
struct Session {
    // The transport and the lobby host stand before the peers because the peers refer to them;
    // destroyed in reverse order, the peers go first.
    LoopbackTransport transport;
    LoopbackLobbyHost host;
    std::vector<std::unique_ptr<NetworkPeer>> peers;
    // 0 until `hostAndJoin` has run.
    uint64_t lobby = 0;

    // By default the clocks read 1000, 2000 and 3000 s, far enough apart that a time taken over
    // without conversion stands out. The guids are 1, 2 and 3, one more than the index.
    explicit Session(int count, double timeB = 2000.0) {
        const double times[] = {1000.0, timeB, 3000.0};
        for (int i = 0; i < count; ++i) {
            peers.push_back(std::make_unique<NetworkPeer>(transport, &host, uint64_t(i + 1), times[i]));
            NetworkPeer* p = peers.back().get();
            // The entity's own clock counts milliseconds but comes from the same number, so one
            // change to `time` moves both clocks of a peer.
            p->entity.setClock([p] { return int64_t(p->time * 1000.0); });
        }
    }
    NetworkPeer& operator[](size_t i) { return *peers[i]; }
    // In a round the peers run in index order, so an answer from a later peer to an earlier one is
    // seen only in the next round. Four rounds leave room for a request, its answer and what
    // follows from it.
    void pump(int rounds = 4) {
        for (int r = 0; r < rounds; ++r)
            for (auto& p : peers) p->entity.FrameMove();
    }
    // A hosts on level 1; every other peer lists the lobbies and joins it.
    void hostAndJoin() {
        KestruneNetwork& a = *peers[0]->net;
        a.setAcceptNewPlayers(true);
        // An ASSERT that fails in here ends this method only; the calling test runs on.
        ASSERT_TRUE(a.createAndJoinLobby("yard", 1, 2, 3));
        pump();
        // The id is read after the frames, once the lobby back end has had a chance to answer.
        lobby = a.getJoinedLobbyData().lobby_id_;
        ASSERT_NE(lobby, 0u);
        for (size_t i = 1; i < peers.size(); ++i) {
            KestruneNetwork& n = *peers[i]->net;
            // The list comes before the join because a lobby that is not in it is refused, as the
            // test of the level indices shows.
            ASSERT_TRUE(n.downloadLobbyList("ignored"));
            pump();
            ASSERT_TRUE(n.joinLobby(lobby, false));
            pump();
            ASSERT_EQ(n.getJoinedLobbyData().lobby_id_, lobby);
        }
    }
    // The raw bytes of a message, sent from one peer's transport id to another.
    void sendRaw(uint64_t from, uint64_t to, const std::vector<uint8_t>& bytes) {
        // The sender's id is simply stated here and need not belong to a peer of this session.
        transport.send(from, to, bytes, true);
    }
};

// The bytes as they travel: four for the type id and then the message's own. The offsets patched
// in the tests below count from the type id.
std::vector<uint8_t> kestruneNetworkBytesOf(const NetworkMessage& message) {
    ByteWriter writer;
    writer.writeDWORD(message.getTypeId());
    message.write(writer);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

TEST(KestruneNetworkLobby, WithoutALobbyBackEndAOneComputerLobbyIsMade) {
    LoopbackTransport transport;
    NetworkPeer solo(transport, nullptr, 9, 10.0);
    DelegateCalls calls;
    calls.bind(*solo.net);
    // The layer was constructed directly, not through `createInstance`, and still registers itself
    // as the instance.
    EXPECT_EQ(KestruneNetwork::getInstance(), solo.net.get());
    ASSERT_TRUE(solo.net->createAndJoinLobby("home", 2, 1, 4));
    EXPECT_EQ(solo.net->getJoinedLobbyData().lobby_id_, 1u);
    EXPECT_EQ(solo.net->getJoinedLobbyData().laps_, 4);
    EXPECT_EQ(solo.net->getJoinedLobbyData().level_id_, 2);
    // Creating counts as joining too, so both delegates call, once each.
    EXPECT_EQ(calls.n["created"], 1);
    EXPECT_EQ(calls.n["joined"], 1);
    EXPECT_EQ(solo.net->getGameConnectionState(), KestruneNetwork::IDLE);
    ASSERT_EQ(solo.net->getJoinableLobbies().size(), 1u);
    // The delegate hands over the address of the entry held in the list, not of a temporary copy.
    EXPECT_EQ(calls.created, &*solo.net->getJoinableLobbies().begin());
    EXPECT_STREQ(KestruneNetwork::getStringFromState(KestruneNetwork::STARTING_GAME), "STARTING_GAME");
    // 9 is no state, and the name must still be a proper string.
    EXPECT_STREQ(KestruneNetwork::getStringFromState(KestruneNetwork::GNetworkState(9)), "INVALID");
    calls.unbind(*solo.net);
}

TEST(KestruneNetworkLobby, LevelIndicesOutsideTheTableAreRefused) {
    Session s(2);
    // An empty table allows no level at all.
    s[0].net->setLevelCount(0);
    EXPECT_FALSE(s[0].net->createAndJoinLobby("yard", 0, 1, 3));
    s[0].net->setLevelCount(3);
    // With three levels the last index is 2, so 3 is the first to be refused.
    EXPECT_FALSE(s[0].net->createAndJoinLobby("yard", 3, 1, 3));
    s.hostAndJoin();
    DelegateCalls calls;
    calls.bind(*s[1].net);
    EXPECT_FALSE(s[1].net->setLevelOfJoinedLobby(3));
    // The owner's lobby data name a level the joiner does not have: the update is ignored.
    ASSERT_TRUE(s[0].entity.setLobbyParam(s.lobby, "level_id", "7"));
    s[1].net->updateJoinedLobbyParams();
    s.pump();
    // The refused update leaves the level at 1 and makes no call, so listeners do not hear of a
    // change that was not taken.
    EXPECT_EQ(s[1].net->getJoinedLobbyData().level_id_, 1);
    EXPECT_EQ(calls.n["paramsUpdate"], 0);
    // A level that exists takes the same path and does get through, so it was the level that
    // stopped the first update.
    ASSERT_TRUE(s[0].net->setLevelOfJoinedLobby(2));
    s[1].net->updateJoinedLobbyParams();
    s.pump();
    EXPECT_EQ(s[1].net->getJoinedLobbyData().level_id_, 2);
    EXPECT_EQ(calls.n["paramsUpdate"], 1);
    // A listed lobby on a level we do not have is not joinable; with no table none is.
    s[0].entity.setLobbyParam(s.lobby, "level_id", "5");
    // B leaves first, so that the list and the join are tried by a computer that is in no lobby.
    s[1].net->leaveLobby();
    s[1].net->downloadLobbyList("");
    s.pump();
    EXPECT_TRUE(s[1].net->getJoinableLobbies().empty());
    EXPECT_FALSE(s[1].net->joinLobby(s.lobby, false));
    // Level 0 would be fine in a table of any size but 0, so here it is the empty table that keeps
    // the lobby out.
    s[0].entity.setLobbyParam(s.lobby, "level_id", "0");
    s[1].net->setLevelCount(0);
    s[1].net->downloadLobbyList("");
    s.pump();
    EXPECT_TRUE(s[1].net->getJoinableLobbies().empty());
    calls.unbind(*s[1].net);
}

TEST(KestruneNetworkLobby, ThreeComputersJoinExchangePlayersAndLeave) {
    Session s(3);
    s.hostAndJoin();
    const KestruneNetwork::GServerListEntry& joined = s[2].net->getJoinedLobbyData();
    EXPECT_EQ(joined.name_, "yard");
    EXPECT_EQ(joined.class_level_, 2);
    EXPECT_TRUE(joined.use_ai_);
    EXPECT_FALSE(joined.in_game_);
    EXPECT_TRUE(s[0].net->isLocalRaceHost());
    EXPECT_FALSE(s[1].net->isLocalRaceHost());
    // The connected systems are the other two, while the member count includes this computer.
    EXPECT_EQ(s[0].net->getConnectedSystems().size(), 2u);
    EXPECT_EQ(s[0].net->getNumLobbyMembers(), 3u);

    for (int i = 0; i < 3; ++i) {
        // Made with guid 0 and index 0 throughout. They arrive with the sender's guid and their
        // place in its list: shooter1 comes as guid 2, index 1.
        auto driver = makeDescription(0, 0, 1, uint16_t(i), "driver" + std::to_string(i));
        auto shooter = makeDescription(0, 0, 2, uint16_t(i), "shooter" + std::to_string(i));
        // Only the drivers get state 1. The two remote drivers and the two remote shooters
        // therefore give 2 for either state below.
        driver->online_state = 1;
        s[size_t(i)].net->setPlayerDescData({driver, shooter});
    }
    s.pump();
    // A reference into the layer, kept to the end of the test, so later frames show through it.
    const auto& systems = s[0].net->getConnectedSystems();
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_TRUE(systems[0].player_data_valid);
    ASSERT_EQ(systems[0].players.size(), 2u);
    EXPECT_EQ(systems[0].players[1]->player_name, "shooter1");
    EXPECT_EQ(systems[0].players[1]->player_id.guid_, 2u);
    EXPECT_EQ(systems[0].players[1]->player_id.index_, 1u);
    EXPECT_EQ(systems[0].players[0]->controller_type, GamePlayerDescription::CT_HUMAN);
    // Each remote description counts, the local ones never.
    EXPECT_EQ(s[0].net->getNumNetworkPlayersInState(1), 2);
    EXPECT_EQ(s[0].net->getNumNetworkPlayersInState(0), 2);

    // A fewer list shrinks the held one; the object held keeps its identity.
    const ref_ptr<GamePlayerDescription> held = systems[1].players[0];
    // C goes from two players to one. The first description is overwritten in place, so whoever
    // holds it sees the new name.
    s[2].net->setPlayerDescData({makeDescription(0, 0, 1, 2, "renamed")});
    s.pump();
    ASSERT_EQ(systems[1].players.size(), 1u);
    EXPECT_EQ(systems[1].players[0].get(), held.get());
    EXPECT_EQ(held->player_name, "renamed");

    s[2].net->leaveLobby();
    s[2].entity.unconnectAllPeers();
    s.pump();
    EXPECT_EQ(s[0].net->getConnectedSystems().size(), 1u);
    // The system has left the list, but the description outlives it through the reference and
    // carries the news.
    EXPECT_EQ(held->online_state, GamePlayerDescription::OS_LEFT_GAME);
    EXPECT_EQ(s[2].net->getEnterGameTime().seconds, kUnset);
}

TEST(KestruneNetworkLobby, TheElevenDelegatesCallOnceAfterThreeBindCycles) {
    LoopbackTransport transport;
    NetworkPeer peer(transport, nullptr, 4, 0.0);
    DelegateCalls calls;
    // A removal that did nothing would leave calls behind, and the count after the last bind would
    // be 4 instead of 1.
    for (int cycle = 0; cycle < 3; ++cycle) {
        calls.bind(*peer.net);
        calls.unbind(*peer.net);
    }
    calls.bind(*peer.net);
    KestruneNetwork& n = *peer.net;
    Delegate* all[] = {
        &n.onPlayerListChangedDelegate(), &n.onGameListChangedDelegate(),         &n.onLobbyJoinedDelegate(),
        &n.onLobbyCreatedDelegate(),      &n.onLobbyJoinFailedDelegate(),         &n.onLobbyCreateFailedDelegate(),
        &n.onQuickmatchNoGamesFound(),    &n.onJoinedLobbyParamsUpdateDelegate(), &n.onRemotePlayerEntersGame(),
        &n.onGotDisconnected(),           &n.onLobbyAskForJoinDelegate()};
    for (Delegate* d : all) d->invoke(nullptr);
    // Eleven different names mean that no two delegates lead to the same method. This is checked
    // before a name is read by [], which would add to the map.
    ASSERT_EQ(calls.n.size(), 11u);
    for (const auto& [name, count] : calls.n) EXPECT_EQ(count, 1) << name;
    calls.unbind(*peer.net);
}

TEST(KestruneNetworkLobby, QuickMatchAndInvitations) {
    Session s(2);
    DelegateCalls calls;
    calls.bind(*s[1].net);
    // No lobby exists yet. A search for a match reports that through its own delegate and not
    // through the list's.
    ASSERT_TRUE(s[1].net->joinBestMatch());
    s.pump();
    EXPECT_EQ(calls.n["noGames"], 1);
    EXPECT_EQ(calls.n["gameList"], 0);
    s.hostAndJoin();
    // B became a member in `hostAndJoin`, so it has to leave before an invitation can bring it
    // back.
    s[1].net->leaveLobby();
    EXPECT_EQ(s[1].net->getJoinedLobbyData().lobby_id_, 0u);
    s.host.invite(2, s.lobby);
    s.pump();
    EXPECT_EQ(calls.n["askForJoin"], 1);
    // The invitation alone leads to the join: the test calls no join of its own here.
    EXPECT_EQ(s[1].net->getJoinedLobbyData().lobby_id_, s.lobby);
    calls.unbind(*s[1].net);
}

TEST(KestruneNetworkTimes, TheEnterGameTimeUsesTheOffsetOnceEstablished) {
    // The owner proposes 10 s ahead on its own timer; B runs 20 ms behind.
    const struct {
        double offset, peerEstimate;
        bool established;
    } cases[] = {{0.020, -0.010, true}, {0.050, -0.010, true}, {0.0, 0.0, false}};
    for (const auto& c : cases) {
        Session s(2, 999.98);
        s.hostAndJoin();
        ref_ptr<NetworkConnection> toA = s[1].entity.getConnectionFromGUID(1);
        // The offset is what A's timer reads ahead of B's, so B subtracts it from a time of A's.
        toA->setGameTimerOffset(TimeStamp{c.offset});
        toA->setPeerGameTimerOffset(TimeStamp{c.peerEstimate});
        s[0].net->sendEnterGameTime(TimeStamp{1010.0});
        s.pump();
        // With an offset B converts the absolute time: 1010 - 0.05 = 1009.95. Without one it adds
        // the relative part to its own clock: 999.98 + 10 = 1009.98.
        const double expected = c.established ? 1010.0 - c.offset : 999.98 + 10.0;
        EXPECT_NEAR(s[1].net->getEnterGameTime().seconds, expected, 1e-9) << c.offset;
    }
}

TEST(KestruneNetworkTimes, TheEarlierTimeWinsAndALaterOneIsAnsweredOrKept) {
    Session s(2, 1000.0);
    s.hostAndJoin();
    ref_ptr<NetworkConnection> toB = s[0].entity.getConnectionFromGUID(2);
    ref_ptr<NetworkConnection> toA = s[1].entity.getConnectionFromGUID(1);
    // An offset of exactly 0 is taken as not established, as the third case above shows. A
    // microsecond is enough for the absolute time to be used, and small enough not to matter
    // otherwise.
    toB->setGameTimerOffset(TimeStamp{1e-6});
    toA->setGameTimerOffset(TimeStamp{-1e-6});
    s[0].net->sendEnterGameTime(TimeStamp{1020.0});
    s.pump();
    s[0].time += 1.0;  // past the send interval
    s[1].time += 1.0;
    // A later local proposal is kept out; an earlier one replaces the time.
    s[0].net->sendEnterGameTime(TimeStamp{1025.0});
    EXPECT_EQ(s[0].net->getEnterGameTime().seconds, 1020.0);
    s[0].net->sendEnterGameTime(TimeStamp{1015.0});
    s.pump();
    EXPECT_EQ(s[0].net->getEnterGameTime().seconds, 1015.0);
    // B subtracts its offset of -1e-6, which is why its time lies that much after A's 1015.
    EXPECT_NEAR(s[1].net->getEnterGameTime().seconds, 1015.0 + 1e-6, 1e-9);
    s[0].net->sendRaceStartTime(TimeStamp{1030.0});
    // The start follows the same rule as entering the game: 1040 is later than the 1030 already
    // held and changes nothing on either side.
    s[0].net->sendRaceStartTime(TimeStamp{1040.0});
    s.pump();
    EXPECT_EQ(s[0].net->getRaceStartTime().seconds, 1030.0);
    EXPECT_NEAR(s[1].net->getRaceStartTime().seconds, 1030.0 + 1e-6, 1e-9);
    // Leaving the lobby forgets both times, so they cannot apply in the next one.
    s[1].net->leaveLobby();
    EXPECT_EQ(s[1].net->getEnterGameTime().seconds, kUnset);
    EXPECT_EQ(s[1].net->getRaceStartTime().seconds, kUnset);
}

TEST(KestruneNetworkTimes, AMemberLeavesTheEnterGameAndRaceStartTimesToTheOwner) {
    // Both clocks read 1000, so the owner's 1020 is the same number on B's timer whether it is
    // converted or counted from now.
    Session s(2, 1000.0);
    s.hostAndJoin();
    // B's own proposal would be refused by A and B would enter the game alone: it is not made.
    s[1].net->sendEnterGameTime(TimeStamp{1010.0});
    s.pump();
    EXPECT_EQ(s[1].net->getEnterGameTime().seconds, kUnset);
    // Neither side holds a time: B does not even store its own proposal, so it cannot go into the
    // game by itself.
    EXPECT_EQ(s[0].net->getEnterGameTime().seconds, kUnset);
    // The owner's reaches B.
    s[0].net->sendEnterGameTime(TimeStamp{1020.0});
    s.pump();
    EXPECT_EQ(s[0].net->getEnterGameTime().seconds, 1020.0);
    EXPECT_NEAR(s[1].net->getEnterGameTime().seconds, 1020.0, 1e-9);
    // So does the race's start: B's own is not made, the owner's reaches it.
    s[1].net->sendRaceStartTime(TimeStamp{1030.0});
    s.pump();
    EXPECT_EQ(s[1].net->getRaceStartTime().seconds, kUnset);
    EXPECT_EQ(s[0].net->getRaceStartTime().seconds, kUnset);
    s[0].net->sendRaceStartTime(TimeStamp{1040.0});
    s.pump();
    EXPECT_NEAR(s[1].net->getRaceStartTime().seconds, 1040.0, 1e-9);
}

TEST(KestruneNetworkTimes, ProposalsComeOnlyFromTheOwnerWithinTheirWindow) {
    Session s(3, 2000.0);
    s.hostAndJoin();
    KestruneNetwork& b = *s[1].net;
    const double now = s[1].time;
    // Race start times (41) on B's timer; the offset to A is 0, so A's numbers are B's.
    const struct {
        uint64_t from;
        // Seconds from B's present. The cases stand on both sides of the limits: 65 ahead and 2
        // behind are still taken, 65.5 and 2.5 are not.
        double ahead;
        // The member with guid 3 is refused even at a moment that suits, since it is not the
        // owner. NaN compares false with any limit, so it needs a check that asks for being inside
        // the window, not for being outside.
        bool taken;
    } starts[] = {{1, 10.0, true},          {1, 65.0, true},
                  {1, 65.5, false},         {1, -2.0, true},
                  {1, -2.5, false},         {3, 10.0, false},
                  {1, std::nan(""), false}, {1, std::numeric_limits<double>::infinity(), false}};
    for (const auto& c : starts) {
        // Forgets the time of the case before; otherwise the rule that the earlier one wins would
        // decide here instead of the window.
        b.onBackToMainMenu(false);
        s.sendRaw(c.from, 2, kestruneNetworkBytesOf(RaceStartTimeMessage(TimeStamp{now + c.ahead})));
        s.pump(1);
        if (c.taken) {
            EXPECT_EQ(b.getRaceStartTime().seconds, now + c.ahead) << c.from << " " << c.ahead;
        } else {
            EXPECT_EQ(b.getRaceStartTime().seconds, kUnset) << c.from << " " << c.ahead;
        }
    }
    const struct {
        uint64_t from;
        double ahead;
        bool taken;
    } enters[] = {{1, 50.0, true},  {1, 65.0, true}, {1, 65.5, false},
                  {1, -2.5, false}, {3, 5.0, false}, {1, std::nan(""), false}};
    for (const auto& c : enters) {
        b.onBackToMainMenu(false);
        // The absolute part is 0 and useless. With no offset to A, B counts the relative part from
        // its own present, so 50 gives 2050.
        s.sendRaw(c.from, 2, kestruneNetworkBytesOf(EnterGameTimeMessage(TimeAbsoluteRelative{0.0, c.ahead})));
        s.pump(1);
        if (c.taken) {
            EXPECT_EQ(b.getEnterGameTime().seconds, now + c.ahead) << c.from << " " << c.ahead;
        } else {
            EXPECT_EQ(b.getEnterGameTime().seconds, kUnset) << c.from << " " << c.ahead;
        }
    }
}

TEST(KestruneNetworkTimes, AMeasuredOffsetWidensTheOwnersWindowByItsRoundTripAtMostTwoSeconds) {
    Session s(3, 2000.0);
    s.hostAndJoin();
    KestruneNetwork& b = *s[1].net;
    ref_ptr<NetworkConnection> toA = s[1].entity.getConnectionFromGUID(1);
    ASSERT_TRUE(toA);
    // A's timer reads 5 s ahead of B's, measured over a round trip of r seconds.
    toA->setGameTimerOffset(TimeStamp{5.0});
    const double now = s[1].time;
    const struct {
        // The window of -2 to 65 s grows by the round trip at both ends. With 0.5 it reaches from
        // -2.5 to 65.5. A round trip of 10 adds only 2, so 66.9 is taken and 67.1 is not.
        double roundTrip;
        double ahead;
        bool taken;
    } cases[] = {{0.5, 65.4, true},  {0.5, 65.6, false}, {0.5, -2.4, true},
                 {0.5, -2.6, false}, {10.0, 66.9, true}, {10.0, 67.1, false}};
    for (const auto& c : cases) {
        toA->setGameTimerRoundTrip(c.roundTrip);
        b.onBackToMainMenu(false);
        // Written in A's timer, 5 s ahead. B takes the 5 off again, and only then does the window
        // apply.
        s.sendRaw(1, 2, kestruneNetworkBytesOf(RaceStartTimeMessage(TimeStamp{now + 5.0 + c.ahead})));
        s.pump(1);
        if (c.taken) {
            EXPECT_DOUBLE_EQ(b.getRaceStartTime().seconds, now + c.ahead) << c.roundTrip << " " << c.ahead;
        } else {
            EXPECT_EQ(b.getRaceStartTime().seconds, kUnset) << c.roundTrip << " " << c.ahead;
        }
    }
}

// The owner's start also goes out unreliably, a few times a second, from when it is set until the start: on a
// lossy link the reliable one waits behind resends, past the start itself.
TEST(KestruneNetworkTimes, TheOwnersStartIsRepeatedUnreliablyUntilTheStart) {
    Session s(2, 1000.0);
    s.hostAndJoin();
    KestruneNetwork& b = *s[1].net;
    // Receiving takes the packets off the peer's queue, so whatever is read here never reaches
    // that peer's layer. That stands in for the loss, and packets of other types are dropped along
    // with it.
    const auto startsFor = [&](uint64_t peer) {
        std::vector<LoopbackTransport::Packet> starts;
        for (LoopbackTransport::Packet& p : s.transport.receive(peer)) {
            uint32_t id = 0;
            // Copied out because the bytes need not be aligned for a 32-bit read. A packet too
            // short for a type id keeps id 0 and is passed over.
            if (p.bytes.size() >= 4) std::memcpy(&id, p.bytes.data(), 4);
            if (id == RaceStartTimeMessage::kTypeId) starts.push_back(p);
        }
        return starts;
    };
    // Both clocks move but only A gets a frame. If B ran as well, it would take the packets before
    // the test could look at them.
    const auto frame = [&](double seconds) {
        for (size_t i = 0; i < 2; ++i) s[i].time += seconds;
        s[0].entity.FrameMove();
    };
    s[0].net->sendRaceStartTime(TimeStamp{1010.0});
    // The reliable send is lost here (held back behind resends, as far as the member can tell).
    std::vector<LoopbackTransport::Packet> first = startsFor(2);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first.front().reliable);
    // Long enough for one repeat. The first packet is the reliable send made at the call itself.
    frame(0.3);
    std::vector<LoopbackTransport::Packet> repeats = startsFor(2);
    ASSERT_EQ(repeats.size(), 1u);
    EXPECT_FALSE(repeats.front().reliable);
    // Within the interval: none; the next after it reaches the member, which takes it.
    frame(0.1);
    EXPECT_TRUE(startsFor(2).empty());
    // Together with the 0.1 before it, 0.3 s have passed since the last repeat, so the next one is
    // due.
    frame(0.2);
    s[1].entity.FrameMove();
    EXPECT_EQ(b.getRaceStartTime().seconds, 1010.0);
    // The member repeats nothing of its own.
    s[1].time += 0.5;
    // B holds the start by now and its clock is past the interval, so a repeat from it would be
    // due if members made any.
    s[1].entity.FrameMove();
    EXPECT_TRUE(startsFor(1).empty());
    // Still going just before the start (it arrives within the member's window, which reaches a little past it);
    // none from the start on.
    frame(1009.9 - s[0].time);
    std::vector<LoopbackTransport::Packet> last = startsFor(2);
    ASSERT_EQ(last.size(), 1u);
    // These two frames fall at 1010.4 and 1010.9, both after the start at 1010.
    frame(0.5);
    frame(0.5);
    EXPECT_TRUE(startsFor(2).empty());
    // The last one reaching the member past its window is the time it holds: let be, not refused.
    {
        // In a block of its own so that only the two late messages can have written to this log.
        LogCapture logs;
        // Three seconds past the start of 1010, while the window reaches back only two.
        s[1].time = 1013.0;
        s.sendRaw(1, 2, last.front().bytes);
        s[1].entity.FrameMove();
        EXPECT_EQ(b.getRaceStartTime().seconds, 1010.0);
        EXPECT_FALSE(logs.has({"is refused"}));
        // An earlier one as late is refused as ever.
        s.sendRaw(1, 2, kestruneNetworkBytesOf(RaceStartTimeMessage(TimeStamp{1009.0})));
        s[1].entity.FrameMove();
        EXPECT_EQ(b.getRaceStartTime().seconds, 1010.0);
        EXPECT_TRUE(logs.has({"is refused"}));
    }
    // Back in the lobby the owner holds no start and repeats none.
    s[0].net->onBackToMainMenu(false);
    // A new start is set so that there is something that could be repeated.
    s[0].net->sendRaceStartTime(TimeStamp{s[0].time + 10.0});
    // Throws away the reliable send, so anything found at the end could only be a repeat.
    startsFor(2);
    s[0].net->onBackToMainMenu(false);
    frame(0.5);
    EXPECT_TRUE(startsFor(2).empty());
}

TEST(KestruneNetworkTimes, ARequestIsAnsweredToTheAskerOnly) {
    Session s(3, 1000.0);
    s.hostAndJoin();
    s[0].net->sendRaceStartTime(TimeStamp{1004.0});
    s.pump();
    // Both members forget the start, so a time found afterwards must come from an answer.
    s[1].net->onBackToMainMenu(false);
    s[2].net->onBackToMainMenu(false);
    s[1].net->requestRaceStartTime();
    s.pump();
    EXPECT_EQ(s[1].net->getRaceStartTime().seconds, 1004.0);
    // C did not ask, and must not be given the answer meant for B.
    EXPECT_EQ(s[2].net->getRaceStartTime().seconds, kUnset);
}

TEST(KestruneNetworkTimes, TheOwnersAnswerToALateJoinersRequestMayLieInThePastAnUnaskedTimeMayNot) {
    Session s(2);
    s.hostAndJoin();
    KestruneNetwork& b = *s[1].net;
    const double now = s[1].time;
    // 30 s back, far outside the 2 s that an unasked time is allowed.
    const std::vector<uint8_t> longAgo = kestruneNetworkBytesOf(RaceStartTimeMessage(TimeStamp{now - 30.0}));
    s.sendRaw(1, 2, longAgo);
    s.pump(1);
    EXPECT_EQ(b.getRaceStartTime().seconds, kUnset) << "not asked for";
    b.requestRaceStartTime();
    // A has no start of its own in this test, so it is this message that B takes as the answer to
    // its request.
    s.sendRaw(1, 2, longAgo);
    s.pump();
    EXPECT_EQ(b.getRaceStartTime().seconds, now - 30.0);
    // Answered: the window holds again.
    b.resetRaceStartTime();
    s.sendRaw(1, 2, longAgo);
    s.pump(1);
    EXPECT_EQ(b.getRaceStartTime().seconds, kUnset);
}

TEST(KestruneNetworkPlayers, DescriptionsCountOnlyFromTheirOwnPeerWithAClassAndTeam) {
    Session s(3);
    s.hostAndJoin();
    DelegateCalls calls;
    calls.bind(*s[1].net);
    const struct {
        // Sent by the peer with guid 3, so only owner 3 is right. Classes 1 and 3 and teams 0 and
        // 3 are taken; class 0 and teams 4 and 200 are not.
        uint64_t owner;
        int32_t playerClass;
        uint16_t team;
        bool taken;
    } cases[] = {{3, 1, 0, true},  {3, 3, 3, true},  {1, 1, 0, false},  {2, 2, 0, false},
                 {3, 0, 0, false}, {3, 1, 4, false}, {3, 2, 200, false}};
    for (const auto& c : cases) {
        const int before = calls.n["playerList"];
        auto d = makeDescription(c.owner, 0, c.playerClass, c.team, "p");
        s[2].entity.sendMessage(PlayerBroadcastMessage(7, {d}), 0, false, 2, 0);
        s.pump(1);
        const auto& system = s[1].net->getConnectedSystems()[1];
        ASSERT_EQ(system.connection->getGUID(), 3u);
        // The flag follows the latest message: the third case turns it back to false after two
        // that were taken.
        EXPECT_EQ(system.player_data_valid, c.taken) << c.owner << " " << c.playerClass << " " << c.team;
        // A refused message makes no call, so listeners rebuild nothing for it.
        EXPECT_EQ(calls.n["playerList"], before + (c.taken ? 1 : 0));
        if (c.taken) {
            ASSERT_EQ(system.players.size(), 1u);
            EXPECT_EQ(system.players[0]->player_class, c.playerClass);
            EXPECT_EQ(system.players[0]->controller_type, GamePlayerDescription::CT_HUMAN);
        }
    }
    // Held as the peer describes its own players: the lobby tells its AI players from its people by it.
    auto ai = makeDescription(3, 0, 1, 1, "bot");
    // The type arrives as sent. It is not replaced by one that stands for a network player.
    ai->controller_type = GamePlayerDescription::CT_AI;
    s[2].entity.sendMessage(PlayerBroadcastMessage(3, {ai}), 0, false, 2, 0);
    s.pump(1);
    EXPECT_EQ(s[1].net->getConnectedSystems()[1].players[0]->controller_type, GamePlayerDescription::CT_AI);
    calls.unbind(*s[1].net);
}

TEST(KestruneNetworkPlayers, AComputerThatDisconnectsLeavesItsPlayersMarkedAsGone) {
    Session s(2);
    s.hostAndJoin();
    s[1].entity.sendMessage(PlayerBroadcastMessage(7, {makeDescription(2, 0, 1, 0, "b")}), 0, false, 1, 0);
    s.pump();
    ASSERT_EQ(s[0].net->getConnectedSystems().size(), 1u);
    ASSERT_EQ(s[0].net->getConnectedSystems()[0].players.size(), 1u);
    // The game's car of B holds this description.
    const ref_ptr<GamePlayerDescription> held = s[0].net->getConnectedSystems()[0].players[0];
    EXPECT_NE(held->online_state, GamePlayerDescription::OS_LEFT_GAME);
    // The connection ends without B leaving the lobby first, so A learns of it from the connection
    // alone.
    s[1].entity.unconnectAllPeers();
    s.pump();
    // The system is gone from the list, so the held description is the only place left where the
    // game can see that B went.
    EXPECT_TRUE(s[0].net->getConnectedSystems().empty());
    EXPECT_EQ(held->online_state, GamePlayerDescription::OS_LEFT_GAME);
}

TEST(KestruneNetworkPlayers, DamagedCutLyingAndOversizedMessagesAreRefused) {
    Session s(2);
    s.hostAndJoin();
    // A valid list and a valid start come first, so the test can show at the end that none of the
    // bad messages changed what B holds.
    s[0].net->setPlayerDescData({makeDescription(0, 0, 1, 1, "host")});
    s[0].net->sendRaceStartTime(TimeStamp{1003.0});
    s.pump();
    const KestruneNetwork::GConnectedSystem& fromA = s[1].net->getConnectedSystems()[0];
    ASSERT_EQ(fromA.players.size(), 1u);
    const double raceStart = s[1].net->getRaceStartTime().seconds;

    const std::vector<uint8_t> good =
        kestruneNetworkBytesOf(PlayerBroadcastMessage(4, {makeDescription(1, 0, 2, 2, "x")}));
    // Works on a copy, so a case has a single wrong byte and `good` stays whole.
    auto patched = [&](size_t offset, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[offset] = value;
        return b;
    };
    // The message carries one description, but this byte now announces two: reading on would run
    // past the end.
    std::vector<uint8_t> lyingCount = patched(16, 2);
    std::vector<uint8_t> oversized = patched(16, 17);
    // One byte short here, two short for the start time and one too long for the request: a
    // message has to fit its length exactly.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> start41 = kestruneNetworkBytesOf(RaceStartTimeMessage(TimeStamp{1001.0}));
    std::vector<uint8_t> cut41(start41.begin(), start41.end() - 2);
    std::vector<uint8_t> request53 = kestruneNetworkBytesOf(RaceStartTimeRequestMessage(0u));
    std::vector<uint8_t> long53 = request53;
    long53.push_back(0);
    // Two more are wrong as a whole: three bytes are too few even for a type id, and a player list
    // relabelled as type 41 does not have the length of a start time.
    const std::vector<std::vector<uint8_t>> bad = {patched(4, 21),
                                                   patched(12, 0x47),
                                                   lyingCount,
                                                   oversized,
                                                   cut,
                                                   {38, 0, 0},
                                                   patched(8 + 4, 0),
                                                   cut41,
                                                   patched(0, 41),
                                                   long53,
                                                   {41, 0, 0, 0, 8, 0, 0, 0}};
    LogCapture log;
    for (const auto& bytes : bad) s.sendRaw(1, 2, bytes);
    s.pump(1);
    // The three damaged start times and the long request are each dropped; repeats of one kind are logged
    // once a second with their count.
    EXPECT_EQ(log.count("a malformed network message of type 41 from peer 1 is dropped"), 1u);
    EXPECT_EQ(log.count("a malformed network message of type 53 from peer 1 is dropped"), 1u);
    // Three messages of type 41 were bad. The first is logged at once, and the remaining 3 - 1 = 2
    // appear in one line when the second is over.
    s[1].time += 1.0;
    s.pump(1);
    EXPECT_EQ(log.count("a malformed network message of type 41 from peer 1 is dropped (2 times within a second)"), 1u);
    EXPECT_EQ(fromA.players.size(), 1u);
    EXPECT_EQ(fromA.players[0]->player_name, "host");
    // The bad start times would have been earlier ones, which normally win, so an unchanged value
    // shows that they were not read.
    EXPECT_EQ(s[1].net->getRaceStartTime().seconds, raceStart);
}

// Every message a race sends is known on the other computer: none arrives as an unregistered type.
TEST(KestruneNetworkPlayers, TheGamesMessagesAreRegisteredTheTurretStatesAmongThem) {
    LoopbackTransport transport;
    // Two bare entities without a network layer, so the registration below is the only source of
    // known types.
    NetworkEntity a(&transport, 1), b(&transport, 2);
    // Only the receiver registers, since the question is whether it can recognise what arrives.
    ASSERT_TRUE(KestruneNetwork::registerKestruneNetworkMessages(b));
    // Known and unknown types come through different callbacks, so one listener can tell them
    // apart.
    struct Seen : UserNetworkListener {
        std::vector<uint32_t> known, unknown;
        void onNetworkMessage(NetworkMessage* m) override { known.push_back(m->getTypeId()); }
        void onNetworkMessageUnkown(uint32_t id, uint64_t) override { unknown.push_back(id); }
    } seen;
    b.addSystemListener(&seen);
    TurretUpdateMsgData turret;
    turret.turret_id_ = 3;
    turret.matrix_.identity();
    ASSERT_TRUE(a.sendMessage(TurretUpdateMessage(turret), 0, false, 2, 0));
    ASSERT_TRUE(a.sendMessage(StartGameMessage(1), 0, false, 2, 0));
    LogCapture log;
    b.FrameMove();
    // Both arrive, in the order they were sent.
    EXPECT_EQ(seen.known, (std::vector<uint32_t>{36, 47}));
    EXPECT_TRUE(seen.unknown.empty());
    EXPECT_EQ(log.count("unregistered type"), 0u);
    // The listener lives on the stack and is destroyed before `b`, so it must be taken out first.
    b.removeSystemListener(&seen);
}

// A computer that reached the port but never joined the session is refused whatever it sends, even what only
// the owner may send and what an owner would be believed in.
TEST(KestruneNetworkPlayers, AStrangerAtThePortIsRefusedWhateverItSends) {
    Session s(2);
    s.hostAndJoin();
    KestruneNetwork& b = *s[1].net;
    DelegateCalls calls;
    calls.bind(b);
    // Clears B's times, so one that is held afterwards must have come from the stranger.
    b.onBackToMainMenu(false);
    // No peer of the session has guid 9; the transport still carries its packets.
    const uint64_t stranger = 9;
    const double now = s[1].time;
    // The contents are in order: the times lie within the window and the drop names B itself. Only
    // the sender can be the reason for the refusal.
    const struct {
        uint32_t type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {41, kestruneNetworkBytesOf(RaceStartTimeMessage(TimeStamp{now + 10.0}))},
        {48, kestruneNetworkBytesOf(EnterGameTimeMessage(TimeAbsoluteRelative{0.0, 20.0}))},
        {47, kestruneNetworkBytesOf(StartGameMessage(1))},
        {49, kestruneNetworkBytesOf(DropSystemMessage(2))},
        {38, kestruneNetworkBytesOf(PlayerBroadcastMessage(4, {makeDescription(0, 0, 1, 1, "stranger")}))},
    };
    LogCapture log;
    // The five go out before a single round, so B meets them all in one frame.
    for (const auto& c : cases) s.sendRaw(stranger, 2, c.bytes);
    s.pump(1);
    for (const auto& c : cases)
        EXPECT_EQ(log.count("a game message of type " + std::to_string(c.type) +
                            " from system 9, which is not in the session, is refused"),
                  1u)
            << c.type;
    EXPECT_EQ(b.getRaceStartTime().seconds, kUnset);
    EXPECT_EQ(b.getEnterGameTime().seconds, kUnset);
    EXPECT_EQ(calls.n["entersGame"], 0);
    EXPECT_EQ(calls.n["disconnected"], 0);
    // The drop message had no effect either: B is still in the lobby, with the owner as its one
    // connected system.
    EXPECT_EQ(b.getJoinedLobbyData().lobby_id_, s.lobby);
    ASSERT_EQ(b.getConnectedSystems().size(), 1u);
    EXPECT_EQ(b.getConnectedSystems()[0].connection->getGUID(), 1u);
    // The owner is still heard.
    s.sendRaw(1, 2, kestruneNetworkBytesOf(RaceStartTimeMessage(TimeStamp{now + 10.0})));
    s.pump(1);
    EXPECT_EQ(b.getRaceStartTime().seconds, now + 10.0);
    calls.unbind(b);
}

TEST(KestruneNetworkPlayers, NamesAreCutOnACharacterBoundary) {
    const std::string e = "\xC3\xA9";
    // A name has room for 63 bytes. 62 plus a two-byte character makes 64, so the whole character
    // goes; 61 plus 2 fits. With a three-byte one, 60 + 3 fits and the y is cut, while 61 + 3 does
    // not. Cutting at byte 63 regardless would leave half a character.
    const struct {
        std::string name, sent;
    } cases[] = {{std::string(62, 'x') + e, std::string(62, 'x')},
                 {std::string(61, 'x') + e, std::string(61, 'x') + e},
                 {std::string(60, 'x') + "\xE2\x82\xAC" + "y", std::string(60, 'x') + "\xE2\x82\xAC"},
                 {std::string(61, 'x') + "\xE2\x82\xAC", std::string(61, 'x')},
                 {std::string(70, 'z'), std::string(63, 'z')}};
    for (const auto& c : cases) {
        auto d = makeDescription(1, 0, 1, 0, c.name);
        // The team name goes through the same cut, so one table serves both.
        d->team_name = c.name;
        uint8_t image[GamePlayerDescription::kImageSize];
        d->writeImage(image);
        GamePlayerDescription back;
        // Read back from the fixed-size image, so the check covers what the receiver sees and not
        // only what was written.
        ASSERT_TRUE(back.readImage(image, sizeof(image)));
        EXPECT_EQ(back.player_name, c.sent);
        EXPECT_EQ(back.team_name, c.sent);
    }
}

TEST(KestruneNetworkPlayers, OnlyTheOwnerDropsSystemsAndNotReadySystemsAreDropped) {
    Session s(3);
    s.hostAndJoin();
    DelegateCalls calls;
    calls.bind(*s[1].net);
    // C tells B to leave: C does not own the lobby.
    s[2].entity.sendMessage(DropSystemMessage(2), 0, false, 2, 0);
    s.pump();
    EXPECT_EQ(calls.n["disconnected"], 0);
    EXPECT_EQ(s[1].net->getJoinedLobbyData().lobby_id_, s.lobby);

    // B reports state 1 while C has sent no description at all.
    auto ready = makeDescription(0, 0, 1, 0, "b");
    ready->online_state = 1;
    s[1].net->setPlayerDescData({ready});
    s.pump();
    s[0].net->onStartGame(false);
    EXPECT_EQ(s[0].net->getGameConnectionState(), KestruneNetwork::STARTING_GAME);
    // C is dropped because nothing it has sent shows the wanted state; having no players does not
    // count as ready.
    s[0].net->disconnectFromAllSystemNotInState(1);
    s.pump();
    ASSERT_EQ(s[0].net->getConnectedSystems().size(), 1u);
    EXPECT_EQ(s[0].net->getConnectedSystems()[0].connection->getGUID(), 2u);
    EXPECT_EQ(calls.n["entersGame"], 1);
    EXPECT_TRUE(s[0].net->getJoinedLobbyData().in_game_);
    // Once the game is starting the lobby cannot be left this way, and the call says so.
    EXPECT_FALSE(s[0].net->leaveLobby());

    // The same message that C sent in vain. Coming from the owner it is obeyed, and B loses its
    // lobby and its systems.
    s[0].entity.sendMessage(DropSystemMessage(2), 0, false, 2, 0);
    s.pump();
    EXPECT_EQ(calls.n["disconnected"], 1);
    EXPECT_EQ(s[1].net->getJoinedLobbyData().lobby_id_, 0u);
    EXPECT_TRUE(s[1].net->getConnectedSystems().empty());
    calls.unbind(*s[1].net);
}

TEST(KestruneNetworkPlayers, TeamUpdatesAskForTeamDataOnlyBetweenTheSenderAndAnotherComputer) {
    Session s(3);
    s.hostAndJoin();
    // Shared by the whole process, so it is made before the messages arrive and destroyed at the
    // end; queued requests must not carry over into another test.
    KestruneTeamplay* teamplay = KestruneTeamplay::create();
    s[0].net->setPlayerDescData({makeDescription(0, 0, 1, 0, "a")});
    s[2].net->setPlayerDescData({makeDescription(0, 0, 2, 0, "c")});
    s.pump();
    // B receives both updates from C. The pair 2 and 3, B and C themselves, queues one request;
    // the pair 1 and 3 queues none.
    TeamUpdateData withB;
    withB.lower_guid = 2;
    withB.higher_guid = 3;
    TeamUpdateData withA = withB;
    withA.lower_guid = 1;
    s[2].entity.sendMessage(TeamUpdateMessage(withA), 0, false, 2, 0);
    s.pump();
    EXPECT_TRUE(teamplay->getQueuedRequests().empty());
    s[2].entity.sendMessage(TeamUpdateMessage(withB), 0, false, 2, 0);
    s.pump();
    ASSERT_EQ(teamplay->getQueuedRequests().size(), 1u);
    EXPECT_EQ(teamplay->getQueuedRequests()[0].action, KestruneTeamplayRequest::GET_TEAM_LOBBY_DATA);
    // The guids are handed on as text, with the lower one first.
    EXPECT_EQ(teamplay->getQueuedRequests()[0].lower_steam_id, "2");
    EXPECT_EQ(teamplay->getQueuedRequests()[0].higher_steam_id, "3");
    KestruneTeamplay::destroy();
}

}  // namespace

namespace {

std::string adminHash(const std::string& password) {
    // Gives 0 the first time and 1 when the library was already set up, so only a negative result
    // is a failure.
    EXPECT_GE(sodium_init(), 0);
    char out[crypto_pwhash_STRBYTES];
    // The lowest cost limits keep the test quick. The salt is random, so two calls with one
    // password give different strings, and only the library's check can compare them.
    EXPECT_EQ(crypto_pwhash_str(out, password.c_str(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                                crypto_pwhash_MEMLIMIT_MIN),
              0);
    return out;
}

// `from` is the length of the history taken before a command, so only the lines that command added
// are looked at.
std::vector<std::string> consoleTexts(const TextConsole& console, size_t from) {
    std::vector<std::string> out;
    // The console echoes each command line first.
    for (size_t i = from; i < console.getLineHistory().size(); ++i)
        if (console.getLineHistory()[i].text.compare(0, 2, "> ") != 0) out.push_back(console.getLineHistory()[i].text);
    return out;
}

TEST(KestruneNetworkConsole, TheCommandsListAndKickRemotePlayersInAdminModeOnly) {
    // The log belongs to the whole process, so its targets are set back at the end of the test.
    Log::getInstance().setOutputTargets(0);
    MessageEngine messages;
    ref_ptr<TextConsole> console(new TextConsole());
    console->Init("");
    // Goes through the keyboard messages one character at a time and ends with code 13, the return
    // key, so the console sees it as typed.
    auto type = [&](const std::string& text) {
        for (char c : text) messages.sendMessage(new MsgKeyboardChar(c, 0), true);
        messages.sendMessage(new MsgKeyboardChar(13, 0), true);
    };
    messages.sendMessage(new MsgKeyboardUp(96, 0), true);  // the key that opens the console
    type("leave chat");
    {
        // In a block of its own: the layers are destroyed at its end, while the console lives on
        // for the last checks.
        Session s(3);
        s.hostAndJoin();
        s[1].net->setPlayerDescData({makeDescription(0, 0, 1, 0, "Bob")});
        s[2].net->setPlayerDescData({makeDescription(0, 0, 2, 0, "Cy")});
        s[0].net->setPlayerDescData({makeDescription(0, 0, 1, 0, "Host")});
        s.pump();
        std::string arguments;
        ConsoleCommand* print = console->getCommandByName("print connections", arguments);
        ASSERT_NE(print, nullptr);
        EXPECT_TRUE(print->admin_only);
        size_t mark = console->getLineHistory().size();
        // Tried before there is an administrator. The one answer is the refusal, and no player
        // name slips out.
        console->executeLine("print connections");
        EXPECT_EQ(consoleTexts(*console, mark),
                  (std::vector<std::string>{"you need to be an admin to access this command, use admin [pw]"}));

        // The console is given only the hash; the password itself has to be typed.
        console->setAdminPasswordHash(adminHash("net123"));
        type("admin net123");
        ASSERT_TRUE(console->isAdmin());
        mark = console->getLineHistory().size();
        console->executeLine("print connections");
        EXPECT_EQ(consoleTexts(*console, mark),
                  (std::vector<std::string>{"system 2", "  player Bob", "system 3", "  player Cy"}));
        // The name must match exactly, so "bob" does not find Bob. Host is a player of this very
        // computer, and only remote players can be kicked.
        const struct {
            const char* line;
            const char* answer;
        } kicks[] = {{"disconnect player", "player name missing from arguments"},
                     {"disconnect player bob", "player not found bob"},
                     {"disconnect player Host", "player not found Host"},
                     {"disconnect player Bob", "kicked player from session Bob"}};
        for (const auto& k : kicks) {
            mark = console->getLineHistory().size();
            console->executeLine(k.line);
            EXPECT_EQ(consoleTexts(*console, mark), (std::vector<std::string>{k.answer})) << k.line;
        }
        s.pump();
        ASSERT_EQ(s[0].net->getConnectedSystems().size(), 1u);
        EXPECT_EQ(s[1].net->getJoinedLobbyData().lobby_id_, 0u) << "the kicked computer left";

        const std::vector<std::string> overlay = s[0].net->getDebugPrintLines();
        ASSERT_EQ(overlay.size(), 3u);
        EXPECT_EQ(overlay[0], "network state, my guid 1 num connected systems 1");
        // C's clock is at 3000 and A's at 1000, so A measures 2000 and C the opposite. The two sum
        // to 0, which is the difference shown.
        EXPECT_EQ(overlay[1], "  system 3 players 1 offset: 2000 -2000 diff(ms): 0");
        EXPECT_EQ(overlay[2], "  player ct: 0 os 0 ps 0 name Cy");
    }
    // The layers are gone; their commands call nothing.
    std::string arguments;
    // The command is still listed, but its action has no listeners left. Running it must do
    // nothing, not call a layer that is gone.
    EXPECT_EQ(console->getCommandByName("print connections", arguments)->action.size(), 0u);
    console->executeLine("print connections");
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}

}  // namespace

namespace {

TEST(KestruneNetworkPlayers, AvatarsOfAWrongSizeOrAnUnknownUserAreDropped) {
    LogCapture log;
    Session s(2);
    s.hostAndJoin();
    // An image takes 4 bytes a pixel. 4 x 4 needs 64, so 63 is refused. 512 x 1 has its correct
    // 2048 bytes and is refused for its width. The last has the right 2 * 2 * 4 = 16 but belongs
    // to user 7, who is not here: it is dropped without a refusal in the log.
    const struct {
        uint64_t user;
        uint32_t width, height;
        size_t bytes;
        bool refused;
    } cases[] = {{2, 4, 4, 63, true}, {2, 0, 4, 0, true}, {2, 512, 1, 2048, true}, {7, 2, 2, 16, false}};
    auto refusals = [&] {
        size_t n = 0;
        // Adds a bool, so a line counts 1 only if it has both words.
        for (const std::string& text : log.texts())
            n += text.find("avatar") != std::string::npos && text.find("refused") != std::string::npos;
        return n;
    };
    for (const auto& c : cases) {
        // The log keeps growing over the cases, so the difference is what counts.
        const size_t before = refusals();
        s[0].net->onLobbyAvatarResponse(c.user, std::vector<uint8_t>(c.bytes, 0x7F), c.width, c.height);
        EXPECT_EQ(refusals(), before + (c.refused ? 1 : 0)) << c.width << " x " << c.height;
        EXPECT_FALSE(s[0].net->getConnectedSystems()[0].avatar);
    }
}

}  // namespace

namespace {

TEST(KestruneNetworkTimes, AnEnterGameTimeWithinTheSendIntervalIsStoredButNotSent) {
    Session s(2, 1000.0);
    s.hostAndJoin();
    s[0].net->sendEnterGameTime(TimeStamp{1030.0});
    // Only A's clock moves. B stays at 1000, and so the 30 s of the first message end at 1030.
    s[0].time += 0.1;  // 100 ms later
    s[0].net->sendEnterGameTime(TimeStamp{1025.0});
    s.pump();
    // The sender holds the earlier time at once, whether or not it has gone out yet.
    EXPECT_EQ(s[0].net->getEnterGameTime().seconds, 1025.0);
    // Only the first went out; B took it as 30 s ahead of its own present.
    EXPECT_NEAR(s[1].net->getEnterGameTime().seconds, 1030.0, 1e-9);
}

TEST(KestruneNetworkTimes, TimersAreMeasuredOnlyWithSystemsThatSentPlayers) {
    Session s(3, 1500.0);
    s.hostAndJoin();
    // Descriptions from B start a measurement with B only.
    s[1].net->setPlayerDescData({makeDescription(0, 0, 1, 0, "b")});
    s.pump();
    // B's clock reads 1500 and A's 1000, which makes 500. C has sent no players, so its offset
    // stays 0 although the clocks are 2000 apart.
    EXPECT_DOUBLE_EQ(s[0].entity.getGameTimerOffset(2).seconds, 500.0);
    EXPECT_EQ(s[0].entity.getGameTimerOffset(3).seconds, 0.0);
    // Without force a measured offset is kept; with force it is measured again.
    s[1].time += 1.0;
    // B has moved on by 1 s, so a new measurement would read 501. The 500 shows that none was
    // taken.
    s[0].net->synchronizeGameTimers(false);
    s.pump();
    EXPECT_DOUBLE_EQ(s[0].entity.getGameTimerOffset(2).seconds, 500.0);
    s[0].net->synchronizeGameTimers(true);
    s.pump();
    EXPECT_DOUBLE_EQ(s[0].entity.getGameTimerOffset(2).seconds, 501.0);
    // Forcing does not widen the circle: C still has no players and is left out.
    EXPECT_EQ(s[0].entity.getGameTimerOffset(3).seconds, 0.0);
}

TEST(KestruneNetworkLobby, GameStartAndReturnResetTheTimesAndTheLobbyState) {
    Session s(2, 1000.0);
    s.hostAndJoin();
    s[0].net->sendEnterGameTime(TimeStamp{1010.0});
    s[0].net->onStartGame(false);
    EXPECT_EQ(s[0].net->getEnterGameTime().seconds, kUnset);
    // Starting closes the lobby to new players and marks it as in game for others; coming back
    // undoes both.
    EXPECT_FALSE(s[0].net->getAcceptNewPlayers());
    EXPECT_EQ(s[0].entity.getSingleLobbyParam(s.lobby, "state"), "ingame");
    // Lobbies cannot be listed while a game runs.
    EXPECT_FALSE(s[0].net->downloadLobbyList(""));
    s[0].net->onBackToMainMenu(false);
    EXPECT_EQ(s[0].net->getGameConnectionState(), KestruneNetwork::IDLE);
    EXPECT_TRUE(s[0].net->getAcceptNewPlayers());
    EXPECT_EQ(s[0].entity.getSingleLobbyParam(s.lobby, "state"), "lobby");
    EXPECT_FALSE(s[0].net->getJoinedLobbyData().in_game_);
    s[1].net->onStartGame(true);
    // With true, going back also leaves the lobby. A went back with false and kept its own.
    s[1].net->onBackToMainMenu(true);
    EXPECT_EQ(s[1].net->getJoinedLobbyData().lobby_id_, 0u);
    EXPECT_EQ(s[1].net->getGameConnectionState(), KestruneNetwork::IDLE);
}

TEST(KestruneNetworkPlayers, LocalPlayersAreCopiedOrSharedAndLeavingDropsTheAi) {
    Session s(2);
    s.hostAndJoin();
    // The index 5 is deliberately wrong for both; the layer numbers them by their place among the
    // local players, so the AI player gets 1.
    auto human = makeDescription(0, 5, 1, 0, "me");
    auto ai = makeDescription(0, 5, 2, 0, "bot");
    ai->controller_type = GamePlayerDescription::CT_AI;
    auto remote = makeDescription(9, 0, 1, 0, "them");
    remote->controller_type = GamePlayerDescription::CT_NETWORK;
    // The remote player stands first, so this also shows that it is filtered out before the
    // numbering.
    s[1].net->setPlayerDescData({remote, human, ai});
    const auto& local = s[1].net->getLocalSystem().players;
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(local[0].get(), human.get()) << "the same objects as the caller's";
    // Since the objects are shared, the caller's own description is given the guid of this
    // computer.
    EXPECT_EQ(human->player_id.guid_, 2u);
    EXPECT_EQ(ai->player_id.index_, 1u);

    std::vector<ref_ptr<GamePlayer>> players = {ref_ptr<GamePlayer>(new SpectatorGamePlayer(*human)),
                                                ref_ptr<GamePlayer>(new SpectatorGamePlayer(*remote))};
    // The list built from game players also leaves out the remote one, but takes copies, so later
    // changes to the caller's objects do not show in it.
    s[1].net->updatePlayerDescData(players);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_NE(local[0].get(), human.get()) << "copies";
    EXPECT_EQ(local[0]->player_name, "me");
    s.pump();
    EXPECT_EQ(s[0].net->getConnectedSystems()[0].players.size(), 1u);

    // Brings the AI player back, so that leaving has one to remove.
    s[1].net->setPlayerDescData({human, ai});
    s[1].net->leaveLobby();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0]->player_name, "me");
}

}  // namespace

namespace {

TEST(KestruneNetworkLobby, TheInstanceRunsOverTheDefaultBackEndAndGoesWithRelease) {
    // There is one instance for the process, so no layer from an earlier test may still be alive.
    ASSERT_EQ(KestruneNetwork::getInstance(), nullptr);
    NetworkEntity entity;
    // The real transport in place of the loopback; it must be set before the layer is made over
    // the entity.
    entity.setNetworkBackend(std::make_unique<RakNetBackend>());
    KestruneNetwork* net = KestruneNetwork::createInstance();
    ASSERT_NE(net, nullptr);
    // A second call gives the same object and does not replace the first.
    EXPECT_EQ(KestruneNetwork::createInstance(), net);
    EXPECT_EQ(net->getLocalSystem().connection->getGUID(), entity.getLocalPeer());
    net->setLevelCount(1);
    ASSERT_TRUE(net->createAndJoinLobby("solo", 0, 1, 2));
    // No lobby back end was set, so this is again the one-computer lobby with id 1.
    EXPECT_EQ(net->getJoinedLobbyData().lobby_id_, 1u);
    net->setAcceptNewPlayers(true);
    EXPECT_TRUE(entity.isNetworkingStarted());
    // Released while the entity still exists, because the layer works through it.
    KestruneNetwork::releaseInstance();
    EXPECT_EQ(KestruneNetwork::getInstance(), nullptr);
    EXPECT_FALSE(KestruneNetwork::isSystemConnected(entity.getLocalPeer()));
}

}  // namespace

namespace {

TEST(KestruneNetworkLobby, ListedLobbiesKeepListOrderAndReadTheirDataExactly) {
    Session s(1);
    // The lap count is read up to the first character that is no digit, so "4x" gives 4.
    const LobbyParams base = {{"game_version", "13"}, {"level_id", "2"}, {"num_laps", "4x"}};
    auto with = [&](LobbyParams extra) {
        LobbyParams p = base;
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    const uint64_t first = s.host.createLobby(50, with({{"name", "one"}, {"state", "ingame"}, {"use_ai", "2"}}), 8);
    const uint64_t second = s.host.createLobby(51, with({{"name", "two"}, {"state", "InGame"}}), 8);
    // An empty name keeps a lobby off the list, although its other data are valid.
    s.host.createLobby(52, with({{"name", ""}}), 8);
    const uint64_t fourth = s.host.createLobby(53, with({{"name", "four"}, {"state", "ingame "}, {"use_ai", "0"}}), 8);
    // Has a name, but version 12 where the others have 13, and no level.
    s.host.createLobby(54, {{"name", "old"}, {"game_version", "12"}}, 8);
    ASSERT_TRUE(s[0].net->downloadLobbyList(""));
    s.pump();
    std::vector<std::string> names;
    for (const auto& e : s[0].net->getJoinableLobbies()) names.push_back(e.name_);
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "four"}));
    auto entry = [&](uint64_t id) {
        for (const auto& e : s[0].net->getJoinableLobbies())
            if (e.lobby_id_ == id) return e;
        // The default entry has AI switched on, so an id that was not found could not pass the
        // checks that expect it off.
        return KestruneNetwork::GServerListEntry();
    };
    EXPECT_TRUE(entry(first).in_game_);
    EXPECT_TRUE(entry(first).use_ai_);
    EXPECT_EQ(entry(first).laps_, 4);
    EXPECT_EQ(entry(first).member_count_, 1u);
    EXPECT_FALSE(entry(second).in_game_) << "letter case counts";
    EXPECT_FALSE(entry(second).use_ai_) << "missing reads as no AI";
    EXPECT_FALSE(entry(fourth).in_game_) << "a trailing blank counts";
    EXPECT_FALSE(entry(fourth).use_ai_);
    EXPECT_TRUE(KestruneNetwork::GServerListEntry().use_ai_);

    // A lobby that loses its name leaves the list; the others keep their order.
    ASSERT_TRUE(s.host.setParam(second, 51, "name", ""));
    // The list is fetched anew; the change made on the host does not reach the entries already
    // held.
    s[0].net->downloadLobbyList("");
    s.pump();
    names.clear();
    for (const auto& e : s[0].net->getJoinableLobbies()) names.push_back(e.name_);
    EXPECT_EQ(names, (std::vector<std::string>{"one", "four"}));
}

}  // namespace

namespace {

TEST(KestruneNetworkTimes, AnEnterGameTimeHeldBackByTheIntervalGoesOutOnceItHasPassed) {
    Session s(2, 1000.0);
    s.hostAndJoin();
    s[0].net->sendEnterGameTime(TimeStamp{1030.0});
    s.pump();
    // Both clocks move, but 0.1 s is within the send interval, so the earlier time is stored on A
    // and waits there.
    s[0].time += 0.1;
    s[1].time += 0.1;
    s[0].net->sendEnterGameTime(TimeStamp{1025.0});
    s.pump();
    EXPECT_NEAR(s[1].net->getEnterGameTime().seconds, 1030.0, 1e-9);
    // 350 ms after the first send; both clocks run alike, so the relative time lands on the same moment.
    s[0].time += 0.25;
    // At 1000.35 A sends what is left, 1025 - 1000.35 = 24.65 s, and B adds that to its own
    // 1000.35.
    s[1].time += 0.25;
    s.pump();
    EXPECT_NEAR(s[1].net->getEnterGameTime().seconds, 1025.0, 1e-9);
    // Nothing further goes out once the earliest time is through.
    const uint64_t sent = s[0].entity.getNumBytesSent();
    s[0].time += 1.0;
    s.pump();
    // The byte count does not move, so A sends nothing at all in these frames, not just no enter
    // time.
    EXPECT_EQ(s[0].entity.getNumBytesSent(), sent);
}

TEST(KestruneNetworkPlayers, TeamRefreshesAreAskedAtMostOnceAnInterval) {
    Session s(3);
    s.hostAndJoin();
    KestruneTeamplay* teamplay = KestruneTeamplay::create();
    TeamUpdateData team;
    team.lower_guid = 2;
    team.higher_guid = 3;
    // B handles all five at one and the same clock time, so the first queues a request and the
    // other four fall within the interval.
    for (int i = 0; i < 5; ++i) s[2].entity.sendMessage(TeamUpdateMessage(team), 0, false, 2, 0);
    s.pump();
    EXPECT_EQ(teamplay->getQueuedRequests().size(), 1u);
    // It is the receiver's clock that limits the requests, so B's is moved and C's is not.
    s[1].time += KestruneNetwork::kTeamRefreshSeconds + 0.5;
    s[2].entity.sendMessage(TeamUpdateMessage(team), 0, false, 2, 0);
    s.pump();
    EXPECT_EQ(teamplay->getQueuedRequests().size(), 2u);
    KestruneTeamplay::destroy();
}

TEST(KestruneNetworkLobby, LobbyDataOutOfRangeAreNotListedAndNamesAreCapped) {
    Session s(1);
    // Laps of 100000 or -1 and a class of 400 take the whole lobby off the list instead of being
    // clamped. An overlong name does not: the lobby is listed with the name cut.
    const struct {
        LobbyParams extra;
        bool listed;
    } cases[] = {
        {{{"name", std::string(300, 'n')}, {"num_laps", "2"}, {"class_level", "3"}}, true},
        {{{"name", "laps"}, {"num_laps", "100000"}}, false},
        {{{"name", "negative laps"}, {"num_laps", "-1"}}, false},
        {{{"name", "class"}, {"class_level", "400"}}, false},
        {{{"name", "ip"}, {"host_ip", "10.1.2.3:9999"}}, true},
    };
    std::vector<uint64_t> ids;
    for (const auto& c : cases) {
        LobbyParams p = {{"game_version", "13"}, {"level_id", "1"}};
        p.insert(p.end(), c.extra.begin(), c.extra.end());
        // The growing list gives the lobbies the owners 60, 61 and so on, one for each.
        ids.push_back(s.host.createLobby(60 + ids.size(), p, 4));
    }
    ASSERT_TRUE(s[0].net->downloadLobbyList(""));
    s.pump();
    for (size_t i = 0; i < ids.size(); ++i) {
        bool found = false;
        for (const auto& e : s[0].net->getJoinableLobbies()) {
            // Matched by id, because the long name no longer equals the one that was set.
            if (e.lobby_id_ != ids[i]) continue;
            found = true;
            EXPECT_LE(e.name_.size(), KestruneNetwork::kMaxNameLength);
        }
        EXPECT_EQ(found, cases[i].listed) << i;
    }
    // The address a lobby names is only kept, never connected to.
    EXPECT_EQ(s[0].entity.getNumPeerConnections(), 0u);
}

TEST(KestruneNetworkLobby, JoinsByLobbyDataKeepABoundedIdList) {
    // A single computer is enough, as no lobby exists that could answer.
    Session s(1);
    // Unknown lobbies: each join fails at once but its id was taken into the list.
    for (uint64_t id = 1; id <= 500; ++id) s[0].net->joinLobby(id * 7919, true);
    // The 500 ids all differ, so without a bound the list would grow with whatever ids it is
    // given.
    EXPECT_LE(s[0].net->getLobbyIdCount(), KestruneNetwork::kMaxLobbyIds);
}

}  // namespace

namespace {

TEST(KestruneNetworkPlayers, AMemberThatSendsNothingIsDroppedAndTheReadyOfTheOthersStays) {
    Session s(2);
    s.hostAndJoin();
    // A third computer joins the lobby and becomes a peer, but runs no game: it never says anything.
    NetworkEntity silent(&s.transport, 3);
    // The entity has a lobby back end but no network layer, which is what keeps it silent. It is
    // declared after the session and so is destroyed before the transport and host it uses.
    silent.setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(s.host, 3));
    ASSERT_TRUE(silent.joinLobby(s.lobby));
    // The silent entity is not among the session's peers, so `pump` alone would never give it a
    // frame.
    const auto frames = [&] {
        for (int r = 0; r < 4; ++r) {
            s.pump(1);
            silent.FrameMove();
        }
    };
    frames();
    KestruneNetwork& a = *s[0].net;
    ASSERT_EQ(a.getConnectedSystems().size(), 2u);
    ASSERT_TRUE(s[0].entity.isPeerConnection(3));
    // B presses ready while the silent member holds the lobby.
    ref_ptr<GamePlayerDescription> ready = makeDescription(2, 0, 1, 0, "b");
    // State 2, so the count at the end finds this player and no other.
    ready->online_state = 2;
    s[1].entity.sendMessage(PlayerBroadcastMessage(3, {ready}), 0, false, 0, 0);
    frames();
    // One second short of the limit, with only A's clock moved: the silent member must still be
    // there.
    s[0].time += KestruneNetwork::kSilentMemberSeconds - 1.0;
    frames();
    EXPECT_EQ(a.getConnectedSystems().size(), 2u);
    // Now one second past the limit. B sends no further description in this time either, yet it
    // stays, because it has described its players once.
    s[0].time += 2.0;
    frames();
    ASSERT_EQ(a.getConnectedSystems().size(), 1u);
    EXPECT_FALSE(s[0].entity.isPeerConnection(3));
    // Taken only now, since the removal may have moved the entries of the list.
    const KestruneNetwork::GConnectedSystem& b = a.getConnectedSystems()[0];
    EXPECT_EQ(b.connection->getGUID(), 2u);
    ASSERT_EQ(b.players.size(), 1u);
    EXPECT_EQ(b.players[0]->online_state, 2);
    EXPECT_EQ(a.getNumNetworkPlayersInState(2), 1);
}

}  // namespace
