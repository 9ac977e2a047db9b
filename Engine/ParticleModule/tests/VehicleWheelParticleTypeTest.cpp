// The wheel particle record: defaults, every stored version, round trips and
// the records a reader must refuse.
#include <gtest/gtest.h>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "ParticleModule/VehicleWheelParticleType.h"
#include "TestSupport/LogCapture.h"

namespace {

using Type = VehicleWheelParticleType;

// Copies the bytes, so the result stays usable after the writer and its buffer are gone.
std::vector<uint8_t> vehicleWheelParticleTypeBytesOf(const ByteWriter& w) {
    return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
}

std::vector<uint8_t> record(const Type& t, int32_t version, bool swap = true) {
    ByteWriter w;
    w.enableEndianSwap(swap);
    // A failed write is reported here but does not stop the helper, so the caller still gets
    // whatever bytes were written.
    EXPECT_TRUE(t.writeBinaryVersion(w, version));
    return vehicleWheelParticleTypeBytesOf(w);
}

// On false the target may be partly filled: a bad header leaves it alone, but a record that ends
// early has already set the fields before the cut.
bool vehicleWheelParticleTypeReadInto(Type& t, const std::vector<uint8_t>& bytes) {
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return t.readBinary(r);
}

// A record with every stored field away from its default.
Type unusual() {
    // A value equal to the default would hide a field that the reader skipped, so a new stored
    // field needs an unusual value here too.
    Type t;
    t.speed_min_ = 2.0f;
    t.speed_max_ = 40.0f;
    t.bound_size_ = Point3D(7, 8, 9);
    t.max_particles_ = 321;
    t.orientation_ = 3;
    t.lifetime_min_ = 200;
    t.lifetime_max_ = 900;
    t.air_time_tolerance_ = 0.25f;
    t.reserved_float_1_ = 3.5f;
    t.atlas_row_ = 2;
    t.vehicle_velocity_factor_ = 0.4f;
    t.velocity_damping_ = 0.05f;
    t.reserved_float_2_ = 9.0f;
    t.color_ = Point3D(0.1f, 0.2f, 0.3f);
    t.emit_on_steered_wheels_ = true;
    t.emit_on_driven_wheels_ = false;
    t.emit_on_all_wheels_ = true;
    t.emit_at_contact_point_ = true;
    t.angle_start_ = 0.1f;
    t.angle_end_ = 0.2f;
    t.ring_radius_factor_ = 1.1f;
    t.wheel_rpm_min_ = 10.0f;
    t.wheel_rpm_max_ = 900.0f;
    t.emit_count_mode_ = 1;
    t.name_ = "sand_dust";
    t.velocity_jitter_ = 1.5f;
    t.use_ground_color_ = true;
    t.forward_spread_ = 0.3f;
    t.trail_spacing_ = 0.7f;
    t.material_ids_ = {3, 5, 8};
    t.reserved_float_3_ = 11.0f;
    t.max_wheels_ = 2;
    t.slip_min_ = 0.1f;
    t.slip_max_ = 0.8f;
    t.ground_clearance_ = 0.5f;
    t.rotation_min_ = 5.0f;
    t.rotation_max_ = 50.0f;
    t.emit_direction_ = Point3D(0, 0, 1);
    t.active_state_ = Type::VWU_ACTIVE_WITH_NITRO;
    t.use_light_factor_ = true;
    t.contact_position_jitter_ = 0.9f;
    t.contact_velocity_factor_ = 0.02f;
    t.contact_impulse_min_ = 7.0f;
    t.motor_input_min_ = 0.3f;
    t.age_by_max_lifetime_ = true;
    t.slope_angle_min_ = 2.0f;
    t.slope_angle_max_ = 40.0f;
    t.downhill_speed_ = 1.25f;
    t.atlas_columns_ = 4;
    t.atlas_rows_ = 2;
    t.filter_contacts_by_material_ = false;
    t.contact_skip_ = 2;
    t.cull_distance_ = 250.0f;
    t.cull_start_distance_ = 100.0f;
    t.emit_window_ = 3.0f;
    t.screen_post_effect_id_ = 2;
    t.sound_group_ = "tarvisk/wheels";
    t.sound_event_ = "gravel";
    t.sound_stop_delay_ = 250;
    t.spring_force_min_ = 100.0f;
    t.spring_force_max_ = 4000.0f;
    t.shader_effect_ = 4;
    t.reserved_flag_ = true;
    t.emit_on_sea_water_ = true;
    // The defaults of the frame mode and the stage are both 1, so 0 and 2 show whether they were
    // really read.
    t.frame_mode_ = 0;
    t.particle_stage_ = 2;
    float base = 0.5f;
    // Each of the 21 curves gets a range of its own, from 0.5 to 1.5 for the first up to 10.5 to
    // 31.5 for the last. The keys are the same for them all, so the range is what exposes two
    // curves read in the wrong order.
    for (FixedCurve* c : {&t.alpha_over_life_,        &t.alpha_over_distance_,
                          &t.lift_over_life_,         &t.reserved_curve_,
                          &t.size_over_life_,         &t.width_over_life_,
                          &t.rate_over_speed_,        &t.rate_over_slip_,
                          &t.rate_over_rpm_,          &t.frame_over_life_,
                          &t.alpha_over_air_time_,    &t.rate_over_air_time_,
                          &t.outward_speed_over_rpm_, &t.velocity_over_life_,
                          &t.size_over_speed_,        &t.fore_aft_speed_over_speed_,
                          &t.up_speed_over_speed_,    &t.rate_over_spring_force_,
                          &t.size_over_spring_force_, &t.velocity_over_spring_force_,
                          &t.wind_over_life_}) {
        c->setRange(base, base * 3.0f);
        c->set({{0, 0.25f}, {0, 0.75f}});
        base += 0.5f;
    }
    return t;
}

TEST(VehicleWheelParticleType, AVersionOneRecordKeepsEveryLaterFieldAtItsDefaultAndHoldsElevenCurvesAfterTheFirst) {
    Type written = unusual();
    Type read;
    ASSERT_TRUE(vehicleWheelParticleTypeReadInto(read, record(written, 1)));
    // The first curve and the eleven after it.
    EXPECT_EQ(read.getCurvesRead(), 12);
    const Type defaults;
    // The defaults are spelled out as numbers from here on, so changing one in the type fails this
    // test: old records do not hold these fields and would load differently.
    EXPECT_EQ(read.trail_spacing_, 0.0f);
    EXPECT_TRUE(read.material_ids_.empty());
    EXPECT_EQ(read.max_wheels_, 4);
    EXPECT_EQ(read.active_state_, 2);
    EXPECT_EQ(read.atlas_rows_, 8);
    EXPECT_EQ(read.atlas_columns_, 8);
    EXPECT_EQ(read.frame_mode_, 1);
    EXPECT_EQ(read.particle_stage_, 1);
    EXPECT_FALSE(read.attached_sound_);
    // This curve came with a later version; the written one has a different range, so equality
    // with the default proves that it was not read.
    EXPECT_TRUE(read.velocity_over_life_ == defaults.velocity_over_life_);
    EXPECT_TRUE(read.wind_over_life_ == defaults.wind_over_life_);
    // What version 1 carries came through.
    EXPECT_EQ(read.name_, "sand_dust");
    EXPECT_EQ(read.emit_count_mode_, 1);
    // A curve that version 1 does hold, compared with the written one to show that the shorter
    // curve list is still assigned to the right members.
    EXPECT_TRUE(read.outward_speed_over_rpm_ == written.outward_speed_over_rpm_);
}

TEST(VehicleWheelParticleType, EachVersionCarriesItsOwnCurvesAndTheFieldsItIntroduced) {
    struct Case {
        int32_t version;
        int32_t curves;
        bool hasTrailSpacing, hasActiveState, hasSpringForce, hasFrameMode, hasStage;
    };
    // The rows sit at the versions where something changes and at some neighbours. Trail spacing
    // starts with 2, the active state with 7, the spring force with 17, the frame mode with 21 and
    // the stage with 24, while the curve count grows from 12 to 21.
    const Case cases[] = {
        {1, 12, false, false, false, false, false}, {2, 12, true, false, false, false, false},
        {6, 12, true, false, false, false, false},  {7, 13, true, true, false, false, false},
        {11, 14, true, true, false, false, false},  {13, 15, true, true, false, false, false},
        {14, 16, true, true, false, false, false},  {17, 19, true, true, true, false, false},
        {18, 20, true, true, true, false, false},   {21, 20, true, true, true, true, false},
        {22, 20, true, true, true, true, false},    {23, 21, true, true, true, true, false},
        {24, 21, true, true, true, true, true},
    };
    const Type written = unusual();
    const Type defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Type read;
        ASSERT_TRUE(vehicleWheelParticleTypeReadInto(read, record(written, c.version)));
        EXPECT_EQ(read.getCurvesRead(), c.curves);
        // Each field must match either the written value or the default. This can tell the two
        // apart only because unusual() differs from the defaults in these fields.
        EXPECT_EQ(read.trail_spacing_, c.hasTrailSpacing ? written.trail_spacing_ : defaults.trail_spacing_);
        EXPECT_EQ(read.active_state_, c.hasActiveState ? written.active_state_ : defaults.active_state_);
        EXPECT_EQ(read.spring_force_max_, c.hasSpringForce ? written.spring_force_max_ : defaults.spring_force_max_);
        EXPECT_EQ(read.frame_mode_, c.hasFrameMode ? written.frame_mode_ : defaults.frame_mode_);
        EXPECT_EQ(read.particle_stage_, c.hasStage ? written.particle_stage_ : defaults.particle_stage_);
    }
}

TEST(VehicleWheelParticleType, TheCurrentVersionRoundTripsInEitherByteOrderReservedFieldsIncluded) {
    const Type written = unusual();
    for (bool swap : {true, false}) {
        Type read;
        // The reader is built the same way for both orders, so it has to learn the order from the
        // record's own byte-order word.
        ASSERT_TRUE(vehicleWheelParticleTypeReadInto(read, record(written, 24, swap)));
        EXPECT_TRUE(read == written);
        // Reserved fields are also checked by name, so the result does not rest on what operator==
        // compares.
        EXPECT_EQ(read.reserved_float_2_, 9.0f);
        EXPECT_TRUE(read.reserved_flag_);
        EXPECT_EQ(read.material_ids_, (std::vector<int32_t>{3, 5, 8}));
    }
}

TEST(VehicleWheelParticleType, ARecordOfAnotherNameOrAnUnknownVersionIsRefusedAndChangesNothing) {
    const Type written = unusual();
    std::vector<uint8_t> v25 = record(written, 24);
    // The version word follows the name, its zero and the byte-order word; big-endian, so its last byte is 24.
    const size_t versionAt = std::string(Type::kRecordName).size() + 1 + 4;
    // Changing the low byte turns 24 into 25, one above the newest version; the copy below gets 0,
    // one below the oldest. The rest of the record stays valid, so only the version can be the
    // cause of the refusal.
    v25[versionAt + 3] = 25;
    std::vector<uint8_t> v0 = v25;
    v0[versionAt + 3] = 0;
    ByteWriter other;
    // A valid version number under another record's name, so here the name alone must lead to the
    // refusal.
    other.writeBufferValidate("VW_PARTICLE_EFFECT", 24);
    for (const auto& bytes : {v25, v0, vehicleWheelParticleTypeBytesOf(other)}) {
        LogCapture log;
        Type read;
        // The marker would be overwritten if the reader assigned any name before it had accepted
        // the header.
        read.name_ = "kept";
        EXPECT_FALSE(vehicleWheelParticleTypeReadInto(read, bytes));
        EXPECT_EQ(read.name_, "kept");
        EXPECT_TRUE(log.has({"refused"}));
    }
}

TEST(VehicleWheelParticleType, ACutRecordIsRefusedButTheFrameModeItCouldNotReadFallsBackToOne) {
    Type written = unusual();
    written.frame_mode_ = 0;
    std::vector<uint8_t> bytes = record(written, 21);
    bytes.resize(bytes.size() - 4);  // the frame mode is the version-21 body's last word
    LogCapture log;
    Type read;
    // Set to 0 beforehand, because a new Type already holds 1 and the check would then pass
    // without the fallback.
    read.frame_mode_ = 0;
    EXPECT_FALSE(vehicleWheelParticleTypeReadInto(read, bytes));
    EXPECT_EQ(read.frame_mode_, 1);
    EXPECT_TRUE(read.emit_on_sea_water_) << "what came before the cut was read";
    EXPECT_TRUE(log.has({"ends early"}));

    // Cut inside group 10 before the shader effect: it becomes 0.
    std::vector<uint8_t> beforeShader = record(written, 18);
    beforeShader.resize(beforeShader.size() - 4);
    Type shaded;
    // Any value other than 0 serves here: it shows that the reader itself writes the 0 when the
    // word is missing.
    shaded.shader_effect_ = 7;
    EXPECT_FALSE(vehicleWheelParticleTypeReadInto(shaded, beforeShader));
    EXPECT_EQ(shaded.shader_effect_, 0);
}

TEST(VehicleWheelParticleType, AMaterialListThatClaimsMoreIdsThanTheRecordHoldsIsRefusedAndAnEmptyOneAllowsAll) {
    Type written;
    written.material_ids_ = {1};
    std::vector<uint8_t> bytes = record(written, 3);
    // The list is the version-3 body's end: its count word sits four bytes before the one id.
    bytes[bytes.size() - 8] = 0x7F;
    LogCapture log;
    Type read;
    EXPECT_FALSE(vehicleWheelParticleTypeReadInto(read, bytes));
    EXPECT_TRUE(read.material_ids_.empty());

    // A count of zero is a valid list; it loads as empty, which the wheel updater takes as any
    // material.
    written.material_ids_.clear();
    Type empty;
    ASSERT_TRUE(vehicleWheelParticleTypeReadInto(empty, record(written, 24)));
    EXPECT_TRUE(empty.material_ids_.empty());
}

TEST(VehicleWheelParticleType, ARecordNamingAStateStageOrEffectOutOfRangeIsRefused) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(Type&);
    };
    // Each case spoils one field of an otherwise default record, so the refusal can have no other
    // cause.
    const Case cases[] = {
        {"active state", [](Type& t) { t.active_state_ = 7; }},
        {"particle stage", [](Type& t) { t.particle_stage_ = 4; }},
        {"shader effect", [](Type& t) { t.shader_effect_ = 10; }},
        {"orientation", [](Type& t) { t.orientation_ = 6; }},
        {"atlas", [](Type& t) { t.atlas_rows_ = 0; }},
        {"particle limit", [](Type& t) { t.max_particles_ = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Type written;
        c.spoil(written);
        LogCapture log;
        Type read;
        // The writer accepts the bad value, as the check inside record() confirms; the range is
        // enforced on reading.
        EXPECT_FALSE(vehicleWheelParticleTypeReadInto(read, record(written, 24)));
        // The case's label is also the text the log must contain, so the message has to name the
        // field that was refused.
        EXPECT_TRUE(log.has({c.what}));
    }
}

}  // namespace
