// A transport under the network entity: this computer's GUID, connections to
// other systems, datagrams sent reliably (in order) or unreliably (sequenced)
// and everything received handed to a NetworkDataReceiver during receive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Network/NetworkDataReceiver.h"

class NetworkBackendInterface {
public:
    virtual ~NetworkBackendInterface() = default;
    // Joins the transport (binds the host); true when it runs.
    virtual bool startup() = 0;
    virtual void shutdown() = 0;
    virtual bool isStarted() const = 0;
    // 0 before startup.
    virtual uint64_t getLocalGUID() const = 0;
    // Opens a transport connection to a host by address; false where the transport has no addresses.
    virtual bool connectToAddress(const std::string& host, uint16_t port) = 0;
    virtual bool closeConnection(uint64_t guid) = 0;
    // Whether a transport connection to the system is open (false for ourselves and 0).
    virtual bool isConnected(uint64_t guid) const = 0;
    virtual bool hasConnectedPeer() const = 0;
    // Target 0 reaches every connected system; false when nothing went out.
    virtual bool send(uint64_t target, const std::vector<uint8_t>& bytes, bool reliable) = 0;
    // Hands what arrived since the last call to the receiver.
    virtual void receive(NetworkDataReceiver& receiver) = 0;
    // Lets systems on the network find this one; a back end without discovery does nothing.
    virtual void advertiseSystem() = 0;
    virtual uint64_t getNumBytesSent() const = 0;
    virtual uint64_t getNumBytesReceived() const = 0;
    virtual std::vector<uint64_t> getConnectedSystems() const = 0;
    // "address:port" of this host; "" where the transport has no addresses.
    virtual std::string getLocalAddress() const = 0;
    // "address:port" of a connected system; "" when it is not connected or the transport has no addresses.
    virtual std::string getSystemAddress(uint64_t guid) const = 0;
    // Whether systems outside the session can connect (any computer that reaches the port): game messages
    // then go to the session's peers only. An in-process transport holds only the computers a test made.
    virtual bool isOpenToStrangers() const { return true; }
};
