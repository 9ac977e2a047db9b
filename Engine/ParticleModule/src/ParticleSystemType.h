// The shareable definition of one particle system: capacity, emitter shape,
// rate over the instance's life, lifetimes, eleven curves for motion, size,
// width, alpha, wind, noise, vortex and distance fade, the colour keys, the
// atlas and shader stage it is drawn with, optional physics particles, a
// sub-effect spawned on every particle, a light and a sound. Stored as a
// PARTICLESYSTEM record (versions 1 to 31, each with its own layout), nested
// in an effect file or alone, or as a settings text.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Point3D.h"
#include "Kernel/FixedCurve.h"
#include "Kernel/ref_ptr.h"
#include "Scene/EntityNodeBase.h"

class FluidParticleSystem;
class ParticleEffectType;
class RigidBodyParticleSystem;
class Settings;

// Marks an effect file as being read on this thread (sub-effects naming it are then refused).
void markParticleEffectLoad(const std::string& path, bool loading);

class ParticleSystemType : public EntityNodeBase {
public:
    static constexpr const char* kRecordName = "PARTICLESYSTEM";
    static constexpr int32_t kRecordVersion = 31;
    // Nothing a particle file holds comes near this; anything larger is refused before it is read.
    static constexpr uint32_t kMaxFileBytes = 16u * 1024u * 1024u;
    static constexpr int32_t kMaxParticlesPerSystem = 10000;

    enum EmitterType : int32_t {
        ET_POINT = 0,
        ET_POINT_DIR = 1,
        ET_BOX = 2,
        ET_BOX_DIR = 3,
        ET_SPHERE = 4,
        ET_SPHERE_DIR = 5,
        ET_CIRCLE = 6,
        ET_CONE = 7,
        // Emits nothing and stays where its owner put it when the effect moves.
        EMITTER_WORLD_FIXED = 8,
        ET_CIRCLE_GLOBAL = 9,
        ET_BOX_SURFACE = 10,
        ET_RECTANGLE = 11,
        ET_CIRCLE_FILLED = 12,
        ET_LINE = 13,
        ET_LINE_SEQUENCE = 14,
        ET_TRAIL = 15,
        ET_LIGHTNING = 16,
        ET_LIGHTNING_TARGET = 17,
        ET_VERTEX_TRAIL_ONLY = 18,
        ET_LIGHT = 19,
        ET_VERTEX_TRAIL = 20,
        ET_ARC = 21,
    };
    enum SoundMode : int32_t {
        SOUND_NONE = 0,
        SOUND_FOLLOW = 1,
        // The sound plays once per run; a restart clears its playing flag.
        SOUND_PER_LOOP = 2,
        SOUND_FOLLOW_WHILE_EMITTING = 3,
        SOUND_PER_EMISSION = 4,
    };
    enum CurveIndex : int32_t {
        RateCurve = 0,
        DirectionSpeedCurve,
        UpSpeedCurve,
        SizeCurve,
        WidthCurve,
        AlphaCurve,
        WindCurve,
        NoiseScaleCurve,
        NoiseAmplitudeCurve,
        VortexCurve,
        DistanceAlphaCurve,
        kNumCurves
    };

    explicit ParticleSystemType(ParticleEffectType* parentEffect = nullptr);
    ~ParticleSystemType() override;

    // One PARTICLESYSTEM record. Refused (false, logged) when the header is not one, the version is not 1 to 31,
    // the record ends early, a nested curve is refused, a count lies, or a value is outside its range (stage 0 to
    // 3, shader effect 0 to 9, capacity 0 to 10000). The parent is the effect being read (may be null).
    bool readBinary(ByteReader& reader, ParticleEffectType* parent = nullptr);
    bool writeBinary(ByteWriter& writer) const;
    bool readBinaryFile(const std::string& path);
    bool writeBinaryFile(const std::string& path) const;
    // The text form; refused (false, logged, nothing changed) when a key names a stage or effect out of range.
    bool ReadSettings(const Settings& settings);
    void WriteSettings(Settings& settings) const;
    bool readSettingsFile(const std::string& path);
    bool writeSettingsFile(const std::string& path) const;

    ref_ptr<ParticleSystemType> clone() const;
    ref_ptr<EntityNodeInstance> createInstance(const matrix_t& pose, const ParameterList* parameters,
                                               EntityNodeInstance* parent) override;

    // The set-up steps the reader runs.
    void initSubParticleEffect(ParticleEffectType* parent);
    void initPhysics();
    // Looks up the sound's event under the audio lock (records of version 10 and later).
    void initSoundV10();
    const sound::FMOD_EventDefinition& getSoundDefinition() const { return sound_definition_; }
    void frameMove(float dt);
    bool needFrameMove() const { return fluid_ || rigid_; }
    static std::string getHelpString();

    int32_t getEmitterType() const { return EmitterType_; }
    void setEmitterType(int32_t type) { EmitterType_ = type; }
    int32_t getSoundMode() const { return SoundMode_; }
    void setSoundMode(int32_t mode) { SoundMode_ = mode; }
    // Code that starts a one-shot copy of an effect clears it on every system first.
    bool isOneShot() const { return one_shot_; }
    void setOneShot(bool oneShot) { one_shot_ = oneShot; }
    // The effect whose file this system came from; null for a system made alone.
    ParticleEffectType* getParentEffect() const { return parent_effect_; }
    void setParentEffect(ParticleEffectType* parent) { parent_effect_ = parent; }
    const ref_ptr<ParticleEffectType>& getSubEffect() const { return sub_effect_; }
    FluidParticleSystem* getFluid() const { return fluid_.get(); }
    RigidBodyParticleSystem* getRigidBodies() const { return rigid_.get(); }
    // The physics that moves the particles: PXTType while its physics system exists, else 0 (the particles then
    // move by the curves; PXTType itself is kept, so a type written back loses nothing).
    int32_t getPhysicsKind() const { return fluid_ || rigid_ ? PXTType : 0; }
    const std::string& getSourceFileName() const { return source_file_; }
    void recomputeImpactEnabled() {
        impact_enabled_ = ImpactVeloScaleMin != 0.0f || ImpactVeloScaleMax != 0.0f || ImpactRestitutionMin != 0.0f ||
                          ImpactRestitutionMax != 0.0f;
    }
    bool isImpactEnabled() const { return impact_enabled_; }
    const FixedCurve& curve(int32_t index) const { return curves_[static_cast<size_t>(index)]; }
    FixedCurve& curve(int32_t index) { return curves_[static_cast<size_t>(index)]; }

    // The definition (names as in the text form).
    float Color1[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    float Color2[4] = {0, 1, 0, 1};
    float Color3[4] = {1, 0, 0, 1};
    int32_t NumParticles = 100;
    std::string Name = "NewParticleSystem";
    bool Sorted = true;
    int32_t TextureRows = 8, TextureCols = 8;
    int32_t LifeMin = 1000, LifeMax = 1000;
    float VelocityDamping = 0.0f;
    float RotationSpeed = 0.0f;
    float RotationInitialMin = 0.0f, RotationInitialMax = 180.0f;
    int32_t EmitterType_ = 0;
    int32_t Orientation = 0;
    Point3D EmitterDimensions{1, 1, 1};
    Point3D EmitterLocalDirection{0, 0, 0};
    Point3D EmitterLocalPosition{0, 0, 0};
    float ImpactVeloScaleMin = 0.0f, ImpactVeloScaleMax = 0.0f;
    float ImpactRestitutionMin = 0.0f, ImpactRestitutionMax = 0.0f;
    int32_t Color2Time = 300;
    int32_t TextureAnimationColStart = 2, TextureAnimationColEnd = 2;
    int32_t TextureAnimationType = 1;
    int32_t InstanceLife = 0;
    bool Loop = true;
    int32_t LoopDelay = 0;
    float Glow1 = 1.0f, Glow2 = 1.0f, Glow3 = 1.0f;
    bool AlwaysAboveTerrain = false;
    int32_t PXTType = 0;
    int32_t PXTMaxActors = 100;
    float PXTResitution = 0.3f, PXTViscosity = 60.0f, PXTStiffness = 45.0f, PXTFriction = 0.001f;
    float PXTDamping = 0.0f, PXTParticleSize = 0.1f;
    std::string PXTCollisionGroup, PXTMaterial;
    int32_t TextureStage = 1;
    std::string TrailTexturePath;
    std::string SubEffectName;
    Point3D EmitterBounds{100, 100, 100};
    int32_t NoiseType = 0;
    bool LocalSpace = false;
    bool TerrainColor = false;
    float EditorScale = 1.6f;
    bool ShadowBrightness = false;
    float CullDistance = 600.0f;
    float CullStartDistance = 0.0f;
    int32_t ShaderEffect = 0;
    std::string SoundGroup, SoundEvent, SoundProject = "default";
    int32_t SoundMode_ = 0;
    int32_t SoundParameterA = 0, SoundParameterB = 0;
    std::string SoundParameterString;
    std::map<std::string, int32_t> SoundParameterMap;
    float EditorValue = 0.0f;
    bool UseStaticCulling = false;
    bool UpdateAlways = false;
    float LightValue = 5.0f;
    bool LightFlag = false;
    bool LightFlag2 = false;
    float LightValue2 = 1.0f;
    int32_t LightType = 0;
    bool SoundOnlyWhenMoving = false;
    float SoundHoldTime = 0.0f;
    float SoundMoveThreshold = 0.0f;
    float CollisionParticles = 0.0f;

private:
    void copyFields(const ParticleSystemType& o);
    bool readVersion1(ByteReader& r);
    bool readVersioned(ByteReader& r, int32_t version, ParticleEffectType* parent);
    // False, logged, for a stage, effect or capacity outside its range.
    bool checkRanges(const std::string& where) const;
    void loadTrailTexture();

    ParticleEffectType* parent_effect_;
    std::array<FixedCurve, kNumCurves> curves_;
    bool impact_enabled_ = false;
    bool one_shot_ = false;
    ref_ptr<ParticleEffectType> sub_effect_;
    // Shared with clones: every instance of the type moves its particles in the one system.
    sound::FMOD_EventDefinition sound_definition_;
    ref_ptr<FluidParticleSystem> fluid_;
    ref_ptr<RigidBodyParticleSystem> rigid_;
    std::string source_file_;
};
