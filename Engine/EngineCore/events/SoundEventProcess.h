// The sound process that plays one event of the sound library at its sound event's place: started a few
// frames after the activation (and after the event's trigger delay), stopped when the activation ends, its
// data freed when the scene ends. Every call into the library is made under the audio lock.
#pragma once

#include <string>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/AABB.h"
#include "EngineCore/events/AbstractSoundProcess.h"

class SoundEventProcess : public AbstractSoundProcess {
public:
    static constexpr int32_t kDefaultFrameCounter = 10;
    // A stored frame counter above this is refused.
    static constexpr int32_t kMaxFrameCounter = 100000;

    explicit SoundEventProcess(SoundEvent* owner) : AbstractSoundProcess(owner) {}
    ~SoundEventProcess() override = default;

    bool serialize(ByteWriter& writer) override;
    bool deserialize(ByteReader& reader, const int& version) override;
    void updateEvent(SourceNodeInfo& info, float frameTime, const std::vector<TriggerActuatorHolder*>& holders,
                     bool moveAlongSpline) override;
    void initEvent() override;
    void deinitEvent() override;
    void freeEvent() override;
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    void onStartFrameMove() override;
    void onEndFrameMove() override {}
    void onSelect() override;
    void onDeselect() override;
    void fadeOut(float&, float) override {}
    void fadeIn(float&, float) override {}

    // Sets every parameter of the event that the external parameter maps to, to its current value.
    void setExternalParamVehicleSpeed(const std::string& name);

    const std::string& getSoundGroup() const { return sound_group_; }
    void setSoundGroup(const std::string& group) { sound_group_ = group; }
    const std::string& getSoundName() const { return sound_name_; }
    void setSoundName(const std::string& name) { sound_name_ = name; }
    const std::string& getChangeSoundGroup() const { return change_sound_group_; }
    void setChangeSoundGroup(const std::string& group) { change_sound_group_ = group; }
    const std::string& getChangeSoundName() const { return change_sound_name_; }
    void setChangeSoundName(const std::string& name) { change_sound_name_ = name; }
    float getCallDistance() const { return call_distance_; }
    void setCallDistance(float distance) { call_distance_ = distance; }
    int32_t getFrameCounter() const { return frame_counter_; }
    int32_t getRunFrameCounter() const { return run_frame_counter_; }
    void setFrameCounter(int32_t frames) { frame_counter_ = run_frame_counter_ = frames; }
    uint32_t getFMODEventMode() const { return fmod_event_mode_; }
    void setFMODEventMode(uint32_t mode) { fmod_event_mode_ = mode; }
    bool getUseCameraPosition() const { return use_camera_position_; }
    void setUseCameraPosition(bool use) { use_camera_position_ = use; }
    bool getUseAudibilityRadiusAsCallDistance() const { return use_audibility_radius_as_call_distance_; }
    void setUseAudibilityRadiusAsCallDistance(bool use) { use_audibility_radius_as_call_distance_ = use; }
    float getAudibilityRadius() const { return audibility_radius_; }
    const sound::FMOD_EventDefinition& getEventDefinition() const { return definition_; }
    bool getStarted() const { return started_; }

private:
    void startOnce(FMOD::Event* event);
    void getEventAudibilityRadius();

    sound::FMOD_EventDefinition definition_;
    AABB culling_bounds_;
    float call_distance_ = 0.0f;
    int32_t frames_counted_ = 0;
    int32_t frame_counter_ = kDefaultFrameCounter;
    // The frames this run waits before a start: the stored counter from each scene's prep, zero once a trigger
    // delay takes over the wait. Never written to the record.
    int32_t run_frame_counter_ = kDefaultFrameCounter;
    bool started_ = false;
    bool audible_seen_ = false;
    bool use_audibility_radius_as_call_distance_ = false;
    float audibility_radius_ = 0.0f;
    std::string sound_group_;
    std::string change_sound_group_;
    std::string sound_name_;
    std::string change_sound_name_;
    uint32_t fmod_event_mode_ = 0;
    bool use_camera_position_ = false;
    bool delay_passed_ = false;
};
