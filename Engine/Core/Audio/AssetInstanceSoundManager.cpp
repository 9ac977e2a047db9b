/*
 * Plays and steers FMOD events for lists of sound elements, which are registered as raw pointers
 * and never freed here. An update first serves pending settings requests, then, under one sound
 * lock, passes the registered elements to updateElement, which chooses the handling by sound type.
 * Touch, attached and sub sounds take the same path: resolve finds group and event index, fetch
 * obtains a live event, then the position is set, the event started if stopped and the environment
 * applied. Event handles, timers and fade levels live in the elements, while the tuning values and
 * the two request flags are static and shared by all managers.
 */
#include "Audio/AssetInstanceSoundManager.h"

#include <fmod_event.hpp>

#include <algorithm>
#include <cmath>

#include "Audio/AssetSoundElement.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundEventVisManager.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {
// Compared for equality with the whole state word, so an event with any further state bit set does
// not match; isPlaying tests the playing bit alone instead.
constexpr FMOD_EVENT_STATE kPlayingWithChannels = 24;
constexpr float kFullFade = 1000.0f;  // ms of fade that make full volume
// These radii go to drawCircle only: they size the debug circles and have no effect on how far a
// sound is heard.
constexpr float kAttachedRadius = 3.0f, kTouchRadius = 5.0f, kBreakRadius = 10.0f;
const char* const kCallerTag = "sound::AssetInstanceSoundManager::updateAssetInstanceSoundElements";
// Both names are keys into a definition's parameter_indices_, so they must match the parameter
// names of the events exactly.
const char* const kIntensityParameter = "intensity";
const char* const kCycleParameter = "cycle";

// A non-null pointer is not enough, because FMOD can release or steal an event while an element
// still holds its handle. The getMute call serves purely as a probe: it fails on a dead handle,
// and the mute value itself is ignored.
bool valid(FMOD::Event* event) {
    bool mute = false;
    return event && event->getMute(&mute) == FMOD_OK;
}

bool isPlaying(FMOD::Event* event) {
    FMOD_EVENT_STATE state = 0;
    return valid(event) && event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING) != 0;
}

// The position glides by the tuning share towards the contact point once smoothing has started, and
// jumps there before; a received contact starts smoothing from the next update on.
void smoothTowardsContact(Point3D& position, const Point3D& contact, bool& smoothingStarted, bool contactReceived) {
    // The share is applied per update and not scaled by elapsed time, so the glide is faster at
    // higher update rates. With a share of 0.25, a position at 0 and a contact at 4 give 1, then
    // 1.75, then about 2.31; a share of 1 lands on the contact at once.
    if (smoothingStarted) {
        const float share = sound::AssetInstanceSoundManager::tuning().default_smooth_contact_pos_value;
        position.x += (contact.x - position.x) * share;
        position.y += (contact.y - position.y) * share;
        position.z += (contact.z - position.z) * share;
    } else {
        position = contact;
    }
    if (contactReceived) smoothingStarted = true;
}

// The definition's group and event index from the element's names; false without either.
bool resolve(sound::FMOD_EventDefinition& definition, const std::string& group, const std::string& event) {
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    definition.group_ = tools.getSingleEventGroup(group, false, kCallerTag, true);
    if (!definition.group_) return false;
    definition.event_index_ = tools.getEventIndexByGroupHandle(definition.group_, event);
    return definition.event_index_ >= 0;
}

// The definition's event, kept while its handle lives and fetched anew (stealing the quietest) when it
// is gone; false when none can be had.
bool fetch(sound::FMOD_EventDefinition& definition, const Point3D& position) {
    sound::StealEvent result;
    sound::FMODSoundTools::instance().getEventByIndexStealEventIfQuietest(definition.group_, definition.event_index_,
                                                                          position, definition.event_, result, 0);
    // On failure the definition keeps its former handle, which may be dead, so callers must not
    // use the event after a false result.
    if (result.invalid_ == 1) return false;
    definition.event_ = result.event_;
    return true;
}

// Sets the "intensity" parameter when the definition knows its index; false when it does not.
bool setIntensity(sound::FMOD_EventDefinition& definition, float intensity) {
    auto it = definition.parameter_indices_.find(kIntensityParameter);
    if (it == definition.parameter_indices_.end()) return false;
    if (FMOD::EventParameter* p =
            sound::FMODSoundTools::instance().getSingleParameterByIndex(definition.event_, it->second, true))
        p->setValue(intensity);
    // True means that the index is known, even if the parameter itself could not be had;
    // updateTouch looks the indices up again only on false.
    return true;
}

// A playing event keeps playing where it is; only a stopped or new one starts, since starting a
// playing event would set it back to its beginning every frame.
void startIfStopped(FMOD::Event* event) {
    if (!isPlaying(event)) event->start();
}

FMOD_VECTOR vectorOf(const Point3D& p) { return FMOD_VECTOR{p.x, p.y, p.z}; }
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
    // An unknown name is no error: it becomes NO_SOUND, which updateElement ignores.
    return it == types.end() ? NO_SOUND : it->second;
}

std::string AssetInstanceSoundManager::getADFSoundTypeNameByID(AssetDefinitionSoundType type) {
    for (const auto& [name, value] : getAssetDefinitionSoundTypes())
        if (value == type) return name;
    return "NO_SOUND";
}

const char* const AssetInstanceSoundManager::kSettingsFile = "sound/aism.settings";

// The values are returned by reference and read anew at each use, so writing through it takes
// effect without any reload.
AssetInstanceSoundManager::Tuning& AssetInstanceSoundManager::tuning() {
    static Tuning values;
    return values;
}

// A caller asks for a load by writing 1 through this reference; the next update clears it. Other
// values are ignored.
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
    return true;
}

// The file is loaded before the values are set, so saving needs an existing, readable file and
// returns false without one. The two switches are written as integers.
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

// Sub sounds share the touch threshold. Types without a contact force, such as attached sounds,
// get 0. The use_default switches are not consulted here.
float AssetInstanceSoundManager::getDeltaForceThreshold(const AssetDefinitionSoundType& type) {
    switch (type) {
    case ON_START_TOUCH: return tuning().default_df_on_start_touch;
    case ON_TOUCH:
    case SUB_SOUND_ELEMENT: return tuning().default_df_on_touch;
    case ON_BREAK_EVENT: return tuning().default_df_on_break;
    default: return 0.0f;
    }
}

// The list stays the caller's and must outlive its registration, since update dereferences the
// pointer. A null list gets -1 and uses up no index; removed indices are not handed out again,
// because the counter only moves forward.
int32_t AssetInstanceSoundManager::addAssetInstanceSoundElements(ElementList* elements) {
    if (!elements) return -1;
    const int32_t index = next_list_index_++;
    lists_[index] = elements;
    return index;
}

// Swaps the pointer behind an index that the caller goes on using. Events of the former list are
// not stopped here, and an unknown index or a null list changes nothing.
void AssetInstanceSoundManager::replaceSoundElements(int32_t index, ElementList* elements) {
    auto it = lists_.find(index);
    if (it == lists_.end() || !elements) return;
    it->second = elements;
}

// Must be called while the list still exists, because its elements are walked to stop their
// events. Dropping the entry does not delete the list.
bool AssetInstanceSoundManager::removeAssetInstanceSoundElementsByIndex(int32_t index) {
    auto it = lists_.find(index);
    if (it == lists_.end()) return false;
    if (FMODSoundTools::hasInstance()) {
        SoundToolsLockScope lock;
        for (AssetDefinitionFileElementSounds& element : *it->second) {
            for (auto& [key, sub] : element.sub_elements_) {
                // The immediate stop leaves no fade-out running for an element that may soon be
                // gone.
                if (valid(sub.event_definition_.event_)) sub.event_definition_.event_->stop(true);
            }
            if (valid(element.event_definition_.event_)) element.event_definition_.event_->stop(true);
        }
    }
    lists_.erase(it);
    return true;
}

// A missing name reads as 0, the same as a stored 0, and the lookup adds no entry.
float AssetInstanceSoundManager::getExternalParameter(const std::string& name) const {
    auto it = external_parameters_.find(name);
    return it == external_parameters_.end() ? 0.0f : it->second;
}

void AssetInstanceSoundManager::update(float elapsedMs) {
    if (loadRequest() == 1) {
        // The flag is cleared before the attempt, so a file that cannot be read is tried once per
        // request and not in every update. Loading comes before saving: with both flags set, the
        // values just loaded are the ones written.
        loadRequest() = 0;
        loadSettings();
    }
    if (saveRequest() == 1) {
        saveRequest() = 0;
        saveSettings();
    }
    // The thresholds are read from the tuning values on every query, so a tool's change holds at once.
    if (!FMODSoundTools::hasInstance() || !FMODSoundTools::instance().getFMODIsInitialized()) return;
    // A NaN would stick in the timers: neither the test for time left nor the one for a finished
    // fade would hold again, and a touch sound would never be released.
    if (!std::isfinite(elapsedMs)) return;
    SoundToolsLockScope lock;
    for (auto& [index, list] : lists_) {
        for (AssetDefinitionFileElementSounds& element : *list) updateElement(element, elapsedMs);
    }
}

void AssetInstanceSoundManager::updateElement(AssetDefinitionFileElementSounds& element, float elapsedMs) {
    FMOD_EventDefinition& definition = element.event_definition_;
    switch (element.sound_type_) {
    case ON_START_TOUCH: {
        // Start-touch and break elements are only drawn here; this pass neither starts nor moves
        // their events.
        FMOD_EVENT_STATE state = 0;
        if (valid(definition.event_) && definition.event_->getState(&state) == FMOD_OK && state == kPlayingWithChannels)
            drawCircle(SoundEventVisManager::VIS_ASSET_ON_START_TOUCH, definition, element.position_, kTouchRadius);
        return;
    }
    case ON_BREAK_EVENT:
        drawCircle(SoundEventVisManager::VIS_ASSET_ON_BREAK_EVENT, definition, element.position_, kBreakRadius);
        return;
    case ON_TOUCH: updateTouch(element, elapsedMs); return;
    case ASSET_ATTACHED_SOUND: updateAttached(element); return;
    case SUB_SOUND_ELEMENT:
        // While the switch is off the records are not stepped at all, so their remaining times
        // stand still.
        if (getUseEveryActor()) updateSubSounds(element, elapsedMs);
        return;
    default: return;
    }
}

void AssetInstanceSoundManager::updateTouch(AssetDefinitionFileElementSounds& element, float elapsedMs) {
    FMOD_EventDefinition& definition = element.event_definition_;
    // The flag is cleared below when the fade ends, so a new contact has to set it again before
    // the element is handled.
    if (!definition.active_) return;
    smoothTowardsContact(element.position_, element.contact_point_, element.smoothing_started_,
                         element.contact_received_);
    if (element.remaining_time_ > 0.0f) {
        element.remaining_time_ -= elapsedMs;
        element.fade_level_ = std::min(element.fade_level_ + elapsedMs, kFullFade);
    }
    // Tested again after the subtraction, so time that runs out in this update leads straight to
    // the fade. At 16 ms per update a full level of 1000 goes to 984 in that same update and falls
    // below 0 in the 63rd, at -8.
    if (element.remaining_time_ > 0.0f) {
        // Playing: an element whose group or event cannot be had is tried again next update.
        if (!resolve(definition, element.group_, element.event_name_)) return;
        if (!fetch(definition, element.position_)) {
            drawCircle(SoundEventVisManager::VIS_ASSET_ON_TOUCH, definition, element.position_, kTouchRadius);
            return;
        }
        if (!setIntensity(definition, element.intensity_)) {
            // The parameter indices are filled in aside, so that the running sound keeps its state.
            FMOD_EventDefinition info;
            FMODSoundTools::instance().getFMODEventDefinitionInfoOnly(element.group_, element.event_name_, true, info,
                                                                      "default");
            definition.parameter_indices_ = info.parameter_indices_;
        }
        // Place and volume are set before the start, so a new event does not sound at a wrong spot
        // or at full volume first. A fade level of 250 gives volume 0.25.
        const FMOD_VECTOR at = vectorOf(element.position_);
        definition.event_->set3DAttributes(&at, nullptr, nullptr);
        definition.event_->setVolume(std::min(element.fade_level_ / kFullFade, 1.0f));
        startIfStopped(definition.event_);
        applyEnvironmentProperties(definition);
    } else {
        // Fading out: the sound stops once the fade level falls below 0.
        element.fade_level_ -= elapsedMs;
        // The event may have been stolen during the fade; the level is counted down regardless, so
        // the element still becomes inactive.
        if (valid(definition.event_)) definition.event_->setVolume(std::max(element.fade_level_ / kFullFade, 0.0f));
        if (element.fade_level_ < 0.0f) {
            definition.active_ = false;
            // With smoothing reset, the next contact jumps to its own point instead of gliding
            // over from the old one.
            element.smoothing_started_ = false;
            element.contact_received_ = false;
            stopSound(definition);
        }
    }
    drawCircle(SoundEventVisManager::VIS_ASSET_ON_TOUCH, definition, element.position_, kTouchRadius);
}

// Attached sounds have no active flag, timer or fade: they play as long as the element is
// registered, and an event that has ended is started again by the next update.
void AssetInstanceSoundManager::updateAttached(AssetDefinitionFileElementSounds& element) {
    FMOD_EventDefinition& definition = element.event_definition_;
    if (!resolve(definition, element.group_, element.event_name_)) return;
    if (!fetch(definition, element.position_)) return;
    const Point3D velocity = element.use_velocity_ ? FMODSoundTools::instance().calculateVelocity(
                                                         element.position_, element.previous_position_)
                                                   : Point3D(0.0f, 0.0f, 0.0f);
    const FMOD_VECTOR at = vectorOf(element.position_), moving = vectorOf(velocity);
    definition.event_->set3DAttributes(&at, &moving, nullptr);
    startIfStopped(definition.event_);
    applyEnvironmentProperties(definition);
    // Saved after the velocity has been taken from the old value; an update that returned early
    // leaves it unchanged.
    element.previous_position_ = element.position_;
    drawCircle(SoundEventVisManager::VIS_ASSET_ATTACHED_SOUND, definition, element.position_, kAttachedRadius);
}

void AssetInstanceSoundManager::updateSubSounds(AssetDefinitionFileElementSounds& element, float elapsedMs) {
    for (auto& [key, record] : element.sub_elements_) {
        FMOD_EventDefinition& definition = record.event_definition_;
        if (!definition.active_) continue;
        smoothTowardsContact(record.position_, record.contact_point_, record.smoothing_started_,
                             record.contact_received_);
        if (record.remaining_time_ > 0.0f) record.remaining_time_ -= elapsedMs;
        // Sub sounds have no fade level. A record with 10 ms left in a 16 ms update reaches -6 and
        // is released at once, before its event is fetched or moved again.
        if (record.remaining_time_ < 0.0f) {
            definition.active_ = false;
            record.smoothing_started_ = false;
            record.contact_received_ = false;
            stopSound(definition);
            drawCircle(SoundEventVisManager::VIS_ASSET_SUB_SOUND_ELEMENTS, definition, record.position_, kTouchRadius);
            continue;
        }
        if (!resolve(definition, element.group_, element.event_name_)) continue;
        if (fetch(definition, record.position_)) {
            setIntensity(definition, record.intensity_);
            const FMOD_VECTOR at = vectorOf(record.position_);
            definition.event_->set3DAttributes(&at, nullptr, nullptr);
            startIfStopped(definition.event_);
            applyEnvironmentProperties(definition);
        }
        drawCircle(SoundEventVisManager::VIS_ASSET_SUB_SOUND_ELEMENTS, definition, record.position_, kTouchRadius);
    }
}

void AssetInstanceSoundManager::stopSound(FMOD_EventDefinition& definition) {
    if (!valid(definition.event_)) return;
    auto cycle = definition.parameter_indices_.find(kCycleParameter);
    if (cycle != definition.parameter_indices_.end()) {
        // Taken inside the lock that update already holds, so the scope must allow nesting on one
        // thread.
        SoundToolsLockScope lock;
        if (FMOD::EventParameter* p =
                FMODSoundTools::instance().getSingleParameterByIndex(definition.event_, cycle->second, true))
            p->keyOff();
        return;
    }
    definition.event_->stop(false);
}

void AssetInstanceSoundManager::drawCircle(int32_t option, FMOD_EventDefinition& definition, const Point3D& at,
                                           float radius) const {
    SoundEventVisManager* vis = owner_ && owner_->isValidDevice() ? owner_->getSoundEventVisManager() : nullptr;
    if (!vis || !vis->isVisualizationOptionSet(static_cast<SoundEventVisManager::SoundVisualizationOption>(option)))
        return;
    vis->onRenderDebug(definition.event_, at, radius, false);
}

// Expects a live event: the callers come here only after fetch has succeeded.
void AssetInstanceSoundManager::applyEnvironmentProperties(FMOD_EventDefinition& definition) const {
    FMODEventPropertyManager* properties =
        owner_ && owner_->isValidDevice() ? owner_->getFMODEventPropertyManager() : nullptr;
    if (!properties) return;
    FMOD_EventDefinition none;
    properties->setCustomPropertiesForFMODEvent("Environment", definition.event_, true, none);
}
}  // namespace sound
