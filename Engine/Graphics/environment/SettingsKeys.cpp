/*
 * Each reader tests that the key is set, reads it into a local, checks the value, and assigns the
 * caller's target last, so a false return leaves the target untouched. False covers both an absent
 * key and a refused one; only the refusal goes through `refuse` and reaches the log. Callers can
 * therefore ignore the result when the target already holds a usable default.
 */
#include "Graphics/environment/SettingsKeys.h"

#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Kernel/Point3D.h"

namespace settings_keys {
namespace {

// Gives back false so that a reader can log and leave in one return statement.
bool refuse(const char* key, const char* what) {
    LOG_ERROR(Log::LOADING, std::string("the key \"") + key + "\" is refused: " + what);
    return false;
}

}  // namespace

bool readFloat(const Settings& settings, const char* key, float& out) {
    if (!settings.isSet(key)) return false;
    float value = 0.0f;
    if (!settings.get(key, value)) return refuse(key, "not a number");
    if (!std::isfinite(value)) return refuse(key, "not a finite number");
    out = value;
    return true;
}

bool readPoint(const Settings& settings, const char* key, Point3D& out) {
    if (!settings.isSet(key)) return false;
    Point3D value;
    if (!settings.get(key, value)) return refuse(key, "not three numbers");
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) {
        return refuse(key, "not three finite numbers");
    }
    out = value;
    return true;
}

bool readBool(const Settings& settings, const char* key, bool& out) {
    if (!settings.isSet(key)) return false;
    bool value = false;
    if (!settings.get(key, value)) return refuse(key, "not true or false");
    out = value;
    return true;
}

bool readInt(const Settings& settings, const char* key, int& out) {
    if (!settings.isSet(key)) return false;
    // The int getter truncates a float entry, which would turn a NaN into 0.
    const auto asFloat = settings.getFloatMap().find(key);
    // A key missing from the float map skips this test and goes straight to the typed getter.
    if (asFloat != settings.getFloatMap().end() && !std::isfinite(asFloat->second)) {
        return refuse(key, "not a finite number");
    }
    int value = 0;
    if (!settings.get(key, value)) return refuse(key, "not a whole number");
    out = value;
    return true;
}

bool readString(const Settings& settings, const char* key, std::string& out) {
    if (!settings.isSet(key)) return false;
    std::string value;
    if (!settings.get(key, value)) return refuse(key, "not a text");
    out = value;
    return true;
}

bool readMediaName(const Settings& settings, const char* key, std::string& out) {
    // The text goes into a local, not `out`, because `readString` would otherwise overwrite the
    // target before the name is checked.
    std::string value;
    if (!readString(settings, key, value)) return false;
    // An embedded zero is refused too: a call taking a C string would stop there and see a shorter
    // name than the one checked.
    if (!IOEngine::isContainedRelativeName(value) || value.find('\0') != std::string::npos) {
        return refuse(key, "the file name leaves the media folder");
    }
    out = value;
    return true;
}

}  // namespace settings_keys
