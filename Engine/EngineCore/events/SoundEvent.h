// An event node that plays sound at its place while it is active, through one owned sound process:
// an event of the sound library, a reverb zone, an effect on sound categories, or stored settings only.
// A sound event that follows an actuator stops, or fades out over its fall-off time, once that actuator
// has left every trigger that feeds it. The manager frame-moves, through a bounding tree, only the
// sound events near an actuator or the camera.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/HirachicalScene.h"
#include "EngineCore/events/AbstractSoundProcess.h"
#include "Scene/AbstractEvent.h"
#include "Scene/AbstractNodeManager.h"

class SoundEvent : public AbstractEvent {
public:
    enum SoundProcessType : int32_t {
        PROCESS_NONE = 0,
        PROCESS_FMOD_EVENT = 1,
        PROCESS_REVERB = 2,
        PROCESS_DSP = 3,
        PROCESS_STREAMED = 4,
    };
    static constexpr const char* kTypeName = "SoundEvent";
    static constexpr const char* kRecordName = "EVT_SOUND_ID";
    static constexpr int32_t kRecordVersion = 19;
    // Longest stored name or category, in bytes.
    static constexpr uint32_t kMaxStoredString = 1024;

    SoundEvent();
    ~SoundEvent() override;
    SoundEvent(const SoundEvent&) = delete;
    SoundEvent& operator=(const SoundEvent&) = delete;

    AbstractEventNode* createInstance() override { return new SoundEvent(); }
    void onReset() override {}
    void onScenePrep() override;
    void onSceneBegin() override;
    void onSceneEnd() override;
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    bool isRemovedOnZeroLifetime() override { return false; }
    bool needsPhysicFrameMove() override { return false; }
    bool onSerializeEvent(ByteWriter& writer) override;
    // Refused, the event unchanged: another identifier, byte order or version, a cut record, a process type
    // outside 0 to 4, a string over kMaxStoredString, a value that is not a number.
    bool onDeserializeEvent(ByteReader& reader) override;
    Point3D getScale() override;

    void setSoundProcessType(const SoundProcessType& type);
    SoundProcessType getSoundProcessType() const { return process_type_; }
    AbstractSoundProcess* getSoundProcess() const { return process_.get(); }
    // A process of the caller's own kind in place of the current one (which is freed first); the stored type
    // becomes type.
    void replaceSoundProcess(std::unique_ptr<AbstractSoundProcess> process, SoundProcessType type);

    Point3D getPos();
    void setPos(const Point3D& position);
    // Within the bounds' x and z ranges, limits included.
    bool contains(float x, float z);
    float getFarDistance() const { return 0.0f; }

    float getVolume() const { return volume_; }
    void setVolume(float volume) { volume_ = volume; }
    bool getUseOnlySoundPos() const { return use_only_sound_pos_; }
    void setUseOnlySoundPos(bool only) { use_only_sound_pos_ = only; }
    bool getExitOnAreaLeft() const { return exit_on_area_left_; }
    void setExitOnAreaLeft(bool exit) { exit_on_area_left_ = exit; }
    bool getMoveAlongSpline() const { return move_along_spline_; }
    void setMoveAlongSpline(bool move) { move_along_spline_ = move; }
    float getTriggerPercentage() const { return trigger_percentage_; }
    void setTriggerPercentage(float percentage) { trigger_percentage_ = percentage; }
    float getTriggerDelay() const { return trigger_delay_; }
    void setTriggerDelay(float seconds) { trigger_delay_ = seconds; }
    double getSoundEventStartTime() const { return start_time_; }
    void setSoundEventStartTime(double seconds) { start_time_ = seconds; }
    const std::string& getCustomPropertyCategory() const { return custom_property_category_; }
    void setCustomPropertyCategory(const std::string& category) { custom_property_category_ = category; }
    float getFallOffTime() const { return fall_off_ms_ * 0.001f; }
    float getFallOffTimeMS() const { return fall_off_ms_; }
    void setFallOffTIme(float seconds) { fall_off_ms_ = seconds * 1000.0f; }
    float getDurationSecs() const { return getLifetimeMax() * 0.001f; }
    void setDurationSecs(float seconds) { setLifetimeMax(seconds * 1000.0f); }
    int32_t getTrackedActuatorIndex() const { return tracked_index_; }
    bool isFallingOff() const { return falling_off_; }

    // The draw that decides whether an activation below 100 percent plays: a value from 0 to 99. The
    // activation plays when the draw is below the percentage, so 0 never plays and 50 plays half the time.
    // An empty source puts back rand() % 100.
    static void setRandomSource(std::function<int()> source);
    // The engine's high-resolution time in seconds; the frame clock's unless a source is set (empty: put back).
    static void setTimeSource(std::function<double()> source);
    static double now();

private:
    bool readBody(ByteReader& reader, int32_t version);
    // An old record's reverb: the process becomes a 3-D reverb zone of that preset and those distances.
    bool adoptLegacyReverb(const std::string& preset, float minDistance, float maxDistance);
    void deactivate();
    std::unique_ptr<AbstractSoundProcess> makeProcess(SoundProcessType type);

    SoundProcessType process_type_ = PROCESS_NONE;
    std::unique_ptr<AbstractSoundProcess> process_;
    bool use_only_sound_pos_ = true;
    int32_t tracked_index_ = -1;
    bool exit_on_area_left_ = false;
    Point3D position_{0.0f, 0.0f, 0.0f};
    float volume_ = 1.0f;
    bool move_along_spline_ = false;
    float trigger_percentage_ = 100.0f;
    bool falling_off_ = false;
    float fall_off_ms_ = 0.0f;
    double fall_off_start_ms_ = 0.0;
    float trigger_delay_ = 0.0f;
    double start_time_ = 0.0;
    std::string custom_property_category_ = "default";
};

// Frame-moves the registered sound events that an actuator (channels other than 2 and 8), or without such
// actuators the camera of viewport 0, stands over in x and z.
class SoundEventManager : public AbstractNodeManager {
public:
    static constexpr const char* kTypeName = "SoundEventManager";
    // Where the camera stands; the engine's viewport camera 0 unless a source is set.
    using CameraSource = std::function<bool(Point3D&)>;

    SoundEventManager() : AbstractNodeManager(kTypeName) {}
    ~SoundEventManager() override { clearScene(); }

    void updateManager(const float& frameTime, const std::vector<TriggerActuatorHolder*>& holders) override;
    void onScenePrep(const std::string& sceneName) override;
    void onSceneBegin(const std::string& sceneName) override;
    void onSceneEnd(const std::string& sceneName) override;
    bool usePhysicUpdate() override { return false; }

    void addSoundEvent(SoundEvent* event) { events_.push_back(event); }
    void clearScene();
    void hirachicalCullingEnabled(bool enabled) {
        culling_ = enabled;
        clearScene();
    }
    bool hirachicalCullingEnabled() const { return culling_; }
    const std::vector<SoundEvent*>& getSoundEvents() const { return events_; }
    bool hasTree() const { return tree_ != nullptr; }
    void setCameraSource(CameraSource source) { camera_ = std::move(source); }

private:
    void frameMoveAt(float x, float z, const float& frameTime, const std::vector<TriggerActuatorHolder*>& holders);

    bool culling_ = true;
    std::unique_ptr<HirachicalScene<SoundEvent*>> tree_;
    std::vector<SoundEvent*> events_;
    CameraSource camera_;
};
