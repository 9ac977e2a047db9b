/*
 * Reads single keys from a weapon file and lets a value through only after its checks pass. Each
 * reader works on a local copy and assigns it last, so a refusal logs the reason and leaves the
 * caller's value untouched. The name tests below decide what counts as a resource inside the
 * storage.
 */
#include "Tarvisk/vehicle/weapons/WeaponSettings.h"

#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace weapon_settings {
namespace {
void refuse(const std::string& file, const std::string& key, const std::string& why) {
    LOG_ERROR(Log::LOADING, "weapon file \"" + file + "\": the key \"" + key + "\" " + why + "; the default is kept");
}
}  // namespace

bool readFloat(const Settings& settings, const std::string& file, const std::string& key, float& value, Sign sign) {
    float read = value;
    if (!settings.get(key, read)) {
        // A key written as text is there but is no number.
        std::string written;
        if (!settings.get(key, written)) return true;
        refuse(file, key, "is not a number");
        return false;
    }
    // This comes before the sign test because NaN compares false with 0 and would slip through it.
    if (!std::isfinite(read)) {
        refuse(file, key, "is not a finite number");
        return false;
    }
    if (sign == kNotNegative && read < 0.0f) {
        refuse(file, key, "may not be negative");
        return false;
    }
    value = read;
    return true;
}

bool readInt(const Settings& settings, const std::string& file, const std::string& key, int& value, Sign sign) {
    int read = value;
    // A failed get counts as an absent key, which is not an error.
    if (!settings.get(key, read)) return true;
    if (sign == kNotNegative && read < 0) {
        refuse(file, key, "may not be negative");
        return false;
    }
    value = read;
    return true;
}

bool readName(const Settings& settings, const std::string& file, const std::string& key, std::string& value) {
    std::string read = value;
    if (!settings.get(key, read)) return true;
    // The empty name and "NONE" are accepted first, so a file can switch a resource off.
    if (!isNoResource(read) && !isContainedName(read)) {
        refuse(file, key, "names \"" + read + "\", which leaves the media storage");
        return false;
    }
    value = read;
    return true;
}

bool isNoResource(const std::string& name) { return name.empty() || name == "NONE"; }

bool isContainedName(const std::string& name) { return IOEngine::isContainedRelativeName(name); }

bool isAllowedAsWritten(const std::string& name) {
    for (const char* prefix : {"media:/", "pmedia:/"}) {
        const std::string p(prefix);
        // The prefix is removed before the test, so for "media:/fx/a.png" only "fx/a.png" is
        // judged.
        if (name.compare(0, p.size(), p) == 0) return isContainedName(name.substr(p.size()));
    }
    return isContainedName(name);
}

}  // namespace weapon_settings
