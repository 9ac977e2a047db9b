// The game settings singleton. The gameplay configuration it reads (cheats
// file, "gameplay/" files) comes with the game's own systems; this build
// creates the singleton and says once that nothing is read yet.
#pragma once

class KestruneSettings {
public:
    static KestruneSettings* getInstance() { return instance_; }
    static void initialize();
    static void destroy();

private:
    KestruneSettings() = default;
    static KestruneSettings* instance_;
};
