// One sound element of an asset definition, with the run-time state that the
// asset instance writes and the asset instance sound manager plays from.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Audio/AssetInstanceSoundManager.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"

// Per-toucher state of a "SUB_SOUND_ELEMENT" element; its definition's active flag is set while it plays.
struct SubSoundElement {
    sound::FMOD_EventDefinition event_definition_;
    Point3D position_;
    Point3D contact_point_;
    float remaining_time_ = 0.0f;  // ms
    float intensity_ = 0.0f;
    bool smoothing_started_ = false;
    bool contact_received_ = false;
};

struct AssetDefinitionFileElementSounds {
    std::string type_name_ = "NO_SOUND";
    AssetDefinitionSoundType sound_type_ = NO_SOUND;
    std::string group_;
    std::string event_name_;
    std::string sound_material_name_ = "not_defined";
    std::string contact_sound_material_name_ = "not_defined";
    sound::FMOD_EventDefinition event_definition_;
    uint32_t fmod_event_mode_ = 0;
    bool is_loop_ = false;
    int32_t runtime_value_ = 0;
    float stop_timer_ = 1500.0f;
    bool runtime_flag_ = false;
    bool stop_on_anim_end_ = false;
    bool contact_sound_per_bullet_ = false;
    float force_threshold_ = 0.0f;
    std::string stream_file_path_ = "NONE";
    std::map<std::string, int32_t> stream_elements_;
    // Run-time state.
    Point3D position_;             // where the event plays
    Point3D previous_position_;    // last position handed to the event
    Point3D contact_point_;        // latest contact of a continuous touch sound
    float remaining_time_ = 0.0f;  // ms the event keeps playing without new contacts
    float intensity_ = 0.0f;
    float fade_level_ = 0.0f;  // 0..1000
    bool smoothing_started_ = false;
    bool contact_received_ = false;
    bool loop_started_ = false;
    bool use_velocity_ = false;
    std::map<int32_t, SubSoundElement> sub_elements_;
};
