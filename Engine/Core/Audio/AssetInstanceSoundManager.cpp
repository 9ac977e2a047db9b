#include "Core/Audio/AssetInstanceSoundManager.h"

#include <fmod_event.hpp>

#include <cmath>

#include "Core/Audio/AssetSoundElement.h"
#include "Core/Audio/src/fmodex/FMODSoundTools.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/Settings.h"
#include "Core/Kernel/Log.h"

namespace {
constexpr FMOD_EVENT_STATE kPlayingWithChannels = 24;
const char* const kCallerTag = "sound::AssetInstanceSoundManager::update";
const char* const kIntensityParameter = "intensity";

bool finite(const Point3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool same(const Point3D& a, const Point3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void stopEvent(sound::FMOD_EventDefinition& definition) {
    if (definition.event_ && sound::FMODSoundTools::isValidEvent(definition.event_)) definition.event_->stop(true);
    definition.event_ = nullptr;
}

// Fetches an instance of the element's event at its position and starts it;
// false when the group or the event cannot be had.
bool startEvent(sound::FMOD_EventDefinition& definition, const std::string& group, const std::string& event,
                const Point3D& position, float intensity) {
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    if (!definition.group_) definition.group_ = tools.getSingleEventGroup(group, false, kCallerTag);
    if (!definition.group_) return false;
    if (definition.event_index_ < 0)
        definition.event_index_ = tools.getEventIndexByGroupHandle(definition.group_, event);
    if (definition.event_index_ < 0) return false;
    sound::StealEvent stolen;
    tools.getEventByIndexStealEventIfQuietest(definition.group_, definition.event_index_, position, nullptr, stolen, 0);
    if (!stolen.event_) return false;
    definition.event_ = stolen.event_;
    if (FMOD::EventParameter* p = tools.getSingleParameter(definition.event_, kIntensityParameter)) {
        p->setValue(intensity);
    }
    tools.setEvent3DPositionAndVelocityZero(definition.event_, position);
    return definition.event_->start() == FMOD_OK;
}

bool isPlaying(const sound::FMOD_EventDefinition& definition) {
    if (!definition.event_ || !sound::FMODSoundTools::isValidEvent(definition.event_)) return false;
    FMOD_EVENT_STATE state = 0;
    return definition.event_->getState(&state) == FMOD_OK && (state & kPlayingWithChannels) != 0;
}
}  // namespace

namespace sound {
const std::map<std::string, AssetDefinitionSoundType>& AssetInstanceSoundManager::getAssetDefinitionSoundTypes() {
    static const std::map<std::string, AssetDefinitionSoundType> kTypes = {
        {"NO_SOUND", NO_SOUND},
        {"ON_START_TOUCH", ON_START_TOUCH},
        {"ON_TOUCH", ON_TOUCH},
        {"ON_END_TOUCH", ON_END_TOUCH},
        {"ON_BREAK_EVENT", ON_BREAK_EVENT},
        {"ASSET_ATTACHED_SOUND", ASSET_ATTACHED_SOUND},
        {"SOUND_MATERIAL_ID", SOUND_MATERIAL_ID},
        {"SUB_SOUND_ELEMENT", SUB_SOUND_ELEMENT},
    };
    return kTypes;
}

AssetDefinitionSoundType AssetInstanceSoundManager::getADFSoundTypeByName(const std::string& name) {
    const auto& types = getAssetDefinitionSoundTypes();
    auto it = types.find(name);
    return it == types.end() ? NO_SOUND : it->second;
}

std::string AssetInstanceSoundManager::getADFSoundTypeNameByID(AssetDefinitionSoundType type) {
    for (const auto& [name, value] : getAssetDefinitionSoundTypes())
        if (value == type) return name;
    return "NO_SOUND";
}

const char* const AssetInstanceSoundManager::kSettingsFile = "sound/aism.settings";

AssetInstanceSoundManager::Tuning& AssetInstanceSoundManager::tuning() {
    static Tuning values;
    return values;
}

int32_t& AssetInstanceSoundManager::loadRequest() {
    static int32_t flag = 0;
    return flag;
}

int32_t& AssetInstanceSoundManager::saveRequest() {
    static int32_t flag = 0;
    return flag;
}

bool AssetInstanceSoundManager::loadSettings() {
    Settings file;
    if (!file.load(IO_MEDIA_PREFIX + kSettingsFile)) {
        LOG_WARNING(Log::NO_NAME, IO_MEDIA_PREFIX + kSettingsFile + " cannot be read; the asset sound values stay");
        return false;
    }
    Tuning& t = tuning();
    file.get("use_default_DF_on_break", t.use_default_df_on_break);
    file.get("use_default_DF_on_touch", t.use_default_df_on_touch);
    file.get("default_DF_on_start_touch", t.default_df_on_start_touch);
    file.get("default_DF_on_touch", t.default_df_on_touch);
    file.get("default_DF_on_break", t.default_df_on_break);
    file.get("default_smooth_contact_pos_value", t.default_smooth_contact_pos_value);
    file.get("use_every_actor", t.use_every_actor);
    use_every_actor_ = t.use_every_actor == 1;
    use_default_on_touch_delta_force_ = t.use_default_df_on_touch == 1;
    return true;
}

bool AssetInstanceSoundManager::saveSettings() {
    Settings file;
    const std::string path = IO_MEDIA_PREFIX + kSettingsFile;
    if (!file.load(path)) return false;
    const Tuning& t = tuning();
    file.set("use_default_DF_on_break", static_cast<int>(t.use_default_df_on_break));
    file.set("use_default_DF_on_touch", static_cast<int>(t.use_default_df_on_touch));
    file.set("default_DF_on_start_touch", t.default_df_on_start_touch);
    file.set("default_DF_on_touch", t.default_df_on_touch);
    file.set("default_DF_on_break", t.default_df_on_break);
    file.set("default_smooth_contact_pos_value", t.default_smooth_contact_pos_value);
    file.set("use_every_actor", static_cast<int>(t.use_every_actor));
    if (file.save(path)) return true;
    LOG_ERROR(Log::NO_NAME, path + " cannot be written");
    return false;
}

float AssetInstanceSoundManager::getDeltaForceThreshold(const AssetDefinitionSoundType& type) {
    switch (type) {
    case ON_START_TOUCH: return tuning().default_df_on_start_touch;
    case ON_TOUCH:
    case SUB_SOUND_ELEMENT: return tuning().default_df_on_touch;
    case ON_BREAK_EVENT: return tuning().default_df_on_break;
    default: return 0.0f;
    }
}

int32_t AssetInstanceSoundManager::addAssetInstanceSoundElements(ElementList* elements) {
    if (!elements) return -1;
    const int32_t index = next_list_index_++;
    lists_[index] = elements;
    return index;
}

void AssetInstanceSoundManager::replaceSoundElements(int32_t index, ElementList* elements) {
    auto it = lists_.find(index);
    if (it == lists_.end() || !elements) return;
    it->second = elements;
}

bool AssetInstanceSoundManager::removeAssetInstanceSoundElementsByIndex(int32_t index) {
    auto it = lists_.find(index);
    if (it == lists_.end()) return false;
    if (FMODSoundTools::hasInstance()) {
        SoundToolsLockScope lock;
        for (AssetDefinitionFileElementSounds& element : *it->second) {
            stopEvent(element.event_definition_);
            element.play_request_ = false;
            element.loop_started_ = false;
            for (auto& [key, sub] : element.sub_elements_) {
                stopEvent(sub.event_definition_);
                sub.play_request_ = false;
            }
        }
    }
    lists_.erase(it);
    return true;
}

float AssetInstanceSoundManager::getExternalParameter(const std::string& name) const {
    auto it = external_parameters_.find(name);
    return it == external_parameters_.end() ? 0.0f : it->second;
}

void AssetInstanceSoundManager::update(float elapsedMs) {
    if (loadRequest() == 1) {
        loadRequest() = 0;
        loadSettings();
    }
    if (saveRequest() == 1) {
        saveRequest() = 0;
        saveSettings();
    }
    if (!FMODSoundTools::hasInstance() || !FMODSoundTools::instance().getFMODIsInitialized()) return;
    SoundToolsLockScope lock;
    for (auto& [index, list] : lists_) {
        for (AssetDefinitionFileElementSounds& element : *list) updateElement(element, elapsedMs);
    }
}

void AssetInstanceSoundManager::updateElement(AssetDefinitionFileElementSounds& element, float elapsedMs) {
    FMODSoundTools& tools = FMODSoundTools::instance();
    sound::FMOD_EventDefinition& definition = element.event_definition_;
    switch (element.sound_type_) {
    case ASSET_ATTACHED_SOUND:
        // Plays for as long as the list is registered, where the instance stands.
        if (!finite(element.position_)) return;
        if (!definition.event_ || !FMODSoundTools::isValidEvent(definition.event_)) {
            definition.event_ = nullptr;
            startEvent(definition, element.group_, element.event_name_, element.position_, 0.0f);
        } else if (!same(element.position_, element.previous_position_)) {
            tools.setEvent3DPositionAndVelocityZero(definition.event_, element.position_);
        }
        element.previous_position_ = element.position_;
        return;
    case ON_TOUCH:
        // Plays while contacts above the threshold keep coming, then runs out its stop time.
        if (element.play_request_) {
            if (!isPlaying(definition)) {
                startEvent(definition, element.group_, element.event_name_, element.contact_point_, element.intensity_);
            } else {
                tools.setEvent3DPositionAndVelocityZero(definition.event_, element.contact_point_);
            }
            element.play_request_ = false;
        } else if (definition.event_) {
            element.remaining_time_ -= elapsedMs;
            if (element.remaining_time_ <= 0.0f) {
                element.remaining_time_ = 0.0f;
                stopEvent(definition);
            }
        }
        element.contact_received_ = false;
        return;
    default: return;
    }
}
}  // namespace sound
