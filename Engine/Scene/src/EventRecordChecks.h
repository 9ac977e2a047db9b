// Shared checks of the event node readers: a refused record is logged with
// the node type and the reason, and a stored count is believed only when the
// bytes left can hold that many entries.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/ByteReader.h"

namespace event_records {

// Logs the refusal; always false, so readers can return it.
bool refuse(const std::string& typeName, const std::string& reason);

// The header of any version; false also when the version word is cut, which the reader alone would let pass.
bool readHeaderAnyVersion(ByteReader& reader, const char* typeName, int32_t& version);

// Reads a count of entries of at least entryBytes each; false for a cut count or one the rest cannot hold.
bool readCount(ByteReader& reader, uint32_t entryBytes, uint32_t maxCount, uint32_t& count);

// Reads a NUL-terminated string of at most maxBytes; false when cut or longer.
bool readBoundedString(ByteReader& reader, uint32_t maxBytes, std::string& text);

// True when every component is a finite number.
bool finite(float value);
bool finite(const Point3D& point);

}  // namespace event_records
