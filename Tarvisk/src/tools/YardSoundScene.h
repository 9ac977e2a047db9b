// Where the yard's sound nodes stand and what they play, shared by the program that writes the yard's sound
// scene and the headless run that drives a car through it. The yard's loop: straights at 15 from the centre,
// corners of radius 4 about (+-11, +-11); the rail turret's base on the east straight, the sea to the west; the first
// lap recorded from gate to gate.
#pragma once

#include "Kernel/Point3D.h"

namespace yard_sound {
constexpr const char* kSceneFile = "levels/yard/yard_sound_events.tscene";
// The sound project of the yard's nodes, beside the game's projects but loaded by the scene's user.
constexpr const char* kProjectPath = "sound/pc_fsb";
constexpr const char* kProjectName = "yard_events";
constexpr const char* kGateGroup = "yard_events/gates";
constexpr const char* kChimeEvent = "chime";
constexpr const char* kShoreGroup = "yard_events/shore";
constexpr const char* kSurfEvent = "surf";

inline const Point3D kGate{0.0f, 0.0f, -15.0f};
constexpr float kGateRadius = 3.0f;
inline const Point3D kTurretBase{15.0f, 0.0f, 0.0f};
constexpr const char* kReverbPreset = "CAVE";
constexpr float kReverbMinDistance = 6.0f;
constexpr float kReverbMaxDistance = 9.0f;
inline const Point3D kReverbAreaMin{9.0f, -2.0f, -7.0f};
inline const Point3D kReverbAreaMax{21.0f, 6.0f, 7.0f};
inline const Point3D kKnockAreaMin{12.0f, -2.0f, -3.0f};
inline const Point3D kKnockAreaMax{18.0f, 6.0f, 3.0f};
inline const Point3D kShoreAreaMin{-21.0f, -2.0f, -11.0f};
inline const Point3D kShoreAreaMax{-9.0f, 6.0f, 11.0f};
inline const Point3D kLowpassAreaMin{-21.0f, -2.0f, -11.0f};
inline const Point3D kLowpassAreaMax{-9.0f, 6.0f, 0.0f};
constexpr float kLowpassCutoff = 1000.0f;
constexpr float kLowpassFadeSeconds = 0.2f;
constexpr float kMusicBaseVolume = 0.3f;
constexpr float kMusicRaiseRadius = 12.0f;
// The recording node the start gate toggles: on as the car first reaches the gate, off when it comes round again.
constexpr const char* kLapRecordingNode = "FirstLap";
// Where the runs keep the recordings they dump, under the user data.
constexpr const char* kDumpFolder = "DATA_DUMP/";
}  // namespace yard_sound
