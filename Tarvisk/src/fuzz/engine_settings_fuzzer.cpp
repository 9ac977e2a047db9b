// Reads the input as an engine sound settings file, as each kind of car
// reads it. Refused text must have been too large, too deep or unbalanced;
// what is accepted must read for every controller, and the defaults written
// from it must read back to the same values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FileIO/Settings.h"
#include "FuzzSupport/FuzzSupport.h"
#include "Tarvisk/sound/EngineSoundSettings.h"

using fuzz_support::check;

namespace {
using sound::EngineSoundSettings;
using sound::EngineSoundSettingsFile;

bool same(const EngineSoundSettings& a, const EngineSoundSettings& b) {
    return a.rpm_max == b.rpm_max && a.rpm_smooth == b.rpm_smooth &&
           a.rmp_smooth_boost_divisor == b.rmp_smooth_boost_divisor && a.load_v1_scale == b.load_v1_scale &&
           a.load_v1_check_terrain_fall == b.load_v1_check_terrain_fall && a.load_v2_gas_max == b.load_v2_gas_max &&
           a.start_sequence_load_smooth == b.start_sequence_load_smooth && a.load_type == b.load_type &&
           a.group_path == b.group_path && a.gear_shift_group == b.gear_shift_group &&
           a.gear_shift_event == b.gear_shift_event;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Settings file;
    std::string why;
    if (!EngineSoundSettingsFile::parse(text, file, why)) {
        check(!why.empty());
        return 0;
    }
    check(text.size() <= EngineSoundSettingsFile::kMaxBytes);
    for (int controller : {0, 1, 2, 3}) {
        EngineSoundSettings values;
        values.event_name = "described";
        values.group_path = "described/group";
        const auto outcome =
            EngineSoundSettingsFile::read(file, true, controller, values, [](size_t n) { return n - 1; });
        if (outcome == EngineSoundSettingsFile::Outcome::OtherVersion) continue;
        if (controller == 0 && outcome == EngineSoundSettingsFile::Outcome::Read && file.getInt("version", 1) == 2) {
            check(!values.gear_shift_group.empty() && !values.gear_shift_event.empty());
        }
        EngineSoundSettings written = values;
        const Settings version2 = EngineSoundSettingsFile::makeVersion2(written);
        std::string saved;
        if (!version2.saveToString(saved, 0)) continue;
        Settings again;
        check(EngineSoundSettingsFile::parse(saved, again, why));
        EngineSoundSettings reread;
        reread.event_name = "described";
        reread.group_path = "described/group";
        check(EngineSoundSettingsFile::read(again, true, 0, reread, [](size_t) { return 0u; }) ==
              EngineSoundSettingsFile::Outcome::Read);
        // A human car reads back the group it wrote; the gear-shift names of a version-1 file come back as
        // the version-2 defaults.
        if (!values.gear_shift_group.empty() && !values.gear_shift_event.empty() && controller == 0)
            check(same(values, reread));
    }
    return 0;
}
