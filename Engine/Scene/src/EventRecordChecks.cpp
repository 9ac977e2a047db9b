/*
 * Tests the bytes left in the reader before a header, count or string is accepted, so damaged
 * lengths are refused early.
 */
#include "Scene/EventRecordChecks.h"

#include <cmath>

#include "Kernel/Log.h"

namespace event_records {

bool refuse(const std::string& typeName, const std::string& reason) {
    LOG_ERROR(Log::LOADING, "event node " + typeName + " refused: " + reason);
    return false;
}

bool readHeaderAnyVersion(ByteReader& reader, const char* typeName, int32_t& version) {
    if (reader.getRemainingSize() < ByteReader::calculateHeaderSize(typeName)) return false;
    return reader.validateBufferAnyVersion(typeName, version) == HEADER_VALID;
}

// Dividing avoids the overflow that count times entryBytes could cause: with 20 bytes left and
// 8-byte entries, 2 passes and 3 is refused. An entryBytes of 0 skips this test.
bool readCount(ByteReader& reader, uint32_t entryBytes, uint32_t maxCount, uint32_t& count) {
    if (!reader.readInt(count)) return false;
    if (count > maxCount) return false;
    return entryBytes == 0 || count <= reader.getRemainingSize() / entryBytes;
}

bool readBoundedString(ByteReader& reader, uint32_t maxBytes, std::string& text) {
    const uint32_t remaining = reader.getRemainingSize();
    const uint8_t* at = reader.getCurrentPtr();
    uint32_t length = 0;
    while (length < remaining && length <= maxBytes && at[length] != 0) ++length;
    // Reaching the end means no NUL was found. With maxBytes 4, four characters pass and a fifth
    // refuses; the reader has not moved then.
    if (length >= remaining || length > maxBytes) return false;
    return reader.readString(text);
}

bool finite(float value) { return std::isfinite(value); }
bool finite(const Point3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace event_records
