// A particle effect riding on a named bone of an animated character, or on a
// named mesh of a mesh instance, that follows its pose every frame and can be
// switched on for a while by the character's animation events; and the
// container that holds a list of them with factors per mode and reads and
// writes them as one "MORPH_PARTICLE_EFFECT" file. It lives with the
// character code because it calls both the characters and the meshes, which
// sit above the particle engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "NaturalMotion/MorphemeCharacterInstance.h"

class M3DInstance;
class ParticleEffectInstance;
class ParticleEffectType;

class MorphemeAttachedParticleEffect : public Referenced,
                                       public MorphemeOnHitInterface,
                                       public MorphemeOnEventInterface {
public:
    static constexpr const char* kRecordName = "MORPH_PARTICLES";
    static constexpr int32_t kRecordVersion = 2;
    static constexpr int32_t kNumModes = 8;
    // More event values than any animation carries: a count above it is a lie.
    static constexpr int32_t kMaxEvents = 1024;

    MorphemeAttachedParticleEffect();
    ~MorphemeAttachedParticleEffect() override;
    MorphemeAttachedParticleEffect(const MorphemeAttachedParticleEffect&) = delete;
    MorphemeAttachedParticleEffect& operator=(const MorphemeAttachedParticleEffect&) = delete;

    void onEvent(int32_t track, int32_t id, float weight, int32_t userData) override;
    void onDurationEvent(int32_t track, int32_t id, float weight, int32_t userData, int32_t) override {
        onEvent(track, id, weight, userData);
    }

    // A type of its own (empty) when none was given; the instance loops.
    void createInstance();
    void setBoneName(const std::string& name) {
        bone_name_ = name;
        needs_bind_ = true;
    }
    const std::string& getBoneName() const { return bone_name_; }
    void setNeedsBind(bool v) { needs_bind_ = v; }
    void setEmitterVelocity(const Point3D& v);
    int32_t getNumParticles() const;
    void resetTrails();

    // One frame against a character or a mesh instance; factors of the effect's mode.
    void update(MorphemeCharacterInstance& character, bool emit, bool update, bool render, float intensity, float alpha,
                float frameTimeMs);
    void update(M3DInstance& mesh, bool emit, bool update, bool render, float intensity, float alpha,
                float frameTimeMs);
    // Follows the pose and runs the effect for the frame.
    void updateWithPose(const matrix_t& pose, bool emit, bool update, bool render, float intensity, float alpha,
                        float frameTimeMs);
    // Drops the callbacks of the bound character (before the character goes).
    void unbind();

    // False for another record, a version outside 1 and 2, a cut record, a count the bytes cannot hold, a mode
    // above 7, or an effect file name leaving the media folder.
    bool readBinary(ByteReader& reader);
    bool writeBinary(ByteWriter& writer) const;

    ref_ptr<ParticleEffectType> effect_type_;
    std::string effect_file_;
    std::string name_ = "MorphemeParticles";
    float velocity_scale_ = 0.0f;
    int32_t mode_ = 0;
    std::string note_;
    int32_t track_filter_ = -1;
    int32_t id_filter_ = -1;
    int32_t trigger_duration_ = 100;
    float min_weight_ = 0.0f;
    float max_weight_ = 0.0f;
    std::vector<int32_t> start_events_;
    std::vector<int32_t> stop_events_;

    ParticleEffectInstance* getInstance() const { return instance_.get(); }
    int32_t getBoneIndex() const { return bone_index_; }
    float getRunTime() const { return run_time_; }
    bool getStopRequested() const { return stop_requested_; }
    MorphemeCharacterInstance* getCharacter() const { return character_; }
    // Whether the last frame let the effect emit.
    bool getEmittedLastFrame() const { return emitted_last_frame_; }

private:
    bool readBody(ByteReader& reader, int32_t version);

    std::string bone_name_;
    ref_ptr<ParticleEffectInstance> instance_;
    MorphemeCharacterInstance* character_ = nullptr;
    M3DInstance* mesh_instance_ = nullptr;
    bool needs_bind_ = true;
    int32_t bone_index_ = -1;
    float run_time_ = 0.0f;
    bool stop_requested_ = false;
    bool emitted_last_frame_ = false;
};

class MorphemeAttachedParticleEffectContainer : public Referenced {
public:
    static constexpr const char* kRecordName = "MORPH_PARTICLE_EFFECT";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr int32_t kMaxEffects = 256;
    static constexpr uint32_t kMaxFileBytes = 16u * 1024u * 1024u;

    MorphemeAttachedParticleEffectContainer();
    ~MorphemeAttachedParticleEffectContainer() override;
    MorphemeAttachedParticleEffectContainer(const MorphemeAttachedParticleEffectContainer&) = delete;
    MorphemeAttachedParticleEffectContainer& operator=(const MorphemeAttachedParticleEffectContainer&) = delete;

    MorphemeAttachedParticleEffect* addEffect();
    bool removeEffect(size_t index);
    bool removeEffect(MorphemeAttachedParticleEffect* effect);
    void clear();
    MorphemeAttachedParticleEffect* getEffect(size_t index) const;
    size_t getEffectCount() const { return effects_.size(); }
    // Mode indices 0 to 7; others change nothing.
    void setFactors(int32_t mode, float intensity, float alpha);
    float getIntensityFactor(int32_t mode) const;
    float getAlphaFactor(int32_t mode) const;
    void setNeedsBind();
    void resetTrails();
    int32_t getNumParticles() const;
    void setEmitterVelocity(const Point3D& v);
    void update(MorphemeCharacterInstance& character, bool emit, bool update, bool render, float frameTimeMs);
    void update(M3DInstance& mesh, bool emit, bool update, bool render, float frameTimeMs);

    // A failure deletes every effect, those read before it too, and returns false.
    bool readBinary(ByteReader& reader);
    bool writeBinary(ByteWriter& writer) const;
    bool readBinaryFile(const std::string& path);
    bool writeBinaryFile(const std::string& path) const;
    // An int32 count and that many floats; the writer stores entries 0 to 6, the reader takes at most seven.
    bool readIntensityFactors(ByteReader& reader);
    void writeIntensityFactors(ByteWriter& writer) const;

private:
    std::vector<MorphemeAttachedParticleEffect*> effects_;
    std::array<float, MorphemeAttachedParticleEffect::kNumModes> intensity_factors_{1, 1, 1, 0, 0, 0, 0, 0};
    std::array<float, MorphemeAttachedParticleEffect::kNumModes> alpha_factors_{1, 1, 1, 1, 1, 1, 1, 1};
};
