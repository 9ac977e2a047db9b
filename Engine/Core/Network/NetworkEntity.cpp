/*
 * Turns the datagrams of one transport back end into calls on listeners, and keeps the list of
 * peers that passed a hand-shake on top of the transport's own connections. A datagram starts with
 * a type id: connection, timer and lobby service messages are handled apart, and the others are
 * read into a copy of a registered prototype. FrameMove drives what arrives, first HTTP replies,
 * then lobby answers, then datagrams, so listeners run inside that call. Listener lists are copied
 * before they are walked, because a listener may change them.
 */
#include "Network/NetworkEntity.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Kernel/Log.h"
#include "Network/LoopbackBackend.h"

// The first entity constructed while this is null takes it, and only that entity's destructor
// clears it. Further entities in the process work beside it without replacing it.
NetworkEntity* NetworkEntity::this_ = nullptr;

namespace {

// Type ids the entity keeps for itself: the timer measurement and the
// connection hand-shake. Game messages never use them.
constexpr uint32_t kTimerMessage = 0;
constexpr uint32_t kConnectionMessage = 2;

// TIMER_PING_AGAIN is a ping that also asks the peer to measure this computer again.
enum TimerKind : uint8_t { TIMER_PING = 1, TIMER_PONG = 2, TIMER_REPORT = 3, TIMER_PING_AGAIN = 4 };
// A ping unanswered this long (game seconds) no longer holds back the next one.
constexpr double kPingPatienceSeconds = 2.0;
// A timer measurement is off by up to half its round trip: one that took longer than this (an answer held up by
// a busy frame, or sent again after a loss) is measured again, this many times at most, the best one kept.
constexpr double kLongestTrustedRoundTrip = 0.5;
constexpr int kTimerTries = 5;
// The single byte a connection message carries after its type id. A request from a system that is
// not yet a peer is answered with an accept or a refusal; a close gets no answer.
enum ConnectionKind : uint8_t { CONNECT_REQUEST = 1, CONNECT_ACCEPT = 2, CONNECT_REFUSE = 3, CONNECT_CLOSE = 4 };

}  // namespace

// The receiver handed to both the transport back end and the lobby back end. Datagrams go on to
// handleDatagram and lobby answers to the lobby listeners; a successful join also makes the entity
// ask the lobby's members for connections.
class NetworkEntity::LobbyForwarder : public NetworkDataReceiver {
public:
    explicit LobbyForwarder(NetworkEntity& entity) : entity_(entity) {}

    void onReceiveData(uint64_t sender, const uint8_t* data, uint32_t size) override {
        entity_.handleDatagram(sender, data, size);
    }
    // Transport connections are let in; the entity's own hand-shake decides who becomes a peer.
    bool onPlayerJoin(uint64_t guid) override {
        (void)guid;
        return true;
    }
    void onPlayerConnected(uint64_t guid) override { (void)guid; }
    void onPlayerDisconnected(uint64_t guid) override {
        // Forgets a request still open to this system, so that an accept arriving later counts as
        // unasked.
        entity_.asked_peers_.erase(std::remove(entity_.asked_peers_.begin(), entity_.asked_peers_.end(), guid),
                                   entity_.asked_peers_.end());
        // The transport connection is already gone, so no close message is sent.
        entity_.dropPeer(guid, false);
    }
    void onNewHost(uint64_t guid) override { (void)guid; }
    void onHttpResponse(const std::string& reply, bool flag) override {
        (void)reply;
        (void)flag;
    }

    void onLobbyListResponse(const std::vector<uint64_t>& ids) override {
        entity_.forEachListener([&](UserLobbyListener& l) { l.onLobbyListResponse(ids); });
    }
    void onLobbyParamsResponse(uint64_t id, const LobbyParams& params) override {
        entity_.forEachListener([&](UserLobbyListener& l) { l.onLobbyParamsResponse(id, params); });
    }
    void onLobbyMemberUpdate(uint64_t id, uint64_t member) override {
        entity_.forEachListener([&](UserLobbyListener& l) { l.onLobbyMemberUpdate(id, member); });
    }
    void onLobbyJoinResponse(uint64_t id, bool success) override {
        if (success) {
            // Set before anyone is told, because isHost answers from it and a subscriber may ask
            // at once.
            entity_.joined_lobby_ = id;
            entity_.notify([id](NetworkEntitySubscriber& s) { s.onLobbyEntered(id); });
            // The members already there are asked to connect; they decide in their frame.
            std::vector<uint64_t> members;
            if (entity_.lobby_ && entity_.lobby_->getLobbyMembers(id, members)) {
                for (uint64_t member : members)
                    if (member != entity_.local_peer_) entity_.connectToPeer(member);
            }
        }
        // Listeners hear of failed joins too; after a successful one the connection requests have
        // already gone out.
        entity_.forEachListener([&](UserLobbyListener& l) { l.onLobbyJoinResponse(id, success); });
    }
    void onLobbyCreateResponse(uint64_t id, bool success, const LobbyParams& params) override {
        entity_.forEachListener([&](UserLobbyListener& l) { l.onLobbyCreateResponse(id, success, params); });
    }
    void onLobbyAvatarResponse(uint64_t user, const std::vector<uint8_t>& pixels, uint32_t width,
                               uint32_t height) override {
        entity_.forEachListener([&](UserLobbyListener& l) { l.onLobbyAvatarResponse(user, pixels, width, height); });
    }
    void onLobbyAskForJoin(uint64_t id) override {
        entity_.forEachListener([&](UserLobbyListener& l) { l.onLobbyAskForJoin(id); });
    }

private:
    NetworkEntity& entity_;
};

// Walks a copy but looks each listener up in the live list before calling it. One that an earlier
// listener removed, and perhaps destroyed, is skipped; one added during the walk is first called
// for the next event.
template <class F>
void NetworkEntity::forEachListener(F call) {
    for (UserLobbyListener* listener : std::vector<UserLobbyListener*>(lobby_listeners_)) {
        if (std::find(lobby_listeners_.begin(), lobby_listeners_.end(), listener) == lobby_listeners_.end()) continue;
        call(*listener);
    }
}

// The same walk as forEachListener, over the subscribers.
template <class F>
void NetworkEntity::notify(F call) {
    for (NetworkEntitySubscriber* subscriber : std::vector<NetworkEntitySubscriber*>(subscribers_)) {
        if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end()) continue;
        call(*subscriber);
    }
}

// Null and a subscriber already listed are ignored, so nobody is told of one event twice.
void NetworkEntity::addSubscriber(NetworkEntitySubscriber* subscriber) {
    if (subscriber && std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end())
        subscribers_.push_back(subscriber);
}

// The list holds plain pointers, so a subscriber has to be removed before it is destroyed.
// Removing one that is not listed changes nothing.
void NetworkEntity::removeSubscriber(NetworkEntitySubscriber* subscriber) {
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber), subscribers_.end());
}

// Without a transport the entity starts with no back end: it keeps the given peer id, but
// connected_ stays false and sends return without effect until setNetworkBackend supplies one.
NetworkEntity::NetworkEntity(LoopbackTransport* transport, uint64_t localPeer)
    : local_peer_(localPeer), connected_(false) {
    lobby_forwarder_ = std::make_unique<LobbyForwarder>(*this);
    if (transport) adoptBackend(std::make_unique<LoopbackBackend>(*transport, localPeer));
    if (!this_) this_ = this;
}

NetworkEntity::~NetworkEntity() {
    if (backend_) backend_->shutdown();
    if (this_ == this) this_ = nullptr;
}

void NetworkEntity::adoptBackend(std::unique_ptr<NetworkBackendInterface> backend) {
    backend_ = std::move(backend);
    // connected_ is true only with a back end whose startup succeeded. Other methods test it
    // before they use the pointer, so the two have to change together.
    connected_ = backend_ && backend_->startup();
    // A running back end decides the id. One that failed to start leaves the id as it was, which
    // the error line below then names, and no back end at all gives 0.
    local_peer_ = connected_ ? backend_->getLocalGUID() : (backend_ ? local_peer_ : 0);
    if (backend_ && !connected_) {
        LOG_ERROR(Log::NO_NAME, "network peer " + std::to_string(local_peer_) + " cannot join the transport");
    }
    local_connection_ =
        connected_ ? ref_ptr<NetworkConnection>(new NetworkConnection(local_peer_)) : ref_ptr<NetworkConnection>();
}

void NetworkEntity::setNetworkBackend(std::unique_ptr<NetworkBackendInterface> backend) {
    // Has to come before the shutdown: the close messages to the peers still travel through the
    // old back end.
    unconnectAllPeers();
    if (backend_) backend_->shutdown();
    // Subscribers are told while networking_started_ is still true and local_peer_ still holds the
    // old id.
    if (networking_started_) notify([](NetworkEntitySubscriber& s) { s.onNetworkingStopped(); });
    local_peer_ = 0;
    adoptBackend(std::move(backend));
    // The new back end may be running, but connection requests are refused until startNetworking
    // is called again.
    networking_started_ = false;
    connections_.clear();
    // The send limits start afresh too; otherwise the first message on the new transport could be
    // held back as too early or as equal to the last one.
    last_sends_.clear();
}

bool NetworkEntity::connectToAddress(const std::string& host, uint16_t port) {
    return connected_ && backend_->connectToAddress(host, port);
}

// Succeeds only when the back end runs. Subscribers are told on the change from stopped to
// started, so calling it again while started is silent.
bool NetworkEntity::startNetworking(uint32_t flags) {
    (void)flags;
    const bool was = networking_started_;
    networking_started_ = connected_;
    if (networking_started_ && !was) notify([](NetworkEntitySubscriber& s) { s.onNetworkingStarted(); });
    return networking_started_;
}

// Seconds on the game clock when one is set, else on the steady clock. The steady clock's zero
// point differs between machines, so times of two peers can be compared only through a measured
// offset.
double NetworkEntity::getGameTime() const {
    if (game_clock_) return game_clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sends the type id followed by the body, always reliably. Target 0 would reach every connected
// system, and whether anything went out is not reported.
void NetworkEntity::sendEngineMessage(uint32_t id, const ByteWriter& body, uint64_t target) {
    if (!connected_) return;
    ByteWriter writer;
    writer.writeDWORD(id);
    const uint8_t* data = body.getBuffer();
    for (int32_t i = 0; i < body.getBufferSize(); ++i) writer.writeBYTE(data[i]);
    const uint8_t* bytes = writer.getBuffer();
    backend_->send(target, std::vector<uint8_t>(bytes, bytes + writer.getBufferSize()), true);
}

// Needs only an open transport connection, not a finished hand-shake. Target 0 is refused, so a
// lobby service message goes to one system and never to all.
bool NetworkEntity::sendLobbyServiceMessage(const ByteWriter& body, uint64_t target) {
    if (!connected_ || target == 0 || !backend_->isConnected(target)) return false;
    sendEngineMessage(kLobbyServiceMessage, body, target);
    return true;
}

// True means that the request was handed on, not that the peer is connected: it joins peers_ when
// its accept arrives. Asking again before then repeats the request but lists the guid once.
bool NetworkEntity::connectToPeer(uint64_t guid) {
    if (!connected_ || guid == 0 || guid == local_peer_ || isPeerConnection(guid)) return false;
    if (std::find(asked_peers_.begin(), asked_peers_.end(), guid) == asked_peers_.end()) asked_peers_.push_back(guid);
    ByteWriter body;
    body.writeBYTE(CONNECT_REQUEST);
    sendEngineMessage(kConnectionMessage, body, guid);
    return true;
}

bool NetworkEntity::isPeerConnection(uint64_t guid) const {
    return std::find(peers_.begin(), peers_.end(), guid) != peers_.end();
}

// With no listeners the answer is yes; a single refusal is enough for no.
bool NetworkEntity::askListenersToAccept(uint64_t guid) {
    bool all = true;
    for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(user_listeners_)) {
        if (std::find(user_listeners_.begin(), user_listeners_.end(), listener) == user_listeners_.end()) continue;
        // The call stands on the left of the && so that every listener is asked, even after an
        // earlier one has refused.
        all = listener->onPlayerJoin(guid) && all;
    }
    return all;
}

// Both ends come through here, the asked one right after sending its accept and the asking one
// when that accept arrives. The guid is listed before listeners run, so they can already send to
// the new peer.
void NetworkEntity::addPeer(uint64_t guid) {
    if (isPeerConnection(guid)) return;
    peers_.push_back(guid);
    LOG_INFO(Log::NO_NAME, "peer " + std::to_string(guid) + " is connected");
    asked_peers_.erase(std::remove(asked_peers_.begin(), asked_peers_.end(), guid), asked_peers_.end());
    for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(user_listeners_)) {
        if (std::find(user_listeners_.begin(), user_listeners_.end(), listener) == user_listeners_.end()) continue;
        listener->onPlayerConnected(guid);
    }
    notify([guid](NetworkEntitySubscriber& s) { s.onPeerConnected(guid); });
}

// Does nothing for a guid that is not a peer, so a disconnect reported twice, once by a close
// message and once by the transport, reaches listeners once. tellPeer is false where the other
// side closed or is out of reach.
void NetworkEntity::dropPeer(uint64_t guid, bool tellPeer) {
    if (!isPeerConnection(guid)) return;
    if (tellPeer) {
        ByteWriter body;
        body.writeBYTE(CONNECT_CLOSE);
        sendEngineMessage(kConnectionMessage, body, guid);
    }
    // All state of the peer goes before listeners are called: they see it as gone, and a listener
    // that drops it again ends at the check above.
    peers_.erase(std::remove(peers_.begin(), peers_.end(), guid), peers_.end());
    pings_.erase(guid);
    timer_tries_.erase(guid);
    // A peer that comes back starts with a fresh connection and offset.
    connections_.erase(guid);
    for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(user_listeners_)) {
        if (std::find(user_listeners_.begin(), user_listeners_.end(), listener) == user_listeners_.end()) continue;
        listener->onPlayerDisconnected(guid);
    }
    notify([guid](NetworkEntitySubscriber& s) { s.onPeerDisconnected(guid); });
}

void NetworkEntity::unconnectFromPeer(uint64_t guid) { dropPeer(guid, true); }

void NetworkEntity::unconnectAllPeers() {
    asked_peers_.clear();
    // Walks a copy because dropPeer erases from peers_.
    for (uint64_t guid : std::vector<uint64_t>(peers_)) dropPeer(guid, true);
}

// The body has to be exactly one byte; a missing kind or any trailing byte drops the message.
void NetworkEntity::handleConnectionMessage(uint64_t sender, ByteReader& reader) {
    uint8_t kind = 0;
    if (!reader.readBYTE(kind) || reader.getRemainingSize() != 0) {
        refusals_.refuse(sender, "malformed connection message",
                         "a malformed connection message from peer " + std::to_string(sender) + " is dropped");
        return;
    }
    ByteWriter answer;
    switch (kind) {
    case CONNECT_REQUEST:
        // A request from a system that is already a peer gets no answer and does not call the
        // listeners again.
        if (isPeerConnection(sender)) return;
        // networking_started_ is tested first, so listeners are not asked while networking is
        // stopped.
        if (networking_started_ && askListenersToAccept(sender)) {
            answer.writeBYTE(CONNECT_ACCEPT);
            // The accept goes out before addPeer runs the listeners. Reliable messages arrive in
            // order, so whatever a listener sends reliably to the new peer comes after the accept,
            // when that side lists us as well.
            sendEngineMessage(kConnectionMessage, answer, sender);
            addPeer(sender);
        } else {
            refusals_.refuse(sender, "may not connect", "peer " + std::to_string(sender) + " may not connect now");
            answer.writeBYTE(CONNECT_REFUSE);
            sendEngineMessage(kConnectionMessage, answer, sender);
        }
        return;
    case CONNECT_ACCEPT:
        // Only an answer to our own request opens a connection.
        if (std::find(asked_peers_.begin(), asked_peers_.end(), sender) == asked_peers_.end()) {
            refusals_.refuse(sender, "unasked accept",
                             "peer " + std::to_string(sender) + " accepted a connection nobody asked for");
            return;
        }
        addPeer(sender);
        return;
    case CONNECT_REFUSE:
        // The request is closed; an accept sent after the refusal would need a new request from
        // us.
        asked_peers_.erase(std::remove(asked_peers_.begin(), asked_peers_.end(), sender), asked_peers_.end());
        return;
    case CONNECT_CLOSE: dropPeer(sender, false); return;
    default:
        refusals_.refuse(sender, "unknown connection message",
                         "an unknown connection message from peer " + std::to_string(sender) + " is dropped");
    }
}

// True while a measurement is under way, whether a ping goes out now or one is still awaited, so
// it can be called every frame. False for a system that is not a peer, and for a settled timer
// unless force is set.
bool NetworkEntity::synchronizeTimeWithPeer(uint64_t guid, bool force) {
    if (!isPeerConnection(guid)) return false;
    ref_ptr<NetworkConnection> connection = getConnectionFromGUID(guid);
    if (!connection) return false;
    if (connection->isGameTimerSettled()) {
        if (!force) return false;
        connection->setGameTimerSettled(false);
    }
    if (force) {
        // Otherwise the best round trip of the earlier series could win over the new measurements.
        timer_tries_.erase(guid);
        // Measured again, both halves of the pair count as not measured until each is new, so that the old pair
        // is not judged meanwhile; the peer is asked for its half too.
        connection->setGameTimerOffset(TimeStamp{0.0});
        connection->setPeerGameTimerOffset(TimeStamp{0.0});
        // Not held back by a ping still on its way: sendTimerPing overwrites the stored time, so
        // the answer to the older ping no longer matches and is ignored.
        sendTimerPing(guid, TIMER_PING_AGAIN);
        return true;
    }
    // A ping still on its way is waited for: a new one each frame would leave every answer stale on a link
    // slower than a frame.
    const auto pending = pings_.find(guid);
    // With a ping sent at 10.0, a call at 11.5 only waits and a call at 12.1 sends another.
    if (pending == pings_.end() || getGameTime() - pending->second > kPingPatienceSeconds)
        sendTimerPing(guid, TIMER_PING);
    return true;
}

void NetworkEntity::sendTimerPing(uint64_t guid, uint8_t kind) {
    const double now = getGameTime();
    // One ping for each peer is outstanding. Its time is both the start of the round trip and the
    // mark the answer has to carry back.
    pings_[guid] = now;
    ByteWriter body;
    body.writeBYTE(kind);
    body.writeDouble(now);
    sendEngineMessage(kTimerMessage, body, guid);
}

// Once settled, an answer still on its way no longer changes the offset; a forced measurement or a
// TIMER_PING_AGAIN from the peer opens it again.
void NetworkEntity::finalizeSyncWithPeer(uint64_t guid) {
    if (ref_ptr<NetworkConnection> connection = getConnectionFromGUID(guid)) connection->setGameTimerSettled(true);
}

// The body is a kind byte and one double, or two doubles for a pong. In a ping the double is the
// sender's time, in a report the offset it measured.
void NetworkEntity::handleTimerMessage(uint64_t sender, ByteReader& reader) {
    uint8_t kind = 0;
    double first = 0.0, second = 0.0;
    bool whole = reader.readBYTE(kind);
    if (whole && kind == TIMER_PONG) {
        whole = reader.readDouble(first) && reader.readDouble(second) && std::isfinite(second);
    } else if (whole) {
        // An unknown kind is read in this shape too, so that it gets as far as the default case
        // below.
        whole = reader.readDouble(first);
    }
    // Checking for finite values here keeps a NaN or an infinity out of the stored offsets, where
    // it would spoil every time stamp moved by them.
    if (!whole || reader.getRemainingSize() != 0 || !std::isfinite(first) || !isPeerConnection(sender)) {
        refusals_.refuse(sender, "bad timer message",
                         "a malformed or unexpected timer message from peer " + std::to_string(sender) + " is dropped");
        return;
    }
    ref_ptr<NetworkConnection> connection = getConnectionFromGUID(sender);
    if (!connection) return;
    ByteWriter answer;
    switch (kind) {
    case TIMER_PING:
    case TIMER_PING_AGAIN:
        answer.writeBYTE(TIMER_PONG);
        // Sent back exactly as read, because the sender compares it for equality with the time it
        // stored.
        answer.writeDouble(first);
        answer.writeDouble(getGameTime());
        sendEngineMessage(kTimerMessage, answer, sender);
        if (kind == TIMER_PING_AGAIN) {
            // The peer found our two estimates apart: ours is measured again, its report then replaces its half.
            connection->setGameTimerSettled(false);
            const auto pending = pings_.find(sender);
            // A ping of ours that is still fresh serves as the new measurement, so no second one
            // is sent over it.
            if (pending == pings_.end() || getGameTime() - pending->second > kPingPatienceSeconds)
                sendTimerPing(sender, TIMER_PING);
        }
        return;
    case TIMER_PONG: {
        // Only the answer to the ping we sent counts, so no peer can set our offset.
        auto ping = pings_.find(sender);
        if (ping == pings_.end() || ping->second != first) return;
        // Erased at once, so a repeated answer finds no ping and is not counted again.
        pings_.erase(ping);
        if (connection->isGameTimerSettled()) return;
        const double now = getGameTime();
        TimerTries& tries = timer_tries_[sender];
        // count is still 0 at the first answer of a series, which therefore always sets the best
        // values; later ones replace them only with a shorter round trip.
        if (tries.count == 0 || now - first < tries.best_round_trip) {
            // The peer's clock is taken to have been read halfway through the round trip. Sent at
            // 10.0, answered with 110.2 and received at 10.4: the middle is 10.2, so the offset is
            // 100.0 with a round trip of 0.4.
            tries.best_offset = second - (first + now) * 0.5;
            tries.best_round_trip = now - first;
        }
        // A short round trip ends the series without touching count. With answers that each take
        // 0.6 s, count goes 1, 2, 3, 4 and each time a new ping is sent; at 5 the test fails and
        // the best of the five is used.
        if (now - first > kLongestTrustedRoundTrip && ++tries.count < kTimerTries) {
            LOG_INFO(Log::NO_NAME, "the game timer of peer " + std::to_string(sender) +
                                       " is measured again: a round trip of " + std::to_string(now - first) +
                                       " s leaves it too uncertain");
            sendTimerPing(sender, TIMER_PING);
            return;
        }
        const double roundTrip = tries.best_round_trip;
        // An offset of 0 stands for "not measured"; two timers that read alike (one machine) are stored as the
        // least positive offset, far below any clock's resolution.
        const double measured = tries.best_offset;
        // Ends the series and destroys what tries refers to, which is why both values were copied
        // out first.
        timer_tries_.erase(sender);
        const double offset = measured == 0.0 ? std::nextafter(0.0, 1.0) : measured;
        connection->setGameTimerOffset(TimeStamp{offset});
        // The game clock can be replaced by a function that steps back; a negative round trip is
        // stored as 0.
        connection->setGameTimerRoundTrip(std::max(0.0, roundTrip));
        LOG_INFO(Log::NO_NAME, "the game timer of peer " + std::to_string(sender) + " is " + std::to_string(offset) +
                                   " s ahead of ours, measured over a round trip of " + std::to_string(roundTrip) +
                                   " s");
        // Tells the peer the offset we found for its timer, so that each side holds both
        // measurements and can compare them.
        answer.writeBYTE(TIMER_REPORT);
        answer.writeDouble(offset);
        sendEngineMessage(kTimerMessage, answer, sender);
        return;
    }
    case TIMER_REPORT: connection->setPeerGameTimerOffset(TimeStamp{first}); return;
    default:
        refusals_.refuse(sender, "unknown timer message",
                         "an unknown timer message from peer " + std::to_string(sender) + " is dropped");
    }
}

// The joined lobby is forgotten, since its id belonged to the old back end. With null the lobby
// calls below return false, 0 or an empty string.
void NetworkEntity::setLobbyBackend(std::unique_ptr<NetworkLobbyInterface> backend) {
    lobby_ = std::move(backend);
    joined_lobby_ = 0;
}

// Lobby listeners get their answers while deliverLobbyAnswers runs, not from inside the call that
// asked.
void NetworkEntity::addLobbyListener(UserLobbyListener* listener) {
    if (listener && std::find(lobby_listeners_.begin(), lobby_listeners_.end(), listener) == lobby_listeners_.end())
        lobby_listeners_.push_back(listener);
}

void NetworkEntity::removeLobbyListener(UserLobbyListener* listener) {
    lobby_listeners_.erase(std::remove(lobby_listeners_.begin(), lobby_listeners_.end(), listener),
                           lobby_listeners_.end());
}

bool NetworkEntity::searchOpenLobbies(const LobbyParams& filters) {
    return lobby_ && lobby_->searchOpenLobbies(filters);
}
bool NetworkEntity::getLobbyParams(uint64_t lobbyId) { return lobby_ && lobby_->getLobbyParams(lobbyId); }
std::string NetworkEntity::getSingleLobbyParam(uint64_t lobbyId, const std::string& key) {
    return lobby_ ? lobby_->getSingleLobbyParam(lobbyId, key) : std::string();
}
uint32_t NetworkEntity::getNumLobbyMembers(uint64_t lobbyId) {
    return lobby_ ? lobby_->getNumLobbyMembers(lobbyId) : 0;
}
bool NetworkEntity::createLobby(const LobbyParams& params, uint32_t maxMembers) {
    return lobby_ && lobby_->createLobby(params, maxMembers);
}
bool NetworkEntity::joinLobby(uint64_t lobbyId) { return lobby_ && lobby_->joinLobby(lobbyId); }
bool NetworkEntity::leaveLobby(uint64_t lobbyId) {
    if (lobbyId != 0 && lobbyId == joined_lobby_) {
        // Cleared before subscribers are told, so isHost is already false for them. They are told
        // whatever the back end then answers to the leave itself.
        joined_lobby_ = 0;
        notify([lobbyId](NetworkEntitySubscriber& s) { s.onLobbyLeft(lobbyId); });
    }
    return lobby_ && lobby_->leaveLobby(lobbyId);
}
bool NetworkEntity::setLobbyParam(uint64_t lobbyId, const std::string& key, const std::string& value) {
    return lobby_ && lobby_->setLobbyParam(lobbyId, key, value);
}
bool NetworkEntity::setLobbyMemberParam(uint64_t lobbyId, const std::string& key, const std::string& value) {
    return lobby_ && lobby_->setLobbyMemberParam(lobbyId, key, value);
}
bool NetworkEntity::requestAvatar(uint64_t user) { return lobby_ && lobby_->requestAvatar(user); }
uint64_t NetworkEntity::getLobbyOwner(uint64_t lobbyId) { return lobby_ ? lobby_->getLobbyOwner(lobbyId) : 0; }

// A guid of 0 asks about this computer. The owner is fetched on every call, so when ownership
// passes to another member the answer follows without any event.
bool NetworkEntity::isHost(uint64_t guid) {
    if (joined_lobby_ == 0) return false;
    const uint64_t owner = getLobbyOwner(joined_lobby_);
    return owner != 0 && owner == (guid == 0 ? local_peer_ : guid);
}

void NetworkEntity::deliverLobbyAnswers() {
    if (lobby_) lobby_->update(*lobby_forwarder_);
}

// True only means that the request was taken; the reply reaches the HTTP listeners in a later
// deliverHTTPReplies.
bool NetworkEntity::sendHTTPGetRequest(const std::string& url, bool flag) { return http_.get(url, flag) != 0; }

void NetworkEntity::addHTTPListener(UserHTTPListener* listener) {
    if (listener && std::find(http_listeners_.begin(), http_listeners_.end(), listener) == http_listeners_.end())
        http_listeners_.push_back(listener);
}

void NetworkEntity::removeHTTPListener(UserHTTPListener* listener) {
    http_listeners_.erase(std::remove(http_listeners_.begin(), http_listeners_.end(), listener), http_listeners_.end());
}

void NetworkEntity::deliverHTTPReplies() {
    for (const HTTPGetClient::Reply& reply : http_.takeReplies()) {
        // Copied anew for each reply, so a listener added while one reply is handled already hears
        // the next. Every listener gets every reply and tells its own by the id.
        for (UserHTTPListener* listener : std::vector<UserHTTPListener*>(http_listeners_)) {
            if (std::find(http_listeners_.begin(), http_listeners_.end(), listener) == http_listeners_.end()) continue;
            listener->onHttpReply(reply.id, reply.body, reply.ok);
        }
    }
}

// Creates the board the first time its name is asked for. It lives behind a pointer, so the
// reference stays good when further boards are added.
Leaderboard& NetworkEntity::getLeaderboard(const std::string& name) {
    std::unique_ptr<Leaderboard>& board = leaderboards_[name];
    if (!board) board = std::make_unique<Leaderboard>(name);
    return *board;
}

bool NetworkEntity::registerMessageType(NetworkMessage* prototype, bool doRegister) {
    // Ownership is taken in every case: a prototype that is refused, or passed with doRegister
    // false, is destroyed on return, and the caller must not use it again.
    std::unique_ptr<NetworkMessage> owned(prototype);
    if (!owned || !doRegister) return false;
    if (owned->getTypeId() == kTimerMessage || owned->getTypeId() == kConnectionMessage ||
        owned->getTypeId() == kLobbyServiceMessage) {
        LOG_ERROR(Log::NO_NAME, "network message type " + std::to_string(owned->getTypeId()) +
                                    " belongs to the network entity; not registered");
        return false;
    }
    auto it = prototypes_.find(owned->getTypeId());
    // A type id already held by a message of the same size is accepted, and the newer prototype
    // replaces the older; another size points to two different classes sharing one id.
    if (it != prototypes_.end() && it->second->getInstanceSize() != owned->getInstanceSize()) {
        LOG_ERROR(Log::NO_NAME, "network message type " + std::to_string(owned->getTypeId()) +
                                    " is held by a message of another size; not registered");
        return false;
    }
    // std::move only casts here, so owned still holds the message when its type id is read for the
    // key.
    prototypes_[owned->getTypeId()] = std::move(owned);
    return true;
}

// System listeners get each message before the user listeners do, but are not asked about joins
// and hear nothing of peers coming or going; those calls go to the user listeners.
void NetworkEntity::addSystemListener(UserNetworkListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void NetworkEntity::removeSystemListener(UserNetworkListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void NetworkEntity::addUserListener(UserNetworkListener* listener) {
    if (listener && std::find(user_listeners_.begin(), user_listeners_.end(), listener) == user_listeners_.end()) {
        user_listeners_.push_back(listener);
    }
}

void NetworkEntity::removeUserListener(UserNetworkListener* listener) {
    user_listeners_.erase(std::remove(user_listeners_.begin(), user_listeners_.end(), listener), user_listeners_.end());
}

// This and isSystemConnected ask about transport connections. A system can be connected here
// without being a peer; isPeerConnection tells whether the hand-shake is done.
bool NetworkEntity::isPeerConnected() const { return connected_ && backend_->hasConnectedPeer(); }

bool NetworkEntity::isSystemConnected(uint64_t guid) const {
    return connected_ && guid != 0 && guid != local_peer_ && backend_->isConnected(guid);
}

// Creates the connection on first use for any system the transport reaches, peer or not. The
// result is null for 0, for ourselves and for a system that is not connected, so callers have to
// check it.
ref_ptr<NetworkConnection> NetworkEntity::getConnectionFromGUID(uint64_t guid) {
    if (!connected_ || guid == 0 || guid == local_peer_ || !backend_->isConnected(guid)) {
        // A peer that left takes its connection along: one coming back starts afresh.
        connections_.erase(guid);
        return ref_ptr<NetworkConnection>();
    }
    ref_ptr<NetworkConnection>& connection = connections_[guid];
    if (!connection) connection = new NetworkConnection(guid);
    return connection;
}

TimeStamp NetworkEntity::getGameTimerOffset(uint64_t guid) {
    const ref_ptr<NetworkConnection> connection = getConnectionFromGUID(guid);
    return connection ? connection->getGameTimerOffset() : TimeStamp();
}

// Null installs a plain Stats, so stats_ is not empty afterwards.
void NetworkEntity::setStats(std::unique_ptr<Stats> stats) {
    stats_ = stats ? std::move(stats) : std::make_unique<Stats>();
}

// On a transport open to strangers, target 0 means the peers of the hand-shake and any other
// target has to be one of them. Otherwise the back end resolves the target itself, with 0 reaching
// every connected system. The bytes are taken from send_bytes_, which must be filled beforehand.
bool NetworkEntity::sendToSession(uint64_t targetPeer, bool reliable) {
    if (!backend_->isOpenToStrangers()) return backend_->send(targetPeer, send_bytes_, reliable);
    if (targetPeer != 0) return isPeerConnection(targetPeer) && backend_->send(targetPeer, send_bytes_, reliable);
    bool any = false;
    // The send stands on the left of the || so that later peers are still served after one send
    // has succeeded.
    for (uint64_t peer : peers_) any = backend_->send(peer, send_bytes_, reliable) || any;
    return any;
}

// For callers that have no entity at hand. With an entity the line goes through its refusals,
// which FrameMove flushes; without one it is logged directly.
void NetworkEntity::refuse(uint64_t sender, const std::string& kind, const std::string& line) {
    if (this_) {
        this_->refusals_.refuse(sender, kind, line);
    } else {
        LOG_WARNING(Log::NO_NAME, line);
    }
}

// False covers several cases: not connected, too soon after the last send, the same bytes as last
// time, or no receiver. None of them changes the record of the last send.
bool NetworkEntity::sendMessage(const NetworkMessage& message, int minIntervalMs, bool skipEqualPayload,
                                uint64_t targetPeer, unsigned slot) {
    if (!connected_) return false;
    // One writer and one datagram for every send: their storage stays, so a message costs no allocation here.
    send_writer_.clear();
    send_writer_.enableEndianSwap(false);
    const uint32_t id = message.getTypeId();
    send_writer_.writeDWORD(id);
    message.write(send_writer_);
    const uint8_t* data = send_writer_.getBuffer();
    send_bytes_.assign(data, data + send_writer_.getBufferSize());
    const int64_t now =
        clock_ms_
            ? clock_ms_()
            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    // Limits are kept by type and slot, not by target: two messages of one type sent to different
    // peers share a limit unless they use different slots.
    const auto key = std::make_pair(id, slot);
    const auto last = last_sends_.find(key);
    if (last != last_sends_.end()) {
        // With an interval of 100 and the last send at 5000, a message at 5060 is dropped and one
        // at 5100 goes out. Dropped messages are not queued, so the caller has to send again.
        if (minIntervalMs > 0 && now - last->second.timeMs < minIntervalMs) return false;
        if (skipEqualPayload && last->second.bytes == send_bytes_) return false;
    }
    if (!sendToSession(targetPeer, message.isReliable())) return false;
    // Recorded only after something went out; a send that reached nobody does not hold back the
    // next try.
    LastSend& sent = last != last_sends_.end() ? last->second : last_sends_[key];
    sent.timeMs = now;
    sent.bytes = send_bytes_;
    return true;
}

// Call it regularly: replies, lobby answers and datagrams are handed out only from here, on the
// calling thread.
void NetworkEntity::FrameMove() {
    deliverHTTPReplies();
    deliverLobbyAnswers();
    // Placed after the first two steps, so HTTP replies and lobby answers arrive without a running
    // transport too.
    if (!connected_) return;
    // A peer that left the transport without saying so is gone all the same. The list is copied only then:
    // dropping a peer tells listeners, who may change it.
    if (std::any_of(peers_.begin(), peers_.end(), [&](uint64_t guid) { return !backend_->isConnected(guid); }))
        for (uint64_t guid : std::vector<uint64_t>(peers_))
            if (!backend_->isConnected(guid)) dropPeer(guid, false);
    // Every datagram is handled inside this call. Refusals gathered meanwhile are flushed next,
    // and subscribers get their frame call last, when this frame's messages have been dealt with.
    backend_->receive(*lobby_forwarder_);
    refusals_.flush();
    notify([](NetworkEntitySubscriber& s) { s.onNetworkFrame(); });
}

void NetworkEntity::handleDatagram(uint64_t sender, const uint8_t* data, uint32_t size) {
    ByteReader reader(data, size, false);
    uint32_t id = 0;
    if (!reader.readDWORD(id)) {
        refusals_.refuse(sender, "no type id",
                         "a network packet without a type id from peer " + std::to_string(sender) + " is dropped");
        return;
    }
    // The entity's own ids are picked out before the prototypes are searched, which is why
    // registerMessageType turns them away. Their handlers get the reader placed just after the id.
    if (id == kTimerMessage) {
        handleTimerMessage(sender, reader);
        return;
    }
    if (id == kConnectionMessage) {
        handleConnectionMessage(sender, reader);
        return;
    }
    if (id == kLobbyServiceMessage) {
        if (lobby_service_handler_) {
            lobby_service_handler_(sender, reader);
        } else {
            refusals_.refuse(sender, "lobby message",
                             "a lobby message from peer " + std::to_string(sender) +
                                 " reaches a computer that serves no lobbies; dropped");
        }
        return;
    }
    auto it = prototypes_.find(id);
    if (it == prototypes_.end()) {
        const std::pair<uint32_t, uint64_t> key(id, sender);
        // Logged once a type and sender, for a bounded number of them.
        if (unknown_logged_.size() < 64 &&
            std::find(unknown_logged_.begin(), unknown_logged_.end(), key) == unknown_logged_.end()) {
            unknown_logged_.push_back(key);
            LOG_WARNING(Log::NO_NAME, "a network message of unregistered type " + std::to_string(id) + " from peer " +
                                          std::to_string(sender) + " is dropped (logged once)");
        }
        // Unlike the log line, this call is not limited: listeners hear of every message of an
        // unknown type.
        for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(listeners_)) {
            listener->onNetworkMessageUnkown(id, sender);
        }
        for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(user_listeners_)) {
            if (std::find(user_listeners_.begin(), user_listeners_.end(), listener) == user_listeners_.end()) continue;
            listener->onNetworkMessageUnkown(id, sender);
        }
        return;
    }
    // Each datagram is read into a fresh message, so the prototype keeps its state and nothing
    // carries over from one message to the next.
    std::unique_ptr<NetworkMessage> message(it->second->create());
    if (!message->read(reader)) {
        refusals_.refuse(sender, "malformed " + std::to_string(id),
                         "a malformed network message of type " + std::to_string(id) + " from peer " +
                             std::to_string(sender) + " is dropped");
        return;
    }
    // Set after reading, so the transport's id for the sender replaces whatever the bytes may have
    // put there.
    message->setSenderPeer(sender);
    // The message is destroyed when this method returns; a listener that needs its content later
    // has to copy it.
    NetworkMessage* delivered = message.get();
    const auto deliver = [delivered](UserNetworkListener& listener) { listener.onNetworkMessage(delivered); };
    callListeners(listeners_, deliver);
    callListeners(user_listeners_, deliver);
}

template <class F>
void NetworkEntity::callListeners(const std::vector<UserNetworkListener*>& live, F call) {
    // A listener may remove others (or itself) while it runs; removed ones are not called. The list is copied
    // into storage kept from message to message; a message handled inside a listener gets storage of its own.
    std::vector<UserNetworkListener*> own;
    // The depth picks the storage: the outermost message uses copy 0, one handled inside its
    // listener uses copy 1, and so on. Past the last kept copy the local vector serves, so no
    // nested call overwrites a list still being walked.
    std::vector<UserNetworkListener*>& copy =
        dispatch_depth_ < listener_copies_.size() ? listener_copies_[dispatch_depth_] : own;
    copy.assign(live.begin(), live.end());
    // Counts the depth down on every way out, including an exception from a listener. The prefix
    // increment yields the member itself, so the reference is to dispatch_depth_ and not to a
    // temporary.
    struct Depth {
        size_t& depth;
        ~Depth() { --depth; }
    } depth{++dispatch_depth_};
    for (UserNetworkListener* listener : copy) {
        // live is the member list itself and not a copy, so this test sees removals made by the
        // listeners called so far.
        if (std::find(live.begin(), live.end(), listener) == live.end()) continue;
        call(*listener);
    }
}

// A new actor takes a new slot at the end, so the third one added gets index 2. The generation
// number is handed out separately and lets a holder check later that the index still means the
// same actor.
int32_t NetworkEntity::addPhysicActor(PhysicActor* actor, int32_t* generation) {
    const int32_t g = next_generation_++;
    physic_actors_.emplace_back(actor, g);
    if (generation) *generation = g;
    return static_cast<int32_t>(physic_actors_.size() - 1);
}

PhysicActor* NetworkEntity::getPhysicActor(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= physic_actors_.size()) return nullptr;
    return physic_actors_[static_cast<size_t>(index)].first;
}

PhysicActor* NetworkEntity::getPhysicActor(int32_t index, int32_t generation) const {
    // An index out of range has generation 0; asked for with generation 0 it passes this test, and
    // the range check in the next call still returns null.
    if (getPhysicActorGeneration(index) != generation) return nullptr;
    return getPhysicActor(index);
}

int32_t NetworkEntity::getPhysicActorGeneration(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= physic_actors_.size()) return 0;
    return physic_actors_[static_cast<size_t>(index)].second;
}

// The slot stays and only its pointer is emptied, since erasing it would shift the index of every
// later actor. Its generation stays as well, so lookups by index and generation return null.
void NetworkEntity::clearPhysicActor(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= physic_actors_.size()) return;
    physic_actors_[static_cast<size_t>(index)].first = nullptr;
}

NetworkObjectID NetworkEntity::generateObjectID() {
    // The local id keeps numbers from different computers apart. The serial counts on whether
    // connected or not, so an object made offline under id 0 does not share its serial with one
    // made later.
    return NetworkObjectID(connected_ ? local_peer_ : 0, next_object_serial_++);
}

// Null when no entity exists, when the index is out of range or when the actor was cleared.
PhysicActor* findPhysicActorByNetworkIndex(int32_t index) {
    const NetworkEntity* entity = NetworkEntity::getInstance();
    return entity ? entity->getPhysicActor(index) : nullptr;
}
