// The Steam service as far as this build has it: there is no Steam client to
// start, so the launch reports failure and the game runs without multiplayer.
#pragma once

class SteamWorksModule {
public:
    static bool launchSteamService();
    static bool isServiceRunning() { return false; }
};
