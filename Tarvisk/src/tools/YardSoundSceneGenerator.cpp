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

#include "Kernel/ByteWriter.h"
#include "SoundSceneBuilding.h"
#include "YardSoundScene.h"
#include "Scene/EventNodeScene.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerSphere.h"

namespace {

using event_scene::add;
using event_scene::link;

template <class Trigger>
Trigger* onEntry(Trigger* trigger) {
    return event_scene::activeFromBegin(trigger, AbstractTrigger::kFlagOnEnter);
}

TriggerAABB* box(EventNodeScene& s, const std::string& name, const Point3D& lo, const Point3D& hi) {
    return onEntry(add(s, new TriggerAABB(AABB(lo, hi)), name));
}

// A chime of the yard's bank at a place, started on the update after its activation and heard for a second.
SoundEvent* chime(EventNodeScene& s, const std::string& name, const Point3D& at) {
    return sound_scene::sound(s, name, at, yard_sound::kGateGroup, yard_sound::kChimeEvent, 1.0f);
}

void buildScene(EventNodeScene& s) {
    using namespace yard_sound;
    // The start gate on the south straight.
    auto* gate = onEntry(add(s, new TriggerSphere(kGate, kGateRadius), "start_gate"));
    link(s, gate, chime(s, "start_gate_chime", kGate + Point3D(0, 0.5f, 0)));
    // Each pass of the gate toggles the passing car's recording: the first lap, gate to gate.
    link(s, gate, sound_scene::recording(s, kLapRecordingNode, kGate));

    // The rail turret's base on the east straight: a cave's reverb while a car is near, and a chime struck there.
    auto* base = box(s, "turret_base_area", kReverbAreaMin, kReverbAreaMax);
    link(s, base,
         sound_scene::reverbZone(s, "turret_base_reverb", kTurretBase, kReverbPreset, kReverbMinDistance,
                                 kReverbMaxDistance));
    auto* knock = box(s, "turret_base_knock_area", kKnockAreaMin, kKnockAreaMax);
    link(s, knock, chime(s, "turret_base_chime", kTurretBase + Point3D(0, 0.5f, 0)));

    // The shore on the west straight: the surf while a car drives along it, muffled over its southern half.
    auto* shore = box(s, "shore_area", kShoreAreaMin, kShoreAreaMax);
    link(s, shore, sound_scene::sound(s, "shore_surf", Point3D(-18, 0, 0), kShoreGroup, kSurfEvent, 0.0f));
    auto* muffled = box(s, "shore_lowpass_area", kLowpassAreaMin, kLowpassAreaMax);
    link(s, muffled,
         sound_scene::lowpass(s, "shore_lowpass", Point3D(-15, 0, -4), kLowpassCutoff, kLowpassFadeSeconds,
                              {"master/sfx"}));

    // The music: the gameplay playlist, quiet, and louder the nearer a car is to the finish line.
    sound_scene::music(s, "yard_music", Point3D(0, 4, -20), {{"race_b", 1}, {"race_c", 2}}, kMusicBaseVolume,
                       "finish_music_raise", kGate, kMusicRaiseRadius);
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
