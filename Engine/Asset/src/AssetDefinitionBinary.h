// Strict reads for the binary asset definition records: a string must end
// with its NUL inside the record, and a count may not claim more entries than
// the bytes left could hold, so a cut or lying record fails instead of
// allocating what it does not carry.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "Kernel/ByteReader.h"

namespace assetbin {
inline bool readString(ByteReader& reader, std::string& s) {
    const uint32_t remaining = reader.getRemainingSize();
    if (remaining == 0 || !std::memchr(reader.getCurrentPtr(), 0, remaining)) return false;
    return reader.readString(s);
}

// A stored count, at most the bytes left divided by the least bytes one entry
// takes.
inline bool readCount(ByteReader& reader, uint32_t minEntryBytes, uint32_t& count) {
    int32_t stored = 0;
    if (!reader.readInt(stored) || stored < 0) return false;
    if (static_cast<uint64_t>(stored) * minEntryBytes > reader.getRemainingSize()) return false;
    count = static_cast<uint32_t>(stored);
    return true;
}
}  // namespace assetbin
