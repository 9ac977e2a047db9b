// Weather and ambience particles that live around the camera: rain and snow in
// a box that travels with the view, dirt in the screen, drifting particles
// wrapping around a world box, a layer hugging the ground. Three nested file
// types (container "epc", effect "efx", system "efxs") and the three nested
// running instances made from them. The particles themselves are born and
// moved by EnvironmentParticleSystemUpdater.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/Resource.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/FixedCurve.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"

class AbstractCamera;
class AbstractPrimitives;
class CParticleSystemOld;
class EnvironmentParticleContainerInstance;
class EnvironmentParticleEffectInstance;
class EnvironmentParticleSystemInstance;
class EnvironmentParticleSystemUpdater;
class ParticleEffectType;

// A name a file gives for another file: no "..", no ":" and no leading "/" or "\", so it stays under the media
// folder's particle files.
bool isSafeParticleFileName(const std::string& name);

// Holds one system's settings as public fields. Running instances keep a ref_ptr to their type, so
// a type stays alive as long as an instance made from it, and instances of the same type share
// this one object.
class EnvironmentParticleSystemType : public Resource {
public:
    static constexpr const char* kRecordName = "ENVIRONMENTPARTICLESYSTEM";
    // The newest layout. The body readers below cover 1 to 3, so a changed layout needs a new
    // number here and a matching reader, while the older numbers keep their meaning for files
    // already written.
    static constexpr int32_t kRecordVersion = 3;
    enum FrameMode : int32_t { FRAME_RANDOM = 0, FRAME_OVER_LIFE = 1 };
    // Numbering starts at 1, so a zeroed field names no shape. The field that stores the shape is
    // a plain int32_t, which means the compiler does not catch a number outside 1 to 6; the check
    // has to happen when a record is read.
    enum EmitterShape : int32_t {
        SHAPE_SCREEN_BOX = 1,
        SHAPE_SCREEN_FRAME = 2,
        SHAPE_SCREEN_FLOW = 3,
        SHAPE_CAMERA_BOX = 4,
        SHAPE_WORLD_BOX = 5,
        SHAPE_GROUND_LAYER = 6,
    };

    EnvironmentParticleSystemType();
    // Reports no size, so a memory total built from this call counts the type as nothing. The
    // effect and container types below do the same.
    unsigned int getByteSize() const override { return 0; }
    ref_ptr<EnvironmentParticleSystemInstance> createInstance();

    // False for another record, a bad byte-order word, a version outside 1 to 3, a record cut short, or a field out
    // of range (limit, atlas, orientation, shape, shader effect, a spawn-effect name leaving the media folder).
    bool readBinary(ByteReader& reader);
    // Three names for one reader: each only passes its version number on to readBody, so a change
    // to the field order in readBody touches all three layouts at once.
    bool readBinaryV1(ByteReader& reader) { return readBody(reader, 1); }
    bool readBinaryV2(ByteReader& reader) { return readBody(reader, 2); }
    bool readBinaryV3(ByteReader& reader) { return readBody(reader, 3); }
    bool writeBinary(ByteWriter& writer) const;
    bool readFile(const std::string& path);
    bool writeFile(const std::string& path) const;
    void initSubParticleEffect();

    int32_t max_particles_ = 100;
    std::string name_ = "NewParticleSystem";
    bool sort_to_camera_ = true;
    // Rows times columns gives the number of cells in the atlas, 8 * 8 = 64 with these defaults.
    int32_t tile_rows_ = 8;
    int32_t tile_columns_ = 8;
    // Lower and upper end of a range. Equal values, as here, leave a range of zero width, so the
    // default lifetime does not vary.
    int32_t min_lifetime_ = 1000;
    int32_t max_lifetime_ = 1000;
    Point3D extent_{1.0f, 1.0f, 1.0f};
    float rotation_speed_ = 0.0f;
    float min_rotation_ = 0.0f;
    float max_rotation_ = 180.0f;
    // The frame range from 2 to 2 holds a single frame, so with these defaults neither frame mode
    // has a second picture to change to.
    int32_t first_frame_ = 2;
    int32_t last_frame_ = 2;
    int32_t frame_mode_ = FRAME_OVER_LIFE;
    bool ground_clamp_ = false;
    int32_t orientation_ = 0;
    int32_t noise_type_ = 0;
    // The effect is held twice: as the name a file gives, which readBinary refuses if it leaves
    // the media folder, and as the reference below. The reference starts null, so a name alone
    // does not mean that there is an effect to spawn.
    std::string spawn_effect_name_;
    ref_ptr<ParticleEffectType> spawn_effect_;
    int32_t emitter_shape_ = SHAPE_SCREEN_FRAME;
    float intensity_decay_ = 1.0f;
    Point3D center_{0.0f, 800.0f, 0.0f};
    Point3D base_velocity_{0.0f, 0.0f, 0.0f};
    FixedCurve emission_rate_curve_{2.0f, 1.0f};
    FixedCurve reserved_curve_1_;
    FixedCurve reserved_curve_2_;
    FixedCurve size_curve_;
    FixedCurve width_curve_;
    FixedCurve alpha_curve_;
    FixedCurve wind_curve_;
    FixedCurve noise_scale_curve_;
    FixedCurve noise_strength_curve_;
    FixedCurve red_curve_{0.0f, 1.0f};
    FixedCurve green_curve_{0.0f, 1.0f};
    FixedCurve blue_curve_{0.0f, 1.0f};
    FixedCurve intensity_alpha_curve_;
    float spawn_effect_velocity_scale_ = 0.0f;
    int32_t shader_effect_ = 0;

private:
    bool readBody(ByteReader& reader, int32_t version);
};

// The middle level: a named list of system types plus the box and mode that tell where the effect
// is active. The list holds references, so one system type can sit in several effects, and an edit
// to it then shows in all of them.
class EnvironmentParticleEffectType : public Resource {
public:
    static constexpr const char* kRecordName = "ENVIRONMENTPARTICLEEFFECT";
    static constexpr int32_t kRecordVersion = 2;
    // More systems than any weather needs: a count above it is a lie.
    static constexpr int32_t kMaxSystems = 256;
    enum ActivationMode : int32_t { ACTIVE_ALWAYS = 0, ACTIVE_INSIDE_BOX = 1, ACTIVE_OUTSIDE_BOX = 2 };

    EnvironmentParticleEffectType() = default;
    unsigned int getByteSize() const override { return 0; }
    ref_ptr<EnvironmentParticleEffectInstance> createInstance();

    bool addEnvironmentParticleSystemType(const ref_ptr<EnvironmentParticleSystemType>& type);
    bool removeEnvironmentParticleSystemType(const ref_ptr<EnvironmentParticleSystemType>& type);
    // A failure returns at once; the systems read before it stay in the list.
    bool readBinary(ByteReader& reader);
    bool writeBinary(ByteWriter& writer) const;
    bool readFile(const std::string& path);
    bool writeFile(const std::string& path) const;

    std::vector<ref_ptr<EnvironmentParticleSystemType>> system_types_;
    std::string name_ = "unknown EPFx";
    bool user_flag_ = false;
    Point3D activation_center_{0.0f, 0.0f, 0.0f};
    // Half the edge lengths, measured from the centre. The defaults describe a box from -10 to 10
    // on each axis, 20 across, around the origin.
    Point3D activation_half_size_{10.0f, 10.0f, 10.0f};
    int32_t activation_mode_ = ACTIVE_ALWAYS;
    float intensity_decay_ = 0.0f;
    float initial_intensity_ = 0.0f;

private:
    // Same arrangement as in the system type, one body reader told the version, but private here,
    // so outside callers go through readBinary.
    bool readBinaryV1(ByteReader& reader) { return readBody(reader, 1); }
    bool readBinaryV2(ByteReader& reader) { return readBody(reader, 2); }
    bool readBody(ByteReader& reader, int32_t version);
};

class EnvironmentParticleContainerType : public Resource {
public:
    static constexpr const char* kRecordName = "ENVIRONMENTPARTICLECONTAINER";
    static constexpr int32_t kRecordVersion = 1;
    // Together with kMaxSystems for each effect this bounds the whole tree: 256 effects of 256
    // systems are 65,536 systems.
    static constexpr int32_t kMaxEffects = 256;
    // 16,777,216 bytes. The u suffixes keep the multiplication unsigned, and the result fits in 32
    // bits with room to spare.
    static constexpr uint32_t kMaxFileBytes = 16u * 1024u * 1024u;

    EnvironmentParticleContainerType() = default;
    unsigned int getByteSize() const override { return 0; }
    ref_ptr<EnvironmentParticleContainerInstance> createInstance();

    bool addEnvironmentParticleEffectType(const ref_ptr<EnvironmentParticleEffectType>& type);
    bool removeEnvironmentParticleEffectType(const ref_ptr<EnvironmentParticleEffectType>& type);
    bool readBinary(ByteReader& reader);
    bool writeBinary(ByteWriter& writer) const;
    bool readFile(const std::string& path);
    bool writeFile(const std::string& path) const;

    std::vector<ref_ptr<EnvironmentParticleEffectType>> effect_types_;
};

class EnvironmentParticleSystemInstance : public Referenced {
public:
    explicit EnvironmentParticleSystemInstance(const ref_ptr<EnvironmentParticleSystemType>& type);
    ~EnvironmentParticleSystemInstance() override;
    // The instance has two raw pointers and its own destructor. A memberwise copy would hold the
    // same two pointers, so copying is deleted and an instance is shared through ref_ptr instead.
    EnvironmentParticleSystemInstance(const EnvironmentParticleSystemInstance&) = delete;
    EnvironmentParticleSystemInstance& operator=(const EnvironmentParticleSystemInstance&) = delete;

    // Empty, like renderDebugViz, at all three instance levels: calling either has no effect, and
    // no code may count on init() having prepared something.
    void init() {}
    void renderDebugViz(AbstractPrimitives*) {}
    // The effect and container instances take the same four arguments, so a caller can drive any
    // level of the tree in the same way.
    void frameMove(float frameTime, bool emit, bool update, bool render);
    void setIntensity(float intensity);
    void setEmitterVelocity(const Point3D& velocity);
    void setMaxParticles(int count);
    bool setShaderEffect(int32_t effect);
    int getNumParticles() const;
    EnvironmentParticleSystemType* getType() const { return type_.get(); }
    // This getter and the next return plain pointers that add no reference. A caller should keep
    // the instance itself referenced for as long as it uses them.
    EnvironmentParticleSystemUpdater* getUpdater() const { return updater_; }
    CParticleSystemOld* getParticleSystem() const { return particle_system_; }

private:
    EnvironmentParticleSystemUpdater* updater_ = nullptr;
    CParticleSystemOld* particle_system_ = nullptr;
    ref_ptr<EnvironmentParticleSystemType> type_;
};

class EnvironmentParticleEffectInstance : public Referenced {
public:
    explicit EnvironmentParticleEffectInstance(const ref_ptr<EnvironmentParticleEffectType>& type);
    // A memberwise copy: both lists of the copy refer to the same system instances, not to new
    // ones, so moving or changing a system through one copy shows in the other. The visible flag,
    // intensity and fade are separate for each copy.
    EnvironmentParticleEffectInstance(const EnvironmentParticleEffectInstance&) = default;
    EnvironmentParticleEffectInstance& operator=(const EnvironmentParticleEffectInstance&) = default;

    void init() {}
    void renderDebugViz(AbstractPrimitives*) {}
    void frameMove(float frameTime, bool emit, bool update, bool render);
    void setIntensity(float intensity);
    void setEmitterVelocity(const Point3D& velocity);
    int getNumParticles() const;
    bool addParticleSystem(const std::string& name);
    bool addParticleSystem(const ref_ptr<EnvironmentParticleSystemInstance>& system);
    bool removeParticleSystem(const ref_ptr<EnvironmentParticleSystemInstance>& system);
    void clear(bool keep);
    static void setCameraParameters(const AbstractCamera& camera);

    const ref_ptr<EnvironmentParticleEffectType>& getType() const { return type_; }
    // The live list, not a copy. Adding or removing systems during a walk over it can invalidate
    // the iterators; copy the vector first if the loop may change it.
    const std::vector<ref_ptr<EnvironmentParticleSystemInstance>>& getParticleSystems() const { return systems_; }
    bool getVisible() const { return visible_; }
    // Only stores the flag. The systems are not told here, so a change shows when something next
    // reads getVisible() or the field.
    void setVisible(bool visible) { visible_ = visible; }
    float getIntensity() const { return intensity_; }
    float getFade() const { return fade_; }

    // One position for all effect instances, not one each. With two views, the value written last
    // is the one that every effect reads.
    static Point3D cam_pos_;

private:
    ref_ptr<EnvironmentParticleEffectType> type_;
    std::vector<ref_ptr<EnvironmentParticleSystemInstance>> systems_;
    std::vector<ref_ptr<EnvironmentParticleSystemInstance>> retained_systems_;
    bool visible_ = true;
    float intensity_ = 0.0f;
    float fade_ = 0.0f;
};

class EnvironmentParticleContainerInstance : public Referenced {
public:
    explicit EnvironmentParticleContainerInstance(const ref_ptr<EnvironmentParticleContainerType>& type);
    // Shares in the same way one level up: the copy refers to the same effect instances, and
    // through them to the same systems.
    EnvironmentParticleContainerInstance(const EnvironmentParticleContainerInstance&) = default;
    EnvironmentParticleContainerInstance& operator=(const EnvironmentParticleContainerInstance&) = default;

    void init() {}
    void renderDebugViz(AbstractPrimitives*) {}
    void frameMove(float frameTime, bool emit, bool update, bool render);
    // Effect n counts from 1; 0 or past the count does nothing. Effect 3 at full intensity is dirt hitting the
    // camera: its sound plays.
    void setIntensity(unsigned effectNumber, float intensity);
    void setEmitterVelocity(const Point3D& velocity);
    int getNumParticles() const;
    EnvironmentParticleEffectInstance* getParticleEffect(unsigned index) const;
    bool addParticleSystem(const std::string& name);
    bool addParticleSystem(const ref_ptr<EnvironmentParticleEffectInstance>& effect);
    bool addParticleSystemContainer(const ref_ptr<EnvironmentParticleContainerInstance>& other);
    bool removeParticleSystem(const ref_ptr<EnvironmentParticleEffectInstance>& effect);
    void clear(bool keep);
    static void setCameraParameters(const AbstractCamera& camera);

    const ref_ptr<EnvironmentParticleContainerType>& getType() const { return type_; }
    const std::vector<ref_ptr<EnvironmentParticleEffectInstance>>& getParticleEffects() const { return effects_; }
    bool getVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }

    // Whether setting effect n (from 1) to the intensity plays "dirt_hits_camera": full intensity, not effect 2.
    static bool isDirtHit(unsigned effectNumber, float intensity) { return intensity >= 1.0f && effectNumber != 2; }
    static constexpr const char* kDirtSound = "dirt_hits_camera";

private:
    ref_ptr<EnvironmentParticleContainerType> type_;
    std::vector<ref_ptr<EnvironmentParticleEffectInstance>> effects_;
    std::vector<ref_ptr<EnvironmentParticleEffectInstance>> retained_effects_;
    bool visible_ = true;
};
