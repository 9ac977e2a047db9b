// The engine settings file of a car's engine sound: the event it plays, the
// constants of the engine sound model, and the keys the vehicle sound logic
// reads from the same file (project list, contact threshold). One reader
// serves both: the engine behaviour reads the whole file, the logic only its
// top-level names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FileIO/Settings.h"

namespace sound {
struct EngineSoundSettings {
    // Block "RPMSettings".
    float rpm_max = 20000.0f;
    float rpm_min = 100.0f;
    float rpm_max_reducer = 0.0f;
    float rpm_smooth = 0.057f;
    float rpm_smooth_gas_released = 0.03f;
    int rpm_increase_type = 0;
    float rpm_increase_factor_reverse = 1.0f;
    float rpm_increase_factor_gear_change = 1.0f;
    float rpm_increase_factor_1st = 1.15f;
    float rpm_increase_factor_2nd = 1.22f;
    float rpm_increase_factor_3rd = 1.32f;
    float rpm_increase_factor_4th = 1.42f;
    float rpm_increase_factor_5th = 1.5f;
    float rpm_impact_reduce_percentage_min = 0.6f;
    float rpm_impact_reduce_percentage_max = 1.0f;
    float rpm_impact_reduce_force_min = 12.0f;
    float rpm_impact_reduce_force_max = 30.0f;
    float rpm_impact_reduce_reset_time = 800.0f;
    float rpm_impact_reduce_smooth = 0.14f;
    float rmp_smooth_boost_divisor = 30.0f;
    float rpm_boost_motor_overdrive = 1.0f;
    // Block "LoadV1Settings".
    float load_v1_scale = 7.9f;
    int load_v1_check_terrain_fall = 0;
    float load_v1_check_terrain_fall_max = 0.25f;
    float load_v1_check_terrain_fall_min = -0.25f;
    float load_v1_smooth = 0.28f;
    float load_v1_smooth_on_boost = 0.03f;
    float load_v1_smooth_on_impact = 0.04f;
    float load_v1_gas_load_gas = 0.75f;
    float load_v1_gas_load_smooth = 0.54f;
    // Block "LoadV2Settings".
    float load_v2_clutch_smooth = 0.4f;
    float load_v2_gas_smoooth = 0.28f;
    float load_v2_gas_max = 0.7f;
    // Block "StartSequSettings".
    float start_sequence_rpm_smooth_on_load = 0.0f;
    float start_sequence_rpm_smooth_off_load = 0.0f;
    float start_sequence_load_smooth = 0.0f;
    int start_sequence_num_frames = 15;
    // Top level: the boost and gear block.
    float boost_on_engine_aim_pitch = 0.1f;
    float boost_off_smooth = 0.01f;
    float boost_on_smooth = 0.005f;
    float boost_on_rpm_smooth = 0.057f;
    int load_type = 1;
    float force_to_gear[6] = {50.0f, 90.0f, 150.0f, 190.0f, 200.0f, 200.0f};
    // The events.
    std::string group_path;
    std::string event_name;
    std::vector<std::string> ai_event_names;
    std::string gear_shift_group;
    std::string gear_shift_event;
};

class EngineSoundSettingsFile {
public:
    static constexpr const char* kDefaultGearShiftGroup = "kestrune_vehicle/vehicle/default/gear_shift";
    static constexpr const char* kDefaultGearShiftEvent = "gear_shift_1";
    static constexpr const char* kDefaultProjectList = "sound/engine/engines.xml";
    static constexpr const char* kDefaultAiGroup = "engines/engine_ai";
    // Files larger than this, or nested deeper, are refused whole.
    static constexpr size_t kMaxBytes = 1u << 20;
    static constexpr int kMaxDepth = 32;

    enum class Outcome { Read, NotRead, OtherVersion };

    // Text checked before it is parsed: too large, too deep, unbalanced or unparsable text is refused with the
    // reason in why.
    static bool parse(const std::string& text, Settings& out, std::string& why);
    // Reads a file through the IO engine (the media prefix put in front when the name has none); a refused
    // file is logged and leaves out empty.
    static bool load(const std::string& path, Settings& out);
    static std::string withMediaPrefix(const std::string& path);

    // Fills values from a read store (or from nothing when read is false) as a car of the controller type sees
    // them; pick chooses one of n AI event names. Another version keeps every default.
    static Outcome read(const Settings& file, bool read, int controllerType, EngineSoundSettings& values,
                        const std::function<size_t(size_t)>& pick);
    // The two forms: version 1 with every key at the top level, version 2 with four blocks. read() picks one by
    // the file's "version".
    static void readVersion1(const Settings& file, int controllerType, EngineSoundSettings& values,
                             const std::function<size_t(size_t)>& pick);
    static void readVersion2(const Settings& file, int controllerType, EngineSoundSettings& values,
                             const std::function<size_t(size_t)>& pick);
    // The defaults in the version-2 form, as a human car's missing file is written.
    static Settings makeVersion2(EngineSoundSettings& values);

    // The top-level names the vehicle sound logic takes from the same file.
    static std::string groupFor(const Settings& file, int controllerType);
};
}  // namespace sound
