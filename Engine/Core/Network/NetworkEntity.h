// The network entity: the registry of message types, sending through the
// transport and per-frame delivery of received messages to the listeners,
// and the table of physic actors that peers refer to by index. Without a
// created entity there is no session (getInstance is null).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/ByteWriter.h"
#include "Kernel/TimeStamp.h"
#include "Kernel/ref_ptr.h"
#include "Network/HTTPRequest.h"
#include "Network/Leaderboard.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkBackendInterface.h"
#include "Network/NetworkLobbyInterface.h"
#include "Network/NetworkConnection.h"
#include "Network/NetworkEntitySubscriber.h"
#include "Network/NetworkMessage.h"
#include "Network/NetworkObjectID.h"
#include "Network/PlayerTable.h"
#include "Network/RakNetBackend.h"
#include "Network/RefusalLog.h"

class PhysicActor;

// The player's online statistics. This base has no account behind it: its
// statistics are never ready, so callers fall back to their files.
class Stats {
public:
    virtual ~Stats() = default;
    virtual bool isStatsReady() const { return false; }
    // 0 when the account does not hold the name.
    virtual int32_t getIntStat(const std::string& name) const {
        (void)name;
        return 0;
    }
    virtual void setIntStat(const std::string& name, int32_t value) {
        (void)name;
        (void)value;
    }
    // False, value untouched, when the account holds no float statistic of that name.
    virtual bool getStatFloat(const std::string& name, float& value) const {
        (void)name;
        (void)value;
        return false;
    }
    virtual void setStatFloat(const std::string& name, float value) {
        (void)name;
        (void)value;
    }
    virtual bool storeStats() { return false; }
    // Asks the platform for the current statistics; nothing to ask here.
    virtual void requestCurrentStats() {}
    // Asks the platform for the statistics summed over every player; nothing to ask here.
    virtual void requestGlobalStats() {}
    // Clears the statistics (and, when asked, the achievements); false without an account.
    virtual bool resetAllStats(bool achievementsToo) {
        (void)achievementsToo;
        return false;
    }

    bool isReady() const { return isStatsReady(); }
    int32_t getStat(const std::string& name) const { return getIntStat(name); }
    void setStat(const std::string& name, int32_t value) { setIntStat(name, value); }
};

// Statistics kept in memory, as a platform account would hold them: ready once
// they have been received (setReady), stored when asked, reset on request.
class RecordedStats : public Stats {
public:
    bool isStatsReady() const override { return ready_; }
    int32_t getIntStat(const std::string& name) const override {
        auto it = values_.find(name);
        return it == values_.end() ? 0 : it->second;
    }
    void setIntStat(const std::string& name, int32_t value) override { values_[name] = value; }
    bool getStatFloat(const std::string& name, float& value) const override {
        auto it = floats_.find(name);
        if (it == floats_.end()) return false;
        value = it->second;
        return true;
    }
    void setStatFloat(const std::string& name, float value) override { floats_[name] = value; }
    bool storeStats() override {
        if (!ready_) return false;
        ++stores_;
        return true;
    }
    void requestCurrentStats() override { ++requests_; }
    void requestGlobalStats() override { ++global_requests_; }
    bool resetAllStats(bool achievementsToo) override {
        if (!ready_) return false;
        values_.clear();
        floats_.clear();
        if (achievementsToo) ++achievement_resets_;
        return true;
    }

    void setReady(bool ready) { ready_ = ready; }
    int getStoreCount() const { return stores_; }
    int getRequestCount() const { return requests_; }
    int getGlobalRequestCount() const { return global_requests_; }
    int getAchievementResetCount() const { return achievement_resets_; }

private:
    bool ready_ = false;
    std::map<std::string, int32_t> values_;
    std::map<std::string, float> floats_;
    int stores_ = 0;
    int requests_ = 0;
    int global_requests_ = 0;
    int achievement_resets_ = 0;
};

class NetworkEntity {
public:
    // Joins the loopback transport as the given peer (none: no session, only
    // the actor table); the first entity made becomes the instance.
    explicit NetworkEntity(LoopbackTransport* transport = nullptr, uint64_t localPeer = 0);
    ~NetworkEntity();
    NetworkEntity(const NetworkEntity&) = delete;
    NetworkEntity& operator=(const NetworkEntity&) = delete;

    static NetworkEntity* getInstance() { return this_; }
    // The network entity, null when networking is not set up.
    static NetworkEntity* this_;

    bool isConnected() const { return connected_; }
    uint64_t getLocalPeer() const { return local_peer_; }

    void addSubscriber(NetworkEntitySubscriber* subscriber);
    void removeSubscriber(NetworkEntitySubscriber* subscriber);

    // Leaves the present back end and starts the new one (null: none).
    void setNetworkBackend(std::unique_ptr<NetworkBackendInterface> backend);
    bool hasNetworkBackend() const { return connected_; }
    NetworkBackendInterface* getNetworkBackend() const { return backend_.get(); }
    // Opens a transport connection to a host by address (where the back end has addresses).
    bool connectToAddress(const std::string& host, uint16_t port);
    // "address:port" of this computer's host; "" without one.
    std::string getLocalAddress() const { return backend_ ? backend_->getLocalAddress() : std::string(); }
    uint64_t getNumBytesSent() const { return backend_ ? backend_->getNumBytesSent() : 0; }
    uint64_t getNumBytesReceived() const { return backend_ ? backend_->getNumBytesReceived() : 0; }
    // Lets peers connect (they still need every user listener's consent); false without a transport.
    bool startNetworking(uint32_t flags);
    bool isNetworkingStarted() const { return networking_started_; }
    // This computer's connection (its GUID is the local peer); null without a transport.
    ref_ptr<NetworkConnection> getLocalConnection() const { return local_connection_; }
    uint64_t getLocalConnectionGUID() const { return connected_ ? local_peer_ : 0; }
    // The first pad slot of this computer's players in a shared session, as the session hands it out; no
    // session service here hands one out, so it stays 0 unless set.
    int32_t getLocalClientIndex() const { return local_client_index_; }
    void setLocalClientIndex(int32_t index) { local_client_index_ = index; }
    // Asks the peer to connect; the answer arrives in a later frame.
    bool connectToPeer(uint64_t guid);
    void unconnectFromPeer(uint64_t guid);
    void unconnectAllPeers();
    // Peers whose connection was accepted, in the order they connected.
    size_t getNumPeerConnections() const { return peers_.size(); }
    bool isPeerConnection(uint64_t guid) const;
    const std::vector<uint64_t>& getPeerConnections() const { return peers_; }

    // Game time, in seconds, that timer offsets are measured on (null: the steady clock).
    void setGameClock(std::function<double()> clockSeconds) { game_clock_ = std::move(clockSeconds); }
    bool hasGameClock() const { return static_cast<bool>(game_clock_); }
    double getGameTime() const;
    // Measures the peer's timer offset again (a settled one only when forced), waiting for a ping still on its
    // way. Forced, both the offset and the peer's estimate start again from 0 and the peer measures us too.
    bool synchronizeTimeWithPeer(uint64_t guid, bool force);
    // Keeps the peer's offset as it is until a measurement is forced.
    void finalizeSyncWithPeer(uint64_t guid);

    // The lobby back end (null: none; every lobby call then answers false or 0).
    void setLobbyBackend(std::unique_ptr<NetworkLobbyInterface> backend);
    bool hasLobbyBackend() const { return static_cast<bool>(lobby_); }
    void addLobbyListener(UserLobbyListener* listener);
    void removeLobbyListener(UserLobbyListener* listener);
    bool searchOpenLobbies(const LobbyParams& filters);
    bool getLobbyParams(uint64_t lobbyId);
    std::string getSingleLobbyParam(uint64_t lobbyId, const std::string& key);
    uint32_t getNumLobbyMembers(uint64_t lobbyId);
    bool createLobby(const LobbyParams& params, uint32_t maxMembers);
    bool joinLobby(uint64_t lobbyId);
    bool leaveLobby(uint64_t lobbyId);
    bool setLobbyParam(uint64_t lobbyId, const std::string& key, const std::string& value);
    bool setLobbyMemberParam(uint64_t lobbyId, const std::string& key, const std::string& value);
    bool requestAvatar(uint64_t user);
    uint64_t getLobbyOwner(uint64_t lobbyId);
    // True when the system (0: this computer) owns the joined lobby.
    bool isHost(uint64_t guid);
    uint64_t getJoinedLobby() const { return joined_lobby_; }

    // Sends the GET request on a worker thread and returns at once: true when
    // it went out. The reply (or the failure, also after the timeout) reaches
    // the HTTP listeners in a later frame.
    bool sendHTTPGetRequest(const std::string& url, bool flag);
    // The same, answering the request's id (0: it did not go out); its reply comes with that id.
    uint32_t startHTTPGetRequest(const std::string& url, bool flag) { return http_.get(url, flag); }
    // A POST of the body text to the URL, answered like a GET.
    bool sendHTTPPostString(const std::string& url, const std::string& body, bool flag) {
        return http_.post(url, body, flag) != 0;
    }
    uint32_t startHTTPPostRequest(const std::string& url, const std::string& body, bool flag) {
        return http_.post(url, body, flag);
    }
    void setHTTPTimeoutMs(int64_t ms) { http_.setTimeoutMs(ms); }
    size_t getPendingHTTPRequestCount() { return http_.getPendingCount(); }
    void addHTTPListener(UserHTTPListener* listener);
    void removeHTTPListener(UserHTTPListener* listener);
    // The score table of that name, made when first asked for.
    Leaderboard& getLeaderboard(const std::string& name);
    PlayerTable& getPlayers() { return players_; }

    // The lobby service's traffic: datagrams of its own type id, read by the one handler set (null: none) with
    // the GUID of the system whose connection delivered them. They travel reliably and need no peer hand-shake,
    // only a transport connection.
    static constexpr uint32_t kLobbyServiceMessage = 4;
    void setLobbyServiceHandler(std::function<void(uint64_t sender, ByteReader& reader)> handler) {
        lobby_service_handler_ = std::move(handler);
    }
    bool sendLobbyServiceMessage(const ByteWriter& body, uint64_t target);

    // Takes the prototype. With register set, the id is free, or held by a class of the same
    // instance size (replaced); another size is refused (logged) and the prototype deleted.
    bool registerMessageType(NetworkMessage* prototype, bool doRegister);
    void addSystemListener(UserNetworkListener* listener);
    void removeSystemListener(UserNetworkListener* listener);
    // The game's receivers of every incoming message, called after the system's.
    void addUserListener(UserNetworkListener* listener);
    void removeUserListener(UserNetworkListener* listener);
    // True while at least one other peer is connected.
    bool isPeerConnected() const;
    // True when that other peer is attached to the session; false for ourselves and 0.
    bool isSystemConnected(uint64_t guid) const;
    // The connection of a peer attached to the session, made when first asked
    // for; empty for ourselves, 0 and a peer that is not (or no longer) there.
    ref_ptr<NetworkConnection> getConnectionFromGUID(uint64_t guid);
    // That peer's game-timer offset; 0 without a connection.
    TimeStamp getGameTimerOffset(uint64_t guid);
    Stats& getStats() { return *stats_; }
    // Replaces the statistics object (null: the base one again).
    void setStats(std::unique_ptr<Stats> stats);

    // Type id and payload to the target, a peer of the session (0: every peer; a system connected to the
    // transport that is not in the session hears nothing). Dropped, answering
    // false, when for the same type and slot less than the interval has passed
    // since the last send, or (with skipEqualPayload) when the payload equals
    // the last one sent.
    bool sendMessage(const NetworkMessage& message, int minIntervalMs, bool skipEqualPayload, uint64_t targetPeer,
                     unsigned slot);
    // The millisecond clock the send intervals and the refusal counts are measured on (null: the steady clock
    // again), so a test can hold time still.
    void setClock(std::function<int64_t()> clockMs) {
        clock_ms_ = std::move(clockMs);
        refusals_.setClock(clock_ms_);
    }
    // What peers sent that was refused, counted so that a sender at the link's rate does not flood the log.
    RefusalLog& getRefusalLog() { return refusals_; }
    // A refusal of the kind from the sender, through the instance's refusal log (logged as it is without one).
    static void refuse(uint64_t sender, const std::string& kind, const std::string& line);
    // Hands every received message to the listeners, stamped with its transport sender.
    void FrameMove();

    // The physic actors peers refer to by index. An entry keeps its place when
    // its actor goes, so later indexes stay valid; the second word of each
    // entry is a generation a lookup must match, so a stale reference never
    // reaches a new actor.
    void setPhysicActorTableActive(bool active) { physic_actors_active_ = active; }
    bool isPhysicActorTableActive() const { return physic_actors_active_; }
    // The new entry's index; its generation is written to generation when given.
    int32_t addPhysicActor(PhysicActor* actor, int32_t* generation = nullptr);
    // Null for an index outside the table or a cleared entry.
    PhysicActor* getPhysicActor(int32_t index) const;
    // Null as well when the generation is not the entry's.
    PhysicActor* getPhysicActor(int32_t index, int32_t generation) const;
    int32_t getPhysicActorGeneration(int32_t index) const;
    // Nulls the entry's pointer and keeps the entry; an index outside the table is ignored.
    void clearPhysicActor(int32_t index);
    size_t getPhysicActorCount() const { return physic_actors_.size(); }

    // A fresh id: the local GUID (0 without a joined transport) and the next serial of this entity.
    NetworkObjectID generateObjectID();

private:
    class LobbyForwarder;
    friend class LobbyForwarder;

    void handleDatagram(uint64_t sender, const uint8_t* data, uint32_t size);
    // send_bytes_ to the target peer, or to every peer for 0.
    bool sendToSession(uint64_t targetPeer, bool reliable);
    void adoptBackend(std::unique_ptr<NetworkBackendInterface> backend);

    void handleTimerMessage(uint64_t sender, ByteReader& reader);
    void handleConnectionMessage(uint64_t sender, ByteReader& reader);
    void sendEngineMessage(uint32_t id, const ByteWriter& body, uint64_t target);
    void sendTimerPing(uint64_t guid, uint8_t kind);
    void addPeer(uint64_t guid);
    void dropPeer(uint64_t guid, bool tellPeer);
    bool askListenersToAccept(uint64_t guid);
    void deliverLobbyAnswers();
    void deliverHTTPReplies();
    template <class F>
    void forEachListener(F call);
    template <class F>
    void notify(F call);
    template <class F>
    void callListeners(const std::vector<UserNetworkListener*>& live, F call);

    std::unique_ptr<NetworkBackendInterface> backend_;
    std::function<void(uint64_t, ByteReader&)> lobby_service_handler_;
    uint64_t local_peer_;
    bool connected_;
    int32_t local_client_index_ = 0;
    PlayerTable players_;
    std::map<uint32_t, std::unique_ptr<NetworkMessage>> prototypes_;
    // The unregistered types already logged, by sender: a peer that sends one sends it every frame.
    std::vector<std::pair<uint32_t, uint64_t>> unknown_logged_;
    std::vector<UserNetworkListener*> listeners_;
    std::vector<UserNetworkListener*> user_listeners_;
    struct LastSend {
        int64_t timeMs;
        std::vector<uint8_t> bytes;
    };
    std::map<std::pair<uint32_t, unsigned>, LastSend> last_sends_;
    // What sendMessage writes into, kept so that sending allocates nothing once they have grown.
    ByteWriter send_writer_;
    std::vector<uint8_t> send_bytes_;
    // The listener lists' copies while a received message is handed out, one for each nesting level.
    std::array<std::vector<UserNetworkListener*>, 2> listener_copies_;
    size_t dispatch_depth_ = 0;
    std::function<int64_t()> clock_ms_;
    RefusalLog refusals_;
    std::map<uint64_t, ref_ptr<NetworkConnection>> connections_;
    std::unique_ptr<Stats> stats_ = std::make_unique<Stats>();
    std::vector<std::pair<PhysicActor*, int32_t>> physic_actors_;
    bool physic_actors_active_ = false;
    int32_t next_generation_ = 1;
    uint32_t next_object_serial_ = 0;

    bool networking_started_ = false;
    ref_ptr<NetworkConnection> local_connection_;
    std::vector<NetworkEntitySubscriber*> subscribers_;
    std::vector<uint64_t> peers_;
    std::vector<uint64_t> asked_peers_;
    std::map<uint64_t, double> pings_;
    // The timer measurements of a peer so far whose round trips were too long to trust, and the best of them.
    struct TimerTries {
        int count = 0;
        double best_offset = 0.0;
        double best_round_trip = 0.0;
    };
    std::map<uint64_t, TimerTries> timer_tries_;
    std::function<double()> game_clock_;
    std::unique_ptr<NetworkLobbyInterface> lobby_;
    std::unique_ptr<LobbyForwarder> lobby_forwarder_;
    std::vector<UserLobbyListener*> lobby_listeners_;
    uint64_t joined_lobby_ = 0;
    HTTPGetClient http_;
    std::vector<UserHTTPListener*> http_listeners_;
    std::map<std::string, std::unique_ptr<Leaderboard>> leaderboards_;
};

// The actor at an index of the network entity's actor table; null for -1, without a network entity, past the
// table's end or for a cleared entry.
PhysicActor* findPhysicActorByNetworkIndex(int32_t index);
