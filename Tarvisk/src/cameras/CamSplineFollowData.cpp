/*
 * Writes a camera flight as a versioned big-endian record and reads it back, refusing damaged
 * input as a whole. Writing uses the newest layout, while reading goes by the version number: the
 * node reader runs first for every version, and newer records then have their trailing settings
 * read. Both directions must name the fields in the same order, because nothing in the record
 * labels them. Reading fills a temporary flight that is assigned over the target once it succeeds.
 * Copy construction takes the same route through an in-memory record.
 */
#include "Tarvisk/cameras/CamSplineFollowData.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace {

// Flights are written big-endian whatever the machine.
bool hostIsLittleEndian() {
    // The 16-bit value 1 is stored as bytes 1, 0 on a little-endian machine and 0, 1 on a
    // big-endian one, so the first byte tells them apart.
    const uint16_t one = 1;
    uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// A string must end inside the record: one running to the end was cut off.
bool readTerminated(ByteReader& reader, std::string& out) {
    // The search only peeks at the bytes; the read position moves in readString, once a terminator
    // is known to lie ahead.
    const uint32_t remaining = reader.getRemainingSize();
    if (remaining == 0 || std::memchr(reader.getCurrentPtr(), 0, remaining) == nullptr) return false;
    return reader.readString(out);
}

// An element of vector<bool> is a packed bit that no bool& can bind to, so the value is read into
// a real bool and stored through the proxy.
bool readFlag(ByteReader& reader, std::vector<bool>::reference flag) {
    bool value = false;
    if (!reader.readBool(value)) return false;
    flag = value;
    return true;
}

template <typename T>
T entryOr(const std::vector<T>& list, size_t i, T fallback) {
    return i < list.size() ? T(list[i]) : fallback;
}

bool finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

// Lists come out with exactly one entry per position: with 4 positions and 2 rolls the copy has 4
// rolls, the last two 0, and entries beyond the position count are dropped. Plain assignment
// copies the lists as they are.
CamSplineFollowData::CamSplineFollowData(const CamSplineFollowData& other) : Referenced() {
    ByteWriter writer;
    other.serialize(writer);
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    deserialize(reader);
}

bool CamSplineFollowData::serialize(ByteWriter& writer) const {
    // The swap is chosen before the first write, so the header and the node count are affected by
    // it too.
    writer.enableEndianSwap(hostIsLittleEndian());
    // The current version is stamped whatever version the flight was read from, so saving an old
    // flight upgrades its record.
    writer.writeBufferValidate(kTypeName, kVersion);
    writer.writeString(name_);
    const int32_t count = static_cast<int32_t>(positions_.size());
    writer.writeInt(count);
    // The positions set the node count; a shorter list of another field
    // writes its default rather than reading past its end.
    for (size_t i = 0; i < positions_.size(); ++i) {
        writer.writePoint3D(positions_[i]);
        writer.writePoint3D(entryOr(targets_, i, Point3D(0.0f, 0.0f, 0.0f)));
        writer.writeFloat(entryOr(rolls_, i, 0.0f));
        writer.writeFloat(entryOr(velocities_, i, 0.0f));
        writer.writeFloat(entryOr(fovs_, i, 0.0f));
        writer.writeBool(entryOr(position_curve_flags_, i, false));
        writer.writeBool(entryOr(target_curve_flags_, i, false));
    }
    writer.writeFloat(speed_factor_);
    writer.writeInt(static_cast<int32_t>(order_));
    writer.writeString(hud_movie_);
    writer.writeString(hud_call_);
    return true;
}

// The final assignment is the defaulted, member-by-member one. Copy construction there would call
// this method again and never end.
bool CamSplineFollowData::deserialize(ByteReader& reader) {
    int32_t version = -1;
    const HeaderValidateResult header = reader.validateBufferAnyVersion(kTypeName, version);
    if (header == HEADER_WRONG_TYPE) {
        LOG_ERROR(Log::LOADING, "camera flight refused: the record is not a \"CAM_FOLLOW\" record");
        return false;
    }
    if (header == HEADER_WRONG_PLATFORM) {
        LOG_ERROR(Log::LOADING, "camera flight refused: its byte-order word is damaged");
        return false;
    }
    // Anything other than 0 goes to onDeserializeVX, so negative versions have to be stopped here.
    // Versions above 2 are accepted and read as version 2.
    if (version < 0) {
        LOG_ERROR(Log::LOADING, "camera flight refused: version " + std::to_string(version));
        return false;
    }
    // Read into a copy, so a record cut off halfway leaves this flight whole.
    CamSplineFollowData read;
    read.name_.clear();
    const bool ok = version == 0 ? read.onDeserializeV0(reader) : read.onDeserializeVX(reader, version);
    if (!ok) return false;
    *this = read;
    return true;
}

bool CamSplineFollowData::onDeserializeV0(ByteReader& reader) {
    int32_t count = 0;
    if (!readTerminated(reader, name_) || !reader.readInt(count)) {
        LOG_ERROR(Log::LOADING, "camera flight refused: its name or node count is cut off");
        return false;
    }
    // This must come before the resizes, so that a damaged count cannot ask for huge lists. At 38
    // bytes a node, 100 nodes need at least 3800 bytes left.
    if (count < 0 || count > kMaxNodes || static_cast<uint64_t>(count) * kNodeBytes > reader.getRemainingSize()) {
        LOG_ERROR(Log::LOADING, "camera flight \"" + name_ + "\" refused: " + std::to_string(count) +
                                    " nodes do not fit the " + std::to_string(reader.getRemainingSize()) +
                                    " bytes left");
        return false;
    }
    const size_t n = static_cast<size_t>(count);
    positions_.resize(n);
    targets_.resize(n);
    rolls_.resize(n);
    velocities_.resize(n);
    fovs_.resize(n);
    position_curve_flags_.resize(n);
    target_curve_flags_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // The chain stops at the first failed read. Rolls come before velocities here, as in
        // serialize, although the class declares them the other way round.
        const bool ok = reader.readPoint3D(positions_[i]) && reader.readPoint3D(targets_[i]) &&
                        reader.readFloat(rolls_[i]) && reader.readFloat(velocities_[i]) && reader.readFloat(fovs_[i]) &&
                        readFlag(reader, position_curve_flags_[i]) && readFlag(reader, target_curve_flags_[i]);
        if (!ok) {
            LOG_ERROR(Log::LOADING,
                      "camera flight \"" + name_ + "\" refused: node " + std::to_string(i) + " is cut off");
            return false;
        }
        const Point3D& p = positions_[i];
        const Point3D& t = targets_[i];
        if (!finite({p.x, p.y, p.z, t.x, t.y, t.z, rolls_[i], velocities_[i], fovs_[i]})) {
            // A camera placed or aimed at NaN or an infinity shows nothing; the flight is not flown at all.
            LOG_ERROR(Log::LOADING, "camera flight \"" + name_ + "\" refused: node " + std::to_string(i) +
                                        " holds a position, target, roll, velocity or field of view that is not "
                                        "a finite number");
            return false;
        }
    }
    // Versions 0 and 1 carry no play order and keep this 0; version 2 overwrites it afterwards.
    order_ = 0;
    return true;
}

// Version 1 adds the speed factor after the nodes, and version 2 adds the play order and the two
// HUD strings. What a version lacks keeps the member's default, such as a speed factor of 1.
bool CamSplineFollowData::onDeserializeVX(ByteReader& reader, int version) {
    if (!onDeserializeV0(reader)) return false;
    bool ok = reader.readFloat(speed_factor_);
    if (ok && version >= 2) {
        int32_t order = 0;
        ok = reader.readInt(order) && readTerminated(reader, hud_movie_) && readTerminated(reader, hud_call_);
        order_ = order;
    }
    if (!ok) {
        LOG_ERROR(Log::LOADING, "camera flight \"" + name_ + "\" refused: its settings after the nodes are cut off");
        return false;
    }
    if (!std::isfinite(speed_factor_)) {
        LOG_ERROR(Log::LOADING, "camera flight \"" + name_ + "\" refused: its speed factor is not a finite number");
        return false;
    }
    return true;
}

// The name is checked here rather than on loading, so a flight with a refused movie name still
// loads and flies. A name "hud/a.swf" gives "media:/hud/a.swf".
std::string CamSplineFollowData::getHudMoviePath() const {
    if (hud_movie_.empty()) return {};
    if (!IOEngine::isContainedRelativeName(hud_movie_)) {
        LOG_ERROR(Log::LOADING, "camera flight \"" + name_ + "\": the HUD movie \"" + hud_movie_ +
                                    "\" leaves the media storage and is not shown");
        return {};
    }
    return "media:/" + hud_movie_;
}
