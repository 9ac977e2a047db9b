#include "Core/Network/RakNetBackend.h"

#include <atomic>

namespace {

// Ids of default back ends start high so they never meet the small ids tests pick.
std::atomic<uint64_t> next_guid{0x7650000000000001ull};

}  // namespace

RakNetBackend::RakNetBackend() : transport_(&getProcessTransport()), guid_(next_guid++) {}

LoopbackTransport& RakNetBackend::getProcessTransport() {
    static LoopbackTransport transport;
    return transport;
}
