/*
 * Reads a placed turret's data block, whose layout depends on its version number, and writes such
 * a block in the newest layout. The version picks one function from a table, and most of these run
 * an earlier version's function and then read the values their own version added. Each value goes
 * straight into the caller's record and its row is marked as read, so after a failure the earlier
 * values stay and the later ones are untouched. The first failure ends the chain and leaves its
 * reason and row for the log. The order of the read calls is the byte layout, so reader and writer
 * must change together.
 */
#include "Tarvisk/vehicle/turrets/TurretInstanceData.h"

#include <cmath>
#include <cstring>

#include "Kernel/Log.h"

namespace {
// Indexed by TurretDataRow, so the order must follow that enum. The side revert velocity keeps its
// entry because version 5 blocks still carry it.
constexpr const char* kRowNames[] = {
    "path name",
    "reverse controls",
    "turret identifier",
    "next turret identifier",
    "previous turret identifier",
    "rail orientation",
    "initial turn angle",
    "initial tilt angle",
    "initial rail position",
    "auto hover duration",
    "auto hover force",
    "side revert velocity",
    "side force",
    "hover height",
    "maximum radius",
    "maximum hover velocity",
    "maximum side velocity",
    "side velocity falloff",
    "maximum fall velocity",
    "turn lock angle",
    "tilt lock angle",
    "preferred weapon",
    "invert orientation on rail",
    "invert Y axis",
    "AI values",
};
// Catches a row added without a name, or the reverse; it compares only the counts, so two swapped
// names would still pass.
static_assert(sizeof(kRowNames) / sizeof(kRowNames[0]) == static_cast<size_t>(TurretDataRow::Count));

std::string blockName(int32_t version) {
    return "turret instance data: the version " + std::to_string(version) + " block";
}
}  // namespace

// Count is not a row and has no entry in the table, so it and anything above it give "end" instead
// of an index past the last name.
const char* turretDataRowName(TurretDataRow row) {
    return row < TurretDataRow::Count ? kRowNames[static_cast<size_t>(row)] : "end";
}

// --- reading ---

TurretDataReadResult TurretInstanceDataReader::read(ByteReader& reader, int32_t version, TurretInstanceData& data) {
    using Version = bool (*)(TurretInstanceDataReader&);
    // Entry 0 is version 1, so a new version needs its function appended here when kVersion is
    // raised; otherwise the index below would run past the table.
    static constexpr Version kVersions[] = {
        setUserdataToTurretV1, setUserdataToTurretV2,  setUserdataToTurretV3,  setUserdataToTurretV4,
        setUserdataToTurretV5, setUserdataToTurretV6,  setUserdataToTurretV7,  setUserdataToTurretV8,
        setUserdataToTurretV9, setUserdataToTurretV10, setUserdataToTurretV11,
    };
    // Cleared before the early returns, so a record that is used again never shows rows from an
    // earlier read. The other fields are not reset, since they hold the values the turret falls
    // back on.
    data.rows_read_ = 0;
    if (version < 1 || version > TurretInstanceData::kVersion) {
        LOG_ERROR(Log::LOADING, blockName(version) + " is of a version this game does not know; it is not read");
        return TurretDataReadResult::UnknownVersion;
    }
    // A block with no bytes is a result of its own and is not logged. The version is checked
    // first, so an empty block of an unknown version still gives UnknownVersion.
    if (reader.getRemainingSize() == 0) return TurretDataReadResult::Empty;

    TurretInstanceDataReader r(reader, data);
    // The returned bool is not needed, because each failure has already gone through fail(), which
    // sets result_ and failed_row_.
    kVersions[version - 1](r);
    switch (r.result_) {
    case TurretDataReadResult::Cut:
        LOG_ERROR(Log::LOADING, blockName(version) + " ends before the " + turretDataRowName(r.failed_row_) +
                                    "; the turret keeps its own values from there on");
        break;
    case TurretDataReadResult::Damaged:
        LOG_ERROR(Log::LOADING, blockName(version) + " holds a " + turretDataRowName(r.failed_row_) +
                                    " that is not a usable number; the turret keeps its own values from there on");
        break;
    default:
        // Extra bytes do not spoil the result. A version 1 block made of a name, its NUL and four
        // more bytes is complete, with a warning about 4 bytes.
        if (reader.getRemainingSize() > 0)
            LOG_WARNING(Log::LOADING, blockName(version) + " carries " + std::to_string(reader.getRemainingSize()) +
                                          " bytes past its last value; they are ignored");
        break;
    }
    return r.result_;
}

// In this function and those below, && stops at the first read that returns false. That matters
// because the values carry no tags: reading on after a failure would assign bytes to the wrong
// fields.
bool TurretInstanceDataReader::setUserdataToTurretV1(TurretInstanceDataReader& r) { return r.readPathUserdata(); }

bool TurretInstanceDataReader::setUserdataToTurretV2(TurretInstanceDataReader& r) {
    return r.readPathUserdata() && r.readReverseControls();
}

bool TurretInstanceDataReader::setUserdataToTurretV3(TurretInstanceDataReader& r) {
    return setUserdataToTurretV2(r) && r.readTurretID() && r.readNextTurretID() && r.readPreviousTurretID();
}

bool TurretInstanceDataReader::setUserdataToTurretV4(TurretInstanceDataReader& r) {
    return setUserdataToTurretV3(r) && r.readRailOrientation() && r.readInitialTurnAngle() &&
           r.readInitialTiltAngle() && r.readInitialRailPos();
}

bool TurretInstanceDataReader::setUserdataToTurretV5(TurretInstanceDataReader& r) {
    return setUserdataToTurretV4(r) && r.readAutoHoverDuration() && r.readAutoHoverForce() &&
           r.readSideRevertVelocity() && r.readSideForce();
}

// Version 6 dropped the side revert velocity, so it cannot build on version 5.
bool TurretInstanceDataReader::setUserdataToTurretV6(TurretInstanceDataReader& r) {
    // Starts again from version 4 and repeats the hover duration and force. Going through version
    // 5 would take the side force for the side revert velocity and shift each later value by one
    // float.
    return setUserdataToTurretV4(r) && r.readAutoHoverDuration() && r.readAutoHoverForce() && r.readSideForce() &&
           r.readHoverHeight() && r.readMaxRadius() && r.readMaxHoverVelocity() && r.readMaxSideVelocity() &&
           r.readSideVelocityFalloff();
}

bool TurretInstanceDataReader::setUserdataToTurretV7(TurretInstanceDataReader& r) {
    return setUserdataToTurretV6(r) && r.readMaxFallVelocity();
}

bool TurretInstanceDataReader::setUserdataToTurretV8(TurretInstanceDataReader& r) {
    return setUserdataToTurretV7(r) && r.readTurnLockAngle() && r.readTiltLockAngle();
}

bool TurretInstanceDataReader::setUserdataToTurretV9(TurretInstanceDataReader& r) {
    return setUserdataToTurretV8(r) && r.readPreferedWeapon() && r.readInvertOrientateOnRail();
}

bool TurretInstanceDataReader::setUserdataToTurretV10(TurretInstanceDataReader& r) {
    return setUserdataToTurretV9(r) && r.readInvertYAxis();
}

bool TurretInstanceDataReader::setUserdataToTurretV11(TurretInstanceDataReader& r) {
    return setUserdataToTurretV10(r) && r.readTurretAIParams();
}

// Returns false so that a reader can record the failure and stop in one statement. It replaces any
// result set before, so a caller that may already have failed has to check result_ first.
bool TurretInstanceDataReader::fail(TurretDataReadResult why, TurretDataRow row) {
    result_ = why;
    failed_row_ = row;
    return false;
}

// The value lands in a local first, so a failed read leaves the field as it was and its row
// unmarked. Too few bytes count as Cut, a value that is not finite as Damaged.
bool TurretInstanceDataReader::takeFloat(TurretDataRow row, float& into) {
    float v = 0.0f;
    if (!reader_.readFloat(v)) return fail(TurretDataReadResult::Cut, row);
    // A NaN or infinite angle or force would spread through every pose the turret computes.
    if (!std::isfinite(v)) return fail(TurretDataReadResult::Damaged, row);
    into = v;
    mark(row);
    return true;
}

bool TurretInstanceDataReader::takeBool(TurretDataRow row, bool& into) {
    bool v = false;
    if (!reader_.readBool(v)) return fail(TurretDataReadResult::Cut, row);
    into = v;
    mark(row);
    return true;
}

bool TurretInstanceDataReader::takeShort(TurretDataRow row, int16_t& into) {
    int16_t v = 0;
    if (!reader_.readShort(v)) return fail(TurretDataReadResult::Cut, row);
    into = v;
    mark(row);
    return true;
}

// The name runs to its NUL byte or to the end of the block; a name without its
// NUL still counts, but the block is then cut.
bool TurretInstanceDataReader::readPathUserdata() {
    // memchr is limited to the bytes left, so the search cannot leave the block. read() has
    // already turned away an empty block, so at least one byte is here.
    const uint32_t left = reader_.getRemainingSize();
    const uint8_t* at = reader_.getCurrentPtr();
    const void* nul = std::memchr(at, 0, left);
    const uint32_t length = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - at) : left;
    // The length excludes the NUL. An empty name, where the first byte is the NUL, still replaces
    // the old path name and marks the row.
    data_.path_name_.assign(reinterpret_cast<const char*>(at), length);
    mark(TurretDataRow::PathName);
    // Steps over the name and its NUL if there is one: "rail" with its NUL moves on by 5 bytes,
    // "rail" at the end of the block by 4, and the second case is then reported as Cut.
    reader_.setIter(reader_.getIter() + length + (nul ? 1 : 0));
    if (!nul) return fail(TurretDataReadResult::Cut, TurretDataRow::PathName);
    return true;
}

// This is the same field that the component's invert_rail_controls parameter fills, so the
// instance's value replaces the asset's.
bool TurretInstanceDataReader::readReverseControls() {
    return takeBool(TurretDataRow::ReverseControls, data_.setup_params_.invert_rail_controls_);
}
bool TurretInstanceDataReader::readTurretID() { return takeShort(TurretDataRow::TurretID, data_.turret_id_); }
bool TurretInstanceDataReader::readNextTurretID() {
    return takeShort(TurretDataRow::NextTurretID, data_.next_turret_id_);
}
bool TurretInstanceDataReader::readPreviousTurretID() {
    return takeShort(TurretDataRow::PreviousTurretID, data_.previous_turret_id_);
}
bool TurretInstanceDataReader::readRailOrientation() {
    return takeBool(TurretDataRow::RailOrientation, data_.orientate_on_rail_);
}
bool TurretInstanceDataReader::readInitialTurnAngle() {
    return takeFloat(TurretDataRow::InitialTurnAngle, data_.initial_turn_angle_);
}
bool TurretInstanceDataReader::readInitialTiltAngle() {
    return takeFloat(TurretDataRow::InitialTiltAngle, data_.initial_tilt_angle_);
}
bool TurretInstanceDataReader::readInitialRailPos() {
    return takeFloat(TurretDataRow::InitialRailPos, data_.initial_rail_pos_);
}
bool TurretInstanceDataReader::readAutoHoverDuration() {
    return takeFloat(TurretDataRow::AutoHoverDuration, data_.setup_params_.auto_hover_duration_);
}
bool TurretInstanceDataReader::readAutoHoverForce() {
    return takeFloat(TurretDataRow::AutoHoverForce, data_.setup_params_.auto_hover_force_);
}
// Read and not used: nothing in the game consults it any more.
bool TurretInstanceDataReader::readSideRevertVelocity() {
    // The value still has to be taken, or the side force after it would be read from the wrong
    // four bytes. It is also checked like the others, so a NaN here ends the read as Damaged.
    float unused = 0.0f;
    return takeFloat(TurretDataRow::SideRevertVelocity, unused);
}
bool TurretInstanceDataReader::readSideForce() {
    return takeFloat(TurretDataRow::SideForce, data_.setup_params_.side_force_);
}
bool TurretInstanceDataReader::readHoverHeight() {
    return takeFloat(TurretDataRow::HoverHeight, data_.setup_params_.hover_max_height_);
}
// From here to the fall velocity, several rows and the fields they fill have different names:
// maximum radius goes to hover_radius_factor_, maximum side velocity to hover_max_side_force_, and
// the falloff to hover_drag_. The writer lists the same fields in the same order, so a change to
// this pairing has to be made there too.
bool TurretInstanceDataReader::readMaxRadius() {
    return takeFloat(TurretDataRow::MaxRadius, data_.setup_params_.hover_radius_factor_);
}
bool TurretInstanceDataReader::readMaxHoverVelocity() {
    return takeFloat(TurretDataRow::MaxHoverVelocity, data_.setup_params_.hover_max_rise_speed_);
}
bool TurretInstanceDataReader::readMaxSideVelocity() {
    return takeFloat(TurretDataRow::MaxSideVelocity, data_.setup_params_.hover_max_side_force_);
}
bool TurretInstanceDataReader::readSideVelocityFalloff() {
    return takeFloat(TurretDataRow::SideVelocityFalloff, data_.setup_params_.hover_drag_);
}
bool TurretInstanceDataReader::readMaxFallVelocity() {
    return takeFloat(TurretDataRow::MaxFallVelocity, data_.setup_params_.hover_max_fall_speed_);
}
bool TurretInstanceDataReader::readTurnLockAngle() {
    return takeFloat(TurretDataRow::TurnLockAngle, data_.turn_lock_angle_);
}
bool TurretInstanceDataReader::readTiltLockAngle() {
    return takeFloat(TurretDataRow::TiltLockAngle, data_.tilt_lock_angle_);
}
bool TurretInstanceDataReader::readPreferedWeapon() {
    // Follows the pattern of the take functions for the one integer row: the field is set and the
    // row marked only after the read succeeds.
    int32_t v = 0;
    if (!reader_.readInt(v)) return fail(TurretDataReadResult::Cut, TurretDataRow::PreferedWeapon);
    data_.setup_params_.preferred_weapon_ = v;
    mark(TurretDataRow::PreferedWeapon);
    return true;
}
bool TurretInstanceDataReader::readInvertOrientateOnRail() {
    return takeBool(TurretDataRow::InvertOrientateOnRail, data_.invert_orientate_on_rail_);
}
bool TurretInstanceDataReader::readInvertYAxis() {
    return takeBool(TurretDataRow::InvertYAxis, data_.setup_params_.invert_y_axis_);
}

// The five AI values go in as one record: without the view distance the
// turret's record stays; with it, a value the block lacks takes its default.
bool TurretInstanceDataReader::readTurretAIParams() {
    // Starts from the defaults of TurretAIParams, not from the turret's present values, so a short
    // block never mixes the two.
    TurretAIParams ai;
    // Marks the row as soon as the view distance is in, so the row counts as read even when some
    // of the other four values are missing.
    if (!takeFloat(TurretDataRow::TurretAIParams, ai.view_distance_)) return false;
    float* rest[] = {&ai.shoot_distance_, &ai.head_turn_factor_, &ai.head_tilt_factor_, &ai.rail_move_factor_};
    bool whole = true;
    for (float* v : rest) {
        float read = 0.0f;
        // Once whole is false no more bytes are read and the remaining values keep their defaults.
        // If the block ends after the view distance, shoot distance and head turn factor, those
        // three are used and the tilt and rail factors stay at their defaults.
        if (!whole || !reader_.readFloat(read)) {
            whole = false;
            continue;
        }
        if (!std::isfinite(read)) {
            fail(TurretDataReadResult::Damaged, TurretDataRow::TurretAIParams);
            whole = false;
            continue;
        }
        *v = read;
    }
    // Stored even when the record is incomplete; only a failed view distance returns before this
    // point.
    data_.turret_ai_params_ = ai;
    // A value that is not finite has already set Damaged, and this check keeps Cut from replacing
    // it.
    if (!whole && result_ == TurretDataReadResult::Complete)
        fail(TurretDataReadResult::Cut, TurretDataRow::TurretAIParams);
    return whole;
}

// --- writing ---

void writeTurretInstanceData(ByteWriter& writer, const TurretInstanceData& data) {
    // The output follows the version 11 layout, without the side revert velocity that only version
    // 5 holds. The version number is not part of the block, so whoever stores it must keep the
    // number too, because read() needs it to choose the layout.
    const TurretSetupParams& s = data.setup_params_;
    const TurretAIParams& ai = data.turret_ai_params_;
    writer.writeString(data.path_name_);
    writer.writeBool(s.invert_rail_controls_);
    writer.writeShort(data.turret_id_);
    writer.writeShort(data.next_turret_id_);
    writer.writeShort(data.previous_turret_id_);
    writer.writeBool(data.orientate_on_rail_);
    // These fourteen floats run from the initial turn angle to the tilt lock angle in the order in
    // which versions 4, 6, 7 and 8 add them. Two swapped entries would still read back without an
    // error, but into each other's fields.
    for (float v : {data.initial_turn_angle_, data.initial_tilt_angle_, data.initial_rail_pos_, s.auto_hover_duration_,
                    s.auto_hover_force_, s.side_force_, s.hover_max_height_, s.hover_radius_factor_,
                    s.hover_max_rise_speed_, s.hover_max_side_force_, s.hover_drag_, s.hover_max_fall_speed_,
                    data.turn_lock_angle_, data.tilt_lock_angle_})
        writer.writeFloat(v);
    writer.writeInt(s.preferred_weapon_);
    writer.writeBool(data.invert_orientate_on_rail_);
    writer.writeBool(s.invert_y_axis_);
    // The view distance must come first, since the reader drops the whole AI record without it.
    for (float v :
         {ai.view_distance_, ai.shoot_distance_, ai.head_turn_factor_, ai.head_tilt_factor_, ai.rail_move_factor_})
        writer.writeFloat(v);
}
