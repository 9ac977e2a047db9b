// A car's engine sound: one event whose "rpm", "load", "boost" and "pitch"
// follow the engine model on every trigger, and for human cars a gear-shift
// event played at each shift. An instance reads its engine settings file
// when it is made; a human car's missing file is written with the defaults.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "GUI/DebugChartBoard.h"
#include "Tarvisk/sound/EngineSoundModel.h"
#include "Tarvisk/sound/EngineSoundSettings.h"
#include "Tarvisk/sound/KestruneVehicleSoundBehaviors.h"

namespace sound {
class KestruneVehicleEngineSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    KestruneVehicleEngineSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                       int32_t controllerType, const std::string& settingsPath, bool prototype);
    ~KestruneVehicleEngineSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event* event) override;
    void setEventMode(unsigned int) override {}
    void triggerSound(void* car, FMOD::Event* event) override;
    void trigger(const VehicleSoundState& car) override;

    // The debug display's six text lines for the car (null: without the car's own file names).
    std::vector<std::string> debugText(const VehicleSoundState& state, KestruneCar* car) const;
    static std::string gearText(int32_t gear);
    // The debug graph; instances own theirs, prototypes have none.
    const DebugChartBoard* getDebugChart() const { return debug_chart_.get(); }

    // The choice among the AI event names; a fixed sequence unless set.
    static void setEventNamePicker(std::function<size_t(size_t)> pick);

    const EngineSoundSettings& getSettings() const { return values_; }
    EngineSoundSettingsFile::Outcome getOutcome() const { return outcome_; }
    const std::string& getSettingsPath() const { return settings_path_; }
    const std::string& getEventName() const { return values_.event_name; }
    const std::vector<std::string>& getAiEventNames() const { return ai_event_names_; }
    const std::string& getEngineGroupPath() const { return values_.group_path; }
    const FMOD_EventDefinition& getEngineDefinition() const { return engine_definition_; }
    const FMOD_EventDefinition& getGearShiftDefinition() const { return gear_shift_definition_; }
    const EngineSoundModel& getModel() const { return model_; }
    EngineSoundModel& getModel() { return model_; }
    const EngineSoundOutputs& getLastOutputs() const { return outputs_; }
    int32_t getLastGear() const { return last_gear_; }
    int getGearShiftsPlayed() const { return gear_shifts_played_; }
    bool getShowGraph() const { return show_graph_; }
    bool getShowGraphAI() const { return show_graph_ai_; }
    // How many times instances linked the console commands: once per console.
    static int getConsoleLinks();

private:
    // Prefixes the path, reads the file and hands it to the reader of its version.
    void loadEngineSettings();
    // One version each (read: whether the file was read); both resolve the engine event.
    void loadEngineSettingsFromFileV1(bool read);
    void loadEngineSettingsFromFileV2(bool read);
    // A human car's missing file, written with the defaults in the version 2 form.
    void saveDefaultEngineSettings();
    void resolveEngineEvent(const char* callerTag);
    void gearShiftStep(const VehicleSoundState& car);
    void modelStep(const VehicleSoundState& car);
    // The engine event's parameters by the indices its definition read: looked up by name once, not every frame.
    void readParameterIndices();
    FMOD::EventParameter* parameterAt(int index) const;
    void setParameter(int index, float value);
    void logOncePerSecond(const VehicleSoundState& car);
    void drawDebug(const VehicleSoundState& car);

    std::string settings_path_;
    Settings settings_;
    EngineSoundSettings values_;
    // The event names an AI or network car picks its engine from ("event_name_ai").
    std::vector<std::string> ai_event_names_;
    EngineSoundSettingsFile::Outcome outcome_ = EngineSoundSettingsFile::Outcome::NotRead;
    EngineSoundModel model_;
    EngineSoundOutputs outputs_;
    Point3D last_position_{0.0f, 0.0f, 0.0f};
    int32_t last_gear_ = 2;
    FMOD_EventDefinition engine_definition_;
    FMOD_EventDefinition gear_shift_definition_;
    bool start_sequence_ = false;
    bool show_graph_ = false;
    bool show_graph_ai_ = false;
    int gear_shifts_played_ = 0;
    std::unique_ptr<DebugChartBoard> debug_chart_;
    float debug_engine_speed_ = 0.0f;
    float debug_gear_ = 0.0f;
    // The car of the trigger under way, for the debug display's file names.
    KestruneCar* debug_car_ = nullptr;
    double next_log_s_ = 0.0;
    int rpm_index_ = -1;
    int load_index_ = -1;
    int boost_index_ = -1;
    int pitch_index_ = -1;
    // The instance whose rpm range was last read.
    FMOD::Event* rpm_range_event_ = nullptr;
};
}  // namespace sound
