// Lobbies served by the computer that hosts them: its own LoopbackLobbyHost,
// used directly by this computer and reached by joining computers over the
// network entity's host. A request acts for the system whose connection
// delivered it; every remote member gets the lobbies it is in as snapshots
// whenever they change, and a member whose connection closes leaves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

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

    // Requests one system may make between two updates; the rest are refused.
    static constexpr uint32_t kRequestsPerUpdate = 32;

private:
    void onRequest(uint64_t sender, ByteReader& reader);
    void answer(uint64_t target, const LobbyWire::Message& message);
    LobbyWire::Snapshot snapshotOf(uint64_t lobby);
    void pushSnapshots();

    NetworkEntity& entity_;
    std::map<uint64_t, std::map<uint64_t, LobbyWire::Snapshot>> sent_;
    std::map<uint64_t, uint32_t> requests_;
    uint32_t refused_ = 0;
};

// The lobby back end the peer settings ask for: a remote one when a lobby host is named, the served one when
// this computer is meant to be reached by others, none otherwise (the game then makes one-computer lobbies).
// The entity's network back end must be set first.
std::unique_ptr<NetworkLobbyInterface> createPeerLobbyBackend(NetworkEntity& entity);
