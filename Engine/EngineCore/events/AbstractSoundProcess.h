// What a sound event plays through: an event of the sound library, a reverb zone, an effect on sound
// categories or stored settings only. The event owns its one process and drives it through these calls.
#pragma once

#include <vector>

#include "Renderer/RGBA_float.h"
#include "Scene/SourceNodeInfo.h"

class AbstractPrimitives;
class ByteReader;
class ByteWriter;
class SoundEvent;
class TriggerActuatorHolder;

class AbstractSoundProcess {
public:
    explicit AbstractSoundProcess(SoundEvent* owner) : owner_(owner) {}
    virtual ~AbstractSoundProcess() = default;
    AbstractSoundProcess(const AbstractSoundProcess&) = delete;
    AbstractSoundProcess& operator=(const AbstractSoundProcess&) = delete;

    // The process part of the event's record; version is the event record's.
    virtual bool serialize(ByteWriter& writer) = 0;
    virtual bool deserialize(ByteReader& reader, const int& version) = 0;
    // Per-frame work, inside the event's hold of the audio lock; frameTime in milliseconds.
    virtual void updateEvent(SourceNodeInfo& info, float frameTime, const std::vector<TriggerActuatorHolder*>& holders,
                             bool moveAlongSpline) = 0;
    // Scene preparation, end of an activation, scene end.
    virtual void initEvent() = 0;
    virtual void deinitEvent() = 0;
    virtual void freeEvent() = 0;
    virtual void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                               const RGBA_float& activeColour) = 0;
    // Activation.
    virtual void onStartFrameMove() = 0;
    virtual void onEndFrameMove() = 0;
    virtual void onSelect() = 0;
    virtual void onDeselect() = 0;
    // Milliseconds left of a fade; the fade moves on by the frame's time step (milliseconds).
    virtual void fadeOut(float& remaining, float frameTimeMs) = 0;
    virtual void fadeIn(float& remaining, float frameTimeMs) = 0;

    SoundEvent* getOwner() const { return owner_; }
    // A record read into a scratch event hands its process over to the event it was read for.
    void setOwner(SoundEvent* owner) { owner_ = owner; }

protected:
    SoundEvent* owner_;
};
