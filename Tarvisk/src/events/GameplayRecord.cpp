/*
 * Checks a record's header for the readers and writes counted string lists; each refusal is logged
 * here, so callers need only test for a negative result.
 */
#include "Tarvisk/events/GameplayRecord.h"

#include <cstring>
#include <vector>

#include "Kernel/Log.h"

namespace gameplay_record {

// A header is the id, its NUL and two 4-byte words: the 13 letters of EVENT_RACE_ID make 22 bytes.
int32_t open(ByteReader& reader, const char* id, int32_t currentVersion, const char* what) {
    // The header's version is read unchecked; a cut header would leave the last record's version standing.
    if (reader.getRemainingSize() < std::strlen(id) + 1 + 8) {
        LOG_ERROR(Log::LOADING, std::string(what) + " refused: it ends inside its header");
        return -1;
    }
    const HeaderValidateResult header = reader.validateBuffer(id, currentVersion);
    if (header == HEADER_WRONG_TYPE) {
        LOG_ERROR(Log::LOADING, std::string(what) + " refused: it does not begin with " + id);
        return -1;
    }
    if (header == HEADER_WRONG_PLATFORM) {
        LOG_ERROR(Log::LOADING, std::string(what) + " refused: its byte order word is damaged");
        return -1;
    }
    // Only negative versions stop here; one above currentVersion is returned for the caller to
    // judge.
    if (reader.getValidatedVersion() < 0) {
        LOG_ERROR(Log::LOADING,
                  std::string(what) + " refused: version " + std::to_string(reader.getValidatedVersion()) + " unknown");
        return -1;
    }
    return reader.getValidatedVersion();
}

// The count comes first, so an empty list is written as a lone 0.
void writeStrings(ByteWriter& writer, const std::vector<std::string>& list) {
    writer.writeInt(static_cast<uint32_t>(list.size()));
    for (const std::string& s : list) writer.writeString(s);
}

}  // namespace gameplay_record
