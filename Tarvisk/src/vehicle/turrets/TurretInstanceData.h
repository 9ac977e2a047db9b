// The per-instance data block a level's asset file stores for each placed
// turret, versions 1 to 11, and its readers and writer. The block has no
// header: the asset file frames it and stores its version beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/vehicle/turrets/TurretSetupParams.h"

// The rows of the block in stored order. The side revert velocity exists in
// version 5 only; the five AI values of version 11 are one group.
enum class TurretDataRow : uint8_t {
    PathName,
    ReverseControls,
    TurretID,
    NextTurretID,
    PreviousTurretID,
    RailOrientation,
    InitialTurnAngle,
    InitialTiltAngle,
    InitialRailPos,
    AutoHoverDuration,
    AutoHoverForce,
    SideRevertVelocity,
    SideForce,
    HoverHeight,
    MaxRadius,
    MaxHoverVelocity,
    MaxSideVelocity,
    SideVelocityFalloff,
    MaxFallVelocity,
    TurnLockAngle,
    TiltLockAngle,
    PreferedWeapon,
    InvertOrientateOnRail,
    InvertYAxis,
    TurretAIParams,
    Count,
};

// What a turret keeps of the block. A reader starts from the turret's own
// values, so every row it cannot read keeps what the turret had.
struct TurretInstanceData {
    static constexpr int32_t kVersion = 11;  // the version written
    static constexpr float kDefaultLockAngleDegrees = 45.0f;

    std::string path_name_;
    int16_t turret_id_ = 0;
    int16_t next_turret_id_ = 0;
    int16_t previous_turret_id_ = 0;
    bool orientate_on_rail_ = false;
    bool invert_orientate_on_rail_ = false;
    float initial_turn_angle_ = 0.0f;  // radians
    float initial_tilt_angle_ = 0.0f;  // radians
    float initial_rail_pos_ = 0.0f;
    float turn_lock_angle_ = kDefaultLockAngleDegrees;  // degrees
    float tilt_lock_angle_ = kDefaultLockAngleDegrees;  // degrees
    TurretSetupParams setup_params_;
    TurretAIParams turret_ai_params_;

    // The rows the last read took from its block; the caller applies only these.
    uint32_t rows_read_ = 0;
    bool hasRead(TurretDataRow row) const { return (rows_read_ >> static_cast<unsigned>(row)) & 1u; }
};

enum class TurretDataReadResult {
    Complete,        // every row of the version was read
    Empty,           // no bytes: nothing read
    UnknownVersion,  // not 1 to 11: nothing read
    Cut,             // the block ended before its version's last row
    Damaged,         // a value is not a usable number; it and the rows after it were not taken
};

// The readers of the block, one per stored version and one per row. A
// version's reader takes exactly that version's rows in stored order and
// stops at the first row it cannot take.
class TurretInstanceDataReader {
public:
    // Reads a block of the version into data, logging why a block was not read
    // whole; bytes past the version's last row are ignored with a warning.
    static TurretDataReadResult read(ByteReader& reader, int32_t version, TurretInstanceData& data);

    static bool setUserdataToTurretV1(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV2(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV3(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV4(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV5(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV6(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV7(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV8(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV9(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV10(TurretInstanceDataReader& r);
    static bool setUserdataToTurretV11(TurretInstanceDataReader& r);

private:
    TurretInstanceDataReader(ByteReader& reader, TurretInstanceData& data) : reader_(reader), data_(data) {}

    bool readPathUserdata();
    bool readReverseControls();
    bool readTurretID();
    bool readNextTurretID();
    bool readPreviousTurretID();
    bool readRailOrientation();
    bool readInitialTurnAngle();
    bool readInitialTiltAngle();
    bool readInitialRailPos();
    bool readAutoHoverDuration();
    bool readAutoHoverForce();
    bool readSideRevertVelocity();
    bool readSideForce();
    bool readHoverHeight();
    bool readMaxRadius();
    bool readMaxHoverVelocity();
    bool readMaxSideVelocity();
    bool readSideVelocityFalloff();
    bool readMaxFallVelocity();
    bool readTurnLockAngle();
    bool readTiltLockAngle();
    bool readPreferedWeapon();
    bool readInvertOrientateOnRail();
    bool readInvertYAxis();
    bool readTurretAIParams();

    bool takeFloat(TurretDataRow row, float& into);
    bool takeBool(TurretDataRow row, bool& into);
    bool takeShort(TurretDataRow row, int16_t& into);
    bool fail(TurretDataReadResult why, TurretDataRow row);
    void mark(TurretDataRow row) { data_.rows_read_ |= 1u << static_cast<unsigned>(row); }

    ByteReader& reader_;
    TurretInstanceData& data_;
    TurretDataReadResult result_ = TurretDataReadResult::Complete;
    TurretDataRow failed_row_ = TurretDataRow::Count;
};

// Writes all rows of the version written (11) in stored order.
void writeTurretInstanceData(ByteWriter& writer, const TurretInstanceData& data);

// The name of a row as log lines give it.
const char* turretDataRowName(TurretDataRow row);
