#include "Tarvisk/gamestates/KestruneSettings.h"

#include "Core/Kernel/Log.h"

KestruneSettings* KestruneSettings::instance_ = nullptr;

void KestruneSettings::initialize() {
    if (instance_) return;
    instance_ = new KestruneSettings();
    LOG_WARNING(Log::GAMEPLAY, "the gameplay configuration is not read in this build (cheats file, gameplay files)");
}

void KestruneSettings::destroy() {
    delete instance_;
    instance_ = nullptr;
}
