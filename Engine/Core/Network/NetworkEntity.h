// The network entity: the registry of message types, sending through the
// transport and per-frame delivery of received messages to the listeners,
// and the table of physic actors that peers refer to by index. Without a
// created entity there is no session (getInstance is null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Kernel/TimeStamp.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Network/LoopbackTransport.h"
#include "Core/Network/NetworkConnection.h"
#include "Core/Network/NetworkMessage.h"
#include "Core/Network/NetworkObjectID.h"
#include "Core/Network/PlayerTable.h"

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
    virtual bool storeStats() { return false; }
};

class NetworkEntity {
public:
    // Joins the transport as the given peer (none: no session, only the actor
    // table); the first entity made becomes the instance.
    explicit NetworkEntity(LoopbackTransport* transport = nullptr, uint64_t localPeer = 0);
    ~NetworkEntity();
    NetworkEntity(const NetworkEntity&) = delete;
    NetworkEntity& operator=(const NetworkEntity&) = delete;

    static NetworkEntity* getInstance() { return this_; }
    // The network entity, null when networking is not set up.
    static NetworkEntity* this_;

    bool isConnected() const { return connected_; }
    uint64_t getLocalPeer() const { return local_peer_; }
    PlayerTable& getPlayers() { return players_; }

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

    // Type id and payload to the target (0: every peer). Dropped, answering
    // false, when for the same type and slot less than the interval has passed
    // since the last send, or (with skipEqualPayload) when the payload equals
    // the last one sent.
    bool sendMessage(const NetworkMessage& message, int minIntervalMs, bool skipEqualPayload, uint64_t targetPeer,
                     unsigned slot);
    // The millisecond clock the send intervals are measured on (null: the
    // steady clock again), so a test can hold time still.
    void setClock(std::function<int64_t()> clockMs) { clock_ms_ = std::move(clockMs); }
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
    LoopbackTransport* transport_;
    uint64_t local_peer_;
    bool connected_;
    PlayerTable players_;
    std::map<uint32_t, std::unique_ptr<NetworkMessage>> prototypes_;
    std::vector<UserNetworkListener*> listeners_;
    std::vector<UserNetworkListener*> user_listeners_;
    struct LastSend {
        int64_t timeMs;
        std::vector<uint8_t> bytes;
    };
    std::map<std::pair<uint32_t, unsigned>, LastSend> last_sends_;
    std::function<int64_t()> clock_ms_;
    std::map<uint64_t, ref_ptr<NetworkConnection>> connections_;
    std::unique_ptr<Stats> stats_ = std::make_unique<Stats>();
    std::vector<std::pair<PhysicActor*, int32_t>> physic_actors_;
    bool physic_actors_active_ = false;
    int32_t next_generation_ = 1;
    uint32_t next_object_serial_ = 0;
};

// The actor at an index of the network entity's actor table; null for -1, without a network entity, past the
// table's end or for a cleared entry.
PhysicActor* findPhysicActorByNetworkIndex(int32_t index);
