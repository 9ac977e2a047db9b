// The peer-to-peer back end over the peer library: one UDP host of this
// process, on the address and port its settings name (or those given), with
// the process's GUID. Every datagram is the user message id and the network
// entity's bytes; the sender is the system whose connection delivered it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Network/NetworkBackendInterface.h"

namespace RakNet {
class RakPeerInterface;
}

class RakNetBackend : public NetworkBackendInterface {
public:
    // The host's address and port come from the peer library's settings.
    RakNetBackend();
    // An empty address or port 0 falls back to the settings (port: a free one).
    RakNetBackend(const std::string& address, uint16_t port, uint32_t maxConnections = 16);
    ~RakNetBackend() override;
    RakNetBackend(const RakNetBackend&) = delete;
    RakNetBackend& operator=(const RakNetBackend&) = delete;

    bool startup() override;
    void shutdown() override;
    bool isStarted() const override;
    uint64_t getLocalGUID() const override;
    bool connectToAddress(const std::string& host, uint16_t port) override;
    bool closeConnection(uint64_t guid) override;
    bool isConnected(uint64_t guid) const override;
    bool hasConnectedPeer() const override;
    bool send(uint64_t target, const std::vector<uint8_t>& bytes, bool reliable) override;
    void receive(NetworkDataReceiver& receiver) override;
    void advertiseSystem() override {}
    uint64_t getNumBytesSent() const override;
    uint64_t getNumBytesReceived() const override;
    std::vector<uint64_t> getConnectedSystems() const override;
    std::string getLocalAddress() const override;
    std::string getSystemAddress(uint64_t guid) const override;

    // Datagrams refused on receipt, by the peer library or here.
    uint32_t getRefusedCount() const;

private:
    RakNet::RakPeerInterface* peer_;
    std::string address_;
    uint16_t port_;
    uint32_t max_connections_;
    uint32_t refused_ = 0;
    std::vector<char> datagram_;
};
