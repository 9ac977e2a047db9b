// The Steam service as far as this build has it: there is no Steam client to
// start, so the launch reports failure, no module is ever made (this_ stays
// null) and the game runs without multiplayer through Steam.
#pragma once

#include <cstdint>
#include <string>

class SteamWorksModule {
public:
    static bool launchSteamService();
    static bool isServiceRunning() { return false; }
    // True only after a successful launch, which this build never has.
    static bool isSteamSession() { return this_ != nullptr; }

    uint64_t getLocalSteamID() const { return local_id_; }
    const std::string& getLocalSteamUsername() const { return local_name_; }

    // The running module; null until the service started.
    static SteamWorksModule* this_;

private:
    uint64_t local_id_ = 0;
    std::string local_name_;
};
