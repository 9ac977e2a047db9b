/*
 * Reads, checks and writes the settings record of one wheel particle sub-system in versions 1 to
 * 24. The layout is written once, as templates that visit the fields in order, and either a reader
 * or a writer is passed through them, so both directions stay in step. Reading goes from header to
 * version check, body, sound and tail, and finally to the range checks. Equality uses the same
 * path by comparing serialized bytes.
 */
#include "ParticleModule/VehicleWheelParticleType.h"

#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

namespace {

// Reads the items in the record's order; after the first short read nothing more is taken, so the later items
// keep what they held.
struct BodyReader {
    ByteReader& r;
    // Once false it stays false, and the short-circuit in each method then keeps the reader from
    // being touched again. Callers can therefore visit the whole layout and test it once at the
    // end.
    bool ok = true;
    int32_t curves = 0;

    void f(float& v) { ok = ok && r.readFloat(v); }
    void i(int32_t& v) { ok = ok && r.readInt(v); }
    void b(bool& v) { ok = ok && r.readBool(v); }
    void s(std::string& v) { ok = ok && r.readString(v); }
    void p(Point3D& v) { ok = ok && r.readPoint3D(v); }
    void c(FixedCurve& v) {
        ok = ok && v.readBinary(r);
        if (ok) ++curves;
    }
    // A failed read of these two leaves the value a reader of the format has always given them.
    void iOr(int32_t& v, int32_t fallback) {
        // The fallback also applies when an earlier item failed, not only this one. A version too
        // old to carry the item never gets here, so the field keeps its value.
        ok = ok && r.readInt(v);
        if (!ok) v = fallback;
    }
    void list(std::vector<int32_t>& ids) {
        uint32_t count = 0;
        if (!(ok && r.readInt(count))) {
            ok = false;
            ids.clear();
            return;
        }
        // Each id is four bytes: a count the rest of the record cannot hold is a lie.
        if (count > r.getRemainingSize() / 4u) {
            ok = false;
            ids.clear();
            return;
        }
        ids.assign(count, 0);
        for (uint32_t k = 0; k < count && ok; ++k) ok = r.readInt(ids[k]);
    }
};

struct BodyWriter {
    // Has the same method names as the reader so that the layout templates accept either one. Its
    // parameters are const because writing visits a const record.
    ByteWriter& w;
    int32_t curves = 0;

    void f(const float& v) { w.writeFloat(v); }
    void i(const int32_t& v) { w.writeInt(v); }
    void b(const bool& v) { w.writeBool(v); }
    void s(const std::string& v) { w.writeString(v); }
    void p(const Point3D& v) { w.writePoint3D(v); }
    void c(const FixedCurve& v) {
        v.writeBinary(w);
        ++curves;
    }
    // The fallback matters only to reading; it is taken here to keep the call the same.
    void iOr(const int32_t& v, int32_t) { w.writeInt(v); }
    void list(const std::vector<int32_t>& ids) {
        w.writeInt(static_cast<uint32_t>(ids.size()));
        for (int32_t id : ids) w.writeInt(id);
    }
};

// The record's layout: version n carries the items introduced in n or earlier, each group in this order.
template <class T, class V>
void visitBody(T& t, V& v, int32_t n) {
    // Items are grouped by kind: curves, then strings and points, floats, integers and flags. A
    // later version's item therefore sits inside its group, not at the end: version 7 adds a
    // curve, a point and an integer in three separate places. Moving a line or changing its
    // version test shifts everything after it in existing files.
    v.c(t.alpha_over_life_);
    for (auto* curve : {&t.lift_over_life_, &t.reserved_curve_, &t.size_over_life_, &t.width_over_life_,
                        &t.rate_over_speed_, &t.rate_over_slip_, &t.rate_over_rpm_, &t.frame_over_life_,
                        &t.alpha_over_air_time_, &t.rate_over_air_time_, &t.outward_speed_over_rpm_}) {
        v.c(*curve);
    }
    if (n >= 7) v.c(t.velocity_over_life_);
    if (n >= 11) v.c(t.size_over_speed_);
    if (n >= 13) v.c(t.fore_aft_speed_over_speed_);
    if (n >= 14) v.c(t.up_speed_over_speed_);
    if (n >= 17) {
        v.c(t.rate_over_spring_force_);
        v.c(t.size_over_spring_force_);
        v.c(t.velocity_over_spring_force_);
    }
    v.s(t.name_);
    v.p(t.color_);
    v.p(t.bound_size_);
    if (n >= 7) v.p(t.emit_direction_);
    for (auto* x :
         {&t.speed_min_, &t.speed_max_, &t.reserved_float_1_, &t.vehicle_velocity_factor_, &t.velocity_damping_,
          &t.reserved_float_2_, &t.angle_start_, &t.angle_end_, &t.ring_radius_factor_, &t.wheel_rpm_min_,
          &t.wheel_rpm_max_, &t.velocity_jitter_, &t.air_time_tolerance_, &t.forward_spread_}) {
        v.f(*x);
    }
    if (n >= 2) v.f(t.trail_spacing_);
    if (n >= 4) v.f(t.reserved_float_3_);
    if (n >= 5) {
        v.f(t.slip_min_);
        v.f(t.slip_max_);
    }
    if (n >= 6) {
        v.f(t.ground_clearance_);
        v.f(t.rotation_min_);
        v.f(t.rotation_max_);
    }
    if (n >= 9) {
        v.f(t.contact_position_jitter_);
        v.f(t.contact_velocity_factor_);
        v.f(t.contact_impulse_min_);
    }
    if (n >= 10) v.f(t.motor_input_min_);
    if (n >= 12) {
        v.f(t.slope_angle_min_);
        v.f(t.slope_angle_max_);
        v.f(t.downhill_speed_);
    }
    if (n >= 15) v.f(t.cull_distance_);
    if (n >= 17) {
        v.f(t.spring_force_min_);
        v.f(t.spring_force_max_);
        v.f(t.emit_window_);
    }
    for (auto* x :
         {&t.max_particles_, &t.lifetime_min_, &t.lifetime_max_, &t.atlas_row_, &t.orientation_, &t.emit_count_mode_}) {
        v.i(*x);
    }
    if (n >= 4) v.i(t.max_wheels_);
    if (n >= 7) v.i(t.active_state_);
    if (n >= 13) {
        v.i(t.atlas_rows_);
        v.i(t.atlas_columns_);
    }
    if (n >= 14) v.i(t.contact_skip_);
    if (n >= 16) v.i(t.screen_post_effect_id_);
    for (auto* x : {&t.emit_on_steered_wheels_, &t.emit_on_driven_wheels_, &t.emit_on_all_wheels_,
                    &t.emit_at_contact_point_, &t.use_ground_color_}) {
        v.b(*x);
    }
    if (n >= 8) v.b(t.use_light_factor_);
    if (n >= 11) v.b(t.age_by_max_lifetime_);
    if (n >= 14) v.b(t.filter_contacts_by_material_);
    if (n >= 3) v.list(t.material_ids_);
    // From here on items follow by version instead of by kind, so a curve and integers come after
    // the flags.
    if (n >= 18) {
        v.c(t.wind_over_life_);
        v.iOr(t.shader_effect_, 0);
    }
    if (n >= 19) v.b(t.reserved_flag_);
    if (n >= 20) v.b(t.emit_on_sea_water_);
    if (n >= 21) v.iOr(t.frame_mode_, 1);
}

template <class T, class V>
void visitTail(T& t, V& v, int32_t n) {
    // Kept apart from the body because the version 22 sound block lies between the two in the
    // record.
    if (n >= 23) {
        v.c(t.alpha_over_distance_);
        v.f(t.cull_start_distance_);
    }
    if (n >= 24) v.i(t.particle_stage_);
}

template <class T, class V>
void visitSound(T& t, V& v, int32_t n) {
    // Older records have no sound block, and the sound fields keep what they held.
    if (n < 22) return;
    v.b(t.attached_sound_);
    v.s(t.sound_group_);
    v.s(t.sound_event_);
    v.i(t.sound_stop_delay_);
}

}  // namespace

VehicleWheelParticleType::VehicleWheelParticleType() = default;

bool VehicleWheelParticleType::readBody(ByteReader& reader, int32_t version) {
    BodyReader v{reader};
    visitBody(*this, v, version);
    visitSound(*this, v, version);
    // Done only when everything so far was read, since the lookup needs the group and event names
    // just taken from the record.
    if (v.ok && version >= 22 && attached_sound_) initAttacheSound();
    visitTail(*this, v, version);
    // Counts the curves read successfully: a whole version 1 record gives 12, a version 24 record
    // 21.
    curves_read_ = v.curves;
    return v.ok;
}

bool VehicleWheelParticleType::readBinary(ByteReader& reader) {
    int32_t version = 0;
    const HeaderValidateResult header = reader.validateBufferAnyVersion(kRecordName, version);
    const std::string where = file_name_.empty() ? std::string("a wheel particle record") : file_name_;
    // A differing version is let through here because older records are still readable; the range
    // test below decides which ones.
    if (header != HEADER_VALID && header != HEADER_WRONG_VERSION) {
        LOG_ERROR(Log::LOADING, where + " refused: its header is not VW_PARTICLES");
        return false;
    }
    if (version < 1 || version > kRecordVersion) {
        LOG_ERROR(Log::LOADING, where + " refused: version " + std::to_string(version) + " is not 1 to 24");
        return false;
    }
    // Fields are filled in place, so a failure here or in the range check leaves this object
    // partly or wholly overwritten. Callers must discard it, as the effect's loader does by
    // clearing its list.
    if (!readBody(reader, version)) {
        LOG_ERROR(Log::LOADING, where + " (version " + std::to_string(version) +
                                    ") refused: it ends early or its material list claims more ids than it holds");
        return false;
    }
    const std::string bad = checkRanges();
    if (!bad.empty()) {
        LOG_ERROR(Log::LOADING, where + " refused: it names " + bad);
        return false;
    }
    return true;
}

// Returns the first bad value as words for the log message, or an empty string when all are in
// range. It runs after the whole record is read, so fields an old version lacks are checked with
// the values they already held.
std::string VehicleWheelParticleType::checkRanges() const {
    if (max_particles_ < 0 || max_particles_ > 10000) return "a particle limit of " + std::to_string(max_particles_);
    if (active_state_ < VWU_ACTIVE_WITHOUT_NITRO || active_state_ > VWU_ACTIVE_ANY_GROUND) {
        return "active state " + std::to_string(active_state_);
    }
    if (shader_effect_ < 0 || shader_effect_ > 9) return "shader effect " + std::to_string(shader_effect_);
    if (particle_stage_ < 0 || particle_stage_ > 3) return "particle stage " + std::to_string(particle_stage_);
    if (orientation_ < 0 || orientation_ > 5) return "orientation " + std::to_string(orientation_);
    // The product is taken in 64 bits: 65536 x 65536 would not fit in 32 and could slip under the
    // limit. An atlas of 64 x 64 is exactly 4096 and passes, 64 x 65 is refused.
    if (atlas_rows_ < 1 || atlas_columns_ < 1 || atlas_rows_ * static_cast<int64_t>(atlas_columns_) > 4096) {
        return "an atlas of no cells";
    }
    if (max_wheels_ < 0) return "a wheel count of " + std::to_string(max_wheels_);
    return {};
}

// Writing an older version drops every item introduced later; below 22, for instance, the sound is
// lost. A version out of range writes nothing, not even the header.
bool VehicleWheelParticleType::writeBinaryVersion(ByteWriter& writer, int32_t version) const {
    if (version < 1 || version > kRecordVersion) return false;
    writer.writeBufferValidate(kRecordName, version);
    BodyWriter v{writer};
    // Body, sound, tail: the order must match readBody.
    visitBody(*this, v, version);
    visitSound(*this, v, version);
    visitTail(*this, v, version);
    return true;
}

bool VehicleWheelParticleType::readBinaryFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes, kMaxFileBytes) != IOSTATUS_OK || bytes.size() > kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "wheel particle record " + path + " could not be read (or passes 16 MiB)");
        return false;
    }
    // Read into a copy, so a refused file leaves the record as it was.
    VehicleWheelParticleType read(*this);
    // Set on the copy before reading, because both the log messages and the sound lookup use it.
    read.file_name_ = path;
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    if (!read.readBinary(reader)) return false;
    *this = read;
    return true;
}

bool VehicleWheelParticleType::writeBinaryFile(const std::string& path) const {
    ByteWriter writer;
    // Switched on before the first write so that it covers the header as well as the fields.
    writer.enableEndianSwap(true);
    writeBinary(writer);
    IOEngine* io = IOEngine::getInstance();
    return io && io->writeEntireFileBlocking(path, writer) == IOSTATUS_OK;
}

void VehicleWheelParticleType::initAttacheSound() {
    // The lock is held over the lookup and the naming, and must be released on every path out. The
    // names are stored even when no sound instance exists, so the definition still says which
    // event it stands for.
    sound::SoundTools::lock();
    if (sound::SoundTools::hasInstance()) {
        sound::SoundTools::instance().getFMODEventDefinition(sound_definition_, sound_group_, sound_event_, true,
                                                             file_name_, "default", 0);
    }
    sound_definition_.group_name_ = sound_group_;
    sound_definition_.event_name_ = sound_event_;
    sound::SoundTools::unlock();
}

// Two records are equal when they serialize to the same bytes. State that is not written, such as
// file_name_ or curves_read_, does not count. Sizes are compared first, which keeps the byte
// comparison inside both buffers.
bool VehicleWheelParticleType::operator==(const VehicleWheelParticleType& o) const {
    ByteWriter a, b;
    writeBinary(a);
    o.writeBinary(b);
    return a.getBufferSize() == b.getBufferSize() &&
           std::equal(a.getBuffer(), a.getBuffer() + a.getBufferSize(), b.getBuffer());
}
