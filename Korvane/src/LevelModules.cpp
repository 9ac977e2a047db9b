/*
 * Holds the process-wide sound material manager and a warning about an absent subsystem that is
 * logged once per name.
 */
#include "Korvane/LevelModules.h"

#include <mutex>
#include <set>

#include "Kernel/Log.h"

void reportMissingSubsystem(const std::string& subsystem, const std::string& what) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(mutex);
    // insert reports false for a name already told, so repeats end here.
    if (!told.insert(subsystem).second) return;
    LOG_WARNING(Log::LOADING, "the " + subsystem + " subsystem is not part of this build: " + what);
}

SoundXMLResourceManager& SoundXMLResourceManager::getInstance() {
    static SoundXMLResourceManager manager;
    return manager;
}
