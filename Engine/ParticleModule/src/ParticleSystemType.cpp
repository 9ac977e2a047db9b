/*
 * Turns stored particle system records into live type objects and back, in a versioned binary
 * layout and in keyed settings text. Binary input flows through a latching field reader into a
 * scratch object, is range-checked, and only then is copied to the live object; text input does
 * the same for its checked keys. Sub-effects and physics objects are built from the loaded fields,
 * so those steps must follow the reads they depend on. A per-thread set of effect names in
 * progress stops effects that name each other from recursing. The loaded type is then cloned,
 * stepped each frame or handed to new instances.
 */
#include "ParticleModule/ParticleSystemType.h"

#include <algorithm>
#include <set>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Audio/AudioEngine.h"
#include "Audio/ParticleInstanceSoundManager.h"
#include "Audio/SoundTools.h"
#include "Physic/FluidParticleSystem.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/RigidBodyParticleSystem.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleFileNames.h"
#include "ParticleModule/ParticleSystemInstance.h"

namespace {
constexpr const char* kParticleSystemTypeNodeType = "ParticleSystem";
constexpr const char* kParticleSystemTypeNodeName = "enter_name_here";
// Upper bound on the sound parameter entries accepted from one record, applied together with a
// check against the bytes left.
constexpr int32_t kMaxMapEntries = 4096;

// Reads that stop at the first field the bytes cannot hold.
struct FieldReader {
    // Borrowed, not copied: every read here moves the caller's reader forward.
    ByteReader& r;
    // Latches: once false it stays false, so a long run of reads can be checked once at its end.
    bool ok = true;
    // The short circuit keeps the underlying reader untouched after a failure, and the result is
    // stored so later calls see it.
    bool f(float& v) { return ok = ok && r.readFloat(v); }
    bool i(int32_t& v) { return ok = ok && r.readInt(v); }
    // Stored as 16 bits and sign-extended into the 32-bit field. On failure the field keeps its
    // previous value.
    bool s16(int32_t& v) {
        int16_t s = 0;
        ok = ok && r.readShort(s);
        if (ok) v = s;
        return ok;
    }
    bool i8(int32_t& v) {
        char c = 0;
        ok = ok && r.readChar(c);
        // Plain char is signed on some platforms and unsigned on others; the cast makes byte 0xFF
        // read as -1 on both.
        if (ok) v = static_cast<signed char>(c);
        return ok;
    }
    bool b(bool& v) { return ok = ok && r.readBool(v); }
    // A string without its NUL is a record cut inside it.
    bool str(std::string& v) {
        if (!ok) return false;
        // The position has to be taken before the read, since the check compares the distance
        // moved with the text length plus its NUL. For "abc" starting at 10 the reader must end at
        // 14; any other end fails the record.
        const uint32_t before = r.getIter();
        ok = r.readString(v) && r.getIter() == before + static_cast<uint32_t>(v.size()) + 1u;
        return ok;
    }
    bool p3(Point3D& v) { return f(v.x) && f(v.y) && f(v.z); }
    bool curve(FixedCurve& c) { return ok = ok && c.readBinary(r); }
    bool colours(float* c1, float* c2, float* c3) {
        for (float* c : {c1, c2, c3}) {
            // Alpha comes first in the record but last in memory, so the bytes run alpha, red,
            // green, blue into indexes 3, 0, 1, 2.
            if (!(f(c[3]) && f(c[0]) && f(c[1]) && f(c[2]))) return false;
        }
        return true;
    }
};

// The mirror of FieldReader::colours; both must keep the same channel order or saved colours come
// back shifted.
void writeColours(ByteWriter& w, const float* c1, const float* c2, const float* c3) {
    for (const float* c : {c1, c2, c3}) {
        w.writeFloat(c[3]);
        w.writeFloat(c[0]);
        w.writeFloat(c[1]);
        w.writeFloat(c[2]);
    }
}

// The effect files being read on this thread: a sub-effect that names one of them would load itself for ever.
thread_local std::set<std::string> effect_loads_in_progress;

// Strips directories, with either kind of slash, and the last extension only: "fx/smoke.v2.dat"
// gives "smoke.v2". The loading set and the sub-effect checks both compare names in this form, so
// a path and a bare name for the same effect match.
std::string baseNameOf(const std::string& path) {
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

// Kept with the reader that needs it; the effect reader marks its file while it reads.
void markParticleEffectLoad(const std::string& path, bool loading) {
    // Each call with true needs a matching call with false on the same thread, also when the load
    // fails. A name left in the set would make later sub-effect loads of it on this thread be
    // skipped.
    if (loading) {
        effect_loads_in_progress.insert(baseNameOf(path));
    } else {
        effect_loads_in_progress.erase(baseNameOf(path));
    }
}

ParticleSystemType::ParticleSystemType(ParticleEffectType* parentEffect)
    : EntityNodeBase(kParticleSystemTypeNodeType, kParticleSystemTypeNodeName), parent_effect_(parentEffect) {}

ParticleSystemType::~ParticleSystemType() {
    // The events this type's systems played from its group are let go with it.
    if (!sound_definition_.group_) return;
    AudioEngine* audio = particle_host::audio();
    if (audio && audio->isValidDevice() && audio->getParticleInstanceSoundManager()) {
        audio->getParticleInstanceSoundManager()->freeDeferredSoundGroupsThreadSafe(SoundGroup, true);
    }
}

void ParticleSystemType::initSoundV10() {
    // Both names are needed for a lookup; with either missing, the sound definition stays as it
    // was.
    if (SoundGroup.empty() || SoundEvent.empty()) return;
    // The lock is released by hand at the end, so an early return added below must unlock first.
    sound::SoundTools::lock();
    if (sound::SoundTools::hasInstance()) {
        sound::SoundTools::instance().getFMODEventDefinition(sound_definition_, SoundGroup, SoundEvent, true,
                                                             source_file_, SoundProject, 0);
    }
    // The names are recorded even when no sound instance exists and the lookup was skipped.
    sound_definition_.group_name_ = SoundGroup;
    sound_definition_.event_name_ = SoundEvent;
    sound::SoundTools::unlock();
}

// Checks the fields that have hard limits and logs a refusal. Each failing test overwrites the
// message, so with several bad fields the log names the last one tested. The argument only tells
// the log where the data came from.
bool ParticleSystemType::checkRanges(const std::string& where) const {
    std::string bad;
    if (TextureStage < 0 || TextureStage > 3) bad = "stage " + std::to_string(TextureStage) + " (stages are 0 to 3)";
    if (ShaderEffect < 0 || ShaderEffect > 9) {
        bad = "shader effect " + std::to_string(ShaderEffect) + " (effects are 0 to 9)";
    }
    if (NumParticles < 0 || NumParticles > kMaxParticlesPerSystem) {
        bad = "capacity " + std::to_string(NumParticles) + " (0 to 10000)";
    }
    // At least one row and one column, and at most 4096 cells: 64 by 64 passes, 64 by 65 gives
    // 4160 and is refused.
    if (TextureRows < 1 || TextureCols < 1 || TextureRows * TextureCols > 4096) bad = "an atlas of no cells";
    if (bad.empty()) return true;
    LOG_ERROR(Log::LOADING, "particle system " + Name + " in " + where + " refused: it names " + bad);
    return false;
}

// Validates the header, reads the fields into a scratch object, checks them, and only then changes
// the live fields. The order matters: everything that can refuse the record comes before
// copyFields. The source path is taken from the parent first because the log messages below name
// it.
bool ParticleSystemType::readBinary(ByteReader& reader, ParticleEffectType* parent) {
    if (parent) source_file_ = parent->getFilePath();
    int32_t version = 0;
    const HeaderValidateResult header = reader.validateBufferAnyVersion(kRecordName, version);
    const std::string where = source_file_.empty() ? std::string("a record") : source_file_;
    // A version differing from the current one is not an error at this point; the range test that
    // follows decides which versions can be read.
    if (header != HEADER_VALID && header != HEADER_WRONG_VERSION) {
        LOG_ERROR(Log::LOADING, "particle system record in " + where + " refused: its header is not PARTICLESYSTEM");
        return false;
    }
    if (version < 1 || version > kRecordVersion) {
        LOG_ERROR(Log::LOADING, "particle system record in " + where + " refused: version " + std::to_string(version) +
                                    " is not 1 to 31");
        return false;
    }
    // Read into a copy, so a refused record changes nothing.
    ParticleSystemType read(parent);
    read.source_file_ = source_file_;
    // Version 1 has a layout of its own; from version 2 on, one reader handles all layouts by
    // switching fields on with the version.
    const bool ok = version == 1 ? read.readVersion1(reader) : read.readVersioned(reader, version, parent);
    if (!ok) {
        LOG_ERROR(Log::LOADING, "particle system record in " + where + " (version " + std::to_string(version) +
                                    ") refused: it ends early or a nested curve or count is damaged");
        return false;
    }
    // By now the scratch object may already hold a sub-effect and physics objects; on refusal they
    // are let go with it.
    if (!read.checkRanges(where)) return false;
    // The fields and the derived objects move over; the node keeps its identity.
    const std::string keepSource = source_file_;
    // A parent set earlier wins over the argument, which is used only when there was none.
    ParticleEffectType* keepParent = parent_effect_;
    // The scratch object's physics replaces the old one outright. Records below version 14 never
    // build any, so rereading such a record drops physics objects the type had before.
    fluid_ = read.fluid_;
    rigid_ = read.rigid_;
    // Copies every listed field, including those too new for the record's version; these take the
    // values of a freshly constructed type, not the ones held before the read.
    copyFields(read);
    sub_effect_ = read.sub_effect_;
    source_file_ = keepSource;
    parent_effect_ = keepParent ? keepParent : parent;
    // Once the whole record is read, so the event is looked up in the project the record names.
    if (version >= 10) initSoundV10();
    // Older records leave the node's base name alone and change only the Name field.
    if (version >= 6) setBaseName(Name);
    return true;
}

// Shared by readBinary and clone, so a new data field must be listed here or both will silently
// lose it. Node identity, parent, source path, sub-effect, physics objects and sound definition
// are left out on purpose, because the two callers treat them differently.
void ParticleSystemType::copyFields(const ParticleSystemType& o) {
#define TAKE(f) f = o.f
    // Built-in arrays cannot be assigned, so the colours are copied element by element.
    std::copy(std::begin(o.Color1), std::end(o.Color1), Color1);
    std::copy(std::begin(o.Color2), std::end(o.Color2), Color2);
    std::copy(std::begin(o.Color3), std::end(o.Color3), Color3);
    TAKE(NumParticles);
    TAKE(Name);
    TAKE(Sorted);
    TAKE(TextureRows);
    TAKE(TextureCols);
    TAKE(LifeMin);
    TAKE(LifeMax);
    TAKE(VelocityDamping);
    TAKE(RotationSpeed);
    TAKE(RotationInitialMin);
    TAKE(RotationInitialMax);
    TAKE(EmitterType_);
    TAKE(Orientation);
    TAKE(EmitterDimensions);
    TAKE(EmitterLocalDirection);
    TAKE(EmitterLocalPosition);
    TAKE(ImpactVeloScaleMin);
    TAKE(ImpactVeloScaleMax);
    TAKE(ImpactRestitutionMin);
    TAKE(ImpactRestitutionMax);
    TAKE(Color2Time);
    TAKE(TextureAnimationColStart);
    TAKE(TextureAnimationColEnd);
    TAKE(TextureAnimationType);
    TAKE(InstanceLife);
    TAKE(Loop);
    TAKE(LoopDelay);
    TAKE(Glow1);
    TAKE(Glow2);
    TAKE(Glow3);
    TAKE(AlwaysAboveTerrain);
    TAKE(PXTType);
    TAKE(PXTMaxActors);
    TAKE(PXTResitution);
    TAKE(PXTViscosity);
    TAKE(PXTStiffness);
    TAKE(PXTFriction);
    TAKE(PXTDamping);
    TAKE(PXTParticleSize);
    TAKE(PXTCollisionGroup);
    TAKE(PXTMaterial);
    TAKE(TextureStage);
    TAKE(TrailTexturePath);
    TAKE(SubEffectName);
    TAKE(EmitterBounds);
    TAKE(NoiseType);
    TAKE(LocalSpace);
    TAKE(TerrainColor);
    TAKE(EditorScale);
    TAKE(ShadowBrightness);
    TAKE(CullDistance);
    TAKE(CullStartDistance);
    TAKE(ShaderEffect);
    TAKE(SoundGroup);
    TAKE(SoundEvent);
    TAKE(SoundProject);
    TAKE(SoundMode_);
    TAKE(SoundParameterA);
    TAKE(SoundParameterB);
    TAKE(SoundParameterString);
    TAKE(SoundParameterMap);
    TAKE(EditorValue);
    TAKE(UseStaticCulling);
    TAKE(UpdateAlways);
    TAKE(LightValue);
    TAKE(LightFlag);
    TAKE(LightFlag2);
    TAKE(LightValue2);
    TAKE(LightType);
    TAKE(SoundOnlyWhenMoving);
    TAKE(SoundHoldTime);
    TAKE(SoundMoveThreshold);
    TAKE(CollisionParticles);
    TAKE(curves_);
    // Goes with the four impact values above, so the flag and the values stay in step without
    // being recomputed.
    TAKE(impact_enabled_);
#undef TAKE
}

// Reads the fixed layout of version 1, where size, speed, width, wind and rate were plain numbers,
// and converts those numbers into curves. Fields with no counterpart today are still read, into
// throwaway variables, to keep the reader on the right byte.
bool ParticleSystemType::readVersion1(ByteReader& r) {
    FieldReader f{r};
    std::string ignored;
    Point3D ignored3;
    float sizeBirth = 0, sizeDeath = 0, speed = 0, vertical = 0, widthBirth = 0, widthDeath = 0, wind = 0, rate = 0;
    float skip = 0;
    int32_t skip16 = 0;
    // The order of this chain is the file format: moving a term would misread all that follows it.
    // The chain's own result is not used, because f.ok holds the same answer.
    f.str(Name) && f.str(ignored) && f.colours(Color1, Color2, Color3) && f.f(Glow1) && f.f(Glow2) && f.f(Glow3) &&
        f.f(sizeBirth) && f.f(sizeDeath) && f.f(speed) && f.f(VelocityDamping) && f.f(RotationSpeed) &&
        f.f(RotationInitialMin) && f.p3(EmitterDimensions) && f.p3(ignored3) && f.f(skip) && f.f(vertical) &&
        f.f(skip) && f.f(widthBirth) && f.f(widthDeath) && f.f(RotationInitialMax) && f.f(skip) && f.f(wind) &&
        f.f(skip) && f.f(rate) && f.i(NumParticles) && f.i(LifeMin) && f.i(LifeMax) && f.i(Color2Time) &&
        f.i(InstanceLife) && f.i(LoopDelay) && f.s16(TextureRows) && f.s16(TextureCols) && f.s16(EmitterType_) &&
        f.s16(Orientation) && f.s16(TextureAnimationType) && f.s16(skip16) && f.s16(TextureAnimationColStart) &&
        f.s16(TextureAnimationColEnd) && f.b(Loop) && f.b(AlwaysAboveTerrain) && f.b(Sorted);
    if (!f.ok) return false;
    FixedCurve& size = curves_[SizeCurve];
    // The old birth and death sizes become the curve's range, while its control points hold only 0
    // and 1. Width is converted the same way below.
    size.setRange(sizeBirth, sizeDeath);
    size.set({{0, 0.0f}, {0, 1.0f}});
    FixedCurve& dir = curves_[DirectionSpeedCurve];
    dir.setRange(0.0f, speed);
    dir.set({{0, 1.0f}});
    FixedCurve& up = curves_[UpSpeedCurve];
    // Only the maximum is set here, so the minimum stays as the curve had it, unlike the direction
    // speed above, whose range starts at 0.
    up.setMax(vertical);
    up.set({{0, 1.0f}});
    FixedCurve& width = curves_[WidthCurve];
    width.setRange(widthBirth, widthDeath);
    width.set({{0, 0.0f}, {0, 1.0f}});
    // A single old value has no shape, so the curve gets no control points and carries the number
    // as its minimum. Rate is handled alike.
    curves_[WindCurve].setNumControlPoints(0);
    curves_[WindCurve].setMin(wind);
    curves_[RateCurve].setNumControlPoints(0);
    curves_[RateCurve].setMin(rate);
    return true;
}

// Reads versions 2 to 31 in one pass. Each version test adds the fields that version introduced at
// their place in the byte stream, so the sequence must not be rearranged. Failures latch in the
// field reader and are checked once at the end; only steps with side effects, or that use a value
// just read, test it earlier.
bool ParticleSystemType::readVersioned(ByteReader& r, int32_t v, ParticleEffectType* parent) {
    FieldReader f{r};
    f.str(Name) && f.str(SubEffectName);
    // From version 3 the dimensions are stored here together with the bounds; version 2 has them
    // further down, after the initial rotation. Exactly one of the two places is read for a given
    // version.
    if (v >= 3) f.p3(EmitterDimensions) && f.p3(EmitterBounds);
    f.colours(Color1, Color2, Color3) && f.f(Glow1) && f.f(Glow2) && f.f(Glow3) && f.f(VelocityDamping) &&
        f.f(RotationSpeed) && f.f(RotationInitialMin);
    if (v == 2) f.p3(EmitterDimensions);
    f.f(RotationInitialMax);
    if (v >= 5) f.f(EditorScale);
    if (v >= 6) f.f(CullDistance);
    int32_t row = 0;
    f.i(NumParticles) && f.i(LifeMin) && f.i(LifeMax) && f.i(Color2Time) && f.i(InstanceLife) && f.i(LoopDelay) &&
        f.i(NoiseType) && f.s16(TextureRows) && f.s16(TextureCols) && f.s16(EmitterType_) && f.s16(Orientation) &&
        f.s16(TextureAnimationType) && f.s16(row) && f.s16(TextureAnimationColStart) && f.s16(TextureAnimationColEnd);
    // Folds the separately stored row into the column indexes, giving one running cell index. With
    // row 2, 8 columns and start column 3, the start becomes 2 * 8 + 3 = 19. Earlier versions also
    // store the row, but it is read and dropped. TextureCols must already be read at this point.
    if (f.ok && v >= 6) {
        TextureAnimationColStart += row * TextureCols;
        TextureAnimationColEnd += row * TextureCols;
    }
    f.b(Loop) && f.b(AlwaysAboveTerrain) && f.b(Sorted) && f.b(LocalSpace);
    if (v >= 5) f.b(TerrainColor);
    // Index 6 is missing because that curve was added in version 4 and sits after the others in
    // the stream; the next line reads it.
    for (int32_t c : {0, 1, 2, 3, 4, 5, 7, 8, 9}) f.curve(curves_[static_cast<size_t>(c)]);
    if (v >= 4) f.curve(curves_[WindCurve]);
    if (v >= 7) f.s16(ShaderEffect);
    if (v >= 8) {
        f.str(SoundGroup) && f.str(SoundEvent) && f.s16(SoundMode_) && f.f(EditorValue);
        // Needs Name and SubEffectName, both read at the start. The test keeps a record already
        // known to be cut from starting a load. Versions below 8 make the same call at the end
        // instead, so it runs once for each record.
        if (f.ok) initSubParticleEffect(parent);
    }
    if (v >= 9) f.b(UseStaticCulling) && f.b(UpdateAlways);
    if (v >= 10) {
        int32_t count = 0;
        f.s16(SoundParameterA) && f.str(SoundParameterString) && f.s16(SoundParameterB) && f.i(count);
        // The smallest entry takes 5 bytes, an empty key's NUL and a 4-byte value, so 49 bytes
        // left allow at most 9 entries. The negative test must come before the cast, which would
        // turn -1 into a huge unsigned count.
        if (f.ok && (count < 0 || count > kMaxMapEntries || static_cast<uint32_t>(count) > r.getRemainingSize() / 5u)) {
            return false;  // the map claims more entries than its bytes can hold
        }
        for (int32_t k = 0; f.ok && k < count; ++k) {
            std::string key;
            int32_t value = -1;
            // An entry with value -1 is consumed but not stored. When a key repeats, the later
            // value replaces the earlier one.
            if (f.str(key) && f.i(value) && value != -1) SoundParameterMap[key] = value;
        }
    }
    if (v >= 11) f.f(LightValue) && f.b(LightFlag) && f.b(LightFlag2) && f.f(LightValue2);
    if (v >= 12) f.b(SoundOnlyWhenMoving);
    if (v >= 13) {
        // The physics type takes a single signed byte here, unlike the other integers of this
        // group.
        f.i8(PXTType) && f.i(PXTMaxActors) && f.f(PXTResitution) && f.f(PXTViscosity) && f.f(PXTStiffness) &&
            f.f(PXTFriction) && f.f(PXTParticleSize);
    }
    if (v >= 14) f.i(TextureStage);
    if (v >= 15) f.p3(EmitterLocalDirection);
    if (v >= 16) {
        f.str(TrailTexturePath);
        if (f.ok && !TrailTexturePath.empty()) loadTrailTexture();
    }
    if (v >= 17) f.f(SoundHoldTime);
    if (v >= 18) f.f(SoundMoveThreshold);
    if (v >= 19) f.p3(EmitterLocalPosition);
    // Versions 20 and 22 add no fields, so they read exactly like 19 and 21.
    if (v >= 21) {
        f.f(ImpactRestitutionMin) && f.f(ImpactRestitutionMax) && f.f(ImpactVeloScaleMin) && f.f(ImpactVeloScaleMax);
        // Has to follow the four impact values, as it refreshes the flag belonging to them.
        recomputeImpactEnabled();
    }
    if (v >= 23) {
        // This byte is read only to stay aligned with the stream; its value is dropped.
        bool unused = false;
        f.b(unused);
    }
    if (v >= 24) f.b(ShadowBrightness);
    if (v >= 25) f.i(LightType);
    if (v >= 26) f.curve(curves_[DistanceAlphaCurve]) && f.f(CullStartDistance);
    if (v >= 27) f.f(CollisionParticles);
    if (v >= 28) f.f(PXTDamping);
    if (v >= 29) f.str(PXTCollisionGroup);
    if (v >= 30) f.str(PXTMaterial);
    if (v >= 31) f.str(SoundProject);
    // The one check for every latched read above. Nothing after it touches the stream.
    if (!f.ok) return false;
    if (v < 8) initSubParticleEffect(parent);
    // Runs last although its first fields arrive with version 13, because damping, collision group
    // and material come with versions 28 to 30 and must be in place before the physics objects are
    // built.
    if (v >= 14) initPhysics();
    return true;
}

// Writes the newest version only, so its order must match readVersioned with every version test
// true. A field added here needs a higher record version and a matching test in the reader, or
// older records would be misread.
bool ParticleSystemType::writeBinary(ByteWriter& w) const {
    w.writeBufferValidate(kRecordName, kRecordVersion);
    w.writeString(Name);
    w.writeString(SubEffectName);
    w.writePoint3D(EmitterDimensions);
    w.writePoint3D(EmitterBounds);
    writeColours(w, Color1, Color2, Color3);
    for (float v : {Glow1, Glow2, Glow3, VelocityDamping, RotationSpeed, RotationInitialMin, RotationInitialMax,
                    EditorScale, CullDistance}) {
        w.writeFloat(v);
    }
    for (int32_t v : {NumParticles, LifeMin, LifeMax, Color2Time, InstanceLife, LoopDelay, NoiseType}) w.writeInt(v);
    // The literal 0 stands in the row's place. The column indexes already include the row, so on
    // reading, 19 + 0 * columns stays 19 and repeated saves do not shift the animation.
    for (int32_t v : {TextureRows, TextureCols, EmitterType_, Orientation, TextureAnimationType, 0,
                      TextureAnimationColStart, TextureAnimationColEnd}) {
        // Narrowed to 16 bits, so only values from -32768 to 32767 come back unchanged.
        w.writeShort(static_cast<int16_t>(v));
    }
    for (bool b : {Loop, AlwaysAboveTerrain, Sorted, LocalSpace, TerrainColor}) w.writeBool(b);
    // Index 6 goes last to match the reader, which takes that curve after the other nine.
    for (int32_t c : {0, 1, 2, 3, 4, 5, 7, 8, 9, 6}) curves_[static_cast<size_t>(c)].writeBinary(w);
    w.writeShort(static_cast<int16_t>(ShaderEffect));
    w.writeString(SoundGroup);
    w.writeString(SoundEvent);
    w.writeShort(static_cast<int16_t>(SoundMode_));
    w.writeFloat(EditorValue);
    w.writeBool(UseStaticCulling);
    w.writeBool(UpdateAlways);
    w.writeShort(static_cast<int16_t>(SoundParameterA));
    w.writeString(SoundParameterString);
    w.writeShort(static_cast<int16_t>(SoundParameterB));
    // The reader relies on this count to know where the map ends, so the loop below must write
    // exactly one key and one value for each entry.
    w.writeInt(static_cast<int32_t>(SoundParameterMap.size()));
    for (const auto& [key, value] : SoundParameterMap) {
        w.writeString(key);
        w.writeInt(value);
    }
    w.writeFloat(LightValue);
    w.writeBool(LightFlag);
    w.writeBool(LightFlag2);
    w.writeFloat(LightValue2);
    w.writeBool(SoundOnlyWhenMoving);
    w.writeChar(static_cast<char>(PXTType));
    w.writeInt(PXTMaxActors);
    for (float v : {PXTResitution, PXTViscosity, PXTStiffness, PXTFriction, PXTParticleSize}) w.writeFloat(v);
    w.writeInt(TextureStage);
    w.writePoint3D(EmitterLocalDirection);
    w.writeString(TrailTexturePath);
    w.writeFloat(SoundHoldTime);
    w.writeFloat(SoundMoveThreshold);
    w.writePoint3D(EmitterLocalPosition);
    for (float v : {ImpactRestitutionMin, ImpactRestitutionMax, ImpactVeloScaleMin, ImpactVeloScaleMax}) {
        w.writeFloat(v);
    }
    // Fills the byte that the reader skips from version 23 on; without it ShadowBrightness and all
    // later fields would be read one byte off.
    w.writeBool(false);
    w.writeBool(ShadowBrightness);
    w.writeInt(LightType);
    curves_[DistanceAlphaCurve].writeBinary(w);
    w.writeFloat(CullStartDistance);
    w.writeFloat(CollisionParticles);
    w.writeFloat(PXTDamping);
    w.writeString(PXTCollisionGroup);
    w.writeString(PXTMaterial);
    w.writeString(SoundProject);
    return true;
}

// Loads a file holding a single record without a parent effect. Read failures and oversized files
// are logged and return false before the object is touched.
bool ParticleSystemType::readBinaryFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes, kMaxFileBytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "particle system " + path + " could not be read (or passes 16 MiB)");
        return false;
    }
    if (bytes.size() > kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "particle system " + path + " refused: it passes 16 MiB");
        return false;
    }
    // Set before parsing, because with no parent readBinary cannot find a path for its log
    // messages. Both names therefore stay changed even if the record is then refused.
    setFileName(path);
    source_file_ = path;
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    // With a null parent, the test that keeps a system from spawning its own effect does not
    // apply.
    return readBinary(reader, nullptr);
}

bool ParticleSystemType::writeBinaryFile(const std::string& path) const {
    ByteWriter writer;
    // Switched on before the first field, so the whole record is written under one setting.
    writer.enableEndianSwap(true);
    if (!writeBinary(writer)) return false;
    IOEngine* io = IOEngine::getInstance();
    // The record is complete in memory before the file is written. A missing IO engine counts as
    // failure.
    return io && io->writeEntireFileBlocking(path, writer) == IOSTATUS_OK;
}

namespace {
// Indexed by colour, then by channel in memory order with alpha last, which differs from the
// alpha-first order of the binary record.
const char* const kColourKeys[3][4] = {{"Color1Red", "Color1Green", "Color1Blue", "Color1Alpha"},
                                       {"Color2Red", "Color2Green", "Color2Blue", "Color2Alpha"},
                                       {"Color3Red", "Color3Green", "Color3Blue", "Color3Alpha"}};
}  // namespace

// Applies settings text on top of the current values: a missing key keeps what the type already
// has, so a text may name just a few fields. Keys covered by checkRanges, and a few beside them,
// pass through a scratch object; the rest are assigned directly once nothing can refuse any more.
bool ParticleSystemType::ReadSettings(const Settings& s) {
    ParticleSystemType read(parent_effect_);
    read.Name = Name;
    // The checked keys are read into a copy first, so a refused text changes nothing.
    float* colours[3] = {read.Color1, read.Color2, read.Color3};
    const float* mine[3] = {Color1, Color2, Color3};
    for (int k = 0; k < 3; ++k) {
        // The fallback comes from the live object, not from the scratch one, which holds only
        // constructor values.
        for (int c = 0; c < 4; ++c) colours[k][c] = s.getFloat(kColourKeys[k][c], mine[k][c]);
    }
    read.NumParticles = s.getInt("NumParticles", NumParticles);
    read.Name = s.getString("Name", Name);
    read.Sorted = s.getBool("Sorted", Sorted);
    read.TextureRows = s.getInt("TextureRows", TextureRows);
    read.TextureCols = s.getInt("TextureCols", TextureCols);
    read.LifeMin = s.getInt("LifeMin", LifeMin);
    read.LifeMax = s.getInt("LifeMax", LifeMax);
    // The text has no key for the shader effect, but checkRanges tests it, so the live value is
    // lent to the scratch object.
    read.ShaderEffect = ShaderEffect;
    read.TextureStage = s.getInt("TextureStage", TextureStage);
    // The last point that can return false; the live object has not been changed yet.
    if (!read.checkRanges("a settings text")) return false;
    for (int k = 0; k < 3; ++k) std::copy(colours[k], colours[k] + 4, k == 0 ? Color1 : (k == 1 ? Color2 : Color3));
    NumParticles = read.NumParticles;
    Name = read.Name;
    Sorted = read.Sorted;
    TextureRows = read.TextureRows;
    TextureCols = read.TextureCols;
    LifeMin = read.LifeMin;
    LifeMax = read.LifeMax;
    TextureStage = read.TextureStage;
    VelocityDamping = s.getFloat("VelocityDamping", VelocityDamping);
    RotationSpeed = s.getFloat("RotationSpeed", RotationSpeed);
    RotationInitialMin = s.getFloat("RotationInitialMin", RotationInitialMin);
    EmitterType_ = s.getInt("EmitterType", EmitterType_);
    Orientation = s.getInt("Orientation", Orientation);
    EmitterDimensions.x = s.getFloat("EmitterDimensionsX", EmitterDimensions.x);
    EmitterDimensions.y = s.getFloat("EmitterDimensionsY", EmitterDimensions.y);
    EmitterDimensions.z = s.getFloat("EmitterDimensionsZ", EmitterDimensions.z);
    // The x key carries no X suffix, unlike y and z. WriteSettings uses the same spelling, so both
    // must change together or saved x values are lost.
    EmitterLocalDirection.x = s.getFloat("EmitterLocalDirection", EmitterLocalDirection.x);
    EmitterLocalDirection.y = s.getFloat("EmitterLocalDirectionY", EmitterLocalDirection.y);
    EmitterLocalDirection.z = s.getFloat("EmitterLocalDirectionZ", EmitterLocalDirection.z);
    EmitterLocalPosition.x = s.getFloat("EmitterLocalPositionX", EmitterLocalPosition.x);
    EmitterLocalPosition.y = s.getFloat("EmitterLocalPositionY", EmitterLocalPosition.y);
    EmitterLocalPosition.z = s.getFloat("EmitterLocalPositionZ", EmitterLocalPosition.z);
    // The keys have an Emitter prefix that the fields lack.
    ImpactVeloScaleMin = s.getFloat("EmitterImpactVeloScaleMin", ImpactVeloScaleMin);
    ImpactVeloScaleMax = s.getFloat("EmitterImpactVeloScaleMax", ImpactVeloScaleMax);
    ImpactRestitutionMin = s.getFloat("EmitterImpactRestitutionMin", ImpactRestitutionMin);
    ImpactRestitutionMax = s.getFloat("EmitterImpactRestitutionMax", ImpactRestitutionMax);
    recomputeImpactEnabled();
    Color2Time = s.getInt("Color2Time", Color2Time);
    RotationInitialMax = s.getFloat("RotationInitialMax", RotationInitialMax);
    TextureAnimationColStart = s.getInt("TextureAnimationColStart", TextureAnimationColStart);
    TextureAnimationColEnd = s.getInt("TextureAnimationColEnd", TextureAnimationColEnd);
    TextureAnimationType = s.getInt("TextureAnimationType", TextureAnimationType);
    InstanceLife = s.getInt("InstanceLife", InstanceLife);
    Loop = s.getBool("Loop", Loop);
    LoopDelay = s.getInt("LoopDelay", LoopDelay);
    Glow1 = s.getFloat("Glow1", Glow1);
    Glow2 = s.getFloat("Glow2", Glow2);
    Glow3 = s.getFloat("Glow3", Glow3);
    AlwaysAboveTerrain = s.getBool("AlwaysAboveTerrain", AlwaysAboveTerrain);
    // Older texts describe physics with Fluid keys, and the presence of this key selects them.
    // They can only give type 2, when interaction is set, or type 1; type 3 needs the newer keys.
    // Damping is zeroed because this form has no key for it, while collision group and material
    // keep their values.
    if (s.isSet("UsePhysXFluids")) {
        PXTType = s.isSet("FluidParticleInteraction") ? 2 : 1;
        PXTMaxActors = s.getInt("MaxFluidParticleCount", PXTMaxActors);
        PXTResitution = s.getFloat("FluidResitution", PXTResitution);
        PXTViscosity = s.getFloat("FluidViscosity", PXTViscosity);
        PXTStiffness = s.getFloat("FluidStiffness", PXTStiffness);
        PXTFriction = s.getFloat("FluidFriction", PXTFriction);
        PXTParticleSize = s.getFloat("FluidParticleSize", PXTParticleSize);
        PXTDamping = 0.0f;
    } else {
        // These values reach the physics objects only when initPhysics builds them; reading
        // settings does not do that itself.
        PXTType = s.getInt("PXTType", PXTType);
        PXTMaxActors = s.getInt("PXTMaxActors", PXTMaxActors);
        PXTResitution = s.getFloat("PXTResitution", PXTResitution);
        PXTViscosity = s.getFloat("PXTViscosity", PXTViscosity);
        PXTStiffness = s.getFloat("PXTStiffness", PXTStiffness);
        PXTFriction = s.getFloat("PXTFriction", PXTFriction);
        PXTDamping = s.getFloat("PXTDamping", PXTDamping);
        PXTParticleSize = s.getFloat("PXTParticleSize", PXTParticleSize);
        PXTCollisionGroup = s.getString("PXTCollisionGroup", PXTCollisionGroup);
        PXTMaterial = s.getString("PXTMaterial", PXTMaterial);
    }
    TrailTexturePath = s.getString("TrailTexturePath", TrailTexturePath);
    if (!TrailTexturePath.empty()) loadTrailTexture();
    return true;
}

// Writes the keys ReadSettings understands, always with the newer PXT names, so an older text that
// is loaded and saved changes form. Curves, sounds, lights, the sub-effect name and the shader
// effect are not included; the binary record is the complete form.
void ParticleSystemType::WriteSettings(Settings& s) const {
    const float* colours[3] = {Color1, Color2, Color3};
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 4; ++c) s.set(kColourKeys[k][c], colours[k][c]);
    }
    s.set("NumParticles", static_cast<int>(NumParticles));
    s.set("Name", Name);
    s.set("Sorted", Sorted);
    s.set("TextureRows", static_cast<int>(TextureRows));
    s.set("TextureCols", static_cast<int>(TextureCols));
    s.set("LifeMin", static_cast<int>(LifeMin));
    s.set("LifeMax", static_cast<int>(LifeMax));
    s.set("VelocityDamping", VelocityDamping);
    s.set("RotationSpeed", RotationSpeed);
    s.set("RotationInitialMin", RotationInitialMin);
    s.set("EmitterType", static_cast<int>(EmitterType_));
    s.set("Orientation", static_cast<int>(Orientation));
    s.set("EmitterDimensionsX", EmitterDimensions.x);
    s.set("EmitterDimensionsY", EmitterDimensions.y);
    s.set("EmitterDimensionsZ", EmitterDimensions.z);
    s.set("EmitterLocalDirection", EmitterLocalDirection.x);
    s.set("EmitterLocalDirectionY", EmitterLocalDirection.y);
    s.set("EmitterLocalDirectionZ", EmitterLocalDirection.z);
    s.set("EmitterLocalPositionX", EmitterLocalPosition.x);
    s.set("EmitterLocalPositionY", EmitterLocalPosition.y);
    s.set("EmitterLocalPositionZ", EmitterLocalPosition.z);
    s.set("EmitterImpactVeloScaleMin", ImpactVeloScaleMin);
    s.set("EmitterImpactVeloScaleMax", ImpactVeloScaleMax);
    s.set("EmitterImpactRestitutionMin", ImpactRestitutionMin);
    s.set("EmitterImpactRestitutionMax", ImpactRestitutionMax);
    s.set("Color2Time", static_cast<int>(Color2Time));
    s.set("RotationInitialMax", RotationInitialMax);
    s.set("TextureAnimationColStart", static_cast<int>(TextureAnimationColStart));
    s.set("TextureAnimationColEnd", static_cast<int>(TextureAnimationColEnd));
    s.set("TextureAnimationType", static_cast<int>(TextureAnimationType));
    s.set("InstanceLife", static_cast<int>(InstanceLife));
    s.set("Loop", Loop);
    s.set("LoopDelay", static_cast<int>(LoopDelay));
    s.set("Glow1", Glow1);
    s.set("Glow2", Glow2);
    s.set("Glow3", Glow3);
    s.set("AlwaysAboveTerrain", AlwaysAboveTerrain);
    s.set("PXTType", static_cast<int>(PXTType));
    s.set("PXTMaxActors", static_cast<int>(PXTMaxActors));
    s.set("PXTResitution", PXTResitution);
    s.set("PXTViscosity", PXTViscosity);
    s.set("PXTStiffness", PXTStiffness);
    s.set("PXTFriction", PXTFriction);
    s.set("PXTDamping", PXTDamping);
    s.set("PXTParticleSize", PXTParticleSize);
    s.set("PXTCollisionGroup", PXTCollisionGroup);
    s.set("PXTMaterial", PXTMaterial);
    s.set("TextureStage", static_cast<int>(TextureStage));
    s.set("TrailTexturePath", TrailTexturePath);
}

// Reads the whole file, parses it and hands it to ReadSettings. The type stays unchanged if any of
// the three steps fails.
bool ParticleSystemType::readSettingsFile(const std::string& path) {
    Settings settings;
    std::vector<std::string> includes;
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes, kMaxFileBytes) != IOSTATUS_OK || bytes.size() > kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "particle system settings " + path + " could not be read (or pass 16 MiB)");
        return false;
    }
    if (!settings.loadFromString(bytes)) {
        LOG_ERROR(Log::LOADING, "particle system settings " + path + " refused: the text is damaged");
        return false;
    }
    return ReadSettings(settings);
}

bool ParticleSystemType::writeSettingsFile(const std::string& path) const {
    Settings settings;
    WriteSettings(settings);
    IOEngine* io = IOEngine::getInstance();
    return io && io->writeEntireFileBlocking(path, settings.toString()) == IOSTATUS_OK;
}

void ParticleSystemType::loadTrailTexture() {
    // Vertex trails draw with their own manager; the texture is looked up there when a trail is made.
}

// Resolves SubEffectName to a loaded effect. The old reference is cleared first, so every early
// return leaves the system without a sub-effect rather than with a stale one.
void ParticleSystemType::initSubParticleEffect(ParticleEffectType* parent) {
    sub_effect_ = ref_ptr<ParticleEffectType>();
    const std::string base = baseNameOf(SubEffectName);
    if (base.empty()) return;
    // Compared by base name, so a different directory or extension does not hide that it is the
    // same effect.
    if (parent && base == baseNameOf(parent->getBaseName())) return;  // a system never spawns its own effect
    // Catches longer loops. If A names B and B names A, A is marked while it is read, so the
    // system inside B finds A here and drops the reference instead of loading without end.
    if (effect_loads_in_progress.count(base)) {
        LOG_ERROR(Log::LOADING, "particle system " + Name + ": the sub-effect " + SubEffectName +
                                    " is being loaded already (the effects name each other); it is left out");
        return;
    }
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return;
    sub_effect_ = resources->loadAs<ParticleEffectType>(SubEffectName, true);
}

// Rebuilds the physics side from the PXT fields. Both references are cleared first, so at most one
// of them is set afterwards; a type other than 1, 2 or 3 leaves neither.
void ParticleSystemType::initPhysics() {
    fluid_ = nullptr;
    rigid_ = nullptr;
    // Clamped before the cast, since -1 would otherwise become a capacity of 4294967295.
    const uint32_t capacity = static_cast<uint32_t>(std::max<int32_t>(0, PXTMaxActors));
    if (PXTType == 1 || PXTType == 2) {
        // A fluid, whose particles push each other, for 2; plain physics particles for 1.
        ref_ptr<FluidParticleSystem> fluid(new FluidParticleSystem(PXTType == 2));
        PhysicParticleDesc desc;
        desc.max_particles = capacity;
        desc.restitution = PXTResitution;
        desc.viscosity = PXTViscosity;
        desc.stiffness = PXTStiffness;
        desc.dynamic_friction = PXTFriction;
        desc.particle_size = PXTParticleSize;
        desc.damping = PXTDamping;
        desc.max_motion_distance = 2.0f;
        // Without fluids (or a scene) the particles move by the curves.
        if (fluid->createPxParticleSystem(desc)) fluid_ = fluid;
    } else if (PXTType == 3) {
        // Type 3 uses restitution, friction, damping and radius only; viscosity and stiffness
        // apply to the fluid branch.
        rigid_ = new RigidBodyParticleSystem();
        // Group and material names can be turned into ids only with a physics engine present.
        // Without one those two settings are skipped, but the numeric ones below still apply.
        if (PhysicEngine* physics = PhysicEngine::getInstance()) {
            if (!PXTCollisionGroup.empty()) rigid_->setCollisionGroup(physics->getCollisionGroupID(PXTCollisionGroup));
            if (!PXTMaterial.empty() && physics->getPhysicMaterialManager()) {
                rigid_->setMaterialID(physics->getPhysicMaterialManager()->getMaterialID(PXTMaterial));
            }
        }
        rigid_->setMaxCount(capacity);
        rigid_->setFriction(PXTFriction);
        rigid_->setRestitution(PXTResitution);
        rigid_->setDamping(PXTDamping);
        rigid_->setRadius(PXTParticleSize);
    }
}

// Steps whichever physics object exists. Clones share these objects with their source, so calling
// this on both in one frame would advance the same particles twice.
void ParticleSystemType::frameMove(float dt) {
    if (fluid_) fluid_->stepParticleLifetimes(dt);
    if (rigid_) rigid_->update(dt);
}

// Builds a text that explains how each emitter type uses EmitterDimensions and the radial
// direction, from a table in display order.
std::string ParticleSystemType::getHelpString() {
    struct Help {
        const char* name;
        const char* x;
        const char* y;
        const char* z;
        const char* radial;
    };
    // A null x marks an entry as unusable, and the loop tests only x. Any entry with an x must
    // therefore fill the other columns too, because joining a null pointer to a string is
    // undefined.
    static const Help kHelp[] = {
        {"ET_POINT", "-", "-", "-", "away from center"},
        {"ET_POINT_DIR", "-", "-", "-", "emitter up direction"},
        {"ET_BOX", "Box.x", "Box.y", "Box.z", "away from center"},
        {"ET_BOX_DIR", "Box.x", "Box.y", "Box.z", "emitter up direction "},
        {"ET_SPHERE", "Sphere Radius", "-", "-", "away from center"},
        {"ET_SPHERE_DIR", "Sphere Radius", "-", "-", "away from center"},
        {"ET_CIRCLE", "Circle Radius", "-", "-", "away from center"},
        {"ET_CONE", "Inner Circle Radius", "Outer Circle Radius", "-", "away from center"},
        {"ET_CIRCLE_GLOBAL", "Circle Radius, Y is always up", "-", "-", "away from center"},
        {"ET_BOX_SURFACE", nullptr, nullptr, nullptr, nullptr},
        {"ET_RECTANGLE", nullptr, nullptr, nullptr, nullptr},
        {"ET_CIRCLE_FILLED", "Inner Circle Radius", "Outer Circle Radius", "-", "away from center"},
        {"ET_LINE", "line end point. X coords relative to emitter pose",
         "line end point. Y coords relative to emitter pose", "line end point. Z coords relative to emitter pose",
         "from emitter position to target position"},
        {"ET_LINE_SEQUENCE", "line end point. X coords relative to emitter pose",
         "line end point. Y coords relative to emitter pose", "line end point. Z coords relative to emitter pose",
         "from emitter position to target position"},
        {"ET_TRAIL", "distance between trail points", "-", "-", "along the trail"},
        {"ET_LIGHTNING", "length of lightning, into emitter up direction", "particles per lightning (# steps)",
         "lightning diffusion (randomness)", "direction to the next lightning particle"},
        {"ET_LIGHTNING_TARGET", "length of lightning, into emitter up direction", "particles per lightning (# steps)",
         "lightning diffusion (randomness)", "direction to the next lightning particle"},
        {"ET_VERTEX_TRAIL", "maximum number of vertex points", "minimum distance between points", "-", "-"},
    };
    std::string out = "EMITTER TYPES -----------------------------------------------\n\n";
    for (const Help& h : kHelp) {
        out += std::string(h.name) + ": \n";
        if (!h.x) {
            out += "BROKEN \n\n";
            continue;
        }
        out += std::string("EmitterDimensions.x: ") + h.x + "\n";
        out += std::string("EmitterDimensions.y: ") + h.y + "\n";
        out += std::string("EmitterDimensions.z: ") + h.z + "\n";
        out += std::string("RadialDir: ") + h.radial + "\n";
        // The vertex trail also takes its shape from two curves, so it gets two extra lines.
        if (std::string(h.name) == "ET_VERTEX_TRAIL") out += "WidthCurve: Trail Width\nSizeCurve: Trail Depth\n";
        out += "\n";
    }
    return out;
}

// Makes an independent copy of the data fields while sharing the physics objects. State that
// copyFields leaves out is carried over here one item at a time, so new state of that kind needs
// its own line.
ref_ptr<ParticleSystemType> ParticleSystemType::clone() const {
    ref_ptr<ParticleSystemType> copy(new ParticleSystemType(parent_effect_));
    copy->copyFields(*this);
    // The sub-effect is cloned as well, so changing it through the copy does not alter the
    // source's sub-effect object.
    copy->sub_effect_ = sub_effect_ ? sub_effect_->clone() : ref_ptr<ParticleEffectType>();
    // Only the references are copied: both types feed the same physics particles, which live until
    // the last holder lets go.
    copy->fluid_ = fluid_;
    copy->rigid_ = rigid_;
    copy->sound_definition_ = sound_definition_;
    // The node's base name is separate from the Name field, which copyFields has already handled.
    copy->setBaseName(getBaseName());
    copy->one_shot_ = one_shot_;
    copy->source_file_ = source_file_;
    return copy;
}

ref_ptr<EntityNodeInstance> ParticleSystemType::createInstance(const matrix_t& pose, const ParameterList* parameters,
                                                               EntityNodeInstance* parent) {
    (void)parameters;
    // The instance gets a counted reference to this type. The type must therefore itself be held
    // by ref_ptr on the heap, not be a local object like the scratch ones used for reading.
    return ref_ptr<EntityNodeInstance>(new ParticleSystemInstance(ref_ptr<ParticleSystemType>(this), parent, pose));
}
