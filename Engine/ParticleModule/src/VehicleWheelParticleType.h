// The parameters of one wheel particle sub-system of a vehicle (dust, spray,
// sparks, flames): when its wheels emit, where particles appear, how they move
// and look over their life, and the sound played while they are thrown. Stored
// as a "VW_PARTICLES" record; every version from 1 on is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/FixedCurve.h"
#include "Kernel/Point3D.h"

class VehicleWheelParticleType {
public:
    static constexpr const char* kRecordName = "VW_PARTICLES";
    static constexpr int32_t kRecordVersion = 24;
    static constexpr uint32_t kMaxFileBytes = 16u * 1024u * 1024u;

    enum VWUActiveState : int32_t {
        VWU_ACTIVE_WITHOUT_NITRO = 0,
        VWU_ACTIVE_WITH_NITRO = 1,
        VWU_ACTIVE_ALWAYS = 2,
        VWU_INACTIVE = 3,
        VWU_ACTIVE_CHASSIS_CONTACT = 4,
        VWU_ACTIVE_CONTACT = 5,
        VWU_ACTIVE_ANY_GROUND = 6,
    };

    VehicleWheelParticleType();

    // False, the record unchanged, when the file cannot be read or passes 16 MiB; otherwise readBinary's result.
    bool readBinaryFile(const std::string& path);
    // False, the record unchanged, for another record name, a bad byte-order word or a version outside 1 to 24.
    // A body that ends early is read up to the cut (later items keep their values, the shader effect becomes 0, the
    // frame mode 1, an unread material list empty) and refused with false; so is a material count that claims
    // more ids than bytes remain.
    bool readBinary(ByteReader& reader);
    bool readBinaryV1(ByteReader& r) { return readBody(r, 1); }
    bool readBinaryV2(ByteReader& r) { return readBody(r, 2); }
    bool readBinaryV3(ByteReader& r) { return readBody(r, 3); }
    bool readBinaryV4(ByteReader& r) { return readBody(r, 4); }
    bool readBinaryV5(ByteReader& r) { return readBody(r, 5); }
    bool readBinaryV6(ByteReader& r) { return readBody(r, 6); }
    bool readBinaryV7(ByteReader& r) { return readBody(r, 7); }
    bool readBinaryV8(ByteReader& r) { return readBody(r, 8); }
    bool readBinaryV9(ByteReader& r) { return readBody(r, 9); }
    bool readBinaryV10(ByteReader& r) { return readBody(r, 10); }
    bool readBinaryV11(ByteReader& r) { return readBody(r, 11); }
    bool readBinaryV12(ByteReader& r) { return readBody(r, 12); }
    bool readBinaryV13(ByteReader& r) { return readBody(r, 13); }
    bool readBinaryV14(ByteReader& r) { return readBody(r, 14); }
    bool readBinaryV15(ByteReader& r) { return readBody(r, 15); }
    bool readBinaryV16(ByteReader& r) { return readBody(r, 16); }
    bool readBinaryV17(ByteReader& r) { return readBody(r, 17); }
    bool readBinaryV18(ByteReader& r) { return readBody(r, 18); }
    bool readBinaryV19(ByteReader& r) { return readBody(r, 19); }
    bool readBinaryV20(ByteReader& r) { return readBody(r, 20); }
    bool readBinaryV21(ByteReader& r) { return readBody(r, 21); }
    bool readBinaryV22(ByteReader& r) { return readBody(r, 22); }
    bool readBinaryV23(ByteReader& r) { return readBody(r, 23); }
    bool readBinaryV24(ByteReader& r) { return readBody(r, 24); }
    // Version 24, header included.
    bool writeBinary(ByteWriter& writer) const { return writeBinaryVersion(writer, kRecordVersion); }
    // The layout of an older version (1 to 24; false, nothing written, otherwise), for files older readers take.
    bool writeBinaryVersion(ByteWriter& writer, int32_t version) const;
    bool writeBinaryFile(const std::string& path) const;
    // The FMOD event of sound_group_ / sound_event_ under the audio lock; without the sound tools the definition
    // only carries the two names.
    void initAttacheSound();

    // What a file may name: a mode, state, stage or effect outside its range, a limit below 0 or an empty atlas.
    // Empty when the record is usable.
    std::string checkRanges() const;

    // Every stored member (not the sound definition or the file name).
    bool operator==(const VehicleWheelParticleType& o) const;

    float speed_min_ = 1.0f;
    float speed_max_ = 100.0f;
    Point3D bound_size_{100.0f, 50.0f, 100.0f};
    int32_t max_particles_ = 100;
    int32_t orientation_ = 0;
    int32_t lifetime_min_ = 1000;
    int32_t lifetime_max_ = 1000;
    float air_time_tolerance_ = 0.0f;
    float reserved_float_1_ = 1.6f;
    int32_t atlas_row_ = 0;
    float vehicle_velocity_factor_ = 1.0f;
    float velocity_damping_ = 0.0f;
    float reserved_float_2_ = 0.0f;
    Point3D color_{0.5f, 0.5f, 0.5f};
    bool emit_on_steered_wheels_ = false;
    bool emit_on_driven_wheels_ = true;
    bool emit_on_all_wheels_ = false;
    bool emit_at_contact_point_ = false;
    float angle_start_ = 0.35f;
    float angle_end_ = 0.75f;
    float ring_radius_factor_ = 0.7f;
    float wheel_rpm_min_ = 0.0f;
    float wheel_rpm_max_ = 2000.0f;
    int32_t emit_count_mode_ = 0;
    std::string name_ = "VehicleWheelParticleSystem";
    float velocity_jitter_ = 0.0f;
    bool use_ground_color_ = false;
    float forward_spread_ = 0.0f;
    float trail_spacing_ = 0.0f;
    std::vector<int32_t> material_ids_;
    float reserved_float_3_ = 10.0f;
    int32_t max_wheels_ = 4;
    float slip_min_ = 0.0f;
    float slip_max_ = 1.0f;
    float ground_clearance_ = 0.0f;
    float rotation_min_ = 0.0f;
    float rotation_max_ = 200.0f;
    Point3D emit_direction_{0.0f, 0.0f, 0.0f};
    int32_t active_state_ = VWU_ACTIVE_ALWAYS;
    bool use_light_factor_ = false;
    float contact_position_jitter_ = 0.3f;
    float contact_velocity_factor_ = 0.0f;
    float contact_impulse_min_ = 5.0f;
    float motor_input_min_ = 0.1f;
    bool age_by_max_lifetime_ = false;
    float slope_angle_min_ = 0.0f;
    float slope_angle_max_ = 180.0f;
    float downhill_speed_ = 0.0f;
    int32_t atlas_columns_ = 8;
    int32_t atlas_rows_ = 8;
    bool filter_contacts_by_material_ = true;
    int32_t contact_skip_ = 0;
    float cull_distance_ = 500.0f;
    float cull_start_distance_ = 0.0f;
    float emit_window_ = 0.0f;
    int32_t screen_post_effect_id_ = 0;
    bool attached_sound_ = false;
    std::string sound_group_;
    std::string sound_event_;
    int32_t sound_stop_delay_ = 500;
    float spring_force_min_ = 500.0f;
    float spring_force_max_ = 1500.0f;
    int32_t shader_effect_ = 0;
    bool reserved_flag_ = false;
    bool emit_on_sea_water_ = false;
    int32_t frame_mode_ = 1;
    int32_t particle_stage_ = 1;

    FixedCurve alpha_over_life_{1.0f, 1.0f};
    FixedCurve alpha_over_distance_{1.0f, 1.0f};
    FixedCurve lift_over_life_{0.0f, 0.0f};
    FixedCurve reserved_curve_{0.0f, 0.0f};
    FixedCurve size_over_life_{0.07f, 0.07f};
    FixedCurve width_over_life_{1.0f, 1.0f};
    FixedCurve rate_over_speed_{500.0f, 500.0f};
    FixedCurve rate_over_slip_{0.0f, 0.0f};
    FixedCurve rate_over_rpm_{0.0f, 0.0f};
    FixedCurve frame_over_life_{1.0f, 1.0f};
    FixedCurve alpha_over_air_time_{1.0f, 1.0f};
    FixedCurve rate_over_air_time_{1.0f, 1.0f};
    FixedCurve outward_speed_over_rpm_{1.0f, 1.0f};
    FixedCurve velocity_over_life_{1.0f, 1.0f};
    FixedCurve size_over_speed_{1.0f, 1.0f};
    FixedCurve fore_aft_speed_over_speed_{0.0f, 0.0f};
    FixedCurve up_speed_over_speed_{0.0f, 0.0f};
    FixedCurve rate_over_spring_force_{0.0f, 0.0f};
    FixedCurve size_over_spring_force_{1.0f, 1.0f};
    FixedCurve velocity_over_spring_force_{1.0f, 1.0f};
    FixedCurve wind_over_life_{0.0f, 0.0f};

    sound::FMOD_EventDefinition sound_definition_;
    std::string file_name_;

    // How many curves the last read took (tests compare it with the version's layout).
    int32_t getCurvesRead() const { return curves_read_; }

private:
    bool readBody(ByteReader& reader, int32_t version);

    int32_t curves_read_ = 0;
};
