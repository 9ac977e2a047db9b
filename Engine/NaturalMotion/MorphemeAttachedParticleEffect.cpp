/*
 * Moves looping particle effects along with a character's bone or a mesh, and loads and saves
 * lists of them. Each frame the container passes every effect the factors of its mode; the effect
 * rebinds if its target changed, fetches the pose and runs its particle instance in
 * updateWithPose. Animation events arrive between frames through onEvent and only change the run
 * time and the stop flag, which the next frame turns into a decision to emit. An effect needs
 * createInstance before its updates do anything, and a bound character must stay alive until
 * unbind.
 */
#include "NaturalMotion/MorphemeAttachedParticleEffect.h"

#include <algorithm>

#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "ParticleModule/EnvironmentParticles.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"

namespace {
// Flag on a mesh instance that makes the container recalculate the mesh poses before its effects
// read them.
constexpr uint32_t kMeshPosesStale = 0x400;

bool contains(const std::vector<int32_t>& list, int32_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// Reads fields in sequence with a sticky result: after the first failure ok stays false and the
// short-circuit skips the later reads, so a caller can read many fields and test ok once.
struct Fields {
    ByteReader& r;
    bool ok = true;
    void f(float& v) { ok = ok && r.readFloat(v); }
    void i(int32_t& v) { ok = ok && r.readInt(v); }
    void str(std::string& v) { ok = ok && r.readString(v); }
    void list(std::vector<int32_t>& out) {
        int32_t n = 0;
        i(n);
        if (!ok) return;
        // Checked before the vector is sized, so a damaged count cannot cause a large allocation.
        // Each value takes 4 bytes: with 40 bytes left, a count of 10 passes and 11 fails. The
        // negative test comes first because the cast would turn such a count into a huge one.
        if (n < 0 || n > MorphemeAttachedParticleEffect::kMaxEvents ||
            static_cast<uint32_t>(n) > r.getRemainingSize() / 4u) {
            ok = false;
            return;
        }
        out.assign(static_cast<size_t>(n), 0);
        for (int32_t& v : out) i(v);
    }
};
}  // namespace

// ---- one effect ----

MorphemeAttachedParticleEffect::MorphemeAttachedParticleEffect() = default;

MorphemeAttachedParticleEffect::~MorphemeAttachedParticleEffect() { unbind(); }

// Calls into the bound character, so it must run while that character still exists. The character
// keeps raw pointers to this object, which is why the destructor comes here too. Calling it when
// nothing is bound does nothing.
void MorphemeAttachedParticleEffect::unbind() {
    if (character_) {
        character_->removeOnHitCallback(this);
        character_->removeOnEventCallback(this);
    }
    character_ = nullptr;
}

void MorphemeAttachedParticleEffect::createInstance() {
    if (!effect_type_) effect_type_ = ref_ptr<ParticleEffectType>(new ParticleEffectType());
    ref_ptr<EntityNodeInstance> made = effect_type_->createInstance(matrix_t(), nullptr, nullptr);
    // The type hands back the base class, hence the cast; made keeps its reference until instance_
    // has taken one.
    instance_ = ref_ptr<ParticleEffectInstance>(static_cast<ParticleEffectInstance*>(made.get()));
    if (instance_) instance_->setLoop(true);
}

// With the default velocity_scale_ of 0 the emitter receives a zero velocity, whatever the caller
// passes.
void MorphemeAttachedParticleEffect::setEmitterVelocity(const Point3D& v) {
    if (instance_) instance_->setEmitterVelocity(v * velocity_scale_);
}

int32_t MorphemeAttachedParticleEffect::getNumParticles() const { return instance_ ? instance_->getNumParticles() : 0; }

void MorphemeAttachedParticleEffect::resetTrails() {
    if (instance_) instance_->resetTrails();
}

// Only mode 1 listens to events. A filter of -1 lets any track or id through. Nothing is emitted
// here: the outcome waits in run_time_ and stop_requested_ for updateWithPose.
void MorphemeAttachedParticleEffect::onEvent(int32_t track, int32_t id, float weight, int32_t userData) {
    if (mode_ != 1) return;
    if (track_filter_ != -1 && track != track_filter_) return;
    if (id_filter_ != -1 && id != id_filter_) return;
    // The weight window applies only when min is below max, so the default 0 and 0 accepts every
    // weight. Both ends are excluded: with 0.2 and 0.8, a weight of 0.5 passes and 0.2 does not.
    if (min_weight_ < max_weight_ && !(weight > min_weight_ && weight < max_weight_)) return;
    // Stop is tested first, so a value found in both lists stops.
    if (contains(stop_events_, userData)) {
        stop_requested_ = true;
    } else if (contains(start_events_, userData)) {
        // Triggers add up: two events at the default duration of 100 give 200 ms of run time.
        run_time_ += static_cast<float>(trigger_duration_);
    }
}

void MorphemeAttachedParticleEffect::update(MorphemeCharacterInstance& c, bool emit, bool update, bool render,
                                            float intensity, float alpha, float frameTimeMs) {
    if (!instance_) return;
    if (needs_bind_ || &c != character_) {
        // Must come before character_ is overwritten, or the previous character would keep calling
        // this object.
        unbind();
        c.addOnHitCallback(this);
        c.addOnEventCallback(this);
        character_ = &c;
        bone_index_ = c.getBoneIndex(bone_name_);
        instance_->resetLoop();
        needs_bind_ = false;
    }
    // Forgets the mesh so that a later mesh update binds again; bone_index_ now counts bones and
    // would pick the wrong mesh.
    mesh_instance_ = nullptr;
    if (bone_index_ < 0) return;  // no such bone: idle until bound again
    updateWithPose(c.getBonePose(bone_index_), emit, update, render, intensity, alpha, frameTimeMs);
}

void MorphemeAttachedParticleEffect::update(M3DInstance& m, bool emit, bool update, bool render, float intensity,
                                            float alpha, float frameTimeMs) {
    if (!instance_ || !m.getBase()) return;
    if (needs_bind_ || &m != mesh_instance_) {
        // Also drops the callbacks of a character the effect followed before, since a mesh sends
        // no events.
        unbind();
        mesh_instance_ = &m;
        bone_index_ = m.getMeshID(bone_name_);
        instance_->resetLoop();
        needs_bind_ = false;
    }
    character_ = nullptr;
    // A negative index must not reach the unsigned cast below.
    if (bone_index_ < 0) return;
    updateWithPose(m.getMeshPose(static_cast<uint32_t>(bone_index_)), emit, update, render, intensity, alpha,
                   frameTimeMs);
}

// Sets the pose before moving the frame, so particles emitted in this frame start from the current
// position. Both branches call frameMove, which lets particles already in flight go on when
// emission is off.
void MorphemeAttachedParticleEffect::updateWithPose(const matrix_t& pose, bool emit, bool update, bool render,
                                                    float intensity, float alpha, float frameTimeMs) {
    if (!instance_) return;
    instance_->setGlobalPose(pose);
    // A factor at or below zero forces emission off and resets the loop. Run time is not counted
    // down here, so a trigger received meanwhile keeps its full duration.
    if (intensity <= 0.0f || alpha <= 0.0f) {
        instance_->resetLoop();
        instance_->setIntensityFactor(intensity);
        instance_->setAlphaFactor(alpha);
        instance_->frameMove(frameTimeMs, false, update, render);
        emitted_last_frame_ = false;
    } else {
        bool doEmit = emit;
        if (mode_ == 1 || mode_ == 2) {
            // Decided before the countdown, so a remainder shorter than a frame still emits. With
            // 100 ms and frames of 16 ms, the seventh frame starts with 4 ms left, emits, and
            // leaves 0.
            const bool runs = run_time_ > 0.0f && !stop_requested_;
            run_time_ = std::max(run_time_ - frameTimeMs, 0.0f);
            // Run time can only narrow the caller's emit flag; it never turns emission on by
            // itself.
            doEmit = emit && runs;
        }
        instance_->setIntensityFactor(intensity);
        instance_->setAlphaFactor(alpha);
        instance_->frameMove(frameTimeMs, doEmit, update, render);
        emitted_last_frame_ = doEmit;
    }
    // A stop request counts for one frame and is cleared even if the factors had already silenced
    // the effect.
    stop_requested_ = false;
}

bool MorphemeAttachedParticleEffect::readBinary(ByteReader& reader) {
    int32_t version = 0;
    const HeaderValidateResult header = reader.validateBufferAnyVersion(kRecordName, version);
    // A wrong-version header is let through because version 1 records are still readable; the
    // range test on version then decides.
    if ((header != HEADER_VALID && header != HEADER_WRONG_VERSION) || version < 1 || version > kRecordVersion) {
        LOG_ERROR(Log::LOADING, "attached particle effect refused: not a MORPH_PARTICLES record of version 1 or 2");
        return false;
    }
    return readBody(reader, version);
}

// Reads the fields in the order writeBinary puts them. Fields are overwritten as they are read, so
// after a failure the effect holds a mixture and should be dropped, as the container does.
bool MorphemeAttachedParticleEffect::readBody(ByteReader& reader, int32_t version) {
    Fields f{reader};
    std::string bone;
    f.str(bone);
    f.str(effect_file_);
    f.f(velocity_scale_);
    // Tested early because the file name decides what the following bytes are.
    if (!f.ok) return false;
    if (!isSafeParticleFileName(effect_file_)) {
        LOG_ERROR(Log::LOADING,
                  "attached particle effect refused: its effect \"" + effect_file_ + "\" leaves the media folder");
        return false;
    }
    setBoneName(bone);
    // An empty file name means the effect type is embedded at this point of the record, and it has
    // to be read for the later fields to line up. Otherwise the name becomes a path: "smoke" loads
    // particle_config/smoke.pfx under the media prefix.
    if (effect_file_.empty()) {
        ref_ptr<ParticleEffectType> inline_type(new ParticleEffectType());
        if (!inline_type->readBinary(reader)) return false;
        effect_type_ = inline_type;
    } else if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        effect_type_ = resources->loadAs<ParticleEffectType>(
            std::string(IO_MEDIA_PREFIX) + "particle_config/" + effect_file_ + ".pfx", true);
    }
    f.i(mode_);
    f.str(name_);
    f.str(note_);
    f.i(track_filter_);
    f.i(id_filter_);
    f.i(trigger_duration_);
    // The two filters occur twice in the record and the second pair wins; writeBinary stores the
    // same values in both places.
    f.i(track_filter_);
    f.i(id_filter_);
    // Version 1 has a single start value before the weights and no stop values. Version 2 puts the
    // weights first, then two counted lists.
    if (version == 1) {
        int32_t start = 0;
        f.i(start);
        if (f.ok) start_events_.assign(1, start);
        stop_events_.clear();
        f.f(min_weight_);
        f.f(max_weight_);
    } else {
        f.f(min_weight_);
        f.f(max_weight_);
        f.list(start_events_);
        f.list(stop_events_);
    }
    // Covers every field since the mode, as the reader's result is sticky.
    if (!f.ok) {
        LOG_ERROR(Log::LOADING, "attached particle effect " + name_ +
                                    " refused: its record ends early or its event "
                                    "counts are more than it holds");
        return false;
    }
    if (mode_ < 0 || mode_ >= kNumModes) {
        LOG_ERROR(Log::LOADING,
                  "attached particle effect " + name_ + " refused: mode " + std::to_string(mode_) + " is not 0 to 7");
        return false;
    }
    return true;
}

// Writes the version 2 layout, also for an effect that was loaded from version 1.
bool MorphemeAttachedParticleEffect::writeBinary(ByteWriter& w) const {
    w.writeBufferValidate(kRecordName, kRecordVersion);
    w.writeString(bone_name_);
    w.writeString(effect_file_);
    w.writeFloat(velocity_scale_);
    if (effect_file_.empty()) {
        if (effect_type_) {
            effect_type_->writeBinary(w);
        } else {
            // The reader expects an embedded type after an empty file name, so a default one is
            // written when the effect has none.
            ParticleEffectType().writeBinary(w);
        }
    }
    w.writeInt(mode_);
    w.writeString(name_);
    w.writeString(note_);
    for (int32_t v : {track_filter_, id_filter_, trigger_duration_, track_filter_, id_filter_}) w.writeInt(v);
    w.writeFloat(min_weight_);
    w.writeFloat(max_weight_);
    for (const std::vector<int32_t>* list : {&start_events_, &stop_events_}) {
        w.writeInt(static_cast<int32_t>(list->size()));
        for (int32_t v : *list) w.writeInt(v);
    }
    return true;
}

// ---- the container ----

MorphemeAttachedParticleEffectContainer::MorphemeAttachedParticleEffectContainer() = default;

MorphemeAttachedParticleEffectContainer::~MorphemeAttachedParticleEffectContainer() { clear(); }

MorphemeAttachedParticleEffect* MorphemeAttachedParticleEffectContainer::addEffect() {
    auto* e = new MorphemeAttachedParticleEffect();
    // The list stores raw pointers and holds one reference on each by hand; removeEffect and clear
    // give it back. A caller that keeps the returned pointer beyond that needs its own reference.
    e->ref();
    effects_.push_back(e);
    return e;
}

bool MorphemeAttachedParticleEffectContainer::removeEffect(size_t index) {
    if (index >= effects_.size()) return false;
    effects_[index]->unref();
    // Later effects move down by one, so indices kept by a caller change.
    effects_.erase(effects_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool MorphemeAttachedParticleEffectContainer::removeEffect(MorphemeAttachedParticleEffect* effect) {
    auto it = std::find(effects_.begin(), effects_.end(), effect);
    if (it == effects_.end()) return false;
    return removeEffect(static_cast<size_t>(it - effects_.begin()));
}

void MorphemeAttachedParticleEffectContainer::clear() {
    for (MorphemeAttachedParticleEffect* e : effects_) e->unref();
    effects_.clear();
}

MorphemeAttachedParticleEffect* MorphemeAttachedParticleEffectContainer::getEffect(size_t index) const {
    return index < effects_.size() ? effects_[index] : nullptr;
}

void MorphemeAttachedParticleEffectContainer::setFactors(int32_t mode, float intensity, float alpha) {
    if (mode < 0 || mode >= MorphemeAttachedParticleEffect::kNumModes) return;
    intensity_factors_[static_cast<size_t>(mode)] = intensity;
    alpha_factors_[static_cast<size_t>(mode)] = alpha;
}

// An index out of range yields 0, which sends updateWithPose into its non-emitting branch. This
// matters because mode_ is a public field that anyone can set.
float MorphemeAttachedParticleEffectContainer::getIntensityFactor(int32_t mode) const {
    return mode >= 0 && mode < MorphemeAttachedParticleEffect::kNumModes ? intensity_factors_[static_cast<size_t>(mode)]
                                                                         : 0.0f;
}

float MorphemeAttachedParticleEffectContainer::getAlphaFactor(int32_t mode) const {
    return mode >= 0 && mode < MorphemeAttachedParticleEffect::kNumModes ? alpha_factors_[static_cast<size_t>(mode)]
                                                                         : 0.0f;
}

// Makes each effect look up its bone or mesh name again at its next update, for instance after the
// bones have changed.
void MorphemeAttachedParticleEffectContainer::setNeedsBind() {
    for (MorphemeAttachedParticleEffect* e : effects_) e->setNeedsBind(true);
}

void MorphemeAttachedParticleEffectContainer::resetTrails() {
    for (MorphemeAttachedParticleEffect* e : effects_) e->resetTrails();
}

int32_t MorphemeAttachedParticleEffectContainer::getNumParticles() const {
    int32_t n = 0;
    for (const MorphemeAttachedParticleEffect* e : effects_) n += e->getNumParticles();
    return n;
}

void MorphemeAttachedParticleEffectContainer::setEmitterVelocity(const Point3D& v) {
    for (MorphemeAttachedParticleEffect* e : effects_) e->setEmitterVelocity(v);
}

void MorphemeAttachedParticleEffectContainer::update(MorphemeCharacterInstance& character, bool emit, bool update,
                                                     bool render, float frameTimeMs) {
    for (MorphemeAttachedParticleEffect* e : effects_) {
        e->update(character, emit, update, render, getIntensityFactor(e->mode_), getAlphaFactor(e->mode_), frameTimeMs);
    }
}

void MorphemeAttachedParticleEffectContainer::update(M3DInstance& mesh, bool emit, bool update, bool render,
                                                     float frameTimeMs) {
    // Done once ahead of the loop, because each effect reads its pose straight from the mesh.
    if (mesh.readFlag(kMeshPosesStale)) mesh.calculateMeshPoses(true);
    for (MorphemeAttachedParticleEffect* e : effects_) {
        e->update(mesh, emit, update, render, getIntensityFactor(e->mode_), getAlphaFactor(e->mode_), frameTimeMs);
    }
}

// Appends to the effects already in the list; on success those stay in front of the new ones.
bool MorphemeAttachedParticleEffectContainer::readBinary(ByteReader& reader) {
    if (reader.validateBuffer(kRecordName, kRecordVersion) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING, "attached particle effects refused: not a MORPH_PARTICLE_EFFECT record of version 1");
        clear();
        return false;
    }
    int32_t count = 0;
    // Counts every effect as at least 8 bytes, so 80 bytes left allow no more than 10. This stops
    // a damaged count before any effect is created.
    if (!reader.readInt(count) || count > kMaxEffects ||
        (count > 0 && static_cast<uint32_t>(count) > reader.getRemainingSize() / 8u)) {
        LOG_ERROR(Log::LOADING, "attached particle effects refused: the effect count is cut or more than it holds");
        clear();
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        MorphemeAttachedParticleEffect* e = addEffect();
        if (!e->readBinary(reader)) {
            clear();
            return false;
        }
        // Comes after the read, so the instance is built from the loaded type rather than from an
        // empty one.
        e->createInstance();
    }
    return true;
}

bool MorphemeAttachedParticleEffectContainer::writeBinary(ByteWriter& w) const {
    w.writeBufferValidate(kRecordName, kRecordVersion);
    w.writeInt(static_cast<int32_t>(effects_.size()));
    for (const MorphemeAttachedParticleEffect* e : effects_) e->writeBinary(w);
    return true;
}

bool MorphemeAttachedParticleEffectContainer::readBinaryFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    // A file that cannot be read leaves the current effects alone, while a bad record inside a
    // readable file clears them. The size limit also keeps the cast to 32 bits below exact.
    if (!io || io->readEntireFileBlocking(path, bytes, kMaxFileBytes) != IOSTATUS_OK || bytes.size() > kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "attached particle effects " + path + " could not be read (or pass 16 MiB)");
        return false;
    }
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return readBinary(reader);
}

bool MorphemeAttachedParticleEffectContainer::writeBinaryFile(const std::string& path) const {
    ByteWriter w;
    w.enableEndianSwap(true);
    writeBinary(w);
    IOEngine* io = IOEngine::getInstance();
    return io && io->writeEntireFileBlocking(path, w) == IOSTATUS_OK;
}

bool MorphemeAttachedParticleEffectContainer::readIntensityFactors(ByteReader& reader) {
    int32_t count = 0;
    if (!reader.readInt(count) || count < 0 || static_cast<uint32_t>(count) > reader.getRemainingSize() / 4u) {
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        float v = 0.0f;
        if (!reader.readFloat(v)) return false;
        // Values past the seventh are read and dropped so that the reader ends up behind the list:
        // a count of 9 stores seven and skips two. A shorter list leaves the remaining factors as
        // they were.
        if (k < 7) intensity_factors_[static_cast<size_t>(k)] = v;
    }
    return true;
}

// The factor of mode 7 is not stored, so it keeps its current value when the list is read back.
void MorphemeAttachedParticleEffectContainer::writeIntensityFactors(ByteWriter& w) const {
    w.writeInt(7);
    for (int k = 0; k < 7; ++k) w.writeFloat(intensity_factors_[static_cast<size_t>(k)]);
}
