/*
 * Loads, saves, copies and instantiates the description of a particle effect: its timing values
 * and its list of systems. readFile checks the file's size and passes the bytes to readBinary,
 * which reads the timing values, then the systems, then the random extensions; writeBinary must
 * keep to that same order. Older record versions lack some fields, and reading them leaves the
 * matching members as they were. createInstance turns the description into a running effect that
 * holds a reference back to it.
 */
#include "ParticleModule/ParticleEffectType.h"

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleFileNames.h"

namespace {

constexpr const char* kParticleEffectTypeNodeType = "ParticleEffect";
constexpr const char* kParticleEffectTypeNodeName = "ParticleEffectBaseName";
// A version 1 record goes straight from the fade time to the system count.
constexpr int32_t kFirstVersionWithStartDelay = 2;
// Version 1 and 2 records end after their last system.
constexpr int32_t kFirstVersionWithRandomTimes = 3;
// Every system record holds at least its header, so a count above the bytes left is a lie.
constexpr const char* kSystemRecordName = "PARTICLESYSTEM";

}  // namespace

ParticleEffectType::ParticleEffectType() : EntityNodeBase(kParticleEffectTypeNodeType, kParticleEffectTypeNodeName) {}

// The base name and path are set before the record is parsed, so they stay set even when it is
// refused.
bool ParticleEffectType::readFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes, ParticleSystemType::kMaxFileBytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "particle effect " + path + " could not be read (or passes 16 MiB)");
        return false;
    }
    // Checked again on the bytes received, whatever the read did with its limit. It also keeps the
    // size far below what the 32-bit cast for the reader can hold.
    if (bytes.size() > ParticleSystemType::kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "particle effect " + path + " refused: it passes 16 MiB");
        return false;
    }
    setBaseName(getParticleNodeName(path));
    file_path_ = path;
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    // While this file is read, a sub-effect naming it is not loaded again (effects that name each other).
    markParticleEffectLoad(path, true);
    // The result is stored rather than returned at once, so the mark is taken off after a failure
    // too. A path left marked would keep later sub-effects from loading that file.
    const bool read = readBinary(reader);
    markParticleEffectLoad(path, false);
    if (!read) {
        LOG_ERROR(Log::LOADING, "particle effect " + path + " refused");
        return false;
    }
    return true;
}

// The whole record is built in memory first, so a system that fails to write leaves the file on
// disk untouched. The byte order is chosen before the first field so that it holds for the whole
// record.
bool ParticleEffectType::writeFile(const std::string& path) const {
    ByteWriter writer;
    writer.enableEndianSwap(true);
    if (!writeBinary(writer)) return false;
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "particle effect " + path + " could not be written");
        return false;
    }
    return true;
}

// Systems are appended to those already present, so a fresh type is needed to get just the
// record's own. A false return can still leave the timing values and the systems read before the
// damage in place.
bool ParticleEffectType::readBinary(ByteReader& reader) {
    int32_t version = 0;
    if (reader.validateBufferAnyVersion(kRecordName, version) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING, "particle effect record: the header is not a PARTICLEEFFECT header");
        return false;
    }
    if (version < 1 || version > kRecordVersion) {
        LOG_ERROR(Log::LOADING, "particle effect record: version " + std::to_string(version) +
                                    " is not one this build reads (1 to 3)");
        return false;
    }
    // The locals start from the current members, so a field the version lacks keeps its value.
    // Nothing is stored until the count has been read too, so a record cut short here changes no
    // member.
    bool loop = loop_;
    int32_t life = life_;
    int32_t fade = fade_time_;
    int32_t delay = start_delay_;
    uint32_t count = 0;
    // The version test stands before the read of the delay, so a version 1 record gives up no
    // bytes for it; otherwise its system count would be taken as the delay.
    if (!reader.readBool(loop) || !reader.readInt(life) || !reader.readInt(fade) ||
        (version >= kFirstVersionWithStartDelay && !reader.readInt(delay)) || !reader.readInt(count)) {
        LOG_ERROR(Log::LOADING, "particle effect record is cut short");
        return false;
    }
    loop_ = loop;
    life_ = life;
    fade_time_ = fade;
    start_delay_ = delay;
    // Dividing the bytes left, instead of multiplying the count, cannot overflow on a huge count.
    // If a header took 20 bytes, 110 bytes left would allow at most 5 systems.
    if (count > reader.getRemainingSize() / ByteReader::calculateHeaderSize(kSystemRecordName)) {
        LOG_ERROR(Log::LOADING,
                  "particle effect record claims " + std::to_string(count) + " systems, more than its bytes can hold");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ref_ptr<ParticleSystemType> system(new ParticleSystemType(this));
        // A system joins the list only after it has been read whole, so a damaged one is never
        // added.
        if (!system->readBinary(reader, this)) {
            LOG_ERROR(Log::LOADING, "particle effect record: system " + std::to_string(i) + " is damaged");
            return false;
        }
        systems_.push_back(system);
    }
    if (version >= kFirstVersionWithRandomTimes) {
        int32_t randomLife = 0;
        int32_t randomFade = 0;
        // Both values are read before either is stored, so a record cut between them changes
        // neither.
        if (!reader.readInt(randomLife) || !reader.readInt(randomFade)) {
            LOG_ERROR(Log::LOADING, "particle effect record is cut short after its systems");
            return false;
        }
        random_life_ = randomLife;
        random_fade_ = randomFade;
    }
    return true;
}

// Writes the newest version whatever version was read, so no field depends on a version here. An
// effect loaded from a version 1 record is saved with its delay and random times as well. The base
// name, file path and name list are not part of the record.
bool ParticleEffectType::writeBinary(ByteWriter& writer) const {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeBool(loop_);
    writer.writeInt(life_);
    writer.writeInt(fade_time_);
    writer.writeInt(start_delay_);
    writer.writeInt(static_cast<uint32_t>(systems_.size()));
    for (const ref_ptr<ParticleSystemType>& system : systems_) {
        if (!system->writeBinary(writer)) return false;
    }
    writer.writeInt(random_life_);
    writer.writeInt(random_fade_);
    return true;
}

// False means null or already listed. ParticleEffectInstance ignores the answer, so several of its
// systems can share one entry.
bool ParticleEffectType::addParticleSystemType(const ref_ptr<ParticleSystemType>& type) {
    if (!type || std::find(systems_.begin(), systems_.end(), type) != systems_.end()) return false;
    systems_.push_back(type);
    return true;
}

bool ParticleEffectType::removeParticleSystemType(const ref_ptr<ParticleSystemType>& type) {
    const auto it = std::find(systems_.begin(), systems_.end(), type);
    if (it == systems_.end()) return false;
    systems_.erase(it);
    return true;
}

// The systems are cloned one by one, so the copy has system types of its own to edit. It keeps the
// source's file path and base name.
ref_ptr<ParticleEffectType> ParticleEffectType::clone() const {
    ref_ptr<ParticleEffectType> copy(new ParticleEffectType());
    copy->setBaseName(getBaseName());
    copy->name_list_ = name_list_;
    copy->life_ = life_;
    copy->loop_ = loop_;
    copy->fade_time_ = fade_time_;
    copy->start_delay_ = start_delay_;
    copy->random_life_ = random_life_;
    copy->random_fade_ = random_fade_;
    copy->file_path_ = file_path_;
    for (const ref_ptr<ParticleSystemType>& system : systems_) copy->systems_.push_back(system->clone());
    return copy;
}

ref_ptr<EntityNodeInstance> ParticleEffectType::createInstance(const matrix_t& pose, const ParameterList* parameters,
                                                               EntityNodeInstance* parent) {
    (void)parameters;
    (void)parent;
    // Wrapping this in a ref_ptr adds a reference, so the type must already be owned by one; on a
    // stack object the last release would try to delete it. The new effect is not registered for
    // automatic updates.
    return ref_ptr<EntityNodeInstance>(new ParticleEffectInstance(ref_ptr<ParticleEffectType>(this), nullptr, pose));
}
