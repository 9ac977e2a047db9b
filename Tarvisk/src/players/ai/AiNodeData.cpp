/*
 * Writes path and node records in their newest layout and reads back older ones. deserialize takes
 * the version from the header and hands the rest to the reader for that layout. Each reader fills
 * local variables first and assigns the members only after the last read has succeeded, so a
 * damaged record changes nothing. Fields that an old layout lacks keep the values the object
 * already had.
 */
#include "Tarvisk/players/ai/AiNodeData.h"

#include <cstring>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Scene/Path.h"
#include "Tarvisk/players/ai/AiPathMap.h"

namespace {
// Path and node records share this identifier, so the header cannot tell them apart; the caller
// must know which kind comes next.
constexpr const char* kRecordIdentifier = "AINODE_ID";

// The header's version, or -1 when the header is not an AI record's.
int32_t headerVersion(ByteReader& reader, int32_t expected) {
    // Only a wrong identifier or platform is turned into -1. A version other than the expected one
    // is still returned, so that the caller's switch can pick the older reader or refuse it.
    const HeaderValidateResult header = reader.validateBuffer(kRecordIdentifier, expected);
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM) return -1;
    return reader.getValidatedVersion();
}

// A zero-terminated string that lies wholly inside the record, dropped.
bool skipString(ByteReader& reader) {
    const uint32_t remaining = reader.getRemainingSize();
    // The terminator is searched for within the remaining bytes before readString runs, so an
    // unterminated string is refused instead of being read past the record.
    const void* end = remaining ? std::memchr(reader.getCurrentPtr(), 0, remaining) : nullptr;
    if (!end) return false;
    std::string dropped;
    return reader.readString(dropped);
}

// Reads a count and then that many 32-bit values. The size test multiplies in 64 bits: in 32 bits
// a count of 1073741825 times 4 would wrap round to 4 and pass with only four bytes left.
bool readList(ByteReader& reader, std::vector<uint32_t>& list) {
    uint32_t count = 0;
    if (!reader.readInt(count)) return false;
    // A count its bytes cannot hold is refused before anything is allocated.
    if (uint64_t(count) * 4 > reader.getRemainingSize()) return false;
    list.resize(count);
    // An empty list is valid and needs no further read.
    return count == 0 || reader.read32(list.data(), 4, count);
}
}  // namespace

// The order here, linked paths, next paths, mask, enabled flag, is the one onDeserializeV3 reads.
// A changed layout needs a higher kVersion, a reader of its own and a new case in deserialize.
bool AiPathData::serialize(ByteWriter& writer) const {
    writer.writeBufferValidate(kRecordIdentifier, kVersion);
    writer.writeInt(static_cast<uint32_t>(linked_paths_.size()));
    for (uint32_t index : linked_paths_) writer.writeInt(index);
    writer.writeInt(static_cast<uint32_t>(next_paths_.size()));
    for (uint32_t index : next_paths_) writer.writeInt(index);
    writer.writeInt(ai_mask_);
    writer.writeBool(enabled_);
    return true;
}

bool AiPathData::deserialize(ByteReader& reader) {
    bool read = false;
    // The -1 of a refused header and any version without a case both end in the default branch,
    // before any member is touched.
    switch (headerVersion(reader, kVersion)) {
    case 0: read = onDeserializeV0(reader); break;
    case 1: read = onDeserializeV1(reader); break;
    case 2: read = onDeserializeV2(reader); break;
    case 3: read = onDeserializeV3(reader); break;
    default: LOG_WARNING(Log::LOADING, "AI path record: not an \"AINODE_ID\" record of version 0 to 3"); return false;
    }
    if (!read) LOG_WARNING(Log::LOADING, "AI path record: cut short or damaged; the defaults stay");
    return read;
}

bool AiPathData::readLists(ByteReader& reader, std::vector<uint32_t>& linked, std::vector<uint32_t>& next) {
    return readList(reader, linked) && readList(reader, next);
}

// Version 0 holds just a string, which is dropped, so success here leaves all members unchanged.
bool AiPathData::onDeserializeV0(ByteReader& reader) { return skipString(reader); }

// Version 1 has the two lists but neither mask nor enabled flag.
bool AiPathData::onDeserializeV1(ByteReader& reader) {
    std::vector<uint32_t> linked, next;
    if (!readLists(reader, linked, next)) return false;
    linked_paths_ = std::move(linked);
    next_paths_ = std::move(next);
    return true;
}

// Version 2 adds the mask after the lists.
bool AiPathData::onDeserializeV2(ByteReader& reader) {
    std::vector<uint32_t> linked, next;
    int32_t mask = 0;
    if (!readLists(reader, linked, next) || !reader.readInt(mask)) return false;
    linked_paths_ = std::move(linked);
    next_paths_ = std::move(next);
    ai_mask_ = mask;
    return true;
}

bool AiPathData::onDeserializeV3(ByteReader& reader) {
    std::vector<uint32_t> linked, next;
    int32_t mask = 0;
    bool enabled = true;
    // The chain stops at the first failed read, and the members are still untouched at that point.
    if (!readLists(reader, linked, next) || !reader.readInt(mask) || !reader.readBool(enabled)) return false;
    linked_paths_ = std::move(linked);
    next_paths_ = std::move(next);
    ai_mask_ = mask;
    enabled_ = enabled;
    return true;
}

// Must stay in step with onDeserializeV2, which reads the same four fields in the same order.
bool AiNodeData::serialize(ByteWriter& writer) const {
    writer.writeBufferValidate(kRecordIdentifier, kVersion);
    writer.writeFloat(inner_distance_);
    writer.writeFloat(outer_distance_);
    writer.writeInt(extra_id_);
    writer.writeFloat(extra_value_);
    return true;
}

bool AiNodeData::deserialize(ByteReader& reader) {
    bool read = false;
    switch (headerVersion(reader, kVersion)) {
    case 0: read = onDeserializeV0(reader); break;
    case 1: read = onDeserializeV1(reader); break;
    case 2: read = onDeserializeV2(reader); break;
    default: LOG_WARNING(Log::LOADING, "AI node record: not an \"AINODE_ID\" record of version 0 to 2"); return false;
    }
    if (!read) LOG_WARNING(Log::LOADING, "AI node record: cut short; the defaults stay");
    return read;
}

bool AiNodeData::onDeserializeV0(ByteReader& reader) { return skipString(reader); }

// Version 1 ends after the id, so extra_value_ is left alone.
bool AiNodeData::onDeserializeV1(ByteReader& reader) {
    float inner = 0.0f, outer = 0.0f;
    int32_t id = 0;
    if (!reader.readFloat(inner) || !reader.readFloat(outer) || !reader.readInt(id)) return false;
    inner_distance_ = inner;
    outer_distance_ = outer;
    extra_id_ = id;
    return true;
}

bool AiNodeData::onDeserializeV2(ByteReader& reader) {
    float inner = 0.0f, outer = 0.0f, value = 0.0f;
    int32_t id = 0;
    if (!reader.readFloat(inner) || !reader.readFloat(outer) || !reader.readInt(id) || !reader.readFloat(value))
        return false;
    inner_distance_ = inner;
    outer_distance_ = outer;
    extra_id_ = id;
    extra_value_ = value;
    return true;
}

// Asks the path on each call instead of keeping a copy, so index_ must match the node's place
// among the path's control points.
Point3D AiNodeData::getPosition() const { return path_->getPath()->getControlPoint(index_); }

bool AiNodeData::contains(const float& x, float z) const {
    const Point3D& mn = bound_.GetMin();
    const Point3D& mx = bound_.GetMax();
    return mn.x <= x && x <= mx.x && mn.z <= z && z <= mx.z;
}
