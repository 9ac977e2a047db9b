// The shareable definition of one particle system of an effect. This build
// keeps what effects and their owners read of it (name, emitter kind, sound
// mode, one-shot flag); its stored record and its particles' behaviour are not
// read yet, so a record that holds systems is refused with a logged error.
#pragma once

#include <cstdint>
#include <string>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Scene/src/EntityNodeBase.h"

class ParticleEffectType;

class ParticleSystemType : public EntityNodeBase {
public:
    enum EmitterType : int32_t {
        // The system stays where its owner put it when the effect moves.
        EMITTER_WORLD_FIXED = 8,
    };
    enum SoundMode : int32_t {
        SOUND_NONE = 0,
        // The sound plays once per run; a restart clears its playing flag.
        SOUND_PER_LOOP = 2,
    };

    explicit ParticleSystemType(ParticleEffectType* parentEffect = nullptr);

    // Refused with a logged error: the system record is not read by this build.
    bool readBinary(ByteReader& reader);
    bool writeBinary(ByteWriter& writer) const;

    ref_ptr<ParticleSystemType> clone() const;
    ref_ptr<EntityNodeInstance> createInstance(const matrix_t& pose, const ParameterList* parameters,
                                               EntityNodeInstance* parent) override;

    int32_t getEmitterType() const { return emitter_type_; }
    void setEmitterType(int32_t type) { emitter_type_ = type; }
    int32_t getSoundMode() const { return sound_mode_; }
    void setSoundMode(int32_t mode) { sound_mode_ = mode; }
    // Code that starts a one-shot copy of an effect clears it on every system first.
    bool isOneShot() const { return one_shot_; }
    void setOneShot(bool oneShot) { one_shot_ = oneShot; }
    // The effect whose file this system came from; null for a system made alone.
    ParticleEffectType* getParentEffect() const { return parent_effect_; }

private:
    ParticleEffectType* parent_effect_;
    int32_t emitter_type_ = 0;
    int32_t sound_mode_ = SOUND_NONE;
    bool one_shot_ = false;
};
