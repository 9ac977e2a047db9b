// The game settings singleton. It holds the gameplay configuration read from
// "gameplay/gameplay.config" at start-up; the cheats file comes with the
// game's own systems and is not read yet.
#pragma once

#include <string>

#include "Core/FileIO/Settings.h"

class KestruneSettings {
public:
    // "gameplay/gameplay.config" of the game's media.
    static constexpr const char* kGameConfigFile = "media:/gameplay/gameplay.config";

    static KestruneSettings* getInstance() { return instance_; }
    // Reads the gameplay configuration through the IO engine; a file that
    // cannot be read leaves it empty (every key at its default), logged.
    static void initialize(const std::string& gameConfigFile = kGameConfigFile);
    static void destroy();

    const Settings& getGameConfig() const { return game_config_; }
    Settings& getGameConfig() { return game_config_; }

private:
    KestruneSettings() = default;
    static KestruneSettings* instance_;
    Settings game_config_;
};
