// Checked reads of weapon file keys: a value that is not finite, or negative
// where the key allows none, is refused with a logged error and the held
// value stays; resource names must stay inside the media storage.
#pragma once

#include <string>

class Settings;

namespace weapon_settings {

enum Sign { kAnySign, kNotNegative };

// Absent keys keep the value; true when the key was absent or taken.
bool readFloat(const Settings& settings, const std::string& file, const std::string& key, float& value,
               Sign sign = kAnySign);
bool readInt(const Settings& settings, const std::string& file, const std::string& key, int& value,
             Sign sign = kAnySign);
// A resource name read from a weapon file: refused (logged, the held value stays) when it leaves the media storage.
bool readName(const Settings& settings, const std::string& file, const std::string& key, std::string& value);

// True for the empty name and "NONE", which name no resource.
bool isNoResource(const std::string& name);
// A name that may be loaded below "media:/": relative and inside the storage.
bool isContainedName(const std::string& name);
// A name that may be loaded as written: a media storage prefix ("media:/", "pmedia:/") followed by a contained
// name, or a contained relative name.
bool isAllowedAsWritten(const std::string& name);

}  // namespace weapon_settings
