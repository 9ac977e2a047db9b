/*
 * Holds the one session record behind the static getters; launching reports failure, and
 * beginSession fills the record until endSession resets it to its defaults.
 */
#include "EngineCore/SteamWorksModule.h"

#include "Kernel/Log.h"

SteamWorksModule* SteamWorksModule::this_ = nullptr;
SteamWorksModule::Session SteamWorksModule::session_;

SteamWorksModule::~SteamWorksModule() {
    // A module made later may have taken the pointer over.
    if (this_ == this) this_ = nullptr;
}

bool SteamWorksModule::launchSteamService() {
    LOG_WARNING(Log::NO_NAME, "the Steam service is not part of this build and cannot be started");
    return false;
}

void SteamWorksModule::beginSession(uint64_t localId, const std::string& localName) {
    session_.running = true;
    session_.local_id = localId;
    session_.local_name = localName;
}

void SteamWorksModule::endSession() { session_ = Session(); }
