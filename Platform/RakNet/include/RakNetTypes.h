// Identities and packets of the peer library.
#pragma once

#include <cstdint>
#include <string>

namespace RakNet {

// A system's 64-bit identity, drawn once per peer object and sent at connect.
struct RakNetGUID {
    uint64_t g = 0;

    RakNetGUID() = default;
    explicit RakNetGUID(uint64_t value) : g(value) {}
    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
    bool operator<(const RakNetGUID& other) const { return g < other.g; }
    static unsigned long ToUint32(const RakNetGUID& guid) { return static_cast<unsigned long>(guid.g & 0xffffffffu); }
};

extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// An IPv4 address and port, both in host order.
struct SystemAddress {
    uint32_t address = 0;
    uint16_t port = 0;

    SystemAddress() = default;
    SystemAddress(uint32_t host, uint16_t p) : address(host), port(p) {}
    // Dotted text, with ":port" when asked for.
    std::string ToString(bool writePort = true) const;
    // False (address unchanged) for text that is not a dotted IPv4 address.
    bool FromString(const char* text);
    uint16_t GetPort() const { return port; }
    bool operator==(const SystemAddress& other) const { return address == other.address && port == other.port; }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

struct SocketDescriptor {
    unsigned short port = 0;
    char hostAddress[32] = {};

    SocketDescriptor() = default;
    SocketDescriptor(unsigned short p, const char* host);
};

// A send target: the GUID when it is assigned, else the address.
struct AddressOrGUID {
    RakNetGUID rakNetGuid;
    SystemAddress systemAddress;

    AddressOrGUID() = default;
    AddressOrGUID(const RakNetGUID& guid) : rakNetGuid(guid) {}
    AddressOrGUID(const SystemAddress& address) : systemAddress(address) {}
    bool IsUndefined() const {
        return rakNetGuid == UNASSIGNED_RAKNET_GUID && systemAddress == UNASSIGNED_SYSTEM_ADDRESS;
    }
};

// A received packet: data[0] is its message id. The sender's GUID and address
// are those of the connection that delivered it, never read from its bytes.
struct Packet {
    SystemAddress systemAddress;
    RakNetGUID guid;
    unsigned int length = 0;
    unsigned int bitSize = 0;
    unsigned char* data = nullptr;
    bool wasGeneratedLocally = false;
    // The UDP layer's packet that data lies in, released with this one; null where data is its own.
    void* owner = nullptr;
};

enum StartupResult {
    RAKNET_STARTED,
    RAKNET_ALREADY_STARTED,
    INVALID_SOCKET_DESCRIPTORS,
    INVALID_MAX_CONNECTIONS,
    SOCKET_FAILED_TO_BIND,
    FAILED_TO_CREATE_NETWORK_THREAD,
};

enum ConnectionAttemptResult {
    CONNECTION_ATTEMPT_STARTED,
    INVALID_PARAMETER,
    CANNOT_RESOLVE_DOMAIN_NAME,
    ALREADY_CONNECTED_TO_ENDPOINT,
    CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS,
};

enum RNSPerSecondMetrics {
    USER_MESSAGE_BYTES_PUSHED,
    USER_MESSAGE_BYTES_RECEIVED_PROCESSED,
    ACTUAL_BYTES_SENT,
    ACTUAL_BYTES_RECEIVED,
    RNS_PER_SECOND_METRICS_COUNT
};

struct RakNetStatistics {
    uint64_t runningTotal[RNS_PER_SECOND_METRICS_COUNT] = {};
    unsigned messagesRefused = 0;
};

}  // namespace RakNet
