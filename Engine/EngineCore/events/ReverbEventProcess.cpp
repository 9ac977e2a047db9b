/*
 * Drives reverb through FMOD's event system in one of two modes, picked by whether an ambient
 * preset is set: with one, the global ambient properties are switched; without one, a 3-D zone is
 * created and owned here. initEvent prepares the chosen mode, updateEvent activates and moves the
 * zone, deinitEvent silences it, and freeEvent or the destructor releases it. These steps take the
 * sound lock before asking for the event system, and leave FMOD alone when there is none.
 */
#include "EngineCore/events/ReverbEventProcess.h"

#include "Audio/SoundTools.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/SoundEvent.h"
#include "Scene/EventRecordChecks.h"

using sound::SoundTools;
using sound::SoundToolsLockScope;

namespace {
FMOD::EventSystem* eventSystem() {
    if (!SoundTools::hasInstance() || !SoundTools::instance().getFMODIsInitialized()) return nullptr;
    return SoundTools::instance().getEventSystem();
}

FMOD_VECTOR toVector(const Point3D& p) { return FMOD_VECTOR{p.x, p.y, p.z}; }
}  // namespace

ReverbEventProcess::~ReverbEventProcess() { releaseReverb(); }

bool ReverbEventProcess::serialize(ByteWriter& writer) {
    writer.writeString(ambient_preset_);
    writer.writeString(preset_3d_);
    writer.writeFloat(min_distance_);
    writer.writeFloat(max_distance_);
    return true;
}

// Reads into locals in the order serialize writes and assigns at the end, so a refused record
// leaves the fields as they were. Equal distances such as 10 and 10 pass; 10 and 5 do not.
bool ReverbEventProcess::deserialize(ByteReader& reader, const int&) {
    std::string ambient, preset;
    float minDistance = 0.0f, maxDistance = 0.0f;
    if (!event_records::readBoundedString(reader, SoundEvent::kMaxStoredString, ambient) ||
        !event_records::readBoundedString(reader, SoundEvent::kMaxStoredString, preset) ||
        !reader.readFloat(minDistance) || !reader.readFloat(maxDistance))
        return false;
    // A zone is a sphere: distances that are not numbers, or a maximum below the minimum, hold nothing.
    if (!event_records::finite(minDistance) || !event_records::finite(maxDistance) || minDistance < 0.0f ||
        maxDistance < minDistance)
        return false;
    ambient_preset_ = ambient;
    preset_3d_ = preset;
    min_distance_ = minDistance;
    max_distance_ = maxDistance;
    return true;
}

void ReverbEventProcess::initEvent() {
    SoundToolsLockScope lock;
    FMOD::EventSystem* events = eventSystem();
    if (!events) return;
    if (!ambient_preset_.empty()) {
        FMOD_REVERB_PROPERTIES props = FMOD_PRESET_OFF;
        if (events->getReverbPreset(ambient_preset_.c_str(), &props) == FMOD_OK)
            events->setReverbAmbientProperties(&props);
        return;
    }
    // An existing zone is kept, so a repeated initEvent does not leak it by overwriting the
    // pointer.
    if (reverb_) return;
    const FMOD_VECTOR at = toVector(owner_->getPos());
    FMOD_REVERB_PROPERTIES props = FMOD_PRESET_OFF;
    if (events->createReverb(&reverb_) != FMOD_OK || !reverb_) {
        reverb_ = nullptr;
        return;
    }
    // A zone that cannot be fully set up is given up; reverb_ is then null and updateEvent skips
    // it.
    if (events->getReverbPreset(preset_3d_.c_str(), &props) != FMOD_OK || reverb_->setProperties(&props) != FMOD_OK ||
        reverb_->set3DAttributes(&at, min_distance_, max_distance_) != FMOD_OK)
        releaseReverb();
}

void ReverbEventProcess::updateEvent(SourceNodeInfo&, float, const std::vector<TriggerActuatorHolder*>&,
                                     bool moveAlongSpline) {
    SoundToolsLockScope lock;
    if (!eventSystem() || !reverb_) return;
    bool active = false;
    // The zone is switched on here, which also revives one that deinitEvent had switched off.
    if (reverb_->getActive(&active) == FMOD_OK && !active) reverb_->setActive(true);
    if (moveAlongSpline) {
        const FMOD_VECTOR at = toVector(owner_->getPos());
        reverb_->set3DAttributes(&at, min_distance_, max_distance_);
    }
}

void ReverbEventProcess::deinitEvent() {
    SoundToolsLockScope lock;
    FMOD::EventSystem* events = eventSystem();
    if (!events) return;
    // The zone is only deactivated, so a later activation can use it again without creating
    // another.
    if (reverb_) reverb_->setActive(false);
    if (!ambient_preset_.empty()) {
        FMOD_REVERB_PROPERTIES off = FMOD_PRESET_OFF;
        events->setReverbAmbientProperties(&off);
    }
}

void ReverbEventProcess::freeEvent() { releaseReverb(); }

void ReverbEventProcess::releaseReverb() {
    SoundToolsLockScope lock;
    // A zone outlives no event system: the system frees its zones when it goes.
    if (reverb_ && eventSystem()) reverb_->release();
    reverb_ = nullptr;
}
