// The lobby service's messages between a joining computer and the one that
// hosts the lobbies, and their bounded readers: every text, pair list and id
// list has a cap, and a reader refuses anything cut, oversized or trailing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Network/NetworkLobbyInterface.h"

namespace LobbyWire {

constexpr uint32_t kMaxText = 255;
constexpr uint32_t kMaxPairs = 32;
constexpr uint32_t kMaxIds = 64;
constexpr uint32_t kMaxMembers = 16;
// The pair the host adds last to a PARAMS answer: the lobby's member count, which a joiner knows of no lobby it is
// not in. A joiner that does not know the key sees one pair more in the data and reads nothing into it.
constexpr const char* kMemberCountKey = "#members";

enum Kind : uint8_t {
    // requests, joiner to host
    SEARCH = 1,
    GET_PARAMS = 2,
    JOIN = 3,
    LEAVE = 4,
    CREATE = 5,
    SET_PARAM = 6,
    SET_MEMBER_PARAM = 7,
    // answers, host to joiner
    LIST = 20,
    PARAMS = 21,
    JOIN_RESULT = 22,
    CREATE_RESULT = 23,
    SNAPSHOT = 24,
    GONE = 25,
};

// One lobby as a joiner caches it.
struct Snapshot {
    uint64_t lobby = 0;
    uint64_t owner = 0;
    std::vector<uint64_t> members;
    LobbyParams data;
    bool operator==(const Snapshot& other) const = default;
};

// Everything one message can carry; which fields count depends on the kind.
struct Message {
    Kind kind = SEARCH;
    uint64_t lobby = 0;
    bool success = false;
    uint32_t max_members = 0;
    std::string key, value;
    LobbyParams pairs;
    std::vector<uint64_t> ids;
    Snapshot snapshot;
};

void write(ByteWriter& writer, const Message& message);
// False for an unknown kind, a cut or trailing message, a text, list or member count over its cap.
bool read(ByteReader& reader, Message& message);

}  // namespace LobbyWire
