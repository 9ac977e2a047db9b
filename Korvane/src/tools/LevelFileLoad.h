// A level loaded by a yard program as the game loads it: its file from the
// media, the description filled from it, then the level.
#pragma once

#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Korvane/Korvane.h"

namespace level_file {

// Empty when the level loaded; else what failed: "the level file <name>" or "the level load".
inline std::string load(const std::string& name) {
    Settings level;
    if (!level.load(IO_MEDIA_PREFIX + name)) return "the level file " + name;
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    if (!Korvane::loadLevel(level, description)) return "the level load";
    return {};
}

}  // namespace level_file
