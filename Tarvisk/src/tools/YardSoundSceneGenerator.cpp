// Writes the yard's sound scene, kept apart from its event scene: the start
// gate's chime when a car reaches the gate, a reverb zone under the rail
// turret's base on the east straight with a chime struck inside it, the surf
// along the west straight by the sea with a lowpass over its southern half, the
// gameplay playlist handed to the music player as the race is prepared, and the
// music raised near the finish line, and a recording of the first lap from gate to gate.
//
// usage: YardSoundSceneGenerator <media folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Kernel/ByteWriter.h"
#include "Engine/events/ActuatorRecording.h"
#include "Engine/events/DSPEventProcess.h"
#include "Engine/events/JukeboxEvents.h"
#include "Engine/events/ReverbEventProcess.h"
#include "Engine/events/SoundEvent.h"
#include "Engine/events/SoundEventProcess.h"
#include "YardSoundScene.h"
#include "Scene/src/EventNodeScene.h"
#include "Scene/src/TriggerAABB.h"
#include "Scene/src/TriggerSphere.h"

namespace {

template <class Node>
Node* add(EventNodeScene& scene, Node* node, const std::string& name) {
    node->setName(name);
    scene.addNode(node, false);
    return node;
}

void link(EventNodeScene& scene, AbstractEventNode* from, AbstractEventNode* to) {
    if (!scene.connect(from, 0, to, 0))
        std::fprintf(stderr, "no connection %s -> %s\n", from->getName().c_str(), to->getName().c_str());
}

template <class Trigger>
Trigger* onEntry(Trigger* trigger) {
    trigger->setAllTriggerFlag(AbstractTrigger::kFlagActiveOnBegin | AbstractTrigger::kFlagOnEnter);
    trigger->setInitialActive(true);
    return trigger;
}

TriggerAABB* box(EventNodeScene& s, const std::string& name, const Point3D& lo, const Point3D& hi) {
    return onEntry(add(s, new TriggerAABB(AABB(lo, hi)), name));
}

// A chime of the yard's bank at a place, started on the update after its activation and heard for a second.
SoundEvent* chime(EventNodeScene& s, const std::string& name, const Point3D& at) {
    auto* event = add(s, new SoundEvent(), name);
    event->setPos(at);
    event->setSoundProcessType(SoundEvent::PROCESS_FMOD_EVENT);
    auto* process = dynamic_cast<SoundEventProcess*>(event->getSoundProcess());
    process->setSoundGroup(yard_sound::kGateGroup);
    process->setSoundName(yard_sound::kChimeEvent);
    process->setFrameCounter(0);
    event->setDurationSecs(1.0f);
    return event;
}

void buildScene(EventNodeScene& s) {
    using namespace yard_sound;
    // The start gate on the south straight.
    auto* gate = onEntry(add(s, new TriggerSphere(kGate, kGateRadius), "start_gate"));
    link(s, gate, chime(s, "start_gate_chime", kGate + Point3D(0, 0.5f, 0)));
    // Each pass of the gate toggles the passing car's recording: the first lap, gate to gate.
    auto* lap = add(s, new RecActuatorNode(), kLapRecordingNode);
    lap->setPosition(kGate);
    link(s, gate, lap);

    // The rail turret's base on the east straight: a cave's reverb while a car is near, and a chime struck there.
    auto* base = box(s, "turret_base_area", kReverbAreaMin, kReverbAreaMax);
    auto* reverb = add(s, new SoundEvent(), "turret_base_reverb");
    reverb->setPos(kTurretBase);
    reverb->setSoundProcessType(SoundEvent::PROCESS_REVERB);
    auto* zone = dynamic_cast<ReverbEventProcess*>(reverb->getSoundProcess());
    zone->set3DPreset(kReverbPreset);
    zone->setMinDistance(kReverbMinDistance);
    zone->setMaxDistance(kReverbMaxDistance);
    link(s, base, reverb);
    auto* knock = box(s, "turret_base_knock_area", kKnockAreaMin, kKnockAreaMax);
    link(s, knock, chime(s, "turret_base_chime", kTurretBase + Point3D(0, 0.5f, 0)));

    // The shore on the west straight: the surf while a car drives along it, muffled over its southern half.
    auto* shore = box(s, "shore_area", kShoreAreaMin, kShoreAreaMax);
    auto* surf = add(s, new SoundEvent(), "shore_surf");
    surf->setPos(Point3D(-18, 0, 0));
    surf->setSoundProcessType(SoundEvent::PROCESS_FMOD_EVENT);
    auto* surfSound = dynamic_cast<SoundEventProcess*>(surf->getSoundProcess());
    surfSound->setSoundGroup(kShoreGroup);
    surfSound->setSoundName(kSurfEvent);
    surfSound->setFrameCounter(0);
    link(s, shore, surf);
    auto* muffled = box(s, "shore_lowpass_area", kLowpassAreaMin, kLowpassAreaMax);
    auto* lowpass = add(s, new SoundEvent(), "shore_lowpass");
    lowpass->setPos(Point3D(-15, 0, -4));
    lowpass->setSoundProcessType(SoundEvent::PROCESS_DSP);
    auto* dsp = dynamic_cast<DSPEventProcess*>(lowpass->getSoundProcess());
    dsp->setDSPEffectType(FMOD_DSP_TYPE_LOWPASS);
    sound::DSPEffectLowpass settings;
    settings.cutoff = kLowpassCutoff;
    dsp->setLowpass(settings);
    dsp->setFadeTime(kLowpassFadeSeconds);
    dsp->setAffectedCategories({"master/sfx"});
    link(s, muffled, lowpass);

    // The music: the gameplay playlist, quiet, and louder the nearer a car is to the finish line.
    auto* music = add(s, new JukeboxTrackEvent(), "yard_music");
    music->setPosition(Point3D(0, 4, -20));
    music->setMusicTrackIDs({{"race_b", 1}, {"race_c", 2}});
    music->setMinVolume(kMusicBaseVolume);
    music->setJukeboxTrackEventUseActionEvents(true);
    auto* raise = add(s, new JukeboxActionEvent(), "finish_music_raise");
    raise->setPosition(kGate);
    raise->setAction(JukeboxActionEvent::ACTION_DISTANCE_VOLUME);
    raise->setActionParam(kMusicRaiseRadius);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <media folder>\n", argv[0]);
        return 2;
    }
    EventNodeScene level;
    level.setSceneName("yard_sound_events");
    buildScene(level);
    ByteWriter writer;
    writer.enableEndianSwap(true);
    level.serialize(writer);
    const std::filesystem::path path = std::filesystem::path(argv[1]) / yard_sound::kSceneFile;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(writer.getBuffer()), static_cast<std::streamsize>(writer.getBufferSize()));
    return out ? 0 : 1;
}
