/*
 * Loads and saves environment particle types and runs their instances, on three levels: a
 * container holds effects and an effect holds systems. Reading goes down these levels, and a
 * refusal at one fails the levels above it. A type's createInstance builds the matching instance
 * tree, and frameMove then passes down from container to effect to system, where the updater gets
 * its intensity and the engine's particle system is queued to move and render. Instances hold a
 * reference to their type, and adding, removing or clearing also edits that shared type's list.
 * The camera position is static and has to be set before effects with an activation box can become
 * active.
 */
#include "ParticleModule/EnvironmentParticles.h"

#include <algorithm>

#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/EnvironmentParticleSystemUpdater.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleSystemEngine.h"

// Shared by all effect instances. Zero doubles as "no camera yet" in frameMove.
Point3D EnvironmentParticleEffectInstance::cam_pos_{0.0f, 0.0f, 0.0f};

// An empty name passes because it means no effect. Two dots or a colon are refused anywhere in the
// name, so "fx/rain" passes while "../rain", "c:rain" and even "a..b" do not.
bool isSafeParticleFileName(const std::string& name) {
    if (name.empty()) return true;
    if (name[0] == '/' || name[0] == '\\') return false;
    return name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

namespace {

// Checked in the system type's readBody; 0 is also accepted there.
constexpr int32_t kMaxParticlesPerSystem = 10000;

// Reads in order; after the first short read nothing more is taken.
struct Fields {
    ByteReader& r;
    bool ok = true;
    // The test of ok comes first, so after a failure the reader is not touched again and the
    // remaining members keep the values they had.
    void f(float& v) { ok = ok && r.readFloat(v); }
    void i(int32_t& v) { ok = ok && r.readInt(v); }
    void s16(int32_t& v) {
        int16_t s = 0;
        ok = ok && r.readShort(s);
        if (ok) v = s;  // sign-extended into the 32-bit member
    }
    void b(bool& v) { ok = ok && r.readBool(v); }
    void str(std::string& v) { ok = ok && r.readString(v); }
    void p(Point3D& v) { ok = ok && r.readPoint3D(v); }
    void c(FixedCurve& v) { ok = ok && v.readBinary(r); }
};

// False without an engine, on a failed read or when the file passes the size limit; the size is
// checked again on the bytes received.
bool readWholeFile(const std::string& path, std::string& bytes) {
    IOEngine* io = IOEngine::getInstance();
    return io &&
           io->readEntireFileBlocking(path, bytes, EnvironmentParticleContainerType::kMaxFileBytes) == IOSTATUS_OK &&
           bytes.size() <= EnvironmentParticleContainerType::kMaxFileBytes;
}

bool writeWholeFile(const std::string& path, const ByteWriter& writer) {
    IOEngine* io = IOEngine::getInstance();
    return io && io->writeEntireFileBlocking(path, writer) == IOSTATUS_OK;
}

template <class T>
bool readTypeFile(T& type, const std::string& path, const char* what) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        LOG_ERROR(Log::LOADING, std::string(what) + " " + path + " could not be read (or passes 16 MiB)");
        return false;
    }
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    // The record is read straight into the type's members, so after a refusal the type may be
    // partly filled and should not be used.
    if (!type.readBinary(reader)) {
        LOG_ERROR(Log::LOADING, std::string(what) + " " + path + " refused");
        return false;
    }
    return true;
}

template <class T>
bool writeTypeFile(const T& type, const std::string& path) {
    ByteWriter writer;
    writer.enableEndianSwap(true);
    // The record is built in memory first, so a type that cannot be written leaves the file on
    // disk untouched.
    if (!type.writeBinary(writer)) return false;
    return writeWholeFile(path, writer);
}

// Keeps a list free of nulls and duplicates; false means nothing was added.
template <class List, class Item>
bool appendOnce(List& list, const Item& item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

// Removes the first match only; false means the item was not in the list.
template <class List, class Item>
bool removeFirst(List& list, const Item& item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Creates the engine on first use; callers still have to handle null.
ParticleSystemEngine* particleEngine() {
    if (ParticleSystemEngine::instance_) return ParticleSystemEngine::instance_;
    return ParticleSystemEngine::ensureParticleEngine();
}

}  // namespace

// ---- system type ----

EnvironmentParticleSystemType::EnvironmentParticleSystemType() {
    size_curve_.setRange(0.0f, 1.0f);
    // A control point is a share of the curve's range, so 0.2 in the range 0 to 1 gives a default
    // size of 0.2.
    size_curve_.set({{FixedCurve::CP_LINEAR, 0.2f}});
}

// The instance takes a counted reference to this type, so the type must live on the heap under a
// ref_ptr and not on the stack.
ref_ptr<EnvironmentParticleSystemInstance> EnvironmentParticleSystemType::createInstance() {
    return ref_ptr<EnvironmentParticleSystemInstance>(
        new EnvironmentParticleSystemInstance(ref_ptr<EnvironmentParticleSystemType>(this)));
}

bool EnvironmentParticleSystemType::readBinary(ByteReader& reader) {
    int32_t version = 0;
    const HeaderValidateResult header = reader.validateBufferAnyVersion(kRecordName, version);
    // A wrong version is let through here because older records are still readable; the next line
    // sets the accepted range.
    if (header != HEADER_VALID && header != HEADER_WRONG_VERSION) return false;
    if (version < 1 || version > kRecordVersion) return false;
    return readBody(reader, version);
}

// The order of the reads is the file format and must match writeBinary. Later versions only append
// fields at the end, so an older record leaves those at their previous values.
bool EnvironmentParticleSystemType::readBody(ByteReader& reader, int32_t version) {
    Fields f{reader};
    f.str(name_);
    f.str(spawn_effect_name_);
    f.p(extent_);
    f.f(rotation_speed_);
    f.f(min_rotation_);
    f.f(max_rotation_);
    f.f(intensity_decay_);
    f.i(max_particles_);
    f.i(min_lifetime_);
    f.i(max_lifetime_);
    f.i(noise_type_);
    f.i(emitter_shape_);
    f.s16(tile_rows_);
    f.s16(tile_columns_);
    f.s16(orientation_);
    f.s16(frame_mode_);
    // Frames are stored as a row and two columns within it. In an atlas of 4 columns, row 2 with 1
    // and 3 gives frames 2 * 4 + 1 = 9 and 11. The column count must already have been read.
    int32_t row = 0, first = 0, last = 0;
    f.s16(row);
    f.s16(first);
    f.s16(last);
    if (f.ok) {
        first_frame_ = row * tile_columns_ + first;
        last_frame_ = row * tile_columns_ + last;
    }
    f.b(ground_clamp_);
    f.b(sort_to_camera_);
    // Curves carry no names in the record, so this order is what tells them apart. The reserved
    // ones have to be read too, or the curves after them would shift.
    for (FixedCurve* c :
         {&emission_rate_curve_, &reserved_curve_1_, &reserved_curve_2_, &size_curve_, &width_curve_, &alpha_curve_,
          &noise_scale_curve_, &noise_strength_curve_, &wind_curve_, &red_curve_, &green_curve_, &blue_curve_}) {
        f.c(*c);
    }
    if (version >= 2) {
        f.p(center_);
        f.p(base_velocity_);
    }
    if (version >= 3) f.s16(shader_effect_);
    // One test covers all the reads above, since ok stays false after the first short one. It
    // comes before the range checks, which would otherwise judge fields that were not read.
    if (!f.ok) {
        LOG_ERROR(Log::LOADING, "environment particle system " + name_ + " refused: its record ends early");
        return false;
    }
    // Later checks overwrite earlier ones, so the log names only the last problem found.
    std::string bad;
    if (max_particles_ < 0 || max_particles_ > kMaxParticlesPerSystem) bad = "a particle limit out of 0 to 10000";
    // Both factors come from 16-bit values, so their product cannot overflow 32 bits. The frame
    // and tile math relies on at least one row and one column.
    if (tile_rows_ < 1 || tile_columns_ < 1 || tile_rows_ * tile_columns_ > 4096) bad = "an atlas of no cells";
    if (orientation_ < 0 || orientation_ > 5) bad = "orientation " + std::to_string(orientation_);
    if (shader_effect_ < 0 || shader_effect_ > 9) bad = "shader effect " + std::to_string(shader_effect_);
    // Must be checked before initSubParticleEffect, which loads the file of that name.
    if (!isSafeParticleFileName(spawn_effect_name_)) bad = "a spawn effect outside the media folder";
    if (!bad.empty()) {
        LOG_ERROR(Log::LOADING, "environment particle system " + name_ + " refused: it names " + bad);
        return false;
    }
    initSubParticleEffect();
    return true;
}

// Writes the newest version, whatever version the type was read from.
bool EnvironmentParticleSystemType::writeBinary(ByteWriter& w) const {
    w.writeBufferValidate(kRecordName, kRecordVersion);
    w.writeString(name_);
    w.writeString(spawn_effect_name_);
    w.writePoint3D(extent_);
    w.writeFloat(rotation_speed_);
    w.writeFloat(min_rotation_);
    w.writeFloat(max_rotation_);
    w.writeFloat(intensity_decay_);
    w.writeInt(max_particles_);
    w.writeInt(min_lifetime_);
    w.writeInt(max_lifetime_);
    w.writeInt(noise_type_);
    w.writeInt(emitter_shape_);
    // The row is written as 0 and the frames as absolute numbers. Reading computes 0 * columns + 9
    // = 9, so the frames survive the round trip although the stored form may differ.
    for (int32_t v : {tile_rows_, tile_columns_, orientation_, frame_mode_, 0, first_frame_, last_frame_}) {
        w.writeShort(static_cast<int16_t>(v));
    }
    w.writeBool(ground_clamp_);
    w.writeBool(sort_to_camera_);
    // Same order as the list in readBody; change both together and raise the record version.
    for (const FixedCurve* c :
         {&emission_rate_curve_, &reserved_curve_1_, &reserved_curve_2_, &size_curve_, &width_curve_, &alpha_curve_,
          &noise_scale_curve_, &noise_strength_curve_, &wind_curve_, &red_curve_, &green_curve_, &blue_curve_}) {
        c->writeBinary(w);
    }
    w.writePoint3D(center_);
    w.writePoint3D(base_velocity_);
    w.writeShort(static_cast<int16_t>(shader_effect_));
    return true;
}

bool EnvironmentParticleSystemType::readFile(const std::string& path) {
    return readTypeFile(*this, path, "environment particle system");
}
bool EnvironmentParticleSystemType::writeFile(const std::string& path) const { return writeTypeFile(*this, path); }

void EnvironmentParticleSystemType::initSubParticleEffect() {
    // Dropped first, so an empty name or a missing resource engine leaves no effect from an
    // earlier load behind.
    spawn_effect_ = ref_ptr<ParticleEffectType>();
    if (spawn_effect_name_.empty()) return;
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (resources) spawn_effect_ = resources->loadAs<ParticleEffectType>(spawn_effect_name_, true);
}

// ---- effect type ----

ref_ptr<EnvironmentParticleEffectInstance> EnvironmentParticleEffectType::createInstance() {
    return ref_ptr<EnvironmentParticleEffectInstance>(
        new EnvironmentParticleEffectInstance(ref_ptr<EnvironmentParticleEffectType>(this)));
}

bool EnvironmentParticleEffectType::addEnvironmentParticleSystemType(
    const ref_ptr<EnvironmentParticleSystemType>& type) {
    return appendOnce(system_types_, type);
}
bool EnvironmentParticleEffectType::removeEnvironmentParticleSystemType(
    const ref_ptr<EnvironmentParticleSystemType>& type) {
    return removeFirst(system_types_, type);
}

bool EnvironmentParticleEffectType::readBinary(ByteReader& reader) {
    int32_t version = 0;
    const HeaderValidateResult header = reader.validateBufferAnyVersion(kRecordName, version);
    // As for systems, an older version is not an error by itself; the version number picks the
    // reader below.
    if (header != HEADER_VALID && header != HEADER_WRONG_VERSION) return false;
    if (version == 1) return readBinaryV1(reader);
    if (version == 2) return readBinaryV2(reader);
    return false;
}

bool EnvironmentParticleEffectType::readBody(ByteReader& reader, int32_t version) {
    Fields f{reader};
    // The count is checked against the bytes left before anything is allocated: at 8 bytes per
    // record, 80 remaining bytes allow at most 10 systems.
    int32_t count = 0;
    f.b(user_flag_);
    f.str(name_);
    f.i(count);
    if (!f.ok) return false;
    // Each system record takes at least its header: a count the bytes cannot hold is a lie.
    if (count > kMaxSystems || (count > 0 && static_cast<uint32_t>(count) > reader.getRemainingSize() / 8u)) {
        LOG_ERROR(Log::LOADING,
                  "environment particle effect " + name_ + " refused: it claims " + std::to_string(count) + " systems");
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        ref_ptr<EnvironmentParticleSystemType> system(new EnvironmentParticleSystemType());
        // One refused system refuses the whole effect. Systems read before it stay in the list.
        if (!system->readBinary(reader)) return false;
        // These systems are built here and not loaded through the resource engine, so their valid
        // flag is set by hand.
        system->setValid(true);
        system_types_.push_back(system);
    }
    // These fields follow the systems in the record, so they can only be read once all systems
    // have been taken.
    if (version >= 2) {
        f.p(activation_center_);
        f.p(activation_half_size_);
        f.i(activation_mode_);
        f.f(intensity_decay_);
        f.f(initial_intensity_);
    }
    if (!f.ok) {
        LOG_ERROR(Log::LOADING, "environment particle effect " + name_ + " refused: its record ends early");
        return false;
    }
    // The mode comes from the file as a plain integer; frameMove would treat an unknown one as
    // inactive.
    if (activation_mode_ < ACTIVE_ALWAYS || activation_mode_ > ACTIVE_OUTSIDE_BOX) {
        LOG_ERROR(Log::LOADING, "environment particle effect " + name_ + " refused: activation mode " +
                                    std::to_string(activation_mode_) + " is not 0 to 2");
        return false;
    }
    return true;
}

// The count must equal the number of records that follow, since readBody has no other end marker.
bool EnvironmentParticleEffectType::writeBinary(ByteWriter& w) const {
    w.writeBufferValidate(kRecordName, kRecordVersion);
    w.writeBool(user_flag_);
    w.writeString(name_);
    w.writeInt(static_cast<int32_t>(system_types_.size()));
    for (const ref_ptr<EnvironmentParticleSystemType>& s : system_types_) {
        if (!s->writeBinary(w)) return false;
    }
    w.writePoint3D(activation_center_);
    w.writePoint3D(activation_half_size_);
    w.writeInt(activation_mode_);
    w.writeFloat(intensity_decay_);
    w.writeFloat(initial_intensity_);
    return true;
}

bool EnvironmentParticleEffectType::readFile(const std::string& path) {
    return readTypeFile(*this, path, "environment particle effect");
}
bool EnvironmentParticleEffectType::writeFile(const std::string& path) const { return writeTypeFile(*this, path); }

// ---- container type ----

ref_ptr<EnvironmentParticleContainerInstance> EnvironmentParticleContainerType::createInstance() {
    return ref_ptr<EnvironmentParticleContainerInstance>(
        new EnvironmentParticleContainerInstance(ref_ptr<EnvironmentParticleContainerType>(this)));
}

bool EnvironmentParticleContainerType::addEnvironmentParticleEffectType(
    const ref_ptr<EnvironmentParticleEffectType>& type) {
    return appendOnce(effect_types_, type);
}
bool EnvironmentParticleContainerType::removeEnvironmentParticleEffectType(
    const ref_ptr<EnvironmentParticleEffectType>& type) {
    return removeFirst(effect_types_, type);
}

bool EnvironmentParticleContainerType::readBinary(ByteReader& reader) {
    // Unlike the system and effect readers, this one takes a single version.
    if (reader.validateBuffer(kRecordName, kRecordVersion) != HEADER_VALID) return false;
    int32_t count = 0;
    if (!reader.readInt(count)) return false;
    // The same bound as in the effect reader: with 40 bytes left, a claim of 6 effects is refused
    // because only 5 headers of 8 bytes could fit.
    if (count > kMaxEffects || (count > 0 && static_cast<uint32_t>(count) > reader.getRemainingSize() / 8u)) {
        LOG_ERROR(Log::LOADING,
                  "environment particle container refused: it claims " + std::to_string(count) + " effects");
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        ref_ptr<EnvironmentParticleEffectType> effect(new EnvironmentParticleEffectType());
        // A refused effect fails the container, though the effects already appended remain in it.
        if (!effect->readBinary(reader)) return false;
        effect->setValid(true);
        effect_types_.push_back(effect);
    }
    return true;
}

bool EnvironmentParticleContainerType::writeBinary(ByteWriter& w) const {
    w.writeBufferValidate(kRecordName, kRecordVersion);
    w.writeInt(static_cast<int32_t>(effect_types_.size()));
    for (const ref_ptr<EnvironmentParticleEffectType>& e : effect_types_) {
        if (!e->writeBinary(w)) return false;
    }
    return true;
}

bool EnvironmentParticleContainerType::readFile(const std::string& path) {
    return readTypeFile(*this, path, "environment particle container");
}
bool EnvironmentParticleContainerType::writeFile(const std::string& path) const { return writeTypeFile(*this, path); }

// ---- system instance ----

EnvironmentParticleSystemInstance::EnvironmentParticleSystemInstance(const ref_ptr<EnvironmentParticleSystemType>& type)
    : type_(type) {
    ParticleSystemEngine* engine = particleEngine();
    updater_ = new EnvironmentParticleSystemUpdater(type_);
    if (!engine) {
        // Nobody has taken the updater over yet, so it is deleted here. Both pointers end up null,
        // and the other methods rely on the updater being there whenever the particle system is.
        delete updater_;
        updater_ = nullptr;
        return;
    }
    // From this call on the engine side owns the updater, whether it succeeds or refuses.
    particle_system_ = engine->createParticleSystem(type_->max_particles_, 7, updater_, type_->shader_effect_, 1);
    if (!particle_system_) {
        updater_ = nullptr;  // the engine refused and deleted it
        return;
    }
    particle_system_->SetDoSortedFrameMove(type_->sort_to_camera_);
}

EnvironmentParticleSystemInstance::~EnvironmentParticleSystemInstance() {
    // Must come before the delete: the updater outlives this instance, and with emission off it
    // can no longer create particles.
    if (updater_) updater_->setEmitEnabled(false);
    delete particle_system_;  // hands the updater to the engine
}

// The frame time is not used; the system is only queued here. Update and render are independent,
// and with emit off the living particles still move and fade out.
void EnvironmentParticleSystemInstance::frameMove(float, bool emit, bool update, bool render) {
    if (!particle_system_) return;
    updater_->setEmitEnabled(emit);
    if (update) particle_system_->deferedFrameMove(true, true);
    if (render) particle_system_->deferedRender();
}

void EnvironmentParticleSystemInstance::setIntensity(float intensity) {
    // The updater expects 0 to 1, so values outside are clamped here.
    if (updater_) updater_->setIntensity(std::clamp(intensity, 0.0f, 1.0f));
}

void EnvironmentParticleSystemInstance::setEmitterVelocity(const Point3D& velocity) {
    if (updater_) updater_->setEmitterVelocity(velocity);
}

// The limit is held in two places. EmitParticles tests the updater's copy, so changing only the
// particle system would leave births at the old limit.
void EnvironmentParticleSystemInstance::setMaxParticles(int count) {
    if (particle_system_) particle_system_->SetMaxParticles(count);
    if (updater_) updater_->setMaxParticles(count);
}

// False when there is no engine or no particle system. The engine is told first, then the updater
// records the effect for itself.
bool EnvironmentParticleSystemInstance::setShaderEffect(int32_t effect) {
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    if (!engine || !particle_system_) return false;
    engine->changeParticleSystemShaderEffect(particle_system_, effect, 1);
    return updater_->setShaderEffect(effect);
}

int EnvironmentParticleSystemInstance::getNumParticles() const { return updater_ ? updater_->GetCurrentActive() : 0; }

// ---- effect instance ----

EnvironmentParticleEffectInstance::EnvironmentParticleEffectInstance(const ref_ptr<EnvironmentParticleEffectType>& type)
    : type_(type) {
    // One instance per type in the list. Types added to the effect type later do not reach
    // instances that already exist.
    for (const ref_ptr<EnvironmentParticleSystemType>& s : type_->system_types_)
        systems_.push_back(s->createInstance());
    // Has to follow the loop, because setIntensity hands the value on to the systems present at
    // that moment.
    setIntensity(type_->initial_intensity_);
}

// Static, so one call per frame serves every effect: the position feeds the activation boxes and
// the full frame feeds the updaters.
void EnvironmentParticleEffectInstance::setCameraParameters(const AbstractCamera& camera) {
    cam_pos_ = camera.getPosition();
    EnvironmentParticleSystemUpdater::setCamera(camera);
}

// Works out whether the effect is active, moves the fade towards that state, passes the faded
// intensity to the systems and queues them. The decay at the end therefore takes effect on the
// next call.
void EnvironmentParticleEffectInstance::frameMove(float frameTime, bool emit, bool update, bool render) {
    const EnvironmentParticleEffectType& t = *type_;
    bool active = false;
    if (t.activation_mode_ == EnvironmentParticleEffectType::ACTIVE_ALWAYS) {
        active = true;
    } else if ((t.activation_mode_ == EnvironmentParticleEffectType::ACTIVE_INSIDE_BOX ||
                t.activation_mode_ == EnvironmentParticleEffectType::ACTIVE_OUTSIDE_BOX) &&
               !cam_pos_.isZero()) {
        // The box includes its faces: with a centre of 0 and a half size of 10, a camera at 10 on
        // an axis is still inside. With the camera position at zero neither box mode is reached,
        // and the effect fades out.
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const float c = t.activation_center_[k], h = t.activation_half_size_[k];
            inside = inside && cam_pos_[k] >= c - h && cam_pos_[k] <= c + h;
        }
        active = t.activation_mode_ == EnvironmentParticleEffectType::ACTIVE_INSIDE_BOX ? inside : !inside;
    }
    // The fade runs over one second of frame time (milliseconds).
    const float step = frameTime * 0.001f;
    // A frame of 16 ms moves the fade by 0.016, and a full change takes 1000 ms. The limits keep
    // it in 0 to 1.
    fade_ = active ? std::min(fade_ + step, 1.0f) : std::max(fade_ - step, 0.0f);
    // Sends the unchanged intensity again so that the new fade reaches the systems. It also
    // replaces the updaters' own copies, which EmitParticles has decayed in the meantime.
    setIntensity(intensity_);
    for (const ref_ptr<EnvironmentParticleSystemInstance>& s : systems_) {
        // A system the engine refused has neither a particle system nor an updater, so one test
        // covers both.
        if (!s || !s->getParticleSystem()) continue;
        if (visible_) {
            s->getUpdater()->setEmitEnabled(emit);
            if (update) s->getParticleSystem()->deferedFrameMove(true, true);
            if (render) s->getParticleSystem()->deferedRender();
        } else {
            // A hidden effect keeps moving its particles so that they age and end, but it creates
            // and draws none.
            s->getUpdater()->setEmitEnabled(false);
            if (update) s->getParticleSystem()->deferedFrameMove(true, true);
        }
    }
    // Applied per call and not per second: with a decay of 0.1 the intensity goes 1, 0.9, 0.81.
    intensity_ *= 1.0f - t.intensity_decay_;
}

void EnvironmentParticleEffectInstance::setIntensity(float intensity) {
    // Stored without a clamp; only the product with the fade is limited. An intensity of 2 at a
    // fade of 0.25 is passed on as 0.5.
    intensity_ = intensity;
    for (const ref_ptr<EnvironmentParticleSystemInstance>& s : systems_) {
        if (s) s->setIntensity(std::clamp(intensity * fade_, 0.0f, 1.0f));
    }
}

void EnvironmentParticleEffectInstance::setEmitterVelocity(const Point3D& velocity) {
    for (const ref_ptr<EnvironmentParticleSystemInstance>& s : systems_) {
        if (s) s->setEmitterVelocity(velocity);
    }
}

int EnvironmentParticleEffectInstance::getNumParticles() const {
    int n = 0;
    for (const ref_ptr<EnvironmentParticleSystemInstance>& s : systems_) n += s ? s->getNumParticles() : 0;
    return n;
}

bool EnvironmentParticleEffectInstance::addParticleSystem(const std::string& name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<EnvironmentParticleSystemType> type = resources
                                                      ? resources->loadAs<EnvironmentParticleSystemType>(name, true)
                                                      : ref_ptr<EnvironmentParticleSystemType>();
    // Without a resource engine or a loadable type nothing changes and the caller gets false.
    if (!type) return false;
    return addParticleSystem(type->createInstance());
}

bool EnvironmentParticleEffectInstance::addParticleSystem(const ref_ptr<EnvironmentParticleSystemInstance>& system) {
    if (!system) return false;
    systems_.push_back(system);
    // Also adds the type to the shared effect type, so effects created from it later contain this
    // system. A type already listed is not added twice, while the instance list accepts repeats.
    type_->addEnvironmentParticleSystemType(ref_ptr<EnvironmentParticleSystemType>(system->getType()));
    return true;
}

bool EnvironmentParticleEffectInstance::removeParticleSystem(const ref_ptr<EnvironmentParticleSystemInstance>& system) {
    // The type's list is touched only if the instance was really part of this effect.
    if (!removeFirst(systems_, system)) return false;
    type_->removeEnvironmentParticleSystemType(ref_ptr<EnvironmentParticleSystemType>(system->getType()));
    return true;
}

// Empties the effect and also its shared type, so instances created from the type afterwards start
// empty.
void EnvironmentParticleEffectInstance::clear(bool keep) {
    type_->system_types_.clear();
    if (keep) {
        // Holds the references, so the systems outlive the clear, but frameMove no longer reaches
        // them. A second clear with keep replaces them with whatever is present then.
        retained_systems_ = systems_;
    } else {
        // Drops systems kept by an earlier clear; those nobody else holds are destroyed.
        retained_systems_.clear();
    }
    systems_.clear();
}

// ---- container instance ----

EnvironmentParticleContainerInstance::EnvironmentParticleContainerInstance(
    const ref_ptr<EnvironmentParticleContainerType>& type)
    : type_(type) {
    for (const ref_ptr<EnvironmentParticleEffectType>& e : type_->effect_types_)
        effects_.push_back(e->createInstance());
}

void EnvironmentParticleContainerInstance::setCameraParameters(const AbstractCamera& camera) {
    EnvironmentParticleEffectInstance::setCameraParameters(camera);
}

void EnvironmentParticleContainerInstance::frameMove(float frameTime, bool emit, bool update, bool render) {
    for (const ref_ptr<EnvironmentParticleEffectInstance>& e : effects_) {
        // A hidden container still passes update on, so its effects go on fading and their
        // particles go on ageing without births or drawing.
        if (e) e->frameMove(frameTime, visible_ && emit, update, visible_ && render);
    }
}

// Effects are numbered from 1 here: number 3 is effects_[2], and 0 or a number past the end does
// nothing. getParticleEffect below counts from 0 instead.
void EnvironmentParticleContainerInstance::setIntensity(unsigned effectNumber, float intensity) {
    if (effectNumber == 0 || effectNumber > effects_.size()) return;
    if (effects_[effectNumber - 1]) effects_[effectNumber - 1]->setIntensity(intensity);
    // The sound is tied to this call and not to the particles, so it can start even if the effect
    // draws nothing.
    if (!isDirtHit(effectNumber, intensity)) return;
    AudioEngine* audio = particle_host::audio();
    // Without an audio engine or sound manager the hit stays silent.
    sound::SplitScreenSoundManager* sounds = audio ? audio->getSplitScreenSoundManager() : nullptr;
    if (sounds) sounds->startSFX(kDirtSound, true, true, 0.0f, false);
}

void EnvironmentParticleContainerInstance::setEmitterVelocity(const Point3D& velocity) {
    for (const ref_ptr<EnvironmentParticleEffectInstance>& e : effects_) {
        if (e) e->setEmitterVelocity(velocity);
    }
}

int EnvironmentParticleContainerInstance::getNumParticles() const {
    int n = 0;
    for (const ref_ptr<EnvironmentParticleEffectInstance>& e : effects_) n += e ? e->getNumParticles() : 0;
    return n;
}

// The pointer is borrowed: the container keeps the reference, so it may dangle once the effect is
// removed. An index past the end gives null.
EnvironmentParticleEffectInstance* EnvironmentParticleContainerInstance::getParticleEffect(unsigned index) const {
    return index < effects_.size() ? effects_[index].get() : nullptr;
}

bool EnvironmentParticleContainerInstance::addParticleSystem(const std::string& name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<EnvironmentParticleEffectType> type = resources
                                                      ? resources->loadAs<EnvironmentParticleEffectType>(name, true)
                                                      : ref_ptr<EnvironmentParticleEffectType>();
    if (!type) return false;
    return addParticleSystem(type->createInstance());
}

bool EnvironmentParticleContainerInstance::addParticleSystem(const ref_ptr<EnvironmentParticleEffectInstance>& effect) {
    if (!effect) return false;
    effects_.push_back(effect);
    // The shared container type gets the effect's type as well, once, so containers created from
    // it later include the effect.
    type_->addEnvironmentParticleEffectType(effect->getType());
    return true;
}

bool EnvironmentParticleContainerInstance::addParticleSystemContainer(
    const ref_ptr<EnvironmentParticleContainerInstance>& other) {
    if (!other) return false;
    // A copy, because other may be this same container: addParticleSystem appends to effects_,
    // which would invalidate a loop running over it. The other container keeps its effects, so
    // both then hold the same instances.
    const std::vector<ref_ptr<EnvironmentParticleEffectInstance>> effects = other->effects_;
    for (const ref_ptr<EnvironmentParticleEffectInstance>& e : effects) addParticleSystem(e);
    return true;
}

bool EnvironmentParticleContainerInstance::removeParticleSystem(
    const ref_ptr<EnvironmentParticleEffectInstance>& effect) {
    // An effect that is not in this container leaves the type's list alone.
    if (!removeFirst(effects_, effect)) return false;
    type_->removeEnvironmentParticleEffectType(effect->getType());
    return true;
}

// Works like the effect's clear, one level up: the shared type is emptied too, and kept effects
// stay alive without being moved.
void EnvironmentParticleContainerInstance::clear(bool keep) {
    type_->effect_types_.clear();
    if (keep) {
        retained_effects_ = effects_;
    } else {
        retained_effects_.clear();
    }
    effects_.clear();
}
