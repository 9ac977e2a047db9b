// The registry of debug switches for sound events. Code that plays sounds in the world
// asks whether an option is on before it hands an event, its place and a radius to
// onRenderDebug. Nothing switches an option on by itself: a debugging tool fills the
// table. The drawing hook draws nothing in this build.
#pragma once

#include <fmod_event.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"

namespace sound {
struct InfoMessage {
    bool shown = false;
    std::string text;
};

class SoundEventVisManager {
public:
    enum SoundVisualizationOption : int32_t {
        VIS_EVENT_STATUS = 0,
        VIS_AUDIBILITY_RADIUS = 1,
        VIS_CULL_DIST = 2,
        VIS_LOADED_EVENT = 3,
        VIS_PARTICLE_EVENT = 4,
        VIS_REVERB_EVENT = 5,
        VIS_ANIMATION_EVENT = 6,
        VIS_ASSET_INSTANCE_EVENT = 8,
        VIS_ASSET_ON_START_TOUCH = 9,
        VIS_ASSET_ON_TOUCH = 10,
        VIS_ASSET_SUB_SOUND_ELEMENTS = 11,
        VIS_ASSET_SOUND_MATERIAL_ID = 12,
        VIS_ASSET_CONTACT_SOUND_ID = 13,
        VIS_ASSET_ATTACHED_SOUND = 14,
        VIS_ASSET_ON_BREAK_EVENT = 15,
        VIS_WEAPON_INSTANCE_EVENT = 16,
        VIS_BULLET_FLY_EVENT = 17,
        VIS_BULLET_INSTANCE_EVENT = 18,
        VIS_VEHICLE_DESTRUCTIBLE = 20,
    };

    void init() {}
    void update();
    bool isVisualizationOptionSet(const SoundVisualizationOption& option) const;
    // The drawing hook of the sound debug display; this build has no display to draw on.
    void onRenderDebug(FMOD::Event*, const Point3D&, const float&, bool) {}
    void initVisualizationOptionsNamesAndIDs();
    std::map<SoundVisualizationOption, bool>& getVisualizationOptions() { return options_; }
    std::map<std::string, SoundVisualizationOption>& getVisualizationOptionsNamesAndIDs() { return option_names_; }
    std::string getVisualizationOptionsNameFromID(const SoundVisualizationOption& option) const;
    SoundVisualizationOption getVisualzationOptionIDFromName(const std::string& name) const;
    std::vector<InfoMessage>& getInfoMessages() { return info_messages_; }
    std::string& getSelectedEventName() { return selected_event_name_; }
    void setSelectedEventName(const std::string& name) { selected_event_name_ = name; }
    std::string& getSelectedGroupName() { return selected_group_name_; }
    void setSelectedGroupName(const std::string& name) { selected_group_name_ = name; }
    bool getSoundEntitySelected() const { return sound_entity_selected_; }
    void setSoundEntitySelected(bool selected) { sound_entity_selected_ = selected; }
    bool getRenderSelectedSoundEventName() const { return render_selected_sound_event_name_; }
    void setRenderSelectedSoundEventName(bool render) { render_selected_sound_event_name_ = render; }

private:
    std::string selected_event_name_;
    std::string selected_group_name_;
    bool sound_entity_selected_ = false;
    bool render_selected_sound_event_name_ = true;
    std::map<SoundVisualizationOption, bool> options_;
    std::map<std::string, SoundVisualizationOption> option_names_;
    std::vector<InfoMessage> info_messages_;
};
}  // namespace sound
