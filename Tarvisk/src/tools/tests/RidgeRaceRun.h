// What the ridge circuit's race tests share: the level's files as the AI race world loads them and a scratch folder
// for a world's run.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "../AiRaceWorld.h"

namespace ridge_race {

inline ai_race::LevelFiles ridgeFiles() {
    return {"levels/ridge/ridge.cfg", "media:/levels/ridge/track.pth", "levels/ridge/ridge.race", "ridge"};
}

// A unique scratch folder for a world's run, removed afterwards.
struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ridge_circuit_" + std::to_string(::getpid()));
    Scratch() { std::filesystem::remove_all(path); }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace ridge_race
