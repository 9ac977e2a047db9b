// The header every gameplay event record begins with: the writers switch to
// big-endian output before it and leave it so; the readers take the byte
// order from each header's own word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

namespace gameplay_record {

// Bounds a list in a record must keep: beyond them the record is damaged.
constexpr int32_t kMaxListEntries = 65536;
// The least bytes an embedded record takes: a one-letter name, its NUL, the byte-order word and the version.
constexpr uint32_t kMinRecordBytes = 10;

inline void begin(ByteWriter& writer, const char* id, int32_t version) {
    writer.enableEndianSwap(true);
    writer.writeBufferValidate(id, version);
}

// The version of a record headed id, or -1 (logged, with what) for another record, a damaged
// byte-order word, a cut header or a negative version.
int32_t open(ByteReader& reader, const char* id, int32_t currentVersion, const char* what);

void writeStrings(ByteWriter& writer, const std::vector<std::string>& list);

}  // namespace gameplay_record
