// Every lobby request or answer that reaches the hosting or the joining
// computer is read by one bounded reader: it must refuse or accept without
// reading past the bytes, and what it accepts must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Network/LobbyWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    LobbyWire::Message message;
    if (!LobbyWire::read(reader, message)) return 0;
    if (message.pairs.size() > LobbyWire::kMaxPairs || message.ids.size() > LobbyWire::kMaxIds ||
        message.snapshot.members.size() > LobbyWire::kMaxMembers || message.key.size() > LobbyWire::kMaxText)
        std::abort();
    ByteWriter writer;
    LobbyWire::write(writer, message);
    if (static_cast<size_t>(writer.getBufferSize()) != size || std::memcmp(writer.getBuffer(), data, size) != 0)
        std::abort();
    return 0;
}
