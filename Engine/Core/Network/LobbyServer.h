// Lobbies served by the computer that hosts them: its own LoopbackLobbyHost,
// used directly by this computer and reached by joining computers over the
// network entity's host. A request acts for the system whose connection
// delivered it; every remote member gets the lobbies it is in as snapshots
// whenever they change, and a member whose connection closes leaves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Network/LobbyWire.h"
#include "Network/LoopbackLobbyHost.h"

class NetworkEntity;

// The served host is a base so that it is made before the back end that keeps a reference to it.
struct HostedLobbyStore {
    LoopbackLobbyHost served_;
};

class HostedLobbyBackend : private HostedLobbyStore, public LoopbackLobbyBackend {
public:
    explicit HostedLobbyBackend(NetworkEntity& entity);
    ~HostedLobbyBackend() override;

    bool update(UserLobbyListener& receiver) override;
    LoopbackLobbyHost& getHost() { return served_; }
    // Requests refused since the start (malformed, over the rate, or not allowed to the sender).
    uint32_t getRefusedCount() const { return refused_; }

    // Requests one system may make between two updates; the rest are refused before they are read.
    static constexpr uint32_t kRequestsPerUpdate = 32;
    // Lobbies one remote system may own at once; it asks for more in vain.
    static constexpr size_t kLobbiesPerSystem = 2;
    // Connected systems in no lobby and not in the session kept at most; beyond it the oldest are closed, so
    // that strangers cannot take the connections the members need.
    static constexpr size_t kStrangersKept = 8;

private:
    void refuse(uint64_t sender, const std::string& kind, const std::string& line);
    size_t lobbiesOwnedBy(uint64_t system);
    void closeStrangers(const std::set<uint64_t>& members);
    void onRequest(uint64_t sender, ByteReader& reader);
    void answer(uint64_t target, const LobbyWire::Message& message);
    LobbyWire::Snapshot snapshotOf(uint64_t lobby);
    void pushSnapshots();

    NetworkEntity& entity_;
    std::map<uint64_t, std::map<uint64_t, LobbyWire::Snapshot>> sent_;
    std::map<uint64_t, uint32_t> requests_;
    // The strangers connected now, with the update they were first seen in.
    std::map<uint64_t, uint64_t> stranger_since_;
    uint64_t update_serial_ = 0;
    uint32_t refused_ = 0;
};

// The lobby back end the peer settings ask for: a remote one when a lobby host is named, the served one when
// this computer is meant to be reached by others, none otherwise (the game then makes one-computer lobbies).
// The entity's network back end must be set first.
std::unique_ptr<NetworkLobbyInterface> createPeerLobbyBackend(NetworkEntity& entity);
