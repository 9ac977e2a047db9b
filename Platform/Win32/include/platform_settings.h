// The stand-ins' own settings, read from PLATFORM_... environment variables.
#pragma once
#include <string>

namespace platform {
// The value of PLATFORM_<name>, or fallback when it is unset.
std::string setting(const char* name, const std::string& fallback = std::string());
int settingInt(const char* name, int fallback);
bool settingBool(const char* name, bool fallback);
}  // namespace platform
