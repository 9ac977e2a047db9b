// The turret setup records, the turret instance data block of every stored
// version, and finding a turret's asset instance by GUID.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/turrets/TurretAssetLookup.h"
#include "Tarvisk/vehicle/turrets/TurretInstanceData.h"
#include "Tarvisk/vehicle/turrets/TurretSetupParams.h"

namespace {

using Row = TurretDataRow;

// Negative zero passes as zero, and a NaN fails because it compares unequal to everything.
bool allZero(const matrix_t& m) {
    for (float v : m.m)
        if (v != 0.0f) return false;
    return true;
}

// One stored row: the versions that hold it, how the test writes it, and the
// value the data carries after reading it.
struct RowCase {
    Row row;
    // Both ends are inclusive: a row with 5 and 5 is in version 5 alone.
    int first;
    int last;
    // Appends this row's bytes and nothing else; the block sizes and cut positions in the tests
    // depend on that.
    std::function<void(ByteWriter&)> write;
    // Compares with the very value that write puts out, so the two must be changed together.
    std::function<bool(const TurretInstanceData&)> holdsWritten;
};

// Every row with a value no default carries, in stored order.
std::vector<RowCase> rowCases() {
    // These helpers build the write callables. The value is captured by copy because the callable
    // outlives the helper's call. Booleans need no argument: they are written as true, which a
    // record that skipped the row would not show.
    auto f = [](float v) { return [v](ByteWriter& w) { w.writeFloat(v); }; };
    auto b = [](ByteWriter& w) { w.writeBool(true); };
    auto s = [](int16_t v) { return [v](ByteWriter& w) { w.writeShort(v); }; };
    using D = const TurretInstanceData&;
    // The order of this list is the byte order of the blocks built from it. Moving an entry
    // changes each block that holds the row, and the reader would then put values into the wrong
    // fields. The side revert velocity has no field to look at, so its check answers true and only
    // the row's read mark is tested.
    return {
        {Row::PathName, 1, 11, [](ByteWriter& w) { w.writeString("rail_a"); },
         [](D d) { return d.path_name_ == "rail_a"; }},
        {Row::ReverseControls, 2, 11, b, [](D d) { return d.setup_params_.invert_rail_controls_; }},
        {Row::TurretID, 3, 11, s(7), [](D d) { return d.turret_id_ == 7; }},
        {Row::NextTurretID, 3, 11, s(9), [](D d) { return d.next_turret_id_ == 9; }},
        {Row::PreviousTurretID, 3, 11, s(-4), [](D d) { return d.previous_turret_id_ == -4; }},
        {Row::RailOrientation, 4, 11, b, [](D d) { return d.orientate_on_rail_; }},
        {Row::InitialTurnAngle, 4, 11, f(0.25f), [](D d) { return d.initial_turn_angle_ == 0.25f; }},
        {Row::InitialTiltAngle, 4, 11, f(-0.5f), [](D d) { return d.initial_tilt_angle_ == -0.5f; }},
        {Row::InitialRailPos, 4, 11, f(12.5f), [](D d) { return d.initial_rail_pos_ == 12.5f; }},
        {Row::AutoHoverDuration, 5, 11, f(4.5f), [](D d) { return d.setup_params_.auto_hover_duration_ == 4.5f; }},
        {Row::AutoHoverForce, 5, 11, f(33.0f), [](D d) { return d.setup_params_.auto_hover_force_ == 33.0f; }},
        {Row::SideRevertVelocity, 5, 5, f(777.0f), [](D) { return true; }},
        {Row::SideForce, 5, 11, f(17.0f), [](D d) { return d.setup_params_.side_force_ == 17.0f; }},
        {Row::HoverHeight, 6, 11, f(70.0f), [](D d) { return d.setup_params_.hover_max_height_ == 70.0f; }},
        {Row::MaxRadius, 6, 11, f(16.0f), [](D d) { return d.setup_params_.hover_radius_factor_ == 16.0f; }},
        {Row::MaxHoverVelocity, 6, 11, f(25.0f), [](D d) { return d.setup_params_.hover_max_rise_speed_ == 25.0f; }},
        {Row::MaxSideVelocity, 6, 11, f(11.0f), [](D d) { return d.setup_params_.hover_max_side_force_ == 11.0f; }},
        {Row::SideVelocityFalloff, 6, 11, f(2.0f), [](D d) { return d.setup_params_.hover_drag_ == 2.0f; }},
        {Row::MaxFallVelocity, 7, 11, f(31.0f), [](D d) { return d.setup_params_.hover_max_fall_speed_ == 31.0f; }},
        {Row::TurnLockAngle, 8, 11, f(90.0f), [](D d) { return d.turn_lock_angle_ == 90.0f; }},
        {Row::TiltLockAngle, 8, 11, f(30.0f), [](D d) { return d.tilt_lock_angle_ == 30.0f; }},
        {Row::PreferedWeapon, 9, 11, [](ByteWriter& w) { w.writeInt(int32_t(2)); },
         [](D d) { return d.setup_params_.preferred_weapon_ == 2; }},
        {Row::InvertOrientateOnRail, 9, 11, b, [](D d) { return d.invert_orientate_on_rail_; }},
        {Row::InvertYAxis, 10, 11, b, [](D d) { return d.setup_params_.invert_y_axis_; }},
        {Row::TurretAIParams, 11, 11,
         [](ByteWriter& w) {
             // The AI row is a group of five floats, 20 bytes in all, and closes the version 11
             // block. The test that cuts inside this group counts back from the end by these
             // sizes.
             for (float v : {300.0f, 200.0f, 0.5f, 0.25f, 2.0f}) w.writeFloat(v);
         },
         [](D d) {
             const TurretAIParams& a = d.turret_ai_params_;
             return a.view_distance_ == 300.0f && a.shoot_distance_ == 200.0f && a.head_turn_factor_ == 0.5f &&
                    a.head_tilt_factor_ == 0.25f && a.rail_move_factor_ == 2.0f;
         }},
    };
}

// Builds the block from the row table rather than with writeTurretInstanceData, so older versions
// can be made too and the reader is checked against an independent layout. For version 2 it writes
// just the path name and the reverse controls flag.
ByteWriter blockOfVersion(int version) {
    ByteWriter w;
    for (const RowCase& c : rowCases())
        if (version >= c.first && version <= c.last) c.write(w);
    return w;
}

// The size is passed apart from the writer so that a test can present a shorter block without
// building another one. It must not exceed what the writer holds, since the reader is told that
// this many bytes exist.
TurretDataReadResult readBlock(const ByteWriter& w, int version, TurretInstanceData& data, uint32_t size) {
    ByteReader r(w.getBuffer(), size, false);
    const TurretDataReadResult result = TurretInstanceDataReader::read(r, version, data);
    EXPECT_LE(r.getIter(), size) << "the reader went past the block";
    return result;
}

// Presents the whole block, for tests that don't cut it.
TurretDataReadResult readBlock(const ByteWriter& w, int version, TurretInstanceData& data) {
    return readBlock(w, version, data, static_cast<uint32_t>(w.getBufferSize()));
}

// A filled record with a value in every row unlike the defaults and the test rows.
TurretInstanceData filledData() {
    // Tests use this record in two ways: as the source of a written block, where a row left unread
    // shows up as a default, and as the target of a refused or empty block, where a change would
    // show that the reader touched it.
    TurretInstanceData d;
    d.path_name_ = "west_rail";
    d.turret_id_ = 3;
    d.next_turret_id_ = 5;
    d.previous_turret_id_ = 1;
    d.orientate_on_rail_ = true;
    d.invert_orientate_on_rail_ = true;
    d.initial_turn_angle_ = 1.25f;
    d.initial_tilt_angle_ = -0.125f;
    d.initial_rail_pos_ = 42.0f;
    d.turn_lock_angle_ = 72.5f;
    d.tilt_lock_angle_ = 12.75f;
    // A reference into d, so the assignments below fill the record that is returned.
    TurretSetupParams& s = d.setup_params_;
    s.invert_rail_controls_ = true;
    s.invert_y_axis_ = true;
    s.preferred_weapon_ = 1;
    s.auto_hover_duration_ = 2.5f;
    s.auto_hover_force_ = 21.0f;
    s.side_force_ = 9.5f;
    s.hover_max_height_ = 55.0f;
    s.hover_radius_factor_ = 14.0f;
    s.hover_max_rise_speed_ = 23.0f;
    s.hover_max_side_force_ = 8.0f;
    s.hover_drag_ = 0.75f;
    s.hover_max_fall_speed_ = 29.0f;
    d.turret_ai_params_ = {450.0f, 350.0f, 0.9f, 0.8f, 1.5f};
    return d;
}

// Covers the rows that a version 11 block stores. The read marks in rows_read_ are left out
// because a record filled by hand has none, while one that was read does.
void expectSameStoredRows(const TurretInstanceData& a, const TurretInstanceData& b) {
    EXPECT_EQ(a.path_name_, b.path_name_);
    EXPECT_EQ(a.turret_id_, b.turret_id_);
    EXPECT_EQ(a.next_turret_id_, b.next_turret_id_);
    EXPECT_EQ(a.previous_turret_id_, b.previous_turret_id_);
    EXPECT_EQ(a.orientate_on_rail_, b.orientate_on_rail_);
    EXPECT_EQ(a.invert_orientate_on_rail_, b.invert_orientate_on_rail_);
    EXPECT_EQ(a.initial_turn_angle_, b.initial_turn_angle_);
    EXPECT_EQ(a.initial_tilt_angle_, b.initial_tilt_angle_);
    EXPECT_EQ(a.initial_rail_pos_, b.initial_rail_pos_);
    // The two lock angles may differ by a few rounding steps; the other numbers must come back
    // exactly.
    EXPECT_FLOAT_EQ(a.turn_lock_angle_, b.turn_lock_angle_);
    EXPECT_FLOAT_EQ(a.tilt_lock_angle_, b.tilt_lock_angle_);
    const TurretSetupParams& s = a.setup_params_;
    const TurretSetupParams& t = b.setup_params_;
    EXPECT_EQ(s.invert_rail_controls_, t.invert_rail_controls_);
    EXPECT_EQ(s.invert_y_axis_, t.invert_y_axis_);
    EXPECT_EQ(s.preferred_weapon_, t.preferred_weapon_);
    // Setup and AI fields are compared through member pointers, so a newly stored float has to be
    // added to one of these lists or its loss would go unnoticed here.
    for (auto field : {&TurretSetupParams::auto_hover_duration_, &TurretSetupParams::auto_hover_force_,
                       &TurretSetupParams::side_force_, &TurretSetupParams::hover_max_height_,
                       &TurretSetupParams::hover_radius_factor_, &TurretSetupParams::hover_max_rise_speed_,
                       &TurretSetupParams::hover_max_side_force_, &TurretSetupParams::hover_drag_,
                       &TurretSetupParams::hover_max_fall_speed_})
        EXPECT_EQ(s.*field, t.*field);
    for (auto field :
         {&TurretAIParams::view_distance_, &TurretAIParams::shoot_distance_, &TurretAIParams::head_turn_factor_,
          &TurretAIParams::head_tilt_factor_, &TurretAIParams::rail_move_factor_})
        EXPECT_EQ(a.turret_ai_params_.*field, b.turret_ai_params_.*field);
}

}  // namespace

TEST(TurretSetupRecords, FreshRecordsHoldTheirInitialValues) {
    const TurretSetupParams s;
    EXPECT_FLOAT_EQ(s.head_turn_speed_, 0.8f);
    EXPECT_FLOAT_EQ(s.gun_tilt_speed_, 0.8f);
    EXPECT_FLOAT_EQ(s.hover_drag_, 1.0f);
    EXPECT_FLOAT_EQ(s.rail_spring_damping_, 0.1f);
    EXPECT_FLOAT_EQ(s.rail_spring_softness_, 10.0f);
    EXPECT_FLOAT_EQ(s.rail_end_zone_lag_, 0.82f);
    EXPECT_FLOAT_EQ(s.hover_max_height_, 60.0f);
    EXPECT_FLOAT_EQ(s.fov_, 40.0f);
    // What only a parameter or the instance data fills is still zero, false or empty.
    EXPECT_EQ(s.head_turn_velocity_, 0.0f);
    // The component parameters default these two forces to 20 and 10, but the bare setup record
    // does not: it stays at zero until applyTo or a data block fills it.
    EXPECT_EQ(s.auto_hover_force_, 0.0f);
    EXPECT_EQ(s.side_force_, 0.0f);
    EXPECT_FALSE(s.hover_);
    EXPECT_FALSE(s.invert_y_axis_);
    EXPECT_TRUE(s.weapon_cam_offsets_.empty());

    // These values matter beyond a fresh record: an AI group that is cut after its view distance
    // falls back to them.
    const TurretAIParams ai;
    EXPECT_EQ(ai.view_distance_, 500.0f);
    EXPECT_EQ(ai.shoot_distance_, 500.0f);
    EXPECT_EQ(ai.head_turn_factor_, 1.0f);
    EXPECT_EQ(ai.head_tilt_factor_, 1.0f);
    EXPECT_EQ(ai.rail_move_factor_, 1.0f);
}

TEST(TurretSetupRecords, PartPositionWithoutAPoseTableAnswersZeros) {
    // Index -1 stands for no mesh. Asking such a part for its pose must still give a matrix, all
    // zeros, without following the empty mesh reference.
    const TurretPartPosition unset;
    EXPECT_EQ(unset.mesh_index_, -1);
    EXPECT_FALSE(unset.mesh_instance_);
    EXPECT_FALSE(unset.valid_);
    EXPECT_TRUE(allZero(unset.getPose()));

    TurretPartPosition part;
    // Here the index looks usable and an instance is present, but it was made from a null model
    // and has no pose for mesh 0. Checking the index against -1 or the reference against null
    // would not be enough.
    part.mesh_index_ = 0;
    part.mesh_instance_ = new M3DInstance(nullptr);
    EXPECT_TRUE(allZero(part.getPose()));
    EXPECT_TRUE(allZero(part.getLocalPose()));
    part.setPose(matrix_t());  // no mesh 0: changes nothing, reaches into nothing
    EXPECT_TRUE(allZero(part.getPose()));
}

TEST(TurretSetupRecords, CopiesShareTheirReferencesAndReleaseOnlyTheirOwn) {
    // The tests count references by hand, so each object is kept in a local holder: that holder is
    // the first reference, the member of part or logo the second.
    ref_ptr<M3DInstance> mesh(new M3DInstance(nullptr));
    ref_ptr<AssetInstance> root(new AssetInstance(nullptr, matrix_t(), "root"));
    ref_ptr<AssetInstance> owner(new AssetInstance(nullptr, matrix_t(), "owner"));
    TurretPartPosition part;
    part.mesh_instance_ = mesh;
    part.mesh_name_ = "head_mount";
    const TurretTeamLogoProjection logo(root, owner, 2, true, 1);
    {
        // The copies live in their own block so that they are destroyed before the counts are
        // taken again below.
        const TurretPartPosition partCopy = part;
        const TurretTeamLogoProjection logoCopy = logo;
        EXPECT_EQ(partCopy.mesh_instance_.get(), mesh.get());
        EXPECT_EQ(partCopy.mesh_name_, "head_mount");
        // Three references: the local holder, part and partCopy. A copy that took the pointer
        // without counting would show 2 here, and its destruction would then release a reference
        // it never had.
        EXPECT_EQ(mesh->referenceCount(), 3);
        EXPECT_EQ(logoCopy.root_asset_.get(), root.get());
        EXPECT_EQ(logoCopy.owner_asset_.get(), owner.get());
        EXPECT_EQ(logoCopy.attached_index_, 2);
        EXPECT_TRUE(logoCopy.green_);
        EXPECT_EQ(logoCopy.team_, 1);
        EXPECT_EQ(root->referenceCount(), 3);
    }
    // Back to two, the local holder and the original. A lower count would mean that a copy gave up
    // more than its own reference.
    EXPECT_EQ(mesh->referenceCount(), 2);
    EXPECT_EQ(root->referenceCount(), 2);
    EXPECT_EQ(owner->referenceCount(), 2);
}

// Versions 1 to 11: each reads exactly its own rows, whole, and touches nothing else.
TEST(TurretInstanceDataBlock, EveryVersionReadsExactlyItsRows) {
    // Never read into, this record supplies the defaults for rows that a version lacks.
    const TurretInstanceData fresh;
    for (int version = 1; version <= 11; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const ByteWriter block = blockOfVersion(version);
        TurretInstanceData data;
        LogCapture log;
        ASSERT_EQ(readBlock(block, version, data), TurretDataReadResult::Complete);
        // Complete alone doesn't prove that the block was used up, since bytes left over also give
        // Complete, with a warning. The empty log shows that reader and row table agree on the
        // length.
        EXPECT_EQ(log.count(), 0u);
        for (const RowCase& c : rowCases()) {
            const bool stored = version >= c.first && version <= c.last;
            // Checked for absent rows as well: a mark set for a row that the version doesn't hold
            // fails just like a missing one.
            EXPECT_EQ(data.hasRead(c.row), stored) << turretDataRowName(c.row);
            if (stored) {
                EXPECT_TRUE(c.holdsWritten(data)) << turretDataRowName(c.row);
            }
        }
        // A row the version does not hold keeps the value the turret had.
        if (version < 3) {
            EXPECT_EQ(data.turret_id_, fresh.turret_id_);
        }
        if (version < 8) {
            EXPECT_EQ(data.turn_lock_angle_, fresh.turn_lock_angle_);
        }
        if (version < 11) {
            EXPECT_EQ(data.turret_ai_params_.view_distance_, fresh.turret_ai_params_.view_distance_);
        }
    }
}

// Version 5 carries the side revert velocity between the auto hover force and
// the side force; version 6 does not, and both land the side force.
TEST(TurretInstanceDataBlock, OnlyVersionFiveCarriesTheSideRevertVelocity) {
    // Version 5 adds four floats to version 4: hover duration, hover force, side revert velocity
    // and side force, 4 * 4 = 16 bytes. Version 6 drops the revert velocity, leaving 12, and adds
    // five hover floats, 20 more.
    EXPECT_EQ(blockOfVersion(5).getBufferSize(), blockOfVersion(4).getBufferSize() + 16);
    EXPECT_EQ(blockOfVersion(6).getBufferSize(), blockOfVersion(4).getBufferSize() + 12 + 20);
    for (int version : {5, 6}) {
        TurretInstanceData data;
        ASSERT_EQ(readBlock(blockOfVersion(version), version, data), TurretDataReadResult::Complete);
        EXPECT_EQ(data.setup_params_.side_force_, 17.0f) << version;
    }
    // Read as version 6, a version 5 block takes its revert velocity for the side force.
    TurretInstanceData misread;
    // The result is ignored, as only the shift matters. After the hover duration 4.5 and hover
    // force 33, version 6 expects the side force and finds 777; the real side force, 17, moves on
    // to the hover height. The block has no marker that would reveal a wrong version, so the
    // caller must pass the right one.
    readBlock(blockOfVersion(5), 6, misread);
    EXPECT_EQ(misread.setup_params_.side_force_, 777.0f);
}

TEST(TurretInstanceDataBlock, AnAIGroupCutAfterTheViewDistanceTakesTheDefaults) {
    const ByteWriter whole = blockOfVersion(11);
    TurretInstanceData data;
    // The starting values differ from both the defaults and the stored ones, so each result below
    // shows where it came from.
    data.turret_ai_params_ = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    LogCapture log;
    // The AI group is the last 20 bytes. Taking off 16 leaves its first float, the view distance,
    // and none of the other four.
    const uint32_t afterViewDistance = static_cast<uint32_t>(whole.getBufferSize()) - 16;
    EXPECT_EQ(readBlock(whole, 11, data, afterViewDistance), TurretDataReadResult::Cut);
    const TurretAIParams& ai = data.turret_ai_params_;
    EXPECT_EQ(ai.view_distance_, 300.0f);
    // This is the default 500, neither the 200 in the bytes cut off nor the 2 that the record held
    // before. A group that was begun doesn't keep the turret's old values.
    EXPECT_EQ(ai.shoot_distance_, 500.0f);
    EXPECT_EQ(ai.head_turn_factor_, 1.0f);
    EXPECT_EQ(ai.head_tilt_factor_, 1.0f);
    EXPECT_EQ(ai.rail_move_factor_, 1.0f);
    EXPECT_TRUE(log.has({"version 11 block ends before the AI values"}));

    // Without the view distance the turret's own AI record stays.
    TurretInstanceData kept;
    kept.turret_ai_params_ = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    // Four bytes less removes the view distance too. The group was then never begun, so it is not
    // marked as read and the record's 1 to 5 stay.
    EXPECT_EQ(readBlock(whole, 11, kept, afterViewDistance - 4), TurretDataReadResult::Cut);
    EXPECT_FALSE(kept.hasRead(Row::TurretAIParams));
    EXPECT_EQ(kept.turret_ai_params_.view_distance_, 1.0f);
    EXPECT_EQ(kept.turret_ai_params_.rail_move_factor_, 5.0f);
}

TEST(TurretInstanceDataBlock, UnknownVersionsAreRefusedWithALogLine) {
    // One above the newest version, and two below the first. The bytes are a good version 11 block
    // each time, so the refusal can only come from the version number.
    for (int version : {12, 0, -1}) {
        const ByteWriter block = blockOfVersion(11);
        TurretInstanceData data = filledData();
        LogCapture log;
        EXPECT_EQ(readBlock(block, version, data), TurretDataReadResult::UnknownVersion);
        // Nothing is marked and the record keeps its own path name instead of the block's
        // "rail_a", so the refusal comes before the first row is read.
        EXPECT_EQ(data.rows_read_, 0u);
        EXPECT_EQ(data.path_name_, "west_rail");
        EXPECT_TRUE(log.has({"version " + std::to_string(version) + " block", "does not know"}));
    }
}

TEST(TurretInstanceDataBlock, AnEmptyBlockReadsNothing) {
    TurretInstanceData data = filledData();
    LogCapture log;
    const ByteWriter none;
    // No bytes at all is a result of its own, not a cut: the turret keeps what it had, and the
    // caller can tell the two apart.
    EXPECT_EQ(readBlock(none, 11, data, 0), TurretDataReadResult::Empty);
    EXPECT_EQ(data.rows_read_, 0u);
    EXPECT_EQ(data.path_name_, "west_rail");
}

// Cut at every length, a block is read as far as it goes: a prefix of its rows,
// the rest as the turret had them, one log line, never a byte past the end.
TEST(TurretInstanceDataBlock, CutBlocksAreReadAsFarAsTheyGo) {
    ByteWriter whole;
    writeTurretInstanceData(whole, filledData());
    const uint32_t size = static_cast<uint32_t>(whole.getBufferSize());
    // Starts at 1 because an empty block gives Empty, and stops before the full size because that
    // gives Complete. Cuts between two rows are among these lengths, and they must be reported as
    // Cut as well.
    for (uint32_t cut = 1; cut < size; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // A copy of just the cut bytes, so a read past the end meets the sanitizer.
        std::vector<uint8_t> bytes(whole.getBuffer(), whole.getBuffer() + cut);
        ByteReader r(bytes.data(), cut, false);
        TurretInstanceData data;
        LogCapture log;
        EXPECT_EQ(TurretInstanceDataReader::read(r, 11, data), TurretDataReadResult::Cut);
        EXPECT_LE(r.getIter(), cut);
        EXPECT_TRUE(log.has({"version 11 block ends before the"}));
        // The rows read are a prefix of the stored order (which, in version 11,
        // passes over the side revert velocity once the side force is read).
        uint32_t rows = data.rows_read_;
        // Fills the one gap that version 11 leaves, so that the prefix check below works. The mark
        // is added to the local copy only.
        if (data.hasRead(Row::SideForce)) rows |= 1u << static_cast<unsigned>(Row::SideRevertVelocity);
        // Marks without a gap are a run of ones from bit 0, and adding 1 turns that into a single
        // bit: 0111 + 1 = 1000, and 1000 & 0111 is 0. With a gap, 0101 + 1 = 0110, and 0110 & 0101
        // is 0100, so the check fails. It relies on the Row values being numbered in stored order.
        const uint32_t prefix = rows + 1;
        EXPECT_EQ(prefix & (prefix - 1), 0u) << std::hex << data.rows_read_;
        // The written value is true, so false here means that the unread row was really left
        // alone.
        if (!data.hasRead(Row::InvertYAxis)) {
            EXPECT_FALSE(data.setup_params_.invert_y_axis_);
        }
        if (!data.hasRead(Row::TurnLockAngle)) {
            // The fresh record's 45, not the 72.5 that was written.
            EXPECT_EQ(data.turn_lock_angle_, 45.0f);
        }
    }
}

TEST(TurretInstanceDataBlock, APathNameWithoutItsEndRunsToTheEndOfTheBlock) {
    // Listed letter by letter, because a string literal would add the closing zero whose absence
    // is tested here.
    const char text[] = {'r', 'a', 'i', 'l'};
    ByteReader r(text, sizeof(text), false);
    TurretInstanceData data;
    LogCapture log;
    EXPECT_EQ(TurretInstanceDataReader::read(r, 3, data), TurretDataReadResult::Cut);
    // The letters that are there are kept and the row counts as read, though the block as a whole
    // is Cut. The name uses up all the bytes, so the next row finds nothing.
    EXPECT_EQ(data.path_name_, "rail");
    EXPECT_TRUE(data.hasRead(Row::PathName));
    EXPECT_FALSE(data.hasRead(Row::ReverseControls));
    EXPECT_EQ(r.getRemainingSize(), 0u);
    EXPECT_TRUE(log.has({"ends before the path name"}));
}

TEST(TurretInstanceDataBlock, ANonFiniteValueStopsTheBlockThere) {
    for (float lie : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        TurretInstanceData lying = filledData();
        // The tilt angle sits between the turn angle and the rail position, so the checks can tell
        // the row before the bad value from the row after it.
        lying.initial_tilt_angle_ = lie;
        ByteWriter w;
        writeTurretInstanceData(w, lying);
        TurretInstanceData data;
        LogCapture log;
        // Damaged differs from Cut in that the bytes are there but can't be used. Rows already
        // read stay, the bad value itself is not stored, and the good rail position of 42 behind
        // it is not read either, so the record keeps its zero.
        EXPECT_EQ(readBlock(w, 11, data), TurretDataReadResult::Damaged);
        EXPECT_TRUE(data.hasRead(Row::InitialTurnAngle));
        EXPECT_FALSE(data.hasRead(Row::InitialTiltAngle));
        EXPECT_FALSE(data.hasRead(Row::InitialRailPos));
        EXPECT_EQ(data.initial_tilt_angle_, 0.0f);
        EXPECT_EQ(data.initial_rail_pos_, 0.0f);
        EXPECT_TRUE(log.has({"initial tilt angle", "not a usable number"}));
    }
}

TEST(TurretInstanceDataBlock, BytesPastTheLastValueAreIgnoredWithAWarning) {
    ByteWriter w = blockOfVersion(4);
    // One integer makes four bytes too many, just the size of the hover duration that version 5
    // stores at this place.
    w.writeInt(int32_t(12345));
    TurretInstanceData data;
    LogCapture log;
    EXPECT_EQ(readBlock(w, 4, data), TurretDataReadResult::Complete);
    EXPECT_EQ(data.initial_rail_pos_, 12.5f);
    // The version number alone decides where the rows end. The extra bytes must not be taken for
    // the next version's first row.
    EXPECT_FALSE(data.hasRead(Row::AutoHoverDuration));
    EXPECT_TRUE(log.has({"4 bytes past its last value"}));
}

// Written as version 11 and read back into a fresh record, every row comes back.
TEST(TurretInstanceDataBlock, WrittenBlocksReadBackToTheSameValues) {
    const TurretInstanceData written = filledData();
    ByteWriter w;
    writeTurretInstanceData(w, written);
    // A fresh record, so a row that is lost on the way shows its default instead of the written
    // value.
    TurretInstanceData back;
    EXPECT_EQ(readBlock(w, TurretInstanceData::kVersion, back), TurretDataReadResult::Complete);
    expectSameStoredRows(written, back);
    // Written again, the block is the same bytes.
    ByteWriter again;
    writeTurretInstanceData(again, back);
    // The sizes have to match before the bytes are compared, or memcmp could run past the end of
    // the shorter buffer.
    ASSERT_EQ(again.getBufferSize(), w.getBufferSize());
    EXPECT_EQ(std::memcmp(again.getBuffer(), w.getBuffer(), static_cast<size_t>(w.getBufferSize())), 0);
    // Every row, the side revert velocity excepted, is in a version 11 block.
    EXPECT_EQ(back.rows_read_, ((1u << static_cast<unsigned>(Row::Count)) - 1) &
                                   ~(1u << static_cast<unsigned>(Row::SideRevertVelocity)));
}

TEST(TurretAssetLookup, TheVeryInstanceFirstThenTheFirstWithItsGUID) {
    using Holders = std::vector<ref_ptr<AssetInstance>>;
    // The lookup reaches the instance through this function, so it can search lists whose entries
    // merely contain one. Here the entry is the reference itself.
    auto instanceOf = [](const ref_ptr<AssetInstance>& h) { return h.get(); };
    // Two entries share the GUID "b" and the last has an empty one, which lets the checks below
    // tell identity from GUID and test the empty case.
    const Holders holders = {new AssetInstance(nullptr, matrix_t(), "a"), new AssetInstance(nullptr, matrix_t(), "b"),
                             new AssetInstance(nullptr, matrix_t(), "b"), new AssetInstance(nullptr, matrix_t(), "")};
    // Entry 1 has the same GUID and comes earlier, yet the answer is 2: the whole list is searched
    // for the very object before GUIDs are compared.
    EXPECT_EQ(findAssetInstanceHolder(holders, holders[2].get(), instanceOf), 2);
    ref_ptr<AssetInstance> reloaded(new AssetInstance(nullptr, matrix_t(), "b"));
    // This object is not in the list, so its GUID decides and the first of the two "b" entries is
    // found.
    EXPECT_EQ(findAssetInstanceHolder(holders, reloaded.get(), instanceOf), 1);
    ref_ptr<AssetInstance> stranger(new AssetInstance(nullptr, matrix_t(), "c"));
    EXPECT_EQ(findAssetInstanceHolder(holders, stranger.get(), instanceOf), -1);
    // An instance without a GUID is found only as itself.
    ref_ptr<AssetInstance> unnamed(new AssetInstance(nullptr, matrix_t(), ""));
    // Entry 3 has an empty GUID as well, but two empty GUIDs are not a match, or unrelated unnamed
    // instances would be taken for each other.
    EXPECT_EQ(findAssetInstanceHolder(holders, unnamed.get(), instanceOf), -1);
    EXPECT_EQ(findAssetInstanceHolder(holders, holders[3].get(), instanceOf), 3);
    // A null instance gives -1, the same answer as one that is not found. The cast gives the null
    // pointer a definite type.
    EXPECT_EQ(findAssetInstanceHolder(holders, static_cast<AssetInstance*>(nullptr), instanceOf), -1);
}

// The fuzz target's seeds are real blocks: each reads as its name says.
TEST(TurretInstanceDataBlock, TheCommittedSeedsReadAsTheirNamesSay) {
    const std::filesystem::path seeds =
        std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "fuzz" / "corpus" / "turret_instance_data_fuzzer";
    std::vector<std::pair<std::string, TurretDataReadResult>> cases = {
        {"v12", TurretDataReadResult::UnknownVersion},       {"v11_cut_after_view_distance", TurretDataReadResult::Cut},
        {"v11_nan_tilt", TurretDataReadResult::Damaged},     {"v11_trailing", TurretDataReadResult::Complete},
        {"v3_unterminated_name", TurretDataReadResult::Cut},
    };
    // Adds one whole block for each known version, "v1" to "v11", to the special cases above.
    for (int v = 1; v <= 11; ++v) cases.emplace_back("v" + std::to_string(v), TurretDataReadResult::Complete);
    for (const auto& [name, expected] : cases) {
        std::ifstream in(seeds / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first byte is split off below. With no bytes at all, the size minus one would wrap
        // round to a huge number.
        ASSERT_FALSE(bytes.empty()) << name;
        // A seed is one version byte followed by the block, so the reader starts at the second
        // byte and the first is passed as the version.
        ByteReader r(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1), false);
        TurretInstanceData data;
        LogCapture log;
        EXPECT_EQ(TurretInstanceDataReader::read(r, bytes[0], data), expected) << name;
        if (expected == TurretDataReadResult::Complete) {
            // The path name is stored from version 1 on, so this check holds for each seed that
            // reads to its end.
            EXPECT_EQ(data.path_name_, "west_rail") << name;
        }
    }
}
