/*
 * Drives one FMOD event from activation to release. initEvent looks the event up by group and name
 * and fills definition_, which the playing methods share. onStartFrameMove arms the trigger delay,
 * and updateEvent passes a frame gate and then a time gate before it starts the event or fetches a
 * new handle. deinitEvent stops the sound but keeps the handle for a later activation, while
 * freeEvent drops it, so outside the editor initEvent has to run again before anything plays.
 */
#include "EngineCore/events/SoundEventProcess.h"

#include <cmath>

#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundEventVisManager.h"
#include "Audio/SoundTools.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "EngineCore/events/CamEvent.h"
#include "EngineCore/events/SoundEvent.h"
#include "Scene/EventRecordChecks.h"

using sound::SoundTools;
using sound::SoundToolsLockScope;

namespace {
AudioEngine* audio() {
    GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getAudioEngine() : nullptr;
}

bool soundEventProcessFmodRunning() {
    return SoundTools::hasInstance() && SoundTools::instance().getFMODIsInitialized();
}

FMOD_VECTOR soundEventProcessToVector(const Point3D& p) { return FMOD_VECTOR{p.x, p.y, p.z}; }

bool soundEventProcessReadName(ByteReader& reader, std::string& text) {
    return event_records::readBoundedString(reader, SoundEvent::kMaxStoredString, text);
}
}  // namespace

// The field order must stay in step with deserialize. Saving can also change the live object,
// since a mode set to 1 below stays in the member.
bool SoundEventProcess::serialize(ByteWriter& writer) {
    writer.writeString(sound_group_);
    writer.writeString(change_sound_group_);
    writer.writeString(sound_name_);
    writer.writeString(change_sound_name_);
    writer.writeBool(use_audibility_radius_as_call_distance_);
    writer.writeFloat(audibility_radius_);
    writer.writeBool(use_camera_position_);
    writer.writeInt(frame_counter_);
    {
        SoundToolsLockScope lock;
        // An event whose bank is not streamed is stored as one that loads without blocking.
        if (fmod_event_mode_ != 1 && soundEventProcessFmodRunning() &&
            SoundTools::instance().getWavebankTypeByEventName(sound_group_, sound_name_, 4) == 0)
            fmod_event_mode_ = 1;
    }
    writer.writeInt(fmod_event_mode_);
    return true;
}

// Reads into locals and assigns the members only after the last check, so a refused record leaves
// the process as it was.
bool SoundEventProcess::deserialize(ByteReader& reader, const int& version) {
    std::string group, changeGroup, name, changeName;
    // Fields that older records lack start from the members' present values. A version 14 record,
    // for example, brings the camera flag and the frame counter but leaves fmod_event_mode_
    // unchanged.
    bool useAudibility = false, useCamera = use_camera_position_;
    float radius = 0.0f;
    int32_t frames = frame_counter_;
    uint32_t mode = fmod_event_mode_;
    if (!soundEventProcessReadName(reader, group) || !soundEventProcessReadName(reader, changeGroup) ||
        !soundEventProcessReadName(reader, name) || !soundEventProcessReadName(reader, changeName) ||
        !reader.readBool(useAudibility) || !reader.readFloat(radius) || !event_records::finite(radius))
        return false;
    if (version > 12 && !reader.readBool(useCamera)) return false;
    if (version > 13 && (!reader.readInt(frames) || frames < 0 || frames > kMaxFrameCounter)) return false;
    if (version > 16 && !reader.readInt(mode)) return false;
    sound_group_ = group;
    change_sound_group_ = changeGroup;
    sound_name_ = name;
    change_sound_name_ = changeName;
    use_audibility_radius_as_call_distance_ = useAudibility;
    audibility_radius_ = radius;
    use_camera_position_ = useCamera;
    frame_counter_ = run_frame_counter_ = frames;
    fmod_event_mode_ = mode;
    return true;
}

void SoundEventProcess::initEvent() {
    SoundToolsLockScope lock;
    if (!soundEventProcessFmodRunning()) return;
    SoundTools& tools = SoundTools::instance();
    tools.getFMODEventDefinition(definition_, sound_group_, sound_name_, true, "SoundEventProcess::initEvent",
                                 owner_->getCustomPropertyCategory(), 0);
    definition_.group_name_ = sound_group_;
    definition_.event_name_ = sound_name_;
    definition_.category_ = owner_->getCustomPropertyCategory();
    // Each scene starts from the stored wait; a trigger delay shortens only the run's copy.
    run_frame_counter_ = frame_counter_;
    if (run_frame_counter_ == 0) frames_counted_ = 1;
    if (FMOD::Event* event = definition_.event_) {
        // The event's own 3D maximum distance replaces the call distance; if the property can't be
        // read, the earlier value stays.
        float maxDistance = 0.0f;
        if (event->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MAXDISTANCE, &maxDistance) == FMOD_OK)
            call_distance_ = maxDistance;
        const FMOD_VECTOR at = soundEventProcessToVector(owner_->getPos());
        event->setVolume(owner_->getVolume());
        event->set3DAttributes(&at, nullptr, nullptr);
        started_ = false;
        frames_counted_ = 0;
    }
}

// A trigger delay replaces the frame wait for this run: a count of 1 against a wait of 0 passes
// updateEvent's frame gate at once, and the clock test there takes over from the start time noted
// here. Clearing started_ lets a one-shot event sound again in the new activation.
void SoundEventProcess::onStartFrameMove() {
    if (owner_->getTriggerDelay() > 0.0f) {
        frames_counted_ = 1;
        run_frame_counter_ = 0;
        delay_passed_ = false;
        owner_->setSoundEventStartTime(SoundEvent::now());
    }
    started_ = false;
}

// Relies on the caller to set started_ afterwards. If the property can't be read, oneshot stays 0
// and the event is started each time.
void SoundEventProcess::startOnce(FMOD::Event* event) {
    int oneshot = 0;
    event->getPropertyByIndex(FMOD_EVENTPROPERTY_ONESHOT, &oneshot);
    // A one-shot event starts once per activation.
    if (!(oneshot == 1 && started_)) event->start();
}

void SoundEventProcess::updateEvent(SourceNodeInfo&, float, const std::vector<TriggerActuatorHolder*>&, bool) {
    Point3D play = owner_->getPos();
    if (use_camera_position_) {
        if (CameraEngine* cameras = CamEvent::cameraEngine()) {
            ref_ptr<AbstractCamera> camera = cameras->GetViewportCamera(0);
            if (camera) play = camera->getPosition();
        }
    }
    if (!soundEventProcessFmodRunning()) return;
    SoundTools& tools = SoundTools::instance();
    // In the editor the group and index are looked up again at each update, so names changed
    // through the setters take effect.
    if (SoundTools::getIsEditor()) {
        definition_.group_ = tools.getSingleEventGroup(sound_group_, false, "", true);
        definition_.event_index_ = tools.getEventIndexByGroupHandle(definition_.group_, sound_name_);
    }
    // Returning here leaves the frame count untouched, so the wait doesn't run down while the
    // event can't be resolved.
    if (!definition_.group_ || definition_.event_index_ < 0 || !tools.getEventSystem()) return;
    // The comparison includes the wait itself: from a count of 0 with a wait of 10, eleven updates
    // return and the twelfth goes on.
    if (frames_counted_ <= run_frame_counter_) {
        ++frames_counted_;
        return;
    }
    // With a delay of 2 and a start time of 10, the sum is 0.5 at time 11.5 and the sound waits;
    // at 12 it is 0 and play goes on. Until then the owner's current lifetime is held at 0, so the
    // wait doesn't use it up.
    if (owner_->getTriggerDelay() > 0.0f && !delay_passed_) {
        if (owner_->getTriggerDelay() + owner_->getSoundEventStartTime() - SoundEvent::now() > 0.0) {
            owner_->setLifeTimeCurrent(0.0f);
            return;
        }
        delay_passed_ = true;
    }
    const FMOD_VECTOR at = soundEventProcessToVector(play);
    bool mute = false;
    // getMute serves as a probe of the handle; the mute value itself isn't used. A null pointer is
    // treated like a handle FMOD no longer accepts, and both lead to a new handle being fetched.
    // Other errors leave the event alone for this update.
    const FMOD_RESULT probe =
        definition_.event_ ? definition_.event_->getMute(&mute) : FMOD_RESULT(FMOD_ERR_INVALID_HANDLE);
    if (probe == FMOD_OK) {
        startOnce(definition_.event_);
        definition_.event_->set3DAttributes(&at, nullptr, nullptr);
        started_ = true;
    } else if (probe == FMOD_ERR_INVALID_HANDLE) {
        sound::StealEvent stolen;
        tools.getEventByIndexStealEventIfQuietest(definition_.group_, definition_.event_index_, play,
                                                  definition_.event_, stolen, fmod_event_mode_);
        if (stolen.invalid_ == 1 || !stolen.event_) return;
        definition_.event_ = stolen.event_;
        definition_.event_->set3DAttributes(&at, nullptr, nullptr);
        definition_.event_->getPropertyByIndex(FMOD_EVENTPROPERTY_ONESHOT, &definition_.oneshot_);
        // started_ survives a change of handle, so a one-shot event that has already begun in this
        // activation isn't started a second time.
        startOnce(definition_.event_);
        started_ = true;
    }
}

void SoundEventProcess::deinitEvent() {
    SoundToolsLockScope lock;
    if (!soundEventProcessFmodRunning()) return;
    FMOD_EVENT_STATE state = 0;
    // getState confirms that the handle still works. stop(false) lets the event end with its own
    // fade-out, unlike the immediate stop in freeEvent.
    if (definition_.event_ && definition_.event_->getState(&state) == FMOD_OK && started_)
        definition_.event_->stop(false);
    frames_counted_ = 0;
    definition_.active_ = false;
    started_ = false;
}

void SoundEventProcess::freeEvent() {
    SoundToolsLockScope lock;
    if (!soundEventProcessFmodRunning()) return;
    // The data is released only after an immediate stop has succeeded, since a sounding event
    // still uses it.
    if (SoundTools::isValidEvent(definition_.event_) && definition_.event_->stop(true) == FMOD_OK) {
        if (FMOD::EventGroup* group =
                SoundTools::instance().getSingleEventGroup(sound_group_, false, "SoundEventProcess::freeEvent"))
            group->freeEventData(definition_.event_, true);
    }
    // The pointers are dropped even if nothing was freed, so later calls can't reach a released
    // event through them.
    definition_.group_ = nullptr;
    definition_.event_ = nullptr;
}

void SoundEventProcess::setExternalParamVehicleSpeed(const std::string& name) {
    AudioEngine* engine = audio();
    sound::FMODEventPropertyManager* properties = engine ? engine->getFMODEventPropertyManager() : nullptr;
    if (!properties) return;
    const std::vector<std::string> names = properties->getExternalParameterDefFMODParameterNames(name);
    const float value = properties->getExternalParameter(name);
    SoundToolsLockScope lock;
    if (!soundEventProcessFmodRunning() || !SoundTools::isValidEvent(definition_.event_)) return;
    for (const std::string& parameterName : names) {
        if (FMOD::EventParameter* parameter =
                SoundTools::instance().getSingleParameter(definition_.event_, parameterName))
            parameter->setValue(value);
    }
}

void SoundEventProcess::onSelect() {
    AudioEngine* engine = audio();
    sound::SoundEventVisManager* vis = engine ? engine->getSoundEventVisManager() : nullptr;
    if (!vis) return;
    vis->setSelectedEventName(sound_name_);
    vis->setSelectedGroupName(sound_group_);
    vis->setSoundEntitySelected(true);
}

void SoundEventProcess::onDeselect() {
    AudioEngine* engine = audio();
    sound::SoundEventVisManager* vis = engine ? engine->getSoundEventVisManager() : nullptr;
    if (vis) vis->setSoundEntitySelected(false);
}

// Finds the radius by watching the sound go silent: positive audibility arms audible_seen_, and
// the first silent reading after that takes the event's "(distance)" parameter as the radius. A
// sound heard at 38 and silent at 40 gives 40. The flag is then cleared, so the next measurement
// needs the sound to be heard again.
void SoundEventProcess::getEventAudibilityRadius() {
    SoundToolsLockScope lock;
    if (!soundEventProcessFmodRunning() || !definition_.event_) return;
    SoundTools& tools = SoundTools::instance();
    if (tools.getEventState(definition_.event_) != (FMOD_EVENT_STATE_PLAYING | FMOD_EVENT_STATE_CHANNELSACTIVE)) return;
    const FMOD_EVENT_INFO info = tools.getFMODEventInfo(definition_.event_);
    if (info.audibility > 0.0f) {
        audible_seen_ = true;
        return;
    }
    // Silence without an earlier audible reading says nothing about where the edge lies.
    if (!audible_seen_) return;
    FMOD::EventParameter* distance = tools.getSingleParameter(definition_.event_, "(distance)");
    float value = 0.0f;
    if (distance && distance->getValue(&value) == FMOD_OK) {
        audibility_radius_ = value;
        if (use_audibility_radius_as_call_distance_) call_distance_ = value;
        audible_seen_ = false;
    }
}

void SoundEventProcess::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float&, const RGBA_float&) {
    // The radii are refreshed while the inspection draws; the circles themselves are the sound display's.
    if (!primitives) return;
    AudioEngine* engine = audio();
    if (!engine || !engine->getSoundEventVisManager()) return;
    getEventAudibilityRadius();
}
