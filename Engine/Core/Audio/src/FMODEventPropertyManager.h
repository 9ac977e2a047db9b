// Tunable sound values kept outside the event projects: named custom values, and
// per-category presets of event properties that callers apply when they start an
// event, chosen by a selector that describes the local player situation.
#pragma once

#include <fmod_event.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FileIO/Settings.h"

namespace sound {
struct FMOD_EventDefinition;

// Owns the loaded settings and what is derived from them. The custom values and presets are
// separate copies, so a change to the settings does not reach them by itself.
class FMODEventPropertyManager {
public:
    using PropertyPreset = std::map<FMOD_EVENT_PROPERTY, float>;

    // Answer for a custom value the file does not list.
    static constexpr float kUnknownCustomValue = 54.0f;

    FMODEventPropertyManager();

    void init();
    void update() {}

    // Can be called again to reload the file; values changed since the last save are then lost.
    void loadCustomPropertyValues();
    float getCustomPropertyValue(const std::string& name) const;
    void setCustomPropertyValue(const std::string& name, float value);
    // Returns false when the file could not be written.
    bool save();

    Settings& getSettings() { return settings_; }
    // Swaps the settings only. The custom values keep their numbers, and a later save writes those
    // over the entries of the same names in the new settings.
    void setSettings(Settings settings) { settings_ = std::move(settings); }
    Settings getSettingsByCustomPropertySelector(const std::string& selector) const;
    // Only stored for callers: no method here sets the flag on a reload or acts on it.
    bool getSettingsReloaded() const { return settings_reloaded_; }
    void setSettingsReloaded(bool reloaded) { settings_reloaded_ = reloaded; }
    std::vector<std::string>& getCustomPropertyCategories();
    std::vector<std::string>& getCustomPropertySelectors();

    void createCustomProperties(const std::string& selector);
    const std::string& getCustomPropertySelector() const { return custom_property_selector_; }
    // The reference lasts until the next createCustomProperties, which clears the presets.
    PropertyPreset& getCustomPropertiesByCategoryName(const std::string& category);
    void setCustomPropertiesForFMODEvent(const std::string& category, FMOD::Event* event, bool thisInstance,
                                         FMOD_EventDefinition& definition);

    std::map<std::string, FMOD_EVENT_PROPERTY>& getFMODEventProperties() { return fmod_event_properties_; }
    FMOD_EVENT_PROPERTY getFMODEventPropertyFromName(const std::string& name) const;
    // Must run before getFMODEventPropertyMinMax can give real ranges.
    void createFMODEventPropertyMinMax();
    std::pair<float, float> getFMODEventPropertyMinMax(const FMOD_EVENT_PROPERTY& property) const;

    float getExternalParameter(const std::string& name) const;
    // Adds the parameter if it is new, unlike setCustomPropertyValue, which ignores unknown names.
    void setExternalParameter(const std::string& name, float value) { external_parameters_[name] = value; }
    std::map<std::string, float>& getExternalParameters() { return external_parameters_; }
    std::map<std::string, std::pair<int, std::vector<std::string>>>& getExternalParameterDef() {
        return external_parameter_defs_;
    }
    std::vector<std::string>& getExternalParameterDefFMODParameterNames(const std::string& name);
    int getExternalParameterDefIndexByName(const std::string& name) const;
    std::string getExternalParameterDefNameByIndex(int index) const;

    const std::string& getCustomPropertyValuesFile() const { return custom_property_values_file_; }

private:
    void createFMODEventPropertyDefs();
    // The definitions file is not read yet; the definitions stay empty.
    void loadExternalParameterDefs() {}
    void addPlayerDependentCustomProperties(const std::string& category, const Settings& selectorBlock);

    std::string custom_property_values_file_;
    std::string external_params_file_;
    // The working values: setCustomPropertyValue changes these, and save copies them back into
    // settings_.
    std::map<std::string, float> custom_property_values_;
    // Presets by category, for the selector in custom_property_selector_ only.
    std::map<std::string, PropertyPreset> custom_properties_;
    PropertyPreset empty_custom_properties_;
    Settings settings_;
    std::map<std::string, FMOD_EVENT_PROPERTY> fmod_event_properties_;
    std::string custom_property_selector_;
    // Cached from settings_ by a load or by the getter; createCustomProperties reads this copy.
    std::vector<std::string> custom_property_categories_;
    std::vector<std::string> custom_property_selectors_;
    std::map<FMOD_EVENT_PROPERTY, std::pair<float, float>> property_min_max_;
    bool settings_reloaded_ = false;
    std::map<std::string, float> external_parameters_;
    // By name: the definition's index and the FMOD parameter names that belong to it.
    std::map<std::string, std::pair<int, std::vector<std::string>>> external_parameter_defs_;
    // Returned by reference for an unknown definition, so it has to stay empty.
    std::vector<std::string> empty_parameter_names_;
};
}  // namespace sound
