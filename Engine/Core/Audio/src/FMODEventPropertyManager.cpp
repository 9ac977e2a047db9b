/*
 * Keeps sound tuning data from a settings file and applies it to FMOD events. Construction builds
 * the table that maps property names to FMOD property indices; init then reads the custom values
 * and the lists of categories and selectors. createCustomProperties takes one selector's block of
 * the settings and turns it into a preset for each category, and setCustomPropertiesForFMODEvent
 * writes such a preset onto an event. The presets are a snapshot: new settings or another selector
 * take effect only when createCustomProperties runs again.
 */
#include "Audio/FMODEventPropertyManager.h"

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

namespace sound {
namespace {
// Used at two levels of the settings: at the top it lists the custom values, and inside a
// selector's category block it lists the event properties to preset. In both places each listed
// name is itself the key of its value.
const char* const kCustomPropertyList = "custom_prop";
const char* const kCategoryList = "prop_category";
const char* const kSelectorList = "prop_selector";
// Answer for a property without a range.
constexpr std::pair<float, float> kNoRange{0.0f, 100.0f};

// One row of the name table: the text used in the settings file and the FMOD property index it
// stands for.
struct PropertyName {
    const char* name;
    FMOD_EVENT_PROPERTY property;
};
// The only source of names that a preset can use. The text must match the settings file exactly,
// since the lookup is a plain string comparison; a property missing here is skipped with a warning
// when a preset is built.
const PropertyName kPropertyNames[] = {
    {"FMOD_EVENTPROPERTY_NAME", FMOD_EVENTPROPERTY_NAME},
    {"FMOD_EVENTPROPERTY_VOLUME", FMOD_EVENTPROPERTY_VOLUME},
    {"FMOD_EVENTPROPERTY_VOLUMERANDOMIZATION", FMOD_EVENTPROPERTY_VOLUMERANDOMIZATION},
    {"FMOD_EVENTPROPERTY_PITCH", FMOD_EVENTPROPERTY_PITCH},
    {"FMOD_EVENTPROPERTY_PITCH_OCTAVES", FMOD_EVENTPROPERTY_PITCH_OCTAVES},
    {"FMOD_EVENTPROPERTY_PITCH_SEMITONES", FMOD_EVENTPROPERTY_PITCH_SEMITONES},
    {"FMOD_EVENTPROPERTY_PITCH_TONES", FMOD_EVENTPROPERTY_PITCH_TONES},
    {"FMOD_EVENTPROPERTY_PITCHRANDOMIZATION", FMOD_EVENTPROPERTY_PITCHRANDOMIZATION},
    {"FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_OCTAVES", FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_OCTAVES},
    {"FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_SEMITONES", FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_SEMITONES},
    {"FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_TONES", FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_TONES},
    {"FMOD_EVENTPROPERTY_PRIORITY", FMOD_EVENTPROPERTY_PRIORITY},
    {"FMOD_EVENTPROPERTY_MAX_PLAYBACKS", FMOD_EVENTPROPERTY_MAX_PLAYBACKS},
    {"FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR", FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR},
    {"FMOD_EVENTPROPERTY_MODE", FMOD_EVENTPROPERTY_MODE},
    {"FMOD_EVENTPROPERTY_3D_IGNORE_GEOMETRY", FMOD_EVENTPROPERTY_3D_IGNORE_GEOMETRY},
    {"FMOD_EVENTPROPERTY_3D_ROLLOFF", FMOD_EVENTPROPERTY_3D_ROLLOFF},
    {"FMOD_EVENTPROPERTY_3D_MINDISTANCE", FMOD_EVENTPROPERTY_3D_MINDISTANCE},
    {"FMOD_EVENTPROPERTY_3D_MAXDISTANCE", FMOD_EVENTPROPERTY_3D_MAXDISTANCE},
    {"FMOD_EVENTPROPERTY_3D_POSITION", FMOD_EVENTPROPERTY_3D_POSITION},
    {"FMOD_EVENTPROPERTY_3D_CONEINSIDEANGLE", FMOD_EVENTPROPERTY_3D_CONEINSIDEANGLE},
    {"FMOD_EVENTPROPERTY_3D_CONEOUTSIDEANGLE", FMOD_EVENTPROPERTY_3D_CONEOUTSIDEANGLE},
    {"FMOD_EVENTPROPERTY_3D_CONEOUTSIDEVOLUME", FMOD_EVENTPROPERTY_3D_CONEOUTSIDEVOLUME},
    {"FMOD_EVENTPROPERTY_3D_DOPPLERSCALE", FMOD_EVENTPROPERTY_3D_DOPPLERSCALE},
    {"FMOD_EVENTPROPERTY_3D_SPEAKERSPREAD", FMOD_EVENTPROPERTY_3D_SPEAKERSPREAD},
    {"FMOD_EVENTPROPERTY_3D_PANLEVEL", FMOD_EVENTPROPERTY_3D_PANLEVEL},
    {"FMOD_EVENTPROPERTY_SPEAKER_L", FMOD_EVENTPROPERTY_SPEAKER_L},
    {"FMOD_EVENTPROPERTY_SPEAKER_C", FMOD_EVENTPROPERTY_SPEAKER_C},
    {"FMOD_EVENTPROPERTY_SPEAKER_R", FMOD_EVENTPROPERTY_SPEAKER_R},
    {"FMOD_EVENTPROPERTY_SPEAKER_LS", FMOD_EVENTPROPERTY_SPEAKER_LS},
    {"FMOD_EVENTPROPERTY_SPEAKER_RS", FMOD_EVENTPROPERTY_SPEAKER_RS},
    {"FMOD_EVENTPROPERTY_SPEAKER_LR", FMOD_EVENTPROPERTY_SPEAKER_LR},
    {"FMOD_EVENTPROPERTY_SPEAKER_RR", FMOD_EVENTPROPERTY_SPEAKER_RR},
    {"FMOD_EVENTPROPERTY_SPEAKER_LFE", FMOD_EVENTPROPERTY_SPEAKER_LFE},
    {"FMOD_EVENTPROPERTY_REVERBWETLEVEL", FMOD_EVENTPROPERTY_REVERBWETLEVEL},
    {"FMOD_EVENTPROPERTY_ONESHOT", FMOD_EVENTPROPERTY_ONESHOT},
    {"FMOD_EVENTPROPERTY_FADEIN", FMOD_EVENTPROPERTY_FADEIN},
    {"FMOD_EVENTPROPERTY_FADEOUT", FMOD_EVENTPROPERTY_FADEOUT},
    {"FMOD_EVENTPROPERTY_REVERBDRYLEVEL", FMOD_EVENTPROPERTY_REVERBDRYLEVEL},
    {"FMOD_EVENTPROPERTY_TIMEOFFSET", FMOD_EVENTPROPERTY_TIMEOFFSET},
    {"FMOD_EVENTPROPERTY_SPAWNINTENSITY", FMOD_EVENTPROPERTY_SPAWNINTENSITY},
    {"FMOD_EVENTPROPERTY_SPAWNINTENSITY_RANDOMIZATION", FMOD_EVENTPROPERTY_SPAWNINTENSITY_RANDOMIZATION},
    {"FMOD_EVENTPROPERTY_3D_POSRANDOMIZATION_MIN", FMOD_EVENTPROPERTY_3D_POSRANDOMIZATION_MIN},
    {"FMOD_EVENTPROPERTY_3D_POSRANDOMIZATION_MAX", FMOD_EVENTPROPERTY_3D_POSRANDOMIZATION_MAX},
    {"FMOD_EVENTPROPERTY_STEAL_PRIORITY", FMOD_EVENTPROPERTY_STEAL_PRIORITY},
    {"FMOD_EVENTPROPERTY_EFFECTS_AFFECT_REVERB", FMOD_EVENTPROPERTY_EFFECTS_AFFECT_REVERB},
    {"FMOD_EVENTPROPERTY_WILL_TERMINATE", FMOD_EVENTPROPERTY_WILL_TERMINATE},
    {"FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_FILTERING", FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_FILTERING},
    {"FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_CENTER_FREQ", FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_CENTER_FREQ},
    {"FMOD_EVENTPROPERTY_USER_BASE", FMOD_EVENTPROPERTY_USER_BASE},
};

// One row of the range table, with both bounds in the unit that the property itself uses.
struct PropertyRange {
    FMOD_EVENT_PROPERTY property;
    float minimum;
    float maximum;
};
// Only answers getFMODEventPropertyMinMax; nothing in this class clamps a value to these bounds
// when it is applied. FMOD_EVENTPROPERTY_NAME and FMOD_EVENTPROPERTY_USER_BASE have a name above
// but no row here, so they get kNoRange.
const PropertyRange kPropertyRanges[] = {
    {FMOD_EVENTPROPERTY_VOLUME, 0.0f, 1.0f},
    {FMOD_EVENTPROPERTY_MODE, 0.0f, 1.0f},
    {FMOD_EVENTPROPERTY_3D_IGNORE_GEOMETRY, 0.0f, 1.0f},
    {FMOD_EVENTPROPERTY_3D_POSITION, 0.0f, 1.0f},
    {FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_FILTERING, 0.0f, 1.0f},
    {FMOD_EVENTPROPERTY_ONESHOT, 0.0f, 1.0f},
    {FMOD_EVENTPROPERTY_EFFECTS_AFFECT_REVERB, 0.0f, 1.0f},
    {FMOD_EVENTPROPERTY_3D_DOPPLERSCALE, 0.0f, 2.0f},
    {FMOD_EVENTPROPERTY_WILL_TERMINATE, 0.0f, 2.0f},
    {FMOD_EVENTPROPERTY_VOLUMERANDOMIZATION, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_SPEAKER_L, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_SPEAKER_C, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_SPEAKER_R, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_SPEAKER_LS, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_SPEAKER_RS, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_SPEAKER_LR, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_SPEAKER_RR, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_SPEAKER_LFE, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_REVERBWETLEVEL, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_REVERBDRYLEVEL, -60.0f, 0.0f},
    {FMOD_EVENTPROPERTY_PITCH, -4.0f, 4.0f},
    {FMOD_EVENTPROPERTY_PITCHRANDOMIZATION, 0.0f, 4.0f},
    {FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_OCTAVES, 0.0f, 4.0f},
    {FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_SEMITONES, 0.0f, 4.0f},
    {FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_TONES, 0.0f, 4.0f},
    {FMOD_EVENTPROPERTY_PRIORITY, 0.0f, 256.0f},
    {FMOD_EVENTPROPERTY_MAX_PLAYBACKS, 0.0f, 25.0f},
    {FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR, 1.0f, 5.0f},
    {FMOD_EVENTPROPERTY_3D_ROLLOFF, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_3D_MINDISTANCE, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_3D_MAXDISTANCE, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_FADEIN, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_FADEOUT, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_3D_POSRANDOMIZATION_MIN, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_3D_POSRANDOMIZATION_MAX, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_STEAL_PRIORITY, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_3D_CONEOUTSIDEVOLUME, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_3D_PANLEVEL, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_PITCH_OCTAVES, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_PITCH_SEMITONES, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_PITCH_TONES, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_SPAWNINTENSITY, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_SPAWNINTENSITY_RANDOMIZATION, 0.0f, 10000.0f},
    {FMOD_EVENTPROPERTY_3D_CONEINSIDEANGLE, 0.0f, 360.0f},
    {FMOD_EVENTPROPERTY_3D_CONEOUTSIDEANGLE, 0.0f, 360.0f},
    {FMOD_EVENTPROPERTY_3D_SPEAKERSPREAD, 0.0f, 360.0f},
    {FMOD_EVENTPROPERTY_TIMEOFFSET, 0.0f, 10.0f},
    {FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_CENTER_FREQ, -10.0f, 22050.0f},
};
}  // namespace

// Fills the name table at once, because building presets depends on it. The custom values file is
// not read until init, and the property ranges stay empty until createFMODEventPropertyMinMax is
// called.
FMODEventPropertyManager::FMODEventPropertyManager()
    : custom_property_values_file_(IO_MEDIA_PREFIX + "sound/custom_property_values.settings"),
      external_params_file_(IO_MEDIA_PREFIX + "sound/external_params.settings") {
    createFMODEventPropertyDefs();
    loadExternalParameterDefs();
}

void FMODEventPropertyManager::createFMODEventPropertyDefs() {
    for (const PropertyName& p : kPropertyNames) fmod_event_properties_[p.name] = p.property;
}

void FMODEventPropertyManager::init() { loadCustomPropertyValues(); }

// Reads into a local Settings first, so a file that cannot be read leaves the earlier values,
// lists and settings as they were. Presets already built are not touched; createCustomProperties
// has to run again to pick up the new content.
void FMODEventPropertyManager::loadCustomPropertyValues() {
    Settings loaded;
    if (!loaded.load(custom_property_values_file_)) {
        LOG_WARNING(Log::NO_NAME, custom_property_values_file_ + " could not be read; no custom sound values are set");
        return;
    }
    settings_ = std::move(loaded);
    // Cleared so that a name dropped from the file does not keep its old value after a reload.
    custom_property_values_.clear();
    for (const std::string& name : settings_.getStringArray(kCustomPropertyList)) {
        // A name that is listed but has no value of its own becomes 0, and so counts as known. A
        // name that is not listed at all answers kUnknownCustomValue instead.
        custom_property_values_[name] = settings_.getFloat(name, 0.0f);
    }
    custom_property_categories_ = settings_.getStringArray(kCategoryList);
    custom_property_selectors_ = settings_.getStringArray(kSelectorList);
}

float FMODEventPropertyManager::getCustomPropertyValue(const std::string& name) const {
    auto it = custom_property_values_.find(name);
    return it == custom_property_values_.end() ? kUnknownCustomValue : it->second;
}

// Changes known names only: a name that the file did not list is ignored, so a misspelt name adds
// nothing to what save writes. The change stays in memory until save.
void FMODEventPropertyManager::setCustomPropertyValue(const std::string& name, float value) {
    auto it = custom_property_values_.find(name);
    if (it != custom_property_values_.end()) it->second = value;
}

// Copies the current values into the loaded settings and writes those as a whole, which keeps the
// selector blocks and lists in the file. After a failed write the settings still hold the new
// values, so save can simply be called again.
bool FMODEventPropertyManager::save() {
    for (const auto& [name, value] : custom_property_values_) settings_.set(name, value);
    if (settings_.save(custom_property_values_file_)) return true;
    LOG_ERROR(Log::NO_NAME, custom_property_values_file_ + " could not be written");
    return false;
}

Settings FMODEventPropertyManager::getSettingsByCustomPropertySelector(const std::string& selector) const {
    return settings_.getSetting(selector);
}

// Reads the list from the settings on each call, so it follows a change made through getSettings
// or setSettings. It also refreshes the cached list that createCustomProperties walks, and
// overwrites edits a caller made to the returned vector earlier.
std::vector<std::string>& FMODEventPropertyManager::getCustomPropertyCategories() {
    custom_property_categories_ = settings_.getStringArray(kCategoryList);
    return custom_property_categories_;
}

std::vector<std::string>& FMODEventPropertyManager::getCustomPropertySelectors() {
    custom_property_selectors_ = settings_.getStringArray(kSelectorList);
    return custom_property_selectors_;
}

// Replaces the presets of the previous selector altogether. It walks the cached category list, not
// the settings, so after setSettings the list must be refreshed through
// getCustomPropertyCategories first, or new categories get no preset.
void FMODEventPropertyManager::createCustomProperties(const std::string& selector) {
    custom_properties_.clear();
    const Settings block = settings_.getSetting(selector);
    for (const std::string& category : custom_property_categories_) addPlayerDependentCustomProperties(category, block);
    custom_property_selector_ = selector;
}

// Builds the preset of one category from the block nested inside the selector's block. If the
// category lists FMOD_EVENTPROPERTY_VOLUME with the value 0.5, the preset holds that one property
// at 0.5. A category that lists nothing gets an empty preset, which changes nothing on an event.
void FMODEventPropertyManager::addPlayerDependentCustomProperties(const std::string& category,
                                                                  const Settings& selectorBlock) {
    const Settings block = selectorBlock.getSetting(category);
    PropertyPreset preset;
    for (const std::string& name : block.getStringArray(kCustomPropertyList)) {
        auto it = fmod_event_properties_.find(name);
        // An unknown name would otherwise set the event's name property; it is left out instead.
        if (it == fmod_event_properties_.end()) {
            LOG_WARNING(Log::NO_NAME, custom_property_values_file_ + ": unknown event property '" + name +
                                          "' in category '" + category + "' is skipped");
            continue;
        }
        // A listed property without a value is preset to 0 rather than left out, and for the
        // volume that means silence.
        preset[it->second] = block.getFloat(name, 0.0f);
    }
    custom_properties_[category] = std::move(preset);
}

// A category without a preset answers one shared empty preset, so callers can loop over the result
// without a check. It is the same object for each unknown category, so it has to stay empty.
FMODEventPropertyManager::PropertyPreset& FMODEventPropertyManager::getCustomPropertiesByCategoryName(
    const std::string& category) {
    auto it = custom_properties_.find(category);
    return it == custom_properties_.end() ? empty_custom_properties_ : it->second;
}

// Applies the category's preset to an event; a null event or an unknown category does nothing.
// With thisInstance true FMOD changes only this instance, otherwise the event it was made from.
void FMODEventPropertyManager::setCustomPropertiesForFMODEvent(const std::string& category, FMOD::Event* event,
                                                               bool thisInstance, FMOD_EventDefinition& definition) {
    if (!event) return;
    for (const auto& [property, preset] : getCustomPropertiesByCategoryName(category)) {
        // FMOD takes a pointer to the value, so a copy is passed and the stored preset stays
        // unscaled for the next event.
        float value = preset;
        // The volume preset is a factor on the event's own defined volume, not a replacement: a
        // preset of 0.5 on a definition at 0.8 sets 0.4. The other properties are set as they
        // stand.
        if (property == FMOD_EVENTPROPERTY_VOLUME) value *= definition.volume_;
        event->setPropertyByIndex(property, &value, thisInstance);
    }
}

// An unknown name answers FMOD_EVENTPROPERTY_NAME, which is also the answer for that property's
// real name. Code that must tell the two apart has to look in the map itself, as
// addPlayerDependentCustomProperties does.
FMOD_EVENT_PROPERTY FMODEventPropertyManager::getFMODEventPropertyFromName(const std::string& name) const {
    auto it = fmod_event_properties_.find(name);
    return it == fmod_event_properties_.end() ? FMOD_EVENTPROPERTY_NAME : it->second;
}

// Not called by the constructor or init. Until it has run, the range lookup answers kNoRange for
// each property; running it again only stores the same pairs.
void FMODEventPropertyManager::createFMODEventPropertyMinMax() {
    for (const PropertyRange& r : kPropertyRanges) property_min_max_[r.property] = {r.minimum, r.maximum};
}

// Once the table is filled, the volume gives 0 to 1, while a property without a row gives 0 to
// 100.
std::pair<float, float> FMODEventPropertyManager::getFMODEventPropertyMinMax(
    const FMOD_EVENT_PROPERTY& property) const {
    auto it = property_min_max_.find(property);
    return it == property_min_max_.end() ? kNoRange : it->second;
}

// A parameter that was never set reads as 0, the same as one set to 0.
float FMODEventPropertyManager::getExternalParameter(const std::string& name) const {
    auto it = external_parameters_.find(name);
    return it == external_parameters_.end() ? 0.0f : it->second;
}

std::vector<std::string>& FMODEventPropertyManager::getExternalParameterDefFMODParameterNames(const std::string& name) {
    auto it = external_parameter_defs_.find(name);
    return it == external_parameter_defs_.end() ? empty_parameter_names_ : it->second.second;
}

int FMODEventPropertyManager::getExternalParameterDefIndexByName(const std::string& name) const {
    auto it = external_parameter_defs_.find(name);
    return it == external_parameter_defs_.end() ? -1 : it->second.first;
}

// Searches the definitions one by one, because they are keyed by name. If two share an index, the
// name that sorts first wins; if none has it, the result is an empty string.
std::string FMODEventPropertyManager::getExternalParameterDefNameByIndex(int index) const {
    for (const auto& [name, def] : external_parameter_defs_) {
        if (def.first == index) return name;
    }
    return "";
}
}  // namespace sound
