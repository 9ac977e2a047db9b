#include "Core/Network/SteamWorksModule.h"

#include "Core/Kernel/Log.h"

SteamWorksModule* SteamWorksModule::this_ = nullptr;

bool SteamWorksModule::launchSteamService() {
    LOG_WARNING(Log::NO_NAME, "the Steam service is not part of this build and cannot be started");
    return false;
}
