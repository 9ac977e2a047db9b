// The network entity: the registry of message types, sending through the
// transport and per-frame delivery of received messages to the listeners.
// Without a created entity there is no session (getInstance is null).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Core/Network/LoopbackTransport.h"
#include "Core/Network/NetworkMessage.h"
#include "Core/Network/PlayerTable.h"

class NetworkEntity {
public:
    // Joins the transport as the given peer; the first entity made becomes the instance.
    NetworkEntity(LoopbackTransport* transport, uint64_t localPeer);
    ~NetworkEntity();
    NetworkEntity(const NetworkEntity&) = delete;
    NetworkEntity& operator=(const NetworkEntity&) = delete;

    static NetworkEntity* getInstance() { return instance_; }

    bool isConnected() const { return connected_; }
    uint64_t getLocalPeer() const { return local_peer_; }
    PlayerTable& getPlayers() { return players_; }

    // Takes the prototype. With register set, the id is free, or held by a class of the same
    // instance size (replaced); another size is refused (logged) and the prototype deleted.
    bool registerMessageType(NetworkMessage* prototype, bool doRegister);
    void addSystemListener(UserNetworkListener* listener);
    void removeSystemListener(UserNetworkListener* listener);

    // Type id and payload to the target (0: every peer); the interval, repeat and slot options
    // are not used by the loopback transport.
    bool sendMessage(const NetworkMessage& message, int minIntervalMs, bool skipEqualPayload, uint64_t targetPeer,
                     unsigned slot);
    // Hands every received message to the listeners, stamped with its transport sender.
    void FrameMove();

private:
    LoopbackTransport* transport_;
    uint64_t local_peer_;
    bool connected_;
    PlayerTable players_;
    std::map<uint32_t, std::unique_ptr<NetworkMessage>> prototypes_;
    std::vector<UserNetworkListener*> listeners_;
    static NetworkEntity* instance_;
};
