// The sound process of a reverb: while its sound event is active it either switches the ambient reverb to a
// named preset, or holds a 3-D reverb zone of a named preset at the event's place.
#pragma once

#include <string>

#include "EngineCore/events/AbstractSoundProcess.h"

namespace FMOD {
class EventReverb;
}

class ReverbEventProcess : public AbstractSoundProcess {
public:
    explicit ReverbEventProcess(SoundEvent* owner) : AbstractSoundProcess(owner) {}
    ~ReverbEventProcess() override;

    bool serialize(ByteWriter& writer) override;
    bool deserialize(ByteReader& reader, const int& version) override;
    void updateEvent(SourceNodeInfo& info, float frameTime, const std::vector<TriggerActuatorHolder*>& holders,
                     bool moveAlongSpline) override;
    void initEvent() override;
    void deinitEvent() override;
    void freeEvent() override;
    void onRenderDebug(AbstractPrimitives*, const RGBA_float&, const RGBA_float&) override {}
    void onStartFrameMove() override {}
    void onEndFrameMove() override {}
    void onSelect() override {}
    void onDeselect() override {}
    void fadeOut(float&, float) override {}
    void fadeIn(float&, float) override {}

    const std::string& getAmbientPreset() const { return ambient_preset_; }
    void setAmbientPreset(const std::string& preset) { ambient_preset_ = preset; }
    const std::string& get3DPreset() const { return preset_3d_; }
    void set3DPreset(const std::string& preset) { preset_3d_ = preset; }
    float getMinDistance() const { return min_distance_; }
    void setMinDistance(float distance) { min_distance_ = distance; }
    float getMaxDistance() const { return max_distance_; }
    void setMaxDistance(float distance) { max_distance_ = distance; }
    FMOD::EventReverb* getReverb() const { return reverb_; }

private:
    void releaseReverb();

    FMOD::EventReverb* reverb_ = nullptr;
    std::string ambient_preset_;
    float min_distance_ = 10.0f;
    float max_distance_ = 100.0f;
    std::string preset_3d_ = "NONE";
};
