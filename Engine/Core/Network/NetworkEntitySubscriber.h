// Notifications of the network entity's own state, for objects that follow
// the session without handling its messages: all hooks do nothing unless a
// subscriber overrides them.
#pragma once

#include <cstdint>

class NetworkEntitySubscriber {
public:
    virtual ~NetworkEntitySubscriber() = default;
    virtual void onNetworkingStarted() {}
    virtual void onNetworkingStopped() {}
    virtual void onPeerConnected(uint64_t peer) { (void)peer; }
    virtual void onPeerDisconnected(uint64_t peer) { (void)peer; }
    virtual void onLobbyEntered(uint64_t lobbyId) { (void)lobbyId; }
    virtual void onLobbyLeft(uint64_t lobbyId) { (void)lobbyId; }
    // At the end of every frame of the entity, after its messages were handed out.
    virtual void onNetworkFrame() {}
};
