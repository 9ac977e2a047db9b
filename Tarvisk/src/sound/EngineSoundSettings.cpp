/*
 * Turns an engine sound settings text into an EngineSoundSettings, and such a struct back into
 * version 2 settings. load fetches the text and passes it to parse, which turns away oversized,
 * damaged or too deeply nested text before the settings parser sees it; read then chooses the
 * reader for the file's version. Both readers and makeVersion2 walk the same key tables, so one
 * row serves reading and writing alike. The readers work on a struct the caller passes in, and a
 * name missing from the file keeps what that struct held.
 */
#include "Tarvisk/sound/EngineSoundSettings.h"

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

namespace sound {
namespace {
constexpr const char* kMediaPrefix = "media:/";

// One value of the file: its key in each version, its block in version 2 (null at the top level) and its member.
struct FloatKey {
    const char* v1;
    const char* v2;
    const char* block;
    float EngineSoundSettings::*member;
};
struct IntKey {
    const char* v1;
    const char* v2;
    // Must not be null, unlike a FloatKey's: the loops build a std::string from it without a test,
    // so a top-level integer such as load_type is handled by hand instead.
    const char* block;
    int EngineSoundSettings::*member;
};

using S = EngineSoundSettings;
constexpr const char* kRpm = "RPMSettings";
constexpr const char* kLoadV1 = "LoadV1Settings";
constexpr const char* kLoadV2 = "LoadV2Settings";
constexpr const char* kStart = "StartSequSettings";
// The version 2 reader and writer visit only the blocks listed here, so a table row naming another
// block would be neither read nor written in version 2.
const char* const kBlocks[] = {kRpm, kLoadV1, kLoadV2, kStart};

// The strings are the keys as they stand in the files, odd spellings such as
// "rmp_smooth_boost_divisor" and "load_v2_gas_smoooth" included; correcting one here would stop it
// matching existing files. Some settings change name between versions, as "max_rpm" does to
// "rpm_max", so the two columns can't be merged.
const FloatKey kFloats[] = {
    {"max_rpm", "rpm_max", kRpm, &S::rpm_max},
    {"min_rpm", "rpm_min", kRpm, &S::rpm_min},
    {"max_rpm_boost_reducer", "rpm_max_reducer", kRpm, &S::rpm_max_reducer},
    {"rpm_smooth", "rpm_smooth", kRpm, &S::rpm_smooth},
    {"rpm_smooth_gas_released", "rpm_smooth_gas_released", kRpm, &S::rpm_smooth_gas_released},
    {"rpm_increase_factor_reverse", "rpm_increase_factor_reverse", kRpm, &S::rpm_increase_factor_reverse},
    {"rpm_increase_factor_gear_change", "rpm_increase_factor_gear_change", kRpm, &S::rpm_increase_factor_gear_change},
    {"rpm_increase_factor_1st", "rpm_increase_factor_1st", kRpm, &S::rpm_increase_factor_1st},
    {"rpm_increase_factor_2nd", "rpm_increase_factor_2nd", kRpm, &S::rpm_increase_factor_2nd},
    {"rpm_increase_factor_3rd", "rpm_increase_factor_3rd", kRpm, &S::rpm_increase_factor_3rd},
    {"rpm_increase_factor_4th", "rpm_increase_factor_4th", kRpm, &S::rpm_increase_factor_4th},
    {"rpm_increase_factor_5th", "rpm_increase_factor_5th", kRpm, &S::rpm_increase_factor_5th},
    {"impact_rpm_reduce_percentage_min", "rpm_impact_reduce_percentage_min", kRpm,
     &S::rpm_impact_reduce_percentage_min},
    {"impact_rpm_reduce_percentage_max", "rpm_impact_reduce_percentage_max", kRpm,
     &S::rpm_impact_reduce_percentage_max},
    {"impact_rpm_reduce_force_min", "rpm_impact_reduce_force_min", kRpm, &S::rpm_impact_reduce_force_min},
    {"impact_rpm_reduce_force_max", "rpm_impact_reduce_force_max", kRpm, &S::rpm_impact_reduce_force_max},
    {"impact_rpm_reduce_reset_time", "rpm_impact_reduce_reset_time", kRpm, &S::rpm_impact_reduce_reset_time},
    {"impact_rpm_reduce_smooth", "rpm_impact_reduce_smooth", kRpm, &S::rpm_impact_reduce_smooth},
    {"boost_smooth_divisor", "rmp_smooth_boost_divisor", kRpm, &S::rmp_smooth_boost_divisor},
    {"rpm_boost_motor_overdrive", "rpm_boost_motor_overdrive", kRpm, &S::rpm_boost_motor_overdrive},
    {"load_scale", "load_v1_scale", kLoadV1, &S::load_v1_scale},
    {"load_v1_terrain_fall_max", "load_v1_check_terrain_fall_max", kLoadV1, &S::load_v1_check_terrain_fall_max},
    {"load_v1_terrain_fall_min", "load_v1_check_terrain_fall_min", kLoadV1, &S::load_v1_check_terrain_fall_min},
    {"load_v1_smooth", "load_v1_smooth", kLoadV1, &S::load_v1_smooth},
    {"load_v1_smooth_on_boost", "load_v1_smooth_on_boost", kLoadV1, &S::load_v1_smooth_on_boost},
    {"load_v1_smooth_on_impact", "load_v1_smooth_on_impact", kLoadV1, &S::load_v1_smooth_on_impact},
    {"gas_max_load", "load_v1_gas_load_gas", kLoadV1, &S::load_v1_gas_load_gas},
    {"gas_load_smooth", "load_v1_gas_load_smooth", kLoadV1, &S::load_v1_gas_load_smooth},
    {"load_v2_clutch_smooth", "load_v2_clutch_smooth", kLoadV2, &S::load_v2_clutch_smooth},
    {"load_v2_gas_smoooth", "load_v2_gas_smoooth", kLoadV2, &S::load_v2_gas_smoooth},
    {"load_v2_gas_max", "load_v2_gas_max", kLoadV2, &S::load_v2_gas_max},
    {"start_sequence_rpm_smooth_on_load", "start_sequence_rpm_smooth_on_load", kStart,
     &S::start_sequence_rpm_smooth_on_load},
    {"start_sequence_rpm_smooth_off_load", "start_sequence_rpm_smooth_off_load", kStart,
     &S::start_sequence_rpm_smooth_off_load},
    {"start_sequence_load_smooth", "start_sequence_load_smooth", kStart, &S::start_sequence_load_smooth},
    {"boost_on_engine_aim_pitch", "boost_on_engine_aim_pitch", nullptr, &S::boost_on_engine_aim_pitch},
    {"boost_on_smooth", "boost_on_smooth", nullptr, &S::boost_on_smooth},
    {"boost_off_smooth", "boost_off_smooth", nullptr, &S::boost_off_smooth},
    {"boost_on_rpm_smooth", "boost_on_rpm_smooth", nullptr, &S::boost_on_rpm_smooth},
};

const IntKey kInts[] = {
    {"rpm_increase_type", "rpm_increase_type", kRpm, &S::rpm_increase_type},
    {"load_v1_check_terrain_gradient", "load_v1_check_terrain_fall", kLoadV1, &S::load_v1_check_terrain_fall},
    {"start_sequence_num_frames", "start_sequence_num_frames", kStart, &S::start_sequence_num_frames},
};

// The position is the index into force_to_gear, so the order matters, and the loops over this
// table count to 6 by hand. These keys sit at the top level in both versions.
const char* const kGearKeys[] = {"force_to_1st_gear", "force_to_2nd_gear", "force_to_3rd_gear",
                                 "force_to_4th_gear", "force_to_5th_gear", "force_to_6th_gear"};

// Reads into a local first, so that out keeps its old value when the key can't be read.
void readString(const Settings& s, const char* key, std::string& out) {
    std::string v;
    if (s.get(key, v)) out = v;
}

// The event name for a car of the controller type; a human car's version-2 file keeps the description's name.
void readEventName(const Settings& s, int controllerType, bool readPlain, EngineSoundSettings& v,
                   const std::function<size_t(size_t)>& pick) {
    if (controllerType != 0) {
        v.ai_event_names = s.getStringArray("event_name_ai");
        if (!v.ai_event_names.empty()) {
            const size_t n = v.ai_event_names.size();
            // The remainder keeps whatever pick returns inside the list: 7 with three names gives
            // index 1. Without a pick function the first name is taken. The list is known not to
            // be empty here, so the remainder never divides by zero.
            v.event_name = v.ai_event_names[pick ? pick(n) % n : 0];
            return;
        }
        readString(s, "event_name", v.event_name);
        return;
    }
    // Version 1 passes true for readPlain and version 2 passes false, so "event_name" in a version
    // 2 file has no effect for controller type 0, though it is still the fallback for the other
    // types.
    if (readPlain) readString(s, "event_name", v.event_name);
}

void readGroup(const Settings& s, int controllerType, EngineSoundSettings& v) {
    // Type 0 is the human car and 2 the network car; every other value is treated as AI. If the
    // chosen key is missing, group_path stays as the caller set it.
    switch (controllerType) {
    case 0: readString(s, "group_name", v.group_path); break;
    case 2:
        // A network car takes its own group; a file written before that key existed gives it the AI group.
        if (s.isSet("group_name_net"))
            readString(s, "group_name_net", v.group_path);
        else
            readString(s, "group_name_ai", v.group_path);
        break;
    default: readString(s, "group_name_ai", v.group_path); break;
    }
}

// Returns the deepest nesting of braces and reports through balanced whether they all close: "a {
// b { } }" gives 2 and true, "a { b { }" gives 2 and false.
int depthOf(const std::string& text, bool& balanced) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (char c : text) {
        // Braces between quotes are part of a value and must not count as blocks.
        if (c == '"') inString = !inString;
        if (inString) continue;
        if (c == '{') deepest = std::max(deepest, ++depth);
        // Stops at the first brace that closes nothing, leaving the depth at -1. Without the stop,
        // "} {" would come back to 0 and pass as balanced.
        if (c == '}' && --depth < 0) break;
    }
    balanced = depth == 0;
    return deepest;
}
}  // namespace

std::string EngineSoundSettingsFile::withMediaPrefix(const std::string& path) {
    // Looks for the prefix anywhere in the path, so a path that already has it comes back
    // unchanged and calling this twice does no harm.
    return path.find(kMediaPrefix) == std::string::npos ? kMediaPrefix + path : path;
}

// On failure out is left empty and why says what was wrong; on success why is not touched. The
// checks run from the cheapest up, and the size limit comes first so that the later scans have a
// bounded length.
bool EngineSoundSettingsFile::parse(const std::string& text, Settings& out, std::string& why) {
    out.clear();
    if (text.size() > kMaxBytes) {
        why = "larger than 1 MiB";
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        why = "holds a NUL byte";
        return false;
    }
    bool balanced = true;
    // Tested before the text is parsed, so the parser never receives nesting beyond the limit.
    // Exactly kMaxDepth blocks are still accepted.
    if (depthOf(text, balanced) > kMaxDepth) {
        why = "nested deeper than 32 blocks";
        return false;
    }
    if (!balanced) {
        why = "cut or damaged: its blocks do not close";
        return false;
    }
    // Parsed into a local, so a text that fails halfway leaves nothing behind in out.
    Settings parsed;
    if (!parsed.loadFromString(text)) {
        why = "not a settings text";
        return false;
    }
    out = std::move(parsed);
    return true;
}

bool EngineSoundSettingsFile::load(const std::string& path, Settings& out) {
    out.clear();
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    // A file that can't be read fails without a log line here; only a text that was read and then
    // refused gets the warning below.
    if (!io || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) return false;
    std::string why;
    if (!parse(text, out, why)) {
        LOG_WARNING(Log::NO_NAME, "engine sound settings " + path + " refused: " + why);
        return false;
    }
    return true;
}

// Chooses the key by the same rule as readGroup, so the two must change together. The difference
// is a missing key: this returns an empty string, while readGroup keeps the name already in the
// struct.
std::string EngineSoundSettingsFile::groupFor(const Settings& file, int controllerType) {
    if (controllerType == 0) return file.getString("group_name", "");
    if (controllerType == 2 && file.isSet("group_name_net")) return file.getString("group_name_net", "");
    return file.getString("group_name_ai", "");
}

void EngineSoundSettingsFile::readVersion1(const Settings& file, int controllerType, EngineSoundSettings& v,
                                           const std::function<size_t(size_t)>& pick) {
    // Version 1 starts from load type 1 whatever the caller's struct held, whereas readVersion2
    // starts from the caller's value.
    v.load_type = 1;
    for (const FloatKey& k : kFloats) file.get(k.v1, v.*k.member);
    for (const IntKey& k : kInts) file.get(k.v1, v.*k.member);
    file.get("load_type", v.load_type);
    for (int i = 0; i < 6; ++i) file.get(kGearKeys[i], v.force_to_gear[i]);
    readGroup(file, controllerType, v);
    readEventName(file, controllerType, true, v, pick);
}

void EngineSoundSettingsFile::readVersion2(const Settings& file, int controllerType, EngineSoundSettings& v,
                                           const std::function<size_t(size_t)>& pick) {
    for (const char* block : kBlocks) {
        Settings b;
        // A block that is missing is skipped, and its members keep the values they came in with.
        if (!file.get(block, b)) continue;
        b.checkForInvalidKey(true);
        for (const FloatKey& k : kFloats)
            if (k.block && std::string(k.block) == block) b.get(k.v2, v.*k.member);
        for (const IntKey& k : kInts)
            if (std::string(k.block) == block) b.get(k.v2, v.*k.member);
    }
    // Rows without a block were passed over in the loop above and are read from the top level
    // here.
    for (const FloatKey& k : kFloats)
        if (!k.block) file.get(k.v2, v.*k.member);
    file.get("load_type", v.load_type);
    readGroup(file, controllerType, v);
    readEventName(file, controllerType, false, v, pick);
    for (int i = 0; i < 6; ++i) file.get(kGearKeys[i], v.force_to_gear[i]);
    readString(file, "gear_shift_group_name", v.gear_shift_group);
    readString(file, "gear_shift_event_name", v.gear_shift_event);
    // Reached with an empty name when neither the file nor the caller supplied one. The defaults
    // are filled in for version 2 only; readVersion1 doesn't touch the gear shift names.
    if (v.gear_shift_group.empty()) v.gear_shift_group = kDefaultGearShiftGroup;
    if (v.gear_shift_event.empty()) v.gear_shift_event = kDefaultGearShiftEvent;
}

EngineSoundSettingsFile::Outcome EngineSoundSettingsFile::read(const Settings& file, bool read, int controllerType,
                                                               EngineSoundSettings& v,
                                                               const std::function<size_t(size_t)>& pick) {
    // A file without a version key counts as version 1. With read false the version isn't looked
    // up at all and the version 1 path still runs, so v gets that version's load type, and the
    // outcome is NotRead.
    const int version = read ? file.getInt("version", 1) : 1;
    if (version == 1) {
        readVersion1(file, controllerType, v, pick);
        return read ? Outcome::Read : Outcome::NotRead;
    }
    // Returns before any reader has run, so v is exactly as the caller passed it.
    if (version != 2) return Outcome::OtherVersion;
    readVersion2(file, controllerType, v, pick);
    return Outcome::Read;
}

// Builds a settings tree with the keys readVersion2 looks for, taking the values from v. It takes
// v by non-const reference because it may add to the AI event names.
Settings EngineSoundSettingsFile::makeVersion2(EngineSoundSettings& v) {
    Settings out;
    out.set("version", 2);
    for (const char* block : kBlocks) {
        Settings b;
        for (const FloatKey& k : kFloats)
            if (k.block && std::string(k.block) == block) b.set(k.v2, v.*k.member);
        for (const IntKey& k : kInts)
            if (std::string(k.block) == block) b.set(k.v2, v.*k.member);
        out.set(block, b, false);
    }
    for (const FloatKey& k : kFloats)
        if (!k.block) out.set(k.v2, v.*k.member);
    out.set("load_type", v.load_type);
    out.set("event_name", v.event_name);
    out.set("group_name", v.group_path);
    // Gives the AI list at least one entry, the plain event name. This changes the caller's struct
    // too, which then holds that name in its list after the call.
    if (v.ai_event_names.empty()) v.ai_event_names.push_back(v.event_name);
    for (size_t i = 0; i < v.ai_event_names.size(); ++i)
        out.setIndexedString("event_name_ai", static_cast<int>(i), v.ai_event_names[i]);
    // Both groups are written from the constant and not from v.group_path, so a group read earlier
    // for an AI or network car goes out only under "group_name".
    out.set("group_name_ai", kDefaultAiGroup);
    out.set("group_name_net", kDefaultAiGroup);
    out.set("xml", kDefaultProjectList);
    for (int i = 0; i < 6; ++i) out.set(kGearKeys[i], v.force_to_gear[i]);
    out.set("gear_shift_group_name", v.gear_shift_group);
    out.set("gear_shift_event_name", v.gear_shift_event);
    return out;
}
}  // namespace sound
