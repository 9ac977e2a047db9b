// The peer-to-peer back end of the network entity: this computer's identity
// on a transport. Made without arguments it joins the process's own loopback
// transport under a fresh id, so every network entity of the process reaches
// the others; tests give a transport and an id of their own.
#pragma once

#include <cstdint>

#include "Core/Network/LoopbackTransport.h"

class RakNetBackend {
public:
    RakNetBackend();
    RakNetBackend(LoopbackTransport& transport, uint64_t guid) : transport_(&transport), guid_(guid) {}

    LoopbackTransport& getTransport() const { return *transport_; }
    uint64_t getGUID() const { return guid_; }

    // The transport every default back end of the process shares.
    static LoopbackTransport& getProcessTransport();

private:
    LoopbackTransport* transport_;
    uint64_t guid_;
};
