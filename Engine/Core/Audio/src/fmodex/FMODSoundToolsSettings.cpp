// The sound settings file: read over the defaults (a key that is absent keeps
// its value), written with every key it reads.
#include <algorithm>

#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace sound {
namespace {
// Names found in this folder are appended directly to it, so the trailing slash has to stay.
const std::string kFMODSoundToolsSettingsDlcFolder = "sound_dlc/";
const std::string kDlcExtension = ".fmodsettings";

void readBool(const Settings& file, const char* key, bool& member) { file.get(key, member); }

// Takes any int, 0 included, which is why the thread_ values go through here and not through
// readNonZero.
void readInt(const Settings& file, const char* key, int& member) { file.get(key, member); }

// Counts and sizes of 0 mean "not set" in these files.
template <typename T>
void readNonZero(const Settings& file, const char* key, T& member) {
    // Read into a local first, so that a 0 in the file does not reach the member. The int also
    // gives one way of reading for members of different types, which get the value by cast.
    int value = 0;
    if (file.get(key, value) && value != 0) member = static_cast<T>(value);
}

// A scale of 0 counts as not set, as with the integers: "dopplerscale = 0" leaves the old scale in
// place and does not switch the effect off.
void readNonZeroFloat(const Settings& file, const char* key, float& member) {
    float value = 0.0f;
    if (file.get(key, value) && value != 0.0f) member = value;
}

// Only -1 and 1 are signs; anything else would scale the vectors.
void readSign(const Settings& file, const char* key, int& member) {
    // Starts at 0, which is no sign. A file value of 1 or -1 is stored; 0, 2 or -3 is dropped and
    // the member keeps its old sign.
    int value = 0;
    if (file.get(key, value) && (value == -1 || value == 1)) member = value;
}
}  // namespace

// Lays one file over the current members, so the same routine serves the main file and the
// add-ons, and the last file read wins key by key. The key strings must match those in
// saveFMODSettingsToFile, or a saved value is not found again on the next load.
void FMODSoundTools::readSettings(const Settings& file, bool readAverageFps) {
    // The clamp runs only when the key was found: -3 becomes 0 and anything above kVolumeLevels
    // becomes kVolumeLevels, while an absent key leaves the member untouched.
    if (file.get("master_volume", master_volume_)) master_volume_ = std::clamp(master_volume_, 0, kVolumeLevels);
    readBool(file, "use_volume_shortcut_keys", use_volume_shortcut_keys_);
    readBool(file, "cache_event_groups", cache_event_groups_);
    readBool(file, "cache_events", cache_events_);
    readNonZero(file, "announcer_decode_buffer", announcer_decode_buffer_);
    readNonZero(file, "announcer_stream_buffer", announcer_stream_buffer_);
    readNonZero(file, "max_channels", max_channels_);
    readNonZero(file, "max_software_channels", max_software_channels_);
    readNonZero(file, "default_streambuffer_size", default_stream_buffer_size_);
    readNonZero(file, "music_streambuffer_size", default_music_stream_buffer_size_);
    readBool(file, "sound", sound_enabled_);
    readBool(file, "music", music_enabled_);
    readBool(file, "stream_from_update", stream_from_update_);
    readBool(file, "use_music_decode_buffer", use_music_decode_buffer_size_);
    readBool(file, "use_stream_decode_buffer", use_stream_decode_buffer_size_);
    readBool(file, "use_announcer_decode_buffer", use_announcer_decode_buffer_);
    readBool(file, "auto_load_default_projects", auto_load_default_projects_);
    readNonZero(file, "pc_audio_mem_size", audio_mem_size_);
    readNonZero(file, "xbox_audio_mem_size", xbox_audio_mem_size_);
    readBool(file, "use_cam_doppler", use_cam_doppler_effect_);
    readSign(file, "invert_cam_doppler", invert_cam_doppler_vector_);
    readSign(file, "invert_cam_forward_vector", invert_cam_forward_vector_);
    readSign(file, "invert_cam_upward_vector", invert_cam_upward_vector_);
    readBool(file, "use_default_stream_buffer_for_events", use_default_stream_buffer_size_);
    readNonZero(file, "stream_decode_buffer", stream_decode_buffer_size_);
    readNonZero(file, "music_decode_buffer", music_decode_buffer_size_);
    readInt(file, "thread_file", default_xbox360_extra_driver_data_.thread_file);
    readInt(file, "thread_mixer", default_xbox360_extra_driver_data_.thread_mixer);
    readInt(file, "thread_nonblocking", default_xbox360_extra_driver_data_.thread_nonblocking);
    readInt(file, "thread_stream", default_xbox360_extra_driver_data_.thread_stream);
    readNonZeroFloat(file, "dopplerscale", default_doppler_scale_);
    readNonZeroFloat(file, "distancefactor", default_distance_factor_);
    readNonZeroFloat(file, "rolloffscale", default_roll_off_scale_);
    // Add-on files are read with false here, so an average_fps in one of them is ignored.
    if (readAverageFps) file.get("average_fps", average_fps_);
}

void FMODSoundTools::loadFMODSettingsFromFile(const std::string& path) {
    // An empty path selects the default file. Saving with an empty path goes to userSettingsPath()
    // instead, so the two calls do not share one fallback.
    const std::string& name = path.empty() ? default_fmod_settings_filename_and_path_ : path;
    Settings file;
    std::vector<std::string> includes;
    // Nothing has been read into the members at this point, so a failed load cannot leave them
    // half changed. The caller gets no result, just the log line.
    if (!file.load(name, includes)) {
        LOG_WARNING(Log::NO_NAME,
                    "the sound settings " + name + " are missing or damaged; the values stay as they are");
        return;
    }
    readSettings(file, true);
}

bool FMODSoundTools::saveFMODSettingsToFile(const std::string& path) {
    // Built from nothing and not from the file on disk, so a key that is not set below is not part
    // of what save() is given.
    Settings file;
    file.set("master_volume", master_volume_);
    file.set("use_volume_shortcut_keys", use_volume_shortcut_keys_);
    file.set("cache_event_groups", cache_event_groups_);
    file.set("cache_events", cache_events_);
    file.set("announcer_decode_buffer", static_cast<int>(announcer_decode_buffer_));
    file.set("announcer_stream_buffer", static_cast<int>(announcer_stream_buffer_));
    file.set("max_software_channels", max_software_channels_);
    file.set("max_channels", max_channels_);
    file.set("default_streambuffer_size", static_cast<int>(default_stream_buffer_size_));
    file.set("music_streambuffer_size", static_cast<int>(default_music_stream_buffer_size_));
    file.set("sound", sound_enabled_);
    file.set("music", music_enabled_);
    file.set("stream_from_update", stream_from_update_);
    file.set("use_music_decode_buffer", use_music_decode_buffer_size_);
    file.set("use_stream_decode_buffer", use_stream_decode_buffer_size_);
    file.set("use_announcer_decode_buffer", use_announcer_decode_buffer_);
    file.set("auto_load_default_projects", auto_load_default_projects_);
    file.set("pc_audio_mem_size", audio_mem_size_);
    file.set("xbox_audio_mem_size", xbox_audio_mem_size_);
    file.set("use_cam_doppler", use_cam_doppler_effect_);
    file.set("invert_cam_doppler", invert_cam_doppler_vector_);
    file.set("invert_cam_forward_vector", invert_cam_forward_vector_);
    file.set("invert_cam_upward_vector", invert_cam_upward_vector_);
    file.set("use_default_stream_buffer_for_events", use_default_stream_buffer_size_);
    file.set("stream_decode_buffer", stream_decode_buffer_size_);
    file.set("music_decode_buffer", music_decode_buffer_size_);
    file.set("thread_file", default_xbox360_extra_driver_data_.thread_file);
    file.set("thread_mixer", default_xbox360_extra_driver_data_.thread_mixer);
    file.set("thread_nonblocking", default_xbox360_extra_driver_data_.thread_nonblocking);
    file.set("thread_stream", default_xbox360_extra_driver_data_.thread_stream);
    file.set("dopplerscale", default_doppler_scale_);
    file.set("distancefactor", default_distance_factor_);
    file.set("rolloffscale", default_roll_off_scale_);
    file.set("average_fps", average_fps_);
    const std::string name = path.empty() ? userSettingsPath() : path;
    if (!file.save(name)) {
        LOG_ERROR(Log::NO_NAME, "the sound settings cannot be written to " + name);
        return false;
    }
    return true;
}

std::string FMODSoundTools::userSettingsPath() { return IO_USERDATA_PREFIX + "sound/fmod.settings"; }

// Lays the add-on files over whatever the members hold, so it belongs after the main settings are
// loaded; a later load would overwrite the same keys again. True means at least one file was
// applied; no IO engine, an empty folder or nothing but bad files give false.
bool FMODSoundTools::addDLCFMODSettings() {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    std::vector<std::string> names =
        io->listFilesInDirectory(IO_MEDIA_PREFIX + kFMODSoundToolsSettingsDlcFolder, kDlcExtension, "");
    // Every add-on file counts, each over the ones before it in name order.
    std::sort(names.begin(), names.end());
    bool applied = false;
    // Names compare character by character, so 10.fmodsettings is applied before 2.fmodsettings,
    // and where both set max_channels the value from 2.fmodsettings stays.
    for (const std::string& name : names) {
        const std::string path = IO_MEDIA_PREFIX + kFMODSoundToolsSettingsDlcFolder + name;
        Settings file;
        // One bad file is logged and skipped; the files after it are still applied.
        if (!io->doesFileExist(path) || !file.load(path)) {
            LOG_WARNING(Log::NO_NAME, "the add-on sound settings " + path + " are missing or damaged");
            continue;
        }
        readSettings(file, false);
        applied = true;
    }
    return applied;
}
}  // namespace sound
