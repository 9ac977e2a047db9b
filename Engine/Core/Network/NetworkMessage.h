// Base of the messages sent to other players. The network entity writes the
// 32-bit type id in front of the payload; on receipt it makes the message
// from the prototype registered for the id and stamps it with the peer the
// transport got it from, which is the only trustworthy sender.
#pragma once

#include <cstdint>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"

class NetworkMessage {
public:
    virtual ~NetworkMessage() = default;
    virtual void write(ByteWriter& writer) const = 0;
    // False when the payload is malformed; the message is then dropped.
    virtual bool read(ByteReader& reader) = 0;
    virtual uint32_t getTypeId() const = 0;
    virtual NetworkMessage* create() const = 0;
    virtual bool isReliable() const { return true; }
    // Compares instance sizes when a type id is registered a second time.
    virtual uint32_t getInstanceSize() const = 0;

    uint64_t getSenderPeer() const { return sender_peer_; }
    void setSenderPeer(uint64_t peer) { sender_peer_ = peer; }

private:
    uint64_t sender_peer_ = 0;
};

class UserNetworkListener {
public:
    virtual ~UserNetworkListener() = default;
    virtual void onNetworkMessage(NetworkMessage* message) { (void)message; }
    virtual void onNetworkMessageUnkown(uint32_t typeId, uint64_t sender) {
        (void)typeId;
        (void)sender;
    }
    virtual void onPlayerJoin(uint64_t peer) { (void)peer; }
    virtual void onPlayerConnected(uint64_t peer) { (void)peer; }
    virtual void onPlayerDisconnected(uint64_t peer) { (void)peer; }
    virtual void onNewHost(uint64_t peer) { (void)peer; }
};
