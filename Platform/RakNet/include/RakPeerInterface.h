// The peer library: one UDP host per peer object, connections to other
// systems by address, a 64-bit GUID per system exchanged when a connection
// opens, reliable ordered and unreliable sequenced delivery, and connection
// events handed out as packets. Everything runs on the caller's thread:
// Receive moves the traffic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MessageIdentifiers.h"
#include "PacketPriority.h"
#include "RakNetTypes.h"

namespace RakNet {

// Payloads above this are refused on send and on receipt.
constexpr unsigned kMaximumPayloadBytes = 64u * 1024u;

class RakPeerInterface {
public:
    static RakPeerInterface* GetInstance();
    static void DestroyInstance(RakPeerInterface* peer);

    virtual ~RakPeerInterface() = default;

    // Binds the host. An empty host address takes PLATFORM_NET_ADDRESS (else 127.0.0.1); port 0 takes
    // PLATFORM_NET_PORT (else a free port the system picks).
    virtual StartupResult Startup(unsigned maxConnections, SocketDescriptor* descriptors, unsigned descriptorCount) = 0;
    // Tells every connected system goodbye, waiting up to blockMs for the goodbyes to leave.
    virtual void Shutdown(unsigned blockMs) = 0;
    virtual bool IsActive() const = 0;
    virtual ConnectionAttemptResult Connect(const char* host, unsigned short port, const char* password,
                                            int passwordLength) = 0;
    // Returns 0 when nothing was sent, else a positive send number. With broadcast the target is the one
    // system left out (an undefined target: none).
    virtual uint32_t Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
                          char orderingChannel, const AddressOrGUID& target, bool broadcast) = 0;
    // The next packet, or null; the caller gives it back with DeallocatePacket.
    virtual Packet* Receive() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;
    virtual void CloseConnection(const AddressOrGUID& target, bool sendDisconnectionNotification) = 0;
    virtual RakNetGUID GetMyGUID() const = 0;
    // The bound address and port (the port the system picked for port 0).
    virtual SystemAddress GetMyBoundAddress() const = 0;
    virtual SystemAddress GetSystemAddressFromGuid(const RakNetGUID& guid) const = 0;
    virtual bool IsConnected(const RakNetGUID& guid) const = 0;
    virtual unsigned short NumberOfConnections() const = 0;
    virtual void GetSystemList(std::vector<SystemAddress>& addresses, std::vector<RakNetGUID>& guids) const = 0;
    // Totals since Startup over every connection (the target is not looked at).
    virtual RakNetStatistics* GetStatistics(const SystemAddress& target, RakNetStatistics* out) = 0;
    // How long a connection may go without its hello before it is closed (10 s unless set); one source
    // address holds at most four such connections at once, a newer one closing its oldest.
    virtual void SetHelloTimeout(uint32_t timeMs) = 0;
    // How long a connection that stops answering lives on.
    virtual void SetTimeoutTime(uint32_t timeMs, const SystemAddress& target) = 0;
};

// PLATFORM_NET_LOBBY, "address:port" of the computer that hosts the lobbies; false when unset or not of that
// form (logged).
bool GetLobbyHostSetting(SystemAddress& out);
// Whether PLATFORM_NET_ADDRESS or PLATFORM_NET_PORT is set: the process is meant to be reached by others.
bool IsHostAddressSetting();

// The stand-in's wire framing, exposed so that it can be checked on its own:
// a hello is ID_STANDIN_HELLO, the four bytes "TVNP", a version byte and the
// sender's GUID (little-endian); any other datagram must begin with a user
// message id and hold at most kMaximumPayloadBytes.
namespace wire {
constexpr unsigned kHelloBytes = 14;
void writeHello(uint64_t guid, unsigned char out[kHelloBytes]);
// The GUID of a well-formed hello; 0 for anything else.
uint64_t readHello(const unsigned char* data, size_t length);
enum class Verdict { Hello, User, Refused };
Verdict classify(const unsigned char* data, size_t length);
}  // namespace wire

}  // namespace RakNet
