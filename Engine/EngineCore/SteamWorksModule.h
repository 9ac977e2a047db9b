// The Steam service and the engine module "SteamWorksModule" that stands for
// it. There is no Steam client in this build: the launch reports failure, so
// no session runs and the game plays without multiplayer through Steam. The
// module can still be made (the start screen makes it when missing); it is
// not a session by existing.
#pragma once

#include <cstdint>
#include <string>

#include "Scene/AbstractEntity.h"

class SteamWorksModule : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(SteamWorksModule)

    SteamWorksModule() : AbstractEntity("SteamWorksModule") {}

    // Starts the Steam client service and its callbacks; true when it runs.
    static bool launchSteamService();
    static bool isServiceRunning() { return session_.running; }
    // Whether the Steam service runs for this program: only after a successful launch.
    static bool isSteamSession() { return session_.running; }
    // The signed-in user of the running session; 0 and empty without one.
    static uint64_t getLocalSteamID() { return session_.local_id; }
    static const std::string& getLocalSteamUsername() { return session_.local_name; }

    // What a successful launch records, and its end; tests stand in for a running client through them.
    static void beginSession(uint64_t localId, const std::string& localName);
    static void endSession();

    void Init(const char*) override { this_ = this; }
    void Render() override {}

    // The module made for this run; null until it is made.
    static SteamWorksModule* this_;

protected:
    ~SteamWorksModule() override;

private:
    struct Session {
        bool running = false;
        uint64_t local_id = 0;
        std::string local_name;
    };
    static Session session_;
};
