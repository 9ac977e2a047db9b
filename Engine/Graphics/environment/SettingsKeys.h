// Typed reads of one key of a weather or sea file. A key that is absent
// reads nothing; one whose value is not a finite number (or not of the
// key's type) is refused: logged with the key, and the target kept.
#pragma once

#include <string>

class Point3D;
class Settings;

namespace settings_keys {

bool readFloat(const Settings& settings, const char* key, float& out);
bool readPoint(const Settings& settings, const char* key, Point3D& out);
bool readBool(const Settings& settings, const char* key, bool& out);
bool readInt(const Settings& settings, const char* key, int& out);
bool readString(const Settings& settings, const char* key, std::string& out);
// A file name below the media folder: a name that would leave it is
// refused like a value of the wrong type.
bool readMediaName(const Settings& settings, const char* key, std::string& out);

}  // namespace settings_keys
