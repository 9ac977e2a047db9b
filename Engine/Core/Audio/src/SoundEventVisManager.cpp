/*
 * Keeps the switches and messages of the sound debug display. Options are held in a map from id to
 * on or off, and a second map ties their names to the ids so that a tool can translate both ways.
 * That name map is empty until initVisualizationOptionsNamesAndIDs has run. The frame update
 * discards old messages under the audio lock.
 */
#include "Audio/SoundEventVisManager.h"

#include <algorithm>

#include "Audio/fmodex/FMODSoundTools.h"

namespace sound {
namespace {
struct OptionName {
    const char* name;
    SoundEventVisManager::SoundVisualizationOption option;
};
// The option values have gaps (7 and 19 are unused), so each name is paired with its value here
// and can't be found by position.
const OptionName kOptionNames[] = {
    {"VIS_EVENT_STATUS", SoundEventVisManager::VIS_EVENT_STATUS},
    {"VIS_AUDIBILITY_RADIUS", SoundEventVisManager::VIS_AUDIBILITY_RADIUS},
    {"VIS_CULL_DIST", SoundEventVisManager::VIS_CULL_DIST},
    {"VIS_LOADED_EVENT", SoundEventVisManager::VIS_LOADED_EVENT},
    {"VIS_PARTICLE_EVENT", SoundEventVisManager::VIS_PARTICLE_EVENT},
    {"VIS_REVERB_EVENT", SoundEventVisManager::VIS_REVERB_EVENT},
    {"VIS_ANIMATION_EVENT", SoundEventVisManager::VIS_ANIMATION_EVENT},
    {"VIS_ASSET_INSTANCE_EVENT", SoundEventVisManager::VIS_ASSET_INSTANCE_EVENT},
    {"VIS_ASSET_ON_START_TOUCH", SoundEventVisManager::VIS_ASSET_ON_START_TOUCH},
    {"VIS_ASSET_ON_TOUCH", SoundEventVisManager::VIS_ASSET_ON_TOUCH},
    {"VIS_ASSET_SUB_SOUND_ELEMENTS", SoundEventVisManager::VIS_ASSET_SUB_SOUND_ELEMENTS},
    {"VIS_ASSET_SOUND_MATERIAL_ID", SoundEventVisManager::VIS_ASSET_SOUND_MATERIAL_ID},
    {"VIS_ASSET_CONTACT_SOUND_ID", SoundEventVisManager::VIS_ASSET_CONTACT_SOUND_ID},
    {"VIS_ASSET_ATTACHED_SOUND", SoundEventVisManager::VIS_ASSET_ATTACHED_SOUND},
    {"VIS_ASSET_ON_BREAK_EVENT", SoundEventVisManager::VIS_ASSET_ON_BREAK_EVENT},
    {"VIS_WEAPON_INSTANCE_EVENT", SoundEventVisManager::VIS_WEAPON_INSTANCE_EVENT},
    {"VIS_BULLET_FLY_EVENT", SoundEventVisManager::VIS_BULLET_FLY_EVENT},
    {"VIS_BULLET_INSTANCE_EVENT", SoundEventVisManager::VIS_BULLET_INSTANCE_EVENT},
    {"VIS_VEHICLE_DESTRUCTIBLE", SoundEventVisManager::VIS_VEHICLE_DESTRUCTIBLE},
};
}  // namespace

void SoundEventVisManager::update() {
    // Hiding the name lasts until the next update; whoever wants it hidden has to ask again each
    // time.
    render_selected_sound_event_name_ = true;
    SoundToolsLockScope lock;
    // In the editor the messages stay until every one has been shown.
    const bool allShown =
        std::all_of(info_messages_.begin(), info_messages_.end(), [](const InfoMessage& m) { return m.shown; });
    if (!FMODSoundTools::getIsEditor() || allShown) info_messages_.clear();
}

bool SoundEventVisManager::isVisualizationOptionSet(const SoundVisualizationOption& option) const {
    // Looks the option up without inserting it: one that was never set counts as off.
    auto it = options_.find(option);
    return it != options_.end() && it->second;
}

void SoundEventVisManager::initVisualizationOptionsNamesAndIDs() {
    for (const OptionName& o : kOptionNames) option_names_[o.name] = o.option;
}

// Searches by value, as the map is ordered by name. An unknown option, or a table not yet filled,
// gives an empty string.
std::string SoundEventVisManager::getVisualizationOptionsNameFromID(const SoundVisualizationOption& option) const {
    for (const auto& [name, value] : option_names_) {
        if (value == option) return name;
    }
    return "";
}

SoundEventVisManager::SoundVisualizationOption SoundEventVisManager::getVisualzationOptionIDFromName(
    const std::string& name) const {
    auto it = option_names_.find(name);
    // An unknown name gives the same answer as "VIS_EVENT_STATUS" itself, so callers can't tell
    // the two apart.
    return it == option_names_.end() ? VIS_EVENT_STATUS : it->second;
}
}  // namespace sound
