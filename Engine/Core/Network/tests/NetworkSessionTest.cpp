/*
 * Runs network sessions inside one process: NetworkEntity objects share a LoopbackTransport, and a
 * message sent by one is handled when the receiver's FrameMove runs, so the test decides who reads
 * what and when. Listener structs store callbacks in vectors, which the assertions compare
 * afterwards. Timer tests use lambdas over local variables as clocks and so move time by exact
 * amounts. Web tests talk to an HTTPTestServer in real time instead and poll with short sleeps up
 * to a bound. Where a transport or lobby host is used, it is declared before the entities that
 * point to it, so that it outlives them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <cmath>
#include <string>
#include <vector>

#include "Network/HTTPRequest.h"
#include "Network/LoopbackLobbyHost.h"
#include "Network/NetworkEntity.h"
#include "HTTPTestServer.h"

namespace {

// Answers join questions with accept, which must be set before the frame that delivers the
// request. A refused peer is still noted in asked, so a test can tell a refusal from a request
// that never arrived.
struct Events : UserNetworkListener {
    bool accept = true;
    std::vector<uint64_t> asked, connected, disconnected;
    bool onPlayerJoin(uint64_t peer) override {
        asked.push_back(peer);
        return accept;
    }
    void onPlayerConnected(uint64_t peer) override { connected.push_back(peer); }
    void onPlayerDisconnected(uint64_t peer) override { disconnected.push_back(peer); }
};

// Keeps lobby answers in order of arrival. Refusals are stored too, as an id paired with false, so
// an empty list means that no answer came at all.
struct LobbyEvents : UserLobbyListener {
    std::vector<std::vector<uint64_t>> lists;
    std::vector<std::pair<uint64_t, bool>> joins, creates;
    std::vector<uint64_t> invitations;
    void onLobbyListResponse(const std::vector<uint64_t>& ids) override { lists.push_back(ids); }
    void onLobbyJoinResponse(uint64_t id, bool ok) override { joins.emplace_back(id, ok); }
    void onLobbyCreateResponse(uint64_t id, bool ok, const LobbyParams&) override { creates.emplace_back(id, ok); }
    void onLobbyAskForJoin(uint64_t id) override { invitations.push_back(id); }
};

// Takes replies without their request id, which is enough while a test has one request open.
struct Replies : UserHTTPListener {
    std::vector<std::pair<std::string, bool>> got;
    void onHttpResponse(const std::string& reply, bool ok) override { got.emplace_back(reply, ok); }
};

// Moves the entities in list order, round after round. With {&a, &b}, a request already sent by a
// is read by b in round one and the answer by a in round two; the third round leaves room for a
// follow-up.
void frames(std::initializer_list<NetworkEntity*> entities, int n = 3) {
    for (int i = 0; i < n; ++i)
        for (NetworkEntity* e : entities) e->FrameMove();
}

// Runs frames until the listener has a reply or five seconds have passed.
bool waitForReply(NetworkEntity& entity, Replies& replies) {
    // A steady clock, so that a change of the system time can neither cut the wait short nor
    // prolong it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (replies.got.empty() && std::chrono::steady_clock::now() < deadline) {
        entity.FrameMove();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Judged by the list and not by the clock: a reply that came in the very last frame still
    // counts.
    return !replies.got.empty();
}

TEST(NetworkSession, PlainValuesTravelAsSizeAndBytesAndWrongSizesAreRefused) {
    typedef NetworkMessageDataType<double, 63> ValueMessage;
    ByteWriter writer;
    ValueMessage(2.5).write(writer);
    // Four bytes of size and eight of double make 12; the size's low byte comes first, hence the 8
    // at index 0.
    ASSERT_EQ(writer.getBufferSize(), 12);
    EXPECT_EQ(writer.getBuffer()[0], 8);
    std::vector<uint8_t> bytes(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    ValueMessage read;
    ByteReader reader(bytes.data(), uint32_t(bytes.size()), false);
    ASSERT_TRUE(read.read(reader));
    EXPECT_EQ(read.getPayload(), 2.5);
    // Three bytes end inside the size word; eleven end one byte before the payload is complete (4
    // + 7).
    for (size_t keep : {size_t(3), size_t(11)}) {
        ValueMessage kept(7.0);
        ByteReader cut(bytes.data(), uint32_t(keep), false);
        EXPECT_FALSE(kept.read(cut));
        // A failed read must leave the old payload alone, so a caller never sees a half-read
        // value.
        EXPECT_EQ(kept.getPayload(), 7.0);
    }
    // Now the size word says 4 while all eight payload bytes are still there. The read must fail
    // on the announced size, not merely on running out of bytes.
    bytes[0] = 4;
    ValueMessage lying(7.0);
    ByteReader r(bytes.data(), uint32_t(bytes.size()), false);
    EXPECT_FALSE(lying.read(r));
}

TEST(NetworkSession, PeersConnectOnlyWhenStartedAndEveryListenerAgrees) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 11), b(&transport, 22), c(&transport, 33);
    Events ea, eb, ec;
    a.addUserListener(&ea);
    b.addUserListener(&eb);
    c.addUserListener(&ec);
    EXPECT_EQ(a.getLocalConnection()->getGUID(), 11u);
    // True here means that the request went out, not that a connection exists. The asking side
    // needs no startNetworking: a never calls it in this test and still gets its peer below.
    ASSERT_TRUE(a.connectToPeer(22));
    frames({&a, &b});
    EXPECT_TRUE(eb.asked.empty()) << "b has not started networking";
    EXPECT_EQ(a.getNumPeerConnections(), 0u);

    b.startNetworking(0);
    c.startNetworking(0);
    // Set before the frames below, since c answers a's request while they run.
    ec.accept = false;
    a.connectToPeer(22);
    a.connectToPeer(33);
    frames({&a, &b, &c});
    // One entry, although a asked twice: the request sent before b started was dropped and not
    // kept for later.
    EXPECT_EQ(eb.asked, (std::vector<uint64_t>{11}));
    EXPECT_EQ(ea.connected, (std::vector<uint64_t>{22}));
    EXPECT_EQ(eb.connected, (std::vector<uint64_t>{11}));
    // c was asked and said no. Neither side reports a connection then, which is why ea.connected
    // holds 22 alone.
    EXPECT_EQ(ec.asked, (std::vector<uint64_t>{11}));
    EXPECT_TRUE(ec.connected.empty());
    EXPECT_FALSE(a.isPeerConnection(33));

    // One side leaving is enough: b learns of it in its next frame, and both listeners hear of the
    // disconnection once.
    a.unconnectFromPeer(22);
    frames({&a, &b});
    EXPECT_EQ(ea.disconnected, (std::vector<uint64_t>{22}));
    EXPECT_EQ(eb.disconnected, (std::vector<uint64_t>{11}));
    EXPECT_EQ(b.getNumPeerConnections(), 0u);
}

TEST(NetworkSession, AnAcceptNobodyAskedForOpensNothingAndALeavingPeerIsDropped) {
    LoopbackTransport transport;
    Events ea;
    NetworkEntity a(&transport, 1);
    a.addUserListener(&ea);
    {
        // Lives in an inner scope, so that its destruction at the closing brace is the departure a
        // has to notice.
        NetworkEntity forger(&transport, 2);
        // The connection answer, sent without a request.
        const std::vector<uint8_t> accept = {2, 0, 0, 0, 2};
        // Sent through the transport under peer id 2, past the forger's own entity, so a has no
        // open request that this answer could belong to.
        transport.send(2, 1, accept, true);
        a.FrameMove();
        EXPECT_TRUE(ea.connected.empty());
        a.startNetworking(0);
        // The regular way still works after the stray answer: a is asked, agrees and reports peer
        // 2 once.
        forger.connectToPeer(1);
        frames({&a, &forger});
        EXPECT_EQ(ea.connected, (std::vector<uint64_t>{2}));
    }
    // The forger is gone and said no goodbye through a call here; one frame of a must be enough to
    // drop it.
    a.FrameMove();
    EXPECT_EQ(ea.disconnected, (std::vector<uint64_t>{2}));
}

TEST(NetworkSession, TimerOffsetsAreMeasuredSettledAndNotForged) {
    LoopbackTransport transport;
    // Both values and their difference are exact in binary, so the offsets can be compared without
    // a tolerance of their own.
    double timeA = 100.0, timeB = 105.25;
    NetworkEntity a(&transport, 1), b(&transport, 2);
    a.setGameClock([&] { return timeA; });
    b.setGameClock([&] { return timeB; });
    b.startNetworking(0);
    a.connectToPeer(2);
    frames({&a, &b});
    ASSERT_TRUE(a.isPeerConnection(2));
    // An offset of exactly 0.0 stands for "not measured yet"; the tests below rely on this too.
    EXPECT_EQ(a.getGameTimerOffset(2).seconds, 0.0);
    ASSERT_TRUE(a.synchronizeTimeWithPeer(2, false));
    frames({&a, &b});
    // An offset is the peer's time minus the midpoint between sending and receiving. Time stands
    // still during these frames, so it is 105.25 - 100 = 5.25.
    EXPECT_DOUBLE_EQ(a.getGameTimerOffset(2).seconds, 5.25);
    // A's result also reaches b, which keeps it as the peer's half beside its own measurement.
    EXPECT_DOUBLE_EQ(b.getConnectionFromGUID(1)->getPeerGameTimerOffset().seconds, 5.25);
    ASSERT_TRUE(b.synchronizeTimeWithPeer(1, false));
    frames({&a, &b});
    const ref_ptr<NetworkConnection> onB = b.getConnectionFromGUID(1);
    EXPECT_DOUBLE_EQ(onB->getGameTimerOffset().seconds, -5.25);
    // The two halves have opposite signs, so their sum is the disagreement: -5.25 + 5.25 = 0,
    // within the 1/30 s allowed.
    EXPECT_LE(std::fabs(onB->getGameTimerOffset().seconds + onB->getPeerGameTimerOffset().seconds), 1.0 / 30.0);

    // After this an ordinary request to measure is refused, and passing true overrides that.
    // Moving timeB by a second makes a new measurement visible, as 106.25 - 100 = 6.25.
    a.finalizeSyncWithPeer(2);
    timeB += 1.0;
    EXPECT_FALSE(a.synchronizeTimeWithPeer(2, false));
    // A pong nobody pinged for: kind 2, a made-up send time and a far peer time.
    ByteWriter forged;
    forged.writeDWORD(0);
    forged.writeBYTE(2);
    forged.writeDouble(1.0);
    forged.writeDouble(9000.0);
    // The pong bears the id of a peer that really is connected, so the sender alone must not make
    // it count: without an open ping the offset has to stay at 5.25.
    transport.send(2, 1, std::vector<uint8_t>(forged.getBuffer(), forged.getBuffer() + forged.getBufferSize()), true);
    a.FrameMove();
    EXPECT_DOUBLE_EQ(a.getGameTimerOffset(2).seconds, 5.25);
    ASSERT_TRUE(a.synchronizeTimeWithPeer(2, true));
    frames({&a, &b});
    EXPECT_DOUBLE_EQ(a.getGameTimerOffset(2).seconds, 6.25);
}

// The lobby asks for a measurement every frame while the offsets are not both known, and measures again while
// they disagree: on a link slower than a frame each ping must still be answered, and a new pair must come.
TEST(NetworkSession, OnALinkSlowerThanAFrameTimersAreMeasuredAndMeasuredAgainAsAPair) {
    LoopbackTransport transport;
    int64_t nowMs = 1000;
    transport.setClock([&] { return nowMs; });
    LoopbackTransport::LinkConditions link;
    // With frames of 33 ms, three frames make 99 ms and are too few, so a message is read in the
    // fourth, at 132 ms.
    link.delay_ms = 100;
    transport.setLinkConditions(link);
    const double shift = 5.25;  // B's timer runs this far ahead of A's
    NetworkEntity a(&transport, 1), b(&transport, 2);
    a.setGameClock([&] { return nowMs * 0.001; });
    b.setGameClock([&] { return nowMs * 0.001 + shift; });
    b.startNetworking(0);
    a.connectToPeer(2);
    // Time advances before both entities move, so A and B see the same instant within a frame and
    // their timers differ by shift alone.
    const auto frame = [&] {
        nowMs += 33;
        a.FrameMove();
        b.FrameMove();
    };
    for (int i = 0; i < 30 && !a.isPeerConnection(2); ++i) frame();
    ASSERT_TRUE(a.isPeerConnection(2));
    const ref_ptr<NetworkConnection> onA = a.getConnectionFromGUID(2);
    const ref_ptr<NetworkConnection> onB = b.getConnectionFromGUID(1);
    ASSERT_TRUE(onA && onB);
    // Each side asks every frame, as the lobby does, until its offset is known.
    int frames = 0;
    for (; frames < 60 && (onA->getGameTimerOffset().seconds == 0.0 || onB->getGameTimerOffset().seconds == 0.0);
         ++frames) {
        // Asks again while earlier pings are still under way. An answer to one of those must count
        // even though newer pings have left since, or the offset would stay unknown for as long as
        // the asking goes on.
        if (onA->getGameTimerOffset().seconds == 0.0) a.synchronizeTimeWithPeer(2, false);
        if (onB->getGameTimerOffset().seconds == 0.0) b.synchronizeTimeWithPeer(1, false);
        frame();
    }
    ASSERT_LT(frames, 60) << "no answer counted while a ping went out every frame";
    // The tolerance is a little more than one 33 ms frame, since messages are read at frame
    // boundaries and not at the moment they arrive.
    EXPECT_NEAR(onA->getGameTimerOffset().seconds, shift, 0.034);
    EXPECT_NEAR(onB->getGameTimerOffset().seconds, -shift, 0.034);

    // A forged disagreement: A measures again. Until both halves are new, both read "not measured".
    onA->setPeerGameTimerOffset(TimeStamp{-shift + 1.0});
    // The peer's half now reads -5.25 + 1.0 = -4.25, so the sum is about 1.0 and far beyond 1/30
    // s.
    ASSERT_TRUE(a.synchronizeTimeWithPeer(2, true));
    // Both halves are cleared by the call itself, before any frame runs; otherwise the loop below
    // would stop at once on the old values.
    EXPECT_EQ(onA->getGameTimerOffset().seconds, 0.0);
    EXPECT_EQ(onA->getPeerGameTimerOffset().seconds, 0.0);
    // Nothing here calls synchronizeTimeWithPeer on b. Its half must come because A's renewed
    // measurement makes B measure as well.
    for (frames = 0;
         frames < 60 && (onA->getGameTimerOffset().seconds == 0.0 || onA->getPeerGameTimerOffset().seconds == 0.0);
         ++frames)
        frame();
    ASSERT_LT(frames, 60) << "the peer never sent its half of the new pair";
    EXPECT_NEAR(onA->getGameTimerOffset().seconds, shift, 0.034);
    EXPECT_NEAR(onA->getPeerGameTimerOffset().seconds, -shift, 0.034);
    EXPECT_LE(std::fabs(onA->getGameTimerOffset().seconds + onA->getPeerGameTimerOffset().seconds), 1.0 / 30.0);
}

TEST(NetworkSession, AnOffsetKeepsItsRoundTripAndTimersThatReadAlikeStillCountAsMeasured) {
    LoopbackTransport transport;
    double timeA = 100.0, timeB = 100.0;
    NetworkEntity a(&transport, 1), b(&transport, 2);
    a.setGameClock([&] { return timeA; });
    b.setGameClock([&] { return timeB; });
    b.startNetworking(0);
    a.connectToPeer(2);
    frames({&a, &b});
    ASSERT_TRUE(a.isPeerConnection(2));
    // The ping leaves at 100, is answered at 100.25 by B (whose timer reads like A's) and comes back at 100.5.
    ASSERT_TRUE(a.synchronizeTimeWithPeer(2, false));
    timeA = timeB = 100.25;
    b.FrameMove();
    timeA = timeB = 100.5;
    a.FrameMove();
    const ref_ptr<NetworkConnection> onA = a.getConnectionFromGUID(2);
    // 100.5 - 100 = 0.5. The midpoint is 100.25, just what B's timer read, so the true offset is
    // zero.
    EXPECT_DOUBLE_EQ(onA->getGameTimerRoundTrip(), 0.5);
    // A measured zero is no "not measured".
    EXPECT_GT(onA->getGameTimerOffset().seconds, 0.0);
    // A measured zero is kept as a tiny positive number: different from 0.0, yet far too small to
    // change any time it is added to.
    EXPECT_LT(onA->getGameTimerOffset().seconds, 1e-300);
}

// A measurement is off by up to half its round trip. One whose answer was held up (the measuring computer busy for
// a while, as on a loaded machine) is measured again; when every round trip is long, the shortest of a few counts.
TEST(NetworkSession, ATimerMeasuredOverALongRoundTripIsMeasuredAgainAndTheBestKept) {
    struct Try {
        double answered;  // after the ping left, seconds, by the peer (whose timer reads like ours)
        double back;      // when the answer is read here
    };
    struct Case {
        const char* what;
        std::vector<Try> tries;
        double offset;     // the offset kept
        double roundTrip;  // and its round trip
    };
    // The offset is answered - back / 2. In the second case the late try would give 0.1 - 1.5 =
    // -1.4 and is discarded, while the quick one gives 0.05 - 0.05 = 0. In the third no try is
    // quick; the shortest took 1.0 s and gives 0.2 - 0.5 = -0.3.
    const Case cases[] = {
        {"a short round trip counts at once", {{0.1, 0.2}}, 0.0, 0.2},
        {"an answer read 3 s late, then a quick one", {{0.1, 3.0}, {0.05, 0.1}}, 0.0, 0.1},
        {"five long ones: the shortest", {{0.1, 3.0}, {0.1, 2.0}, {0.2, 1.0}, {0.1, 4.0}, {0.1, 1.5}}, -0.3, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackTransport transport;
        double time = 100.0;
        NetworkEntity a(&transport, 1), b(&transport, 2);
        a.setGameClock([&] { return time; });
        b.setGameClock([&] { return time; });
        b.startNetworking(0);
        a.connectToPeer(2);
        frames({&a, &b});
        ASSERT_TRUE(a.isPeerConnection(2));
        const ref_ptr<NetworkConnection> onA = a.getConnectionFromGUID(2);
        // The single request of the test. Any further ping is sent by a itself when it reads an
        // answer that took too long.
        ASSERT_TRUE(a.synchronizeTimeWithPeer(2, false));
        for (size_t i = 0; i < c.tries.size(); ++i) {
            // Until the last try is in, the offset must still read as unmeasured, so that no
            // caller uses a poor value that may yet be replaced.
            EXPECT_EQ(onA->getGameTimerOffset().seconds, 0.0) << "counted before try " << i;
            // The ping of this try left at the current time: the first with the call above, a
            // later one in the a.FrameMove that ended the try before.
            const double sent = time;
            time = sent + c.tries[i].answered;
            b.FrameMove();
            time = sent + c.tries[i].back;
            a.FrameMove();
        }
        // The tolerance covers rounding and the tiny positive number kept for a measured zero.
        EXPECT_NEAR(onA->getGameTimerOffset().seconds, c.offset, 1e-9);
        EXPECT_NEAR(onA->getGameTimerRoundTrip(), c.roundTrip, 1e-9);
        // No further ping is out: B answers nothing more.
        b.FrameMove();
        a.FrameMove();
        EXPECT_NEAR(onA->getGameTimerOffset().seconds, c.offset, 1e-9);
    }
}

TEST(NetworkSession, LoopbackLobbiesListJoinHandOverAndInvite) {
    LoopbackTransport transport;
    LoopbackLobbyHost host;
    NetworkEntity a(&transport, 1), b(&transport, 2), c(&transport, 3);
    LobbyEvents la, lb, lc;
    // The two arrays run in parallel: entity i reports to listener i.
    NetworkEntity* all[] = {&a, &b, &c};
    LobbyEvents* listeners[] = {&la, &lb, &lc};
    for (int i = 0; i < 3; ++i) {
        // Each entity has a backend of its own under its own peer id, but all three share one
        // host, which is how they see each other's lobbies.
        all[i]->setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(host, all[i]->getLocalPeer()));
        all[i]->addLobbyListener(listeners[i]);
        all[i]->startNetworking(0);
    }
    ASSERT_TRUE(a.createLobby({{"name", "yard"}, {"game_version", "13"}}, 2));
    // createLobby returns before the id is known; the id comes with the response delivered in this
    // frame.
    a.FrameMove();
    ASSERT_EQ(la.creates.size(), 1u);
    const uint64_t id = la.creates[0].first;
    a.joinLobby(id);
    b.searchOpenLobbies({{"game_version", "13"}});
    c.searchOpenLobbies({{"game_version", "12"}});
    frames({&a, &b, &c}, 1);
    EXPECT_EQ(lb.lists.at(0), (std::vector<uint64_t>{id}));
    // A search without a match is answered with an empty list, not with silence; at(0) would throw
    // if no answer had come.
    EXPECT_TRUE(lc.lists.at(0).empty());
    // Peer 0 means the entity itself, here and in the later isHost(0) on b.
    EXPECT_TRUE(a.isHost(0));

    // The order matters: the lobby holds two and a is inside, so b takes the last place and c is
    // turned away.
    b.joinLobby(id);
    c.joinLobby(id);
    frames({&a, &b, &c});
    EXPECT_EQ(lb.joins.at(0), std::make_pair(id, true));
    EXPECT_EQ(lc.joins.at(0), std::make_pair(id, false)) << "the lobby holds two";
    // No connectToPeer was called: sharing a lobby is what makes a and b peers.
    EXPECT_TRUE(a.isPeerConnection(2));
    EXPECT_TRUE(b.isPeerConnection(1));
    EXPECT_TRUE(b.isHost(1));
    // b is a member but not the owner, so it may not change the lobby's parameters. Its own member
    // parameters it may set, and those do not show up among the lobby's.
    EXPECT_FALSE(b.setLobbyParam(id, "name", "taken"));
    EXPECT_TRUE(b.setLobbyMemberParam(id, "use_ai", "0"));
    EXPECT_EQ(a.getSingleLobbyParam(id, "name"), "yard");
    EXPECT_EQ(a.getSingleLobbyParam(id, "use_ai"), "");

    a.leaveLobby(id);
    // The lobby survives its owner: the remaining member takes over at once, without a frame in
    // between.
    EXPECT_EQ(b.getLobbyOwner(id), 2u);
    EXPECT_TRUE(b.isHost(0));
    host.invite(3, id);
    c.FrameMove();
    EXPECT_EQ(lc.invitations, (std::vector<uint64_t>{id}));
    b.leaveLobby(id);
    // When the last member leaves, nothing of the lobby remains, and the owner reads as 0.
    EXPECT_EQ(b.getNumLobbyMembers(id), 0u);
    EXPECT_EQ(b.getLobbyOwner(id), 0u);
}

TEST(NetworkSession, UrlQueryValuesArePercentEncoded) {
    // Encoding works byte by byte, so the two-byte character becomes two escapes. Left as it is,
    // the & in "x&action=SET_RANK" would begin a second action parameter, and a line break would
    // end the request line early.
    const struct {
        std::string value;
        std::string encoded;
    } cases[] = {{"abc-_.~09", "abc-_.~09"},    {"a b", "a%20b"},   {"x&action=SET_RANK", "x%26action%3DSET_RANK"},
                 {"\xC3\xA9", "%C3%A9"},        {"100%", "100%25"}, {"?#/", "%3F%23%2F"},
                 {"\r\nHost:", "%0D%0AHost%3A"}};
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncode(c.value), c.encoded);
        EXPECT_EQ(buildHTTPUrl("http://h", "/", {{"action", "A"}, {"v", c.value}}),
                  "http://h/?action=A&v=" + c.encoded);
    }
    std::string host, port, target;
    EXPECT_TRUE(HTTPGetClient::splitUrl("http://h:81/?a=1", host, port, target));
    EXPECT_EQ(host + " " + port + " " + target, "h 81 /?a=1");
    // Refused in turn: another scheme, a missing host, a port that is no number, a space in the
    // target and a line break in the target.
    for (const char* bad : {"https://h/", "http://", "http://h:x/", "http://h/a b", "http://h/\r\nX: y"})
        EXPECT_FALSE(HTTPGetClient::splitUrl(bad, host, port, target)) << bad;
}

TEST(NetworkSession, WebRequestsAnswerAsynchronously) {
    HTTPTestServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nrank = 3\n");
    NetworkEntity entity;
    Replies replies;
    entity.addHTTPListener(&replies);
    ASSERT_TRUE(entity.sendHTTPGetRequest(server.url("/?action=GET_LEADERBOARD&track_id=2"), false));
    ASSERT_TRUE(waitForReply(entity, replies));
    EXPECT_EQ(replies.got[0], std::make_pair(std::string("rank = 3\n"), true));
    EXPECT_EQ(server.requestLine(), "GET /?action=GET_LEADERBOARD&track_id=2 HTTP/1.0");
    // A scheme that is not supported is refused at the call, so no reply will follow.
    EXPECT_FALSE(entity.sendHTTPGetRequest("ftp://x/", false));
}

TEST(NetworkSession, APostCarriesItsBodyAsPlainTextAndIsAnsweredLikeAGet) {
    // The empty body is a case of its own: the request must still announce Content-Length: 0.
    for (const std::string& body : {std::string(), std::string("x=1&y=2")}) {
        HTTPTestServer server("HTTP/1.0 200 OK\r\n\r\nrank = 3\n");
        NetworkEntity entity;
        Replies replies;
        entity.addHTTPListener(&replies);
        ASSERT_TRUE(entity.sendHTTPPostString(server.url("/?action=TEAMPLAY&team_action=GET_TEAM_RANK"), body, false));
        ASSERT_TRUE(waitForReply(entity, replies));
        EXPECT_EQ(replies.got[0], std::make_pair(std::string("rank = 3\n"), true));
        EXPECT_EQ(server.requestLine(), "POST /?action=TEAMPLAY&team_action=GET_TEAM_RANK HTTP/1.0");
        const std::string request = server.request();
        // Searching with a line break on both sides matches whole header lines, so
        // "Content-Length: 7" is not found inside a longer number.
        for (const std::string& line :
             {std::string("Content-Type: text/plain; charset=UTF-8"), "Content-Length: " + std::to_string(body.size()),
              std::string("Connection: close")})
            EXPECT_NE(request.find("\r\n" + line + "\r\n"), std::string::npos) << line;
        // Guards the subtraction below, which is unsigned and would wrap around for a request that
        // is too short.
        ASSERT_GE(request.size(), body.size() + 4);
        // The last body.size() + 4 characters are the blank line and the body, 11 for "x=1&y=2",
        // so nothing may follow the body.
        EXPECT_EQ(request.substr(request.size() - body.size() - 4), "\r\n\r\n" + body);
    }
    NetworkEntity entity;
    EXPECT_EQ(entity.startHTTPPostRequest("ftp://x/", "", false), 0u);
}

TEST(NetworkSession, AWebReplyComesWithTheIdItsRequestWasStartedUnder) {
    struct IdReplies : UserHTTPListener {
        void onHttpResponse(const std::string&, bool) override { ++plain; }
        // Overriding this variant brings the id along. The reply then comes here alone, which the
        // plain counter checks by staying at 0.
        void onHttpReply(uint32_t id, const std::string& reply, bool ok) override {
            got.push_back(std::to_string(id) + " " + reply + (ok ? " ok" : " failed"));
        }
        std::vector<std::string> got;
        int plain = 0;
    };
    HTTPTestServer server("HTTP/1.0 200 OK\r\n\r\nrank = 3\n");
    NetworkEntity entity;
    IdReplies replies;
    entity.addHTTPListener(&replies);
    // Id 0 means that the request was not started, so a real request must never be given it.
    EXPECT_EQ(entity.startHTTPGetRequest("ftp://x/", false), 0u);
    const uint32_t id = entity.startHTTPGetRequest(server.url("/"), false);
    ASSERT_NE(id, 0u);
    // At most 250 rounds of 20 ms, about five seconds. FrameMove is needed because it delivers the
    // reply to the listener.
    for (int i = 0; i < 250 && replies.got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        entity.FrameMove();
    }
    EXPECT_EQ(replies.got, (std::vector<std::string>{std::to_string(id) + " rank = 3\n ok"}));
    EXPECT_EQ(replies.plain, 0);
}

TEST(NetworkSession, AWebRequestFailsAfterItsTimeoutOrAnErrorPage) {
    const struct { const char* answer; } cases[] = {{""}, {"HTTP/1.0 500 Oops\r\n\r\nserver_error = 1\n"}, {"garbage"}};
    for (const auto& c : cases) {
        HTTPTestServer server(c.answer);
        NetworkEntity entity;
        // Set before the request starts and far below the five seconds of waitForReply, so a
        // timeout is reported while the test still waits.
        entity.setHTTPTimeoutMs(200);
        Replies replies;
        entity.addHTTPListener(&replies);
        ASSERT_TRUE(entity.sendHTTPGetRequest(server.url("/"), true));
        ASSERT_TRUE(waitForReply(entity, replies)) << c.answer;
        // The body of an error page is not passed on: the listener gets an empty string and false,
        // the same as after a timeout.
        EXPECT_EQ(replies.got[0], std::make_pair(std::string(), false)) << c.answer;
        EXPECT_EQ(entity.getPendingHTTPRequestCount(), 0u);
    }
}

TEST(NetworkSession, WebRequestsRunSideBySideAndTooLargeRepliesFail) {
    HTTPTestServer silent("");
    HTTPTestServer missing("HTTP/1.0 404 Not Found\r\n\r\nnone\n");
    // A body one byte over the limit, the smallest that has to fail.
    HTTPTestServer huge("HTTP/1.0 200 OK\r\n\r\n" + std::string(HTTPGetClient::kMaxReplyBytes + 1, 'x'));
    HTTPTestServer fine("HTTP/1.0 200 OK\r\n\r\nrank = 1\n");
    HTTPGetClient client;
    client.setTimeoutMs(1000);
    // The silent server's request goes first and ends last: the others do not wait behind it.
    const uint32_t waiting = client.get(silent.url("/"), false);
    const uint32_t notFound = client.get(missing.url("/"), false);
    const uint32_t tooLarge = client.get(huge.url("/"), false);
    const uint32_t page = client.get(fine.url("/"), true);
    std::vector<HTTPGetClient::Reply> replies;
    // Replies finish at different times, so they are gathered over several calls, for at most 400
    // rounds of 20 ms, about eight seconds.
    for (int i = 0; i < 400 && replies.size() < 4; ++i) {
        for (HTTPGetClient::Reply& reply : client.takeReplies()) replies.push_back(std::move(reply));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(replies.size(), 4u);
    // Replies are listed as they finish. The silent request ends with its one-second timeout,
    // after the other three.
    EXPECT_EQ(replies.back().id, waiting);
    EXPECT_FALSE(replies.back().ok);
    for (const HTTPGetClient::Reply& reply : replies) {
        // The order of the three quick replies is not fixed, so each is recognised by its id.
        if (reply.id == page) {
            EXPECT_TRUE(reply.ok);
            EXPECT_TRUE(reply.flag);
            EXPECT_EQ(reply.body, "rank = 1\n");
        } else {
            EXPECT_TRUE(reply.id == notFound || reply.id == tooLarge || reply.id == waiting) << reply.id;
            EXPECT_FALSE(reply.ok) << reply.id;
            EXPECT_TRUE(reply.body.empty()) << reply.id;
        }
    }
    EXPECT_EQ(client.getPendingCount(), 0u);
}

TEST(NetworkSession, RecordedStatsAndLeaderboards) {
    NetworkEntity entity;
    auto owned = std::make_unique<RecordedStats>();
    // Taken before the move empties owned. The entity owns the object from then on, so the pointer
    // is good for as long as the entity keeps these stats.
    RecordedStats* stats = owned.get();
    entity.setStats(std::move(owned));
    EXPECT_FALSE(entity.getStats().isReady());
    EXPECT_FALSE(entity.getStats().storeStats());
    // Asking for the stats does not make them ready; until setReady(true), storeStats keeps
    // failing.
    entity.getStats().requestCurrentStats();
    EXPECT_EQ(stats->getRequestCount(), 1);
    stats->setReady(true);
    entity.getStats().setStat("games_started", 4);
    EXPECT_EQ(entity.getStats().getStat("games_started"), 4);
    EXPECT_TRUE(entity.getStats().storeStats());
    // With false the stats go back to 0 while the achievements stay, hence the reset count of 0.
    EXPECT_TRUE(entity.getStats().resetAllStats(false));
    EXPECT_EQ(entity.getStats().getStat("games_started"), 0);
    EXPECT_EQ(stats->getAchievementResetCount(), 0);

    Leaderboard& board = entity.getLeaderboard("yard");
    board.uploadScore(83456);
    board.uploadScore(90000);
    // The same name gives the same object, so scores sent through either reference end up in one
    // list. Every upload is kept in order, not just the best.
    EXPECT_EQ(&entity.getLeaderboard("yard"), &board);
    EXPECT_EQ(board.getUploadedScores(), (std::vector<int32_t>{83456, 90000}));
    EXPECT_TRUE(entity.getLeaderboard("other").getUploadedScores().empty());
}

}  // namespace

namespace {

// Writes all kinds of events into one list, so a test can check their order across kinds, which
// separate vectors would lose.
struct Follower : NetworkEntitySubscriber {
    std::vector<std::string> seen;
    void onNetworkingStarted() override { seen.push_back("started"); }
    void onNetworkingStopped() override { seen.push_back("stopped"); }
    void onPeerConnected(uint64_t peer) override { seen.push_back("peer+" + std::to_string(peer)); }
    void onPeerDisconnected(uint64_t peer) override { seen.push_back("peer-" + std::to_string(peer)); }
    void onLobbyEntered(uint64_t id) override { seen.push_back("in " + std::to_string(id)); }
    void onLobbyLeft(uint64_t id) override { seen.push_back("out " + std::to_string(id)); }
};

TEST(NetworkSession, SubscribersFollowTheSessionsState) {
    LoopbackTransport transport;
    LoopbackLobbyHost host;
    NetworkEntity a(&transport, 1), b(&transport, 2);
    a.setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(host, 1));
    b.setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(host, 2));
    Follower follower;
    b.addSubscriber(&follower);
    // Adding the same subscriber again must change nothing: every event below appears once.
    b.addSubscriber(&follower);
    a.startNetworking(0);
    b.startNetworking(0);
    // A second start while the session runs is not announced again.
    b.startNetworking(0);
    a.createLobby({{"name", "x"}}, 4);
    a.FrameMove();
    // The id is read from the shared host, so no lobby listener is needed; at(0) throws if the
    // lobby is not there yet, hence the frame before.
    const uint64_t id = host.search({}).at(0);
    b.joinLobby(id);
    frames({&a, &b});
    b.leaveLobby(id);
    b.unconnectAllPeers();
    // Taking the back end away ends the session: "stopped" comes from this call, after the lobby
    // and the peer have been left.
    b.setNetworkBackend(nullptr);
    EXPECT_EQ(follower.seen, (std::vector<std::string>{"started", "in " + std::to_string(id), "peer+1",
                                                       "out " + std::to_string(id), "peer-1", "stopped"}));
    // The follower is declared after b and so destroyed before it; without this b would be left
    // with a pointer to a dead object.
    b.removeSubscriber(&follower);
}

}  // namespace
