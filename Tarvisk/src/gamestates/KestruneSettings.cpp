#include "Tarvisk/gamestates/KestruneSettings.h"

#include "Core/Kernel/Log.h"

KestruneSettings* KestruneSettings::instance_ = nullptr;

void KestruneSettings::initialize(const std::string& gameConfigFile) {
    if (instance_) return;
    instance_ = new KestruneSettings();
    if (!instance_->game_config_.load(gameConfigFile)) {
        instance_->game_config_ = Settings();
        LOG_WARNING(Log::GAMEPLAY, "the gameplay configuration " + gameConfigFile +
                                       " cannot be read; every gameplay key keeps its default");
    }
    LOG_WARNING(Log::GAMEPLAY, "the cheats file is not read in this build");
}

void KestruneSettings::destroy() {
    delete instance_;
    instance_ = nullptr;
}
