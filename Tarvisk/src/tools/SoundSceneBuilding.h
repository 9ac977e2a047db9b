// The sound nodes the programs that write a level's event scene place: a
// sound of a project's group at a place, a 3-D reverb zone, a lowpass over
// categories fading in, a recording node toggled by the triggers feeding it,
// and the music's playlist handed to the player with an action raising it
// near a place.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/events/DSPEventProcess.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/events/ReverbEventProcess.h"
#include "EngineCore/events/SoundEvent.h"
#include "EngineCore/events/SoundEventProcess.h"
#include "EventSceneBuilding.h"

namespace sound_scene {

// An event of a sound project's group at a place, started on the update after its activation. A duration of 0
// keeps it playing while it is active.
inline SoundEvent* sound(EventNodeScene& s, const std::string& name, const Point3D& at, const std::string& group,
                         const std::string& event, float durationSecs) {
    auto* node = event_scene::add(s, new SoundEvent(), name);
    node->setPos(at);
    node->setSoundProcessType(SoundEvent::PROCESS_FMOD_EVENT);
    auto* process = dynamic_cast<SoundEventProcess*>(node->getSoundProcess());
    process->setSoundGroup(group);
    process->setSoundName(event);
    process->setFrameCounter(0);
    if (durationSecs > 0.0f) node->setDurationSecs(durationSecs);
    return node;
}

// A reverb zone of a preset about a place, full within the inner distance and gone beyond the outer.
inline SoundEvent* reverbZone(EventNodeScene& s, const std::string& name, const Point3D& at, const char* preset,
                              float minDistance, float maxDistance) {
    auto* node = event_scene::add(s, new SoundEvent(), name);
    node->setPos(at);
    node->setSoundProcessType(SoundEvent::PROCESS_REVERB);
    auto* zone = dynamic_cast<ReverbEventProcess*>(node->getSoundProcess());
    zone->set3DPreset(preset);
    zone->setMinDistance(minDistance);
    zone->setMaxDistance(maxDistance);
    return node;
}

// A lowpass of a cutoff over categories, faded in over a time.
inline SoundEvent* lowpass(EventNodeScene& s, const std::string& name, const Point3D& at, float cutoff,
                           float fadeSeconds, const std::vector<std::string>& categories) {
    auto* node = event_scene::add(s, new SoundEvent(), name);
    node->setPos(at);
    node->setSoundProcessType(SoundEvent::PROCESS_DSP);
    auto* dsp = dynamic_cast<DSPEventProcess*>(node->getSoundProcess());
    dsp->setDSPEffectType(FMOD_DSP_TYPE_LOWPASS);
    sound::DSPEffectLowpass settings;
    settings.cutoff = cutoff;
    dsp->setLowpass(settings);
    dsp->setFadeTime(fadeSeconds);
    dsp->setAffectedCategories(categories);
    return node;
}

// Each activation by a car starts its recording, or stops it when it is already recording.
inline RecActuatorNode* recording(EventNodeScene& s, const std::string& name, const Point3D& at) {
    auto* node = event_scene::add(s, new RecActuatorNode(), name);
    node->setPosition(at);
    return node;
}

// The gameplay playlist of the given tracks at a base volume, raised the nearer a car is to a place.
inline JukeboxTrackEvent* music(EventNodeScene& s, const std::string& name, const Point3D& at,
                                const std::map<std::string, int32_t>& tracks, float baseVolume,
                                const std::string& raiseName, const Point3D& raiseAt, float raiseRadius) {
    auto* track = event_scene::add(s, new JukeboxTrackEvent(), name);
    track->setPosition(at);
    track->setMusicTrackIDs(tracks);
    track->setMinVolume(baseVolume);
    track->setJukeboxTrackEventUseActionEvents(true);
    auto* raise = event_scene::add(s, new JukeboxActionEvent(), raiseName);
    raise->setPosition(raiseAt);
    raise->setAction(JukeboxActionEvent::ACTION_DISTANCE_VOLUME);
    raise->setActionParam(raiseRadius);
    return track;
}

}  // namespace sound_scene
