// The shareable definition of a particle effect: its particle systems and its
// timing (life, fade-out, start delay, random extensions, loop), stored as
// one PARTICLEEFFECT record that nests a record per system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EntityNodeBase.h"
#include "ParticleModule/ParticleSystemType.h"

class ParticleEffectType : public EntityNodeBase {
public:
    static constexpr const char* kRecordName = "PARTICLEEFFECT";
    static constexpr int32_t kRecordVersion = 3;
    static constexpr int32_t kDefaultLifeMsecs = 3000;

    ParticleEffectType();

    // Reads the whole file through the IO engine; the node name becomes the file name up to its first ".".
    bool readFile(const std::string& path);
    // Big-endian; true only when every system was written and the file was stored.
    bool writeFile(const std::string& path) const;
    // Versions 1 to 3. A failed system record ends the read with false; the systems read before it stay.
    bool readBinary(ByteReader& reader);
    bool writeBinary(ByteWriter& writer) const;

    // False when that very object is listed already.
    bool addParticleSystemType(const ref_ptr<ParticleSystemType>& type);
    // False when that object is not listed.
    bool removeParticleSystemType(const ref_ptr<ParticleSystemType>& type);
    // Names, timing and name list copied, every system cloned.
    ref_ptr<ParticleEffectType> clone() const;
    // A new running effect at the pose, without a parent node.
    ref_ptr<EntityNodeInstance> createInstance(const matrix_t& pose, const ParameterList* parameters,
                                               EntityNodeInstance* parent) override;

    const std::vector<ref_ptr<ParticleSystemType>>& getParticleSystemTypes() const { return systems_; }
    void clearParticleSystemTypes() { systems_.clear(); }
    std::vector<std::string>& getNameList() { return name_list_; }

    int32_t getLife() const { return life_; }
    void setLife(int32_t msecs) { life_ = msecs; }
    bool getLoop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    int32_t getFadeTime() const { return fade_time_; }
    void setFadeTime(int32_t msecs) { fade_time_ = msecs; }
    int32_t getStartDelay() const { return start_delay_; }
    void setStartDelay(int32_t msecs) { start_delay_ = msecs; }
    int32_t getRandomLife() const { return random_life_; }
    void setRandomLife(int32_t msecs) { random_life_ = msecs; }
    int32_t getRandomFade() const { return random_fade_; }
    void setRandomFade(int32_t msecs) { random_fade_ = msecs; }
    const std::string& getFilePath() const { return file_path_; }

private:
    std::vector<ref_ptr<ParticleSystemType>> systems_;
    std::vector<std::string> name_list_;
    int32_t life_ = kDefaultLifeMsecs;
    bool loop_ = false;
    int32_t fade_time_ = 0;
    int32_t start_delay_ = 0;
    int32_t random_life_ = 0;
    int32_t random_fade_ = 0;
    std::string file_path_;
};
