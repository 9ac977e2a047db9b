// The back end of a network entity on a LoopbackTransport of the process, as
// unit tests and demonstrations use it: the peer id is the GUID.
#pragma once

#include "Network/LoopbackTransport.h"
#include "Network/NetworkBackendInterface.h"

class LoopbackBackend : public NetworkBackendInterface {
public:
    LoopbackBackend(LoopbackTransport& transport, uint64_t guid) : transport_(transport), guid_(guid) {}
    ~LoopbackBackend() override { shutdown(); }

    bool startup() override;
    void shutdown() override;
    bool isStarted() const override { return started_; }
    uint64_t getLocalGUID() const override { return started_ ? guid_ : 0; }
    bool connectToAddress(const std::string& host, uint16_t port) override;
    bool closeConnection(uint64_t guid) override;
    bool isConnected(uint64_t guid) const override;
    bool hasConnectedPeer() const override;
    bool send(uint64_t target, const std::vector<uint8_t>& bytes, bool reliable) override;
    void receive(NetworkDataReceiver& receiver) override;
    void advertiseSystem() override {}
    uint64_t getNumBytesSent() const override { return bytes_sent_; }
    uint64_t getNumBytesReceived() const override { return bytes_received_; }
    std::vector<uint64_t> getConnectedSystems() const override;
    std::string getLocalAddress() const override { return std::string(); }
    std::string getSystemAddress(uint64_t guid) const override {
        (void)guid;
        return std::string();
    }

    // Every attached peer is one of the computers a test made.
    bool isOpenToStrangers() const override { return false; }

    LoopbackTransport& getTransport() const { return transport_; }

private:
    LoopbackTransport& transport_;
    uint64_t guid_;
    bool started_ = false;
    uint64_t bytes_sent_ = 0;
    uint64_t bytes_received_ = 0;
};
