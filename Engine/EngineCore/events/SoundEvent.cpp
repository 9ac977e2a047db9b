/*
 * Runs a sound node's life in a scene and hands the audible work to the one process it owns. Scene
 * preparation initialises the process; an activation draws whether to play and picks an actuator
 * to follow; each frame move then updates the process and checks that the actuator is still inside
 * a feeding trigger, fading or stopping if not. Records are read into a scratch event and taken
 * over only when whole. Events without inputs that do not follow a spline can be registered with
 * the manager instead, which finds them through a tree and moves those under an actuator or the
 * camera.
 */
#include "EngineCore/events/SoundEvent.h"

#include <cstdlib>
#include <list>

#include "Audio/SoundTools.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "EngineCore/events/CamEvent.h"
#include "EngineCore/events/DSPEventProcess.h"
#include "EngineCore/events/ReverbEventProcess.h"
#include "EngineCore/events/SoundEventProcess.h"
#include "EngineCore/events/StreamedSoundEventProcess.h"
#include "Scene/AbstractTrigger.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerActuator.h"

namespace {
// Held in a function so that it is built on first use, whatever the order of static
// initialisation. While it is empty, onStartFrameMove falls back to std::rand.
std::function<int()>& randomSource() {
    static std::function<int()> source;
    return source;
}

std::function<double()>& timeSource() {
    static std::function<double()> source;
    return source;
}

bool soundEventRefuse(const std::string& reason) { return event_records::refuse(SoundEvent::kTypeName, reason); }

bool soundEventReadName(ByteReader& reader, std::string& text) {
    return event_records::readBoundedString(reader, SoundEvent::kMaxStoredString, text);
}

// The old records' leading fields, up to version 7, as they are read.
struct LegacyFields {
    std::string group, name, preset;
    float call_distance = 0.0f, min_distance = 10.0f, max_distance = 100.0f;
    bool use_audibility = false;
};

// Ties the sound lock to a scope, so that each early return in onFrameMove unlocks it. Processes
// may take the lock again inside updateEvent, as the reverb one does, so the same thread must be
// able to nest it.
class ScopedAudioLock {
public:
    ScopedAudioLock() { sound::SoundTools::lock(); }
    ~ScopedAudioLock() { sound::SoundTools::unlock(); }
    ScopedAudioLock(const ScopedAudioLock&) = delete;
    ScopedAudioLock& operator=(const ScopedAudioLock&) = delete;
};
}  // namespace

// A lifetime of 0 means no fixed duration: onStartFrameMove then lets a triggered event follow its
// actuator.
SoundEvent::SoundEvent() : AbstractEvent(kTypeName) { setLifetimeMax(0.0f); }

// Going through the setter gives a typed process its freeEvent call before it is destroyed.
SoundEvent::~SoundEvent() { setSoundProcessType(PROCESS_NONE); }

void SoundEvent::setRandomSource(std::function<int()> source) { randomSource() = std::move(source); }
void SoundEvent::setTimeSource(std::function<double()> source) { timeSource() = std::move(source); }

double SoundEvent::now() {
    if (timeSource()) return timeSource()();
    return FrameClock::frame().clock;
}

std::unique_ptr<AbstractSoundProcess> SoundEvent::makeProcess(SoundProcessType type) {
    switch (type) {
    case PROCESS_FMOD_EVENT: return std::make_unique<SoundEventProcess>(this);
    case PROCESS_REVERB: return std::make_unique<ReverbEventProcess>(this);
    case PROCESS_DSP: return std::make_unique<DSPEventProcess>(this);
    case PROCESS_STREAMED: return std::make_unique<StreamedSoundEventProcess>(this);
    default: return nullptr;
    }
}

// Setting the current type again is a no-op, so the process keeps its settings. Otherwise the old
// process is freed and destroyed before its successor is made.
void SoundEvent::setSoundProcessType(const SoundProcessType& type) {
    if (type == process_type_) return;
    if (process_) process_->freeEvent();
    process_.reset();
    process_ = makeProcess(type);
    process_type_ = type;
}

void SoundEvent::replaceSoundProcess(std::unique_ptr<AbstractSoundProcess> process, SoundProcessType type) {
    if (process_) process_->freeEvent();
    process_ = std::move(process);
    // The process may have been built for another event, as in onDeserializeEvent, where its first
    // owner is a scratch object about to be destroyed. Without this call it would keep pointing
    // there.
    if (process_) process_->setOwner(this);
    process_type_ = type;
}

// The matrix holds the authoritative place and position_ is refreshed from it, so writing
// position_ alone is lost at the next call; setPos writes both.
Point3D SoundEvent::getPos() {
    position_ = matrix_.getTrans();
    return position_;
}

void SoundEvent::setPos(const Point3D& position) {
    position_ = position;
    matrix_.setTrans(position);
}

// The scale is a diameter: a call distance of 30 gives 60 on each axis. Kinds without a radius of
// their own use 0.5, which gives the same unit scale as having no process.
Point3D SoundEvent::getScale() {
    if (!process_) return Point3D(1.0f, 1.0f, 1.0f);
    float radius = 0.5f;
    if (auto* fmod = dynamic_cast<SoundEventProcess*>(process_.get())) radius = fmod->getCallDistance();
    if (auto* streamed = dynamic_cast<StreamedSoundEventProcess*>(process_.get())) radius = streamed->radius_;
    return Point3D(2.0f * radius, 2.0f * radius, 2.0f * radius);
}

// Height is ignored, so a point far above or below the bounds still counts.
bool SoundEvent::contains(float x, float z) {
    const AABB bound = getBound();
    return bound.GetMin().x <= x && x <= bound.GetMax().x && bound.GetMin().z <= z && z <= bound.GetMax().z;
}

// The distances are checked before the type changes, so a refusal on them leaves the current
// process in place.
bool SoundEvent::adoptLegacyReverb(const std::string& preset, float minDistance, float maxDistance) {
    if (minDistance < 0.0f || maxDistance < minDistance) return false;
    setSoundProcessType(PROCESS_REVERB);
    auto* reverb = dynamic_cast<ReverbEventProcess*>(process_.get());
    if (!reverb) return false;
    reverb->set3DPreset(preset);
    reverb->setMinDistance(minDistance);
    reverb->setMaxDistance(maxDistance);
    return true;
}

void SoundEvent::deactivate() { setActive(false, SourceNodeInfo()); }

void SoundEvent::onScenePrep() {
    if (process_) process_->initEvent();
    EventModule* module = EventModule::getInstance();
    auto* manager =
        module ? dynamic_cast<SoundEventManager*>(module->getNodeManager(SoundEventManager::kTypeName)) : nullptr;
    // Only an event that nothing triggers and that stays put goes to the manager. The tree is
    // built once at scene begin, so an event moving along a spline would drift away from the place
    // it was filed under.
    if (manager && manager->hirachicalCullingEnabled() && !move_along_spline_ && getInputConnections().empty()) {
        setDifferedFrameMove(true);
        manager->addSoundEvent(this);
    } else {
        setDifferedFrameMove(false);
    }
}

// Without inputs nothing would ever start the event, so it starts itself. With inputs it waits for
// a trigger, unless it follows a spline, which starts it in either case.
void SoundEvent::onSceneBegin() {
    tracked_index_ = -1;
    if (getInputConnections().empty()) {
        setActive(true, SourceNodeInfo());
    } else {
        exit_on_area_left_ = true;
    }
    if (move_along_spline_) setActive(true, SourceNodeInfo());
}

void SoundEvent::onSceneEnd() {
    if (process_) process_->freeEvent();
}

void SoundEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    if (info.source_kind_ == SourceNodeInfo::KIND_RESTART && process_) process_->initEvent();
    start_time_ = now();
    falling_off_ = false;
    bool plays = true;
    // At 100 or more no draw is made. At 25, draws 0 to 24 play and 25 to 99 deactivate the event
    // again.
    if (trigger_percentage_ < 100.0f) {
        const int r = randomSource() ? randomSource()() : std::rand() % 100;
        // Below the percentage: 0 never plays, 50 plays for half the draws.
        plays = static_cast<float>(r) < trigger_percentage_;
    }
    if (plays) {
        if (process_) process_->onStartFrameMove();
    } else {
        deactivate();
    }
    // A triggered event without a lifetime ends when its actuator leaves, so the holder's index in
    // the actuator list is remembered. If the holder is not in the list, the index stays as it
    // was, and onFrameMove looks for a player when it is out of range.
    if (info.source_kind_ == SourceNodeInfo::KIND_TRIGGER && getLifetimeMax() <= 0.0f) {
        exit_on_area_left_ = true;
        for (size_t i = 0; i < actuators.size(); ++i) {
            if (actuators[i] == info.actuator_holder_) {
                tracked_index_ = static_cast<int32_t>(i);
                break;
            }
        }
    } else {
        // Other starts follow nobody. This also overwrites an exit flag set earlier by a record or
        // by onSceneBegin; only spline movement keeps the check on.
        tracked_index_ = -1;
        exit_on_area_left_ = move_along_spline_;
    }
}

void SoundEvent::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    ScopedAudioLock lock;
    if (falling_off_) {
        // The clock is in seconds and the fall-off in milliseconds. With a fall-off of 2000 begun
        // at 10.0 s, the time 10.5 s leaves 2000 - (10500 - 10000) = 1500. The subtraction is done
        // in double before narrowing, so a large clock value does not cost precision.
        float remaining = fall_off_ms_ - static_cast<float>(now() * 1000.0 - fall_off_start_ms_);
        if (remaining > 0.0f) {
            if (process_) process_->fadeOut(remaining, dt);
        } else {
            deactivate();
        }
        // During a fade neither updateEvent nor the area check runs, so an actuator coming back
        // does not cancel it; a new onStartFrameMove does, by clearing falling_off_.
        return;
    }
    if (process_) process_->updateEvent(info, dt, actuators, move_along_spline_);
    if (!exit_on_area_left_) return;
    // The index may be unset, or past the end once the list has shrunk. The search then takes the
    // last holder on the player channel, and without one the event stops at once, with no fade.
    if (tracked_index_ < 0 || tracked_index_ >= static_cast<int32_t>(actuators.size())) {
        tracked_index_ = -1;
        for (size_t i = 0; i < actuators.size(); ++i) {
            TriggerActuator* actuator = actuators[i] ? actuators[i]->getActuator() : nullptr;
            if (actuator && actuator->getActuatorChannel() == ACTUATOR_CHANNEL_PLAYER)
                tracked_index_ = static_cast<int32_t>(i);
        }
        if (tracked_index_ < 0) {
            deactivate();
            return;
        }
    }
    TriggerActuatorHolder* tracked = actuators[static_cast<size_t>(tracked_index_)];
    AbstractTrigger* found = nullptr;
    for (EventNodeConnection* connection : getInputConnections()) {
        AbstractEventNode* source = connection ? connection->getSourceNode() : nullptr;
        if (!source || source->getTypeName() == "ContactAssetNode") continue;
        auto* trigger = dynamic_cast<AbstractTrigger*>(source);
        if (!trigger) continue;
        // On a spline any connected trigger will do, wherever the actuator is, and the last one in
        // the list wins. Otherwise the first trigger containing the actuator ends the search.
        if (move_along_spline_) {
            found = trigger;
        } else if (trigger->containsActuator(tracked)) {
            found = trigger;
            break;
        }
    }
    // Nothing holds the event any more. With a fall-off time the fade starts now and its first
    // step comes in the next frame move; without one the event stops here.
    if (!found) {
        if (fall_off_ms_ > 0.0f) {
            falling_off_ = true;
            fall_off_start_ms_ = now() * 1000.0;
        } else {
            deactivate();
        }
        return;
    }
    // The sound moves to the point the trigger reports for the actuator. updateEvent has already
    // run, so the process sees this place from the next frame on.
    if (!use_only_sound_pos_ && tracked) {
        Point3D point(0.0f, 0.0f, 0.0f);
        found->getDistanceFromTrigger(tracked->position_, &point);
        setPos(point);
    }
}

void SoundEvent::onEndFrameMove(SourceNodeInfo&, const ActuatorList&) {
    if (process_) process_->deinitEvent();
}

void SoundEvent::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                               const RGBA_float& activeColour) {
    if (process_) process_->onRenderDebug(primitives, colour, activeColour);
    if (!primitives) return;
    const AABB box(getPos(), 1.0f, 1.0f, 1.0f);
    const RGBA_float& shown = isActive() ? activeColour : colour;
    primitives->drawAABBSolid(box, shown, true);
    primitives->drawAABB(box, shown, false);
}

// The order is the layout readBody expects for kRecordVersion. The process part sits between the
// type and the lifetime with no length before it, so a process must read back exactly the bytes it
// wrote. A new field belongs at the end, with a higher version and a matching check in readBody.
bool SoundEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writePoint3D(getPos());
    writer.writeFloat(volume_);
    writer.writeBool(use_only_sound_pos_);
    writer.writeBool(exit_on_area_left_);
    writer.writeInt(static_cast<int32_t>(process_type_));
    if (process_ && !process_->serialize(writer)) return false;
    writer.writeFloat(getLifetimeMax());
    writer.writeBool(move_along_spline_);
    writer.writeFloat(trigger_percentage_);
    writer.writeFloat(fall_off_ms_);
    writer.writeFloat(trigger_delay_);
    writer.writeString(custom_property_category_);
    return true;
}

bool SoundEvent::onDeserializeEvent(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kRecordName, version))
        return soundEventRefuse("not a sound record, or another byte order");
    if (version < 1) return soundEventRefuse("version " + std::to_string(version) + " is not one of its records");
    // Read whole into a scratch event, so a refused record leaves this one as it was.
    SoundEvent scratch;
    // Records before version 3, and version 8, hold no lifetime, so the current one is carried in
    // and survives. Other fields a record lacks come out at the scratch event's defaults instead:
    // a version 14 record sets the trigger percentage to 100.
    scratch.setLifetimeMax(getLifetimeMax());
    if (!scratch.readBody(reader, version)) return false;
    volume_ = scratch.volume_;
    use_only_sound_pos_ = scratch.use_only_sound_pos_;
    exit_on_area_left_ = scratch.exit_on_area_left_;
    move_along_spline_ = scratch.move_along_spline_;
    trigger_percentage_ = scratch.trigger_percentage_;
    fall_off_ms_ = scratch.fall_off_ms_;
    trigger_delay_ = scratch.trigger_delay_;
    custom_property_category_ = scratch.custom_property_category_;
    setLifetimeMax(scratch.getLifetimeMax());
    // readBody fills only position_; setPos also writes it to the matrix, from which getPos reads.
    setPos(scratch.position_);
    // The process is moved out before scratch dies, and scratch is marked PROCESS_NONE to match
    // the empty pointer it is left with. replaceSoundProcess then frees this event's old process
    // and makes this event the new owner.
    std::unique_ptr<AbstractSoundProcess> process = std::move(scratch.process_);
    const SoundProcessType type = scratch.process_type_;
    scratch.process_type_ = PROCESS_NONE;
    replaceSoundProcess(std::move(process), type);
    return true;
}

// Works on the scratch event, so it may return halfway with fields already changed. Versions up to
// 7 have a flat layout with sound names and reverb fields inline; later ones store a process type
// followed by that process's own part.
bool SoundEvent::readBody(ByteReader& reader, int32_t version) {
    const char* cut = "cut short";
    auto readFinite = [&](float& value) { return reader.readFloat(value) && event_records::finite(value); };
    if (version <= 7) {
        LegacyFields old;
        bool skipped = false;
        int32_t skippedInt = 0;
        std::string skippedText;
        // Values that are no longer used are still read, to bring the reader to the next field.
        if (!reader.readBool(skipped) || !soundEventReadName(reader, old.group) ||
            !soundEventReadName(reader, old.name) || !soundEventReadName(reader, skippedText))
            return soundEventRefuse(cut);
        if (!reader.readPoint3D(position_) || !event_records::finite(position_))
            return soundEventRefuse("a bad position");
        if (!readFinite(volume_) || !reader.readBool(exit_on_area_left_) || !reader.readBool(skipped) ||
            !reader.readBool(skipped) || !reader.readInt(skippedInt))
            return soundEventRefuse(cut);
        // Fields were added version by version, so each is read only if the record is new enough.
        // A version 4 record ends after the call distance.
        if (version >= 2 && !reader.readBool(skipped)) return soundEventRefuse(cut);
        if (version >= 3) {
            float lifetime = 0.0f;
            if (!readFinite(lifetime)) return soundEventRefuse(cut);
            setLifetimeMax(lifetime);
        }
        if (version >= 4 && !readFinite(old.call_distance)) return soundEventRefuse(cut);
        if (version >= 5 && !reader.readBool(old.use_audibility)) return soundEventRefuse(cut);
        if (version >= 6 &&
            (!soundEventReadName(reader, old.preset) || !readFinite(old.min_distance) || !readFinite(old.max_distance)))
            return soundEventRefuse(cut);
        if (version >= 7 && !soundEventReadName(reader, skippedText)) return soundEventRefuse(cut);
        // The text NONE stands for no choice, and both group and name must be chosen for a library
        // event. Settings the record is too old to hold keep the process's own defaults.
        if (old.name != "NONE" && old.group != "NONE") {
            setSoundProcessType(PROCESS_FMOD_EVENT);
            if (auto* fmod = dynamic_cast<SoundEventProcess*>(process_.get())) {
                fmod->setSoundGroup(old.group);
                fmod->setSoundName(old.name);
                if (version >= 4) fmod->setCallDistance(old.call_distance);
                if (version >= 5) fmod->setUseAudibilityRadiusAsCallDistance(old.use_audibility);
            }
        }
        // There is room for one process, so a library event wins: a record with both a sound and a
        // reverb preset keeps the sound and drops the preset.
        if (version >= 6 && process_type_ != PROCESS_FMOD_EVENT && old.preset != "NONE") {
            if (!adoptLegacyReverb(old.preset, old.min_distance, old.max_distance))
                return soundEventRefuse("a reverb it cannot hold");
        }
        return true;
    }
    if (!reader.readPoint3D(position_) || !event_records::finite(position_)) return soundEventRefuse("a bad position");
    int32_t type = 0;
    if (!readFinite(volume_) || !reader.readBool(use_only_sound_pos_) || !reader.readBool(exit_on_area_left_) ||
        !reader.readInt(type))
        return soundEventRefuse(cut);
    // The range is checked on the integer, before the cast to the enum and before a process is
    // made from it.
    if (type < PROCESS_NONE || type > PROCESS_STREAMED)
        return soundEventRefuse("process type " + std::to_string(type) + " is none of its kinds");
    setSoundProcessType(static_cast<SoundProcessType>(type));
    if (type != PROCESS_NONE && !process_)
        return soundEventRefuse("process type " + std::to_string(type) + " is not built");
    // The version is passed on so that the process can choose its own layout. It must consume its
    // part exactly, since the fields below follow directly.
    if (process_ && !process_->deserialize(reader, version)) return soundEventRefuse("its process part does not read");
    // The tail grew in the same way: a version 12 record gives a lifetime and the spline flag, and
    // the remaining fields keep their defaults.
    if (version >= 9) {
        float lifetime = 0.0f;
        if (!readFinite(lifetime)) return soundEventRefuse(cut);
        setLifetimeMax(lifetime);
    }
    if (version >= 11 && !reader.readBool(move_along_spline_)) return soundEventRefuse(cut);
    if (version >= 15 && !readFinite(trigger_percentage_)) return soundEventRefuse(cut);
    if (version >= 16 && !readFinite(fall_off_ms_)) return soundEventRefuse(cut);
    if (version >= 18 && !readFinite(trigger_delay_)) return soundEventRefuse(cut);
    if (version >= 19 && !soundEventReadName(reader, custom_property_category_)) return soundEventRefuse(cut);
    return true;
}

// The tree and the list hold plain pointers to events owned elsewhere, so both are dropped
// together.
void SoundEventManager::clearScene() {
    tree_.reset();
    events_.clear();
}

// Events add themselves in their own onScenePrep, so this must run before theirs or their
// registrations are lost.
void SoundEventManager::onScenePrep(const std::string&) { events_.clear(); }

// The tree is built once from the events gathered so far. One added later is not in it, and with
// no events there is no tree, which makes updateManager return at once.
void SoundEventManager::onSceneBegin(const std::string&) {
    if (tree_ || events_.empty()) return;
    tree_ = std::make_unique<HirachicalScene<SoundEvent*>>();
    tree_->insertList(events_);
}

void SoundEventManager::onSceneEnd(const std::string&) { clearScene(); }

// Needs a tree; updateManager checks for it. Inactive events found at the point are skipped, not
// started.
void SoundEventManager::frameMoveAt(float x, float z, const float& frameTime,
                                    const std::vector<TriggerActuatorHolder*>& holders) {
    std::list<SoundEvent*> found;
    tree_->query(x, z, found);
    SourceNodeInfo info(nullptr, nullptr, false, SourceNodeInfo::KIND_UPDATER);
    for (SoundEvent* event : found) {
        if (event->isActive()) event->processNodeFrameMove(nullptr, info, frameTime, holders);
    }
}

void SoundEventManager::updateManager(const float& frameTime, const std::vector<TriggerActuatorHolder*>& holders) {
    if (!tree_ || !culling_) return;
    bool any = false;
    for (TriggerActuatorHolder* holder : holders) {
        TriggerActuator* actuator = holder ? holder->getActuator() : nullptr;
        if (!actuator) continue;
        const int32_t channel = actuator->getActuatorChannel();
        if (channel == ACTUATOR_CHANNEL_2 || channel == ACTUATOR_CHANNEL_DUMMY) continue;
        // Set as soon as an actuator counts, even if no event lies under it, so the camera is a
        // substitute only when no such actuator exists.
        any = true;
        frameMoveAt(holder->position_.x, holder->position_.z, frameTime, holders);
    }
    if (any) return;
    Point3D camera;
    if (camera_) {
        // A source that returns false has no position to give, so no event is moved in this call.
        if (!camera_(camera)) return;
    } else {
        CameraEngine* cameras = CamEvent::cameraEngine();
        if (!cameras) return;
        ref_ptr<AbstractCamera> viewport = cameras->GetViewportCamera(0);
        if (!viewport) return;
        camera = viewport->getPosition();
    }
    frameMoveAt(camera.x, camera.z, frameTime, holders);
}
