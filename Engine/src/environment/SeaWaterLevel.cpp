#include "Engine/environment/SeaWaterLevel.h"

#include "Core/Kernel/Log.h"

SeaWaterLevel::SeaWaterLevel() : AbstractEntity("SeaWaterLevel") { current_ = this; }

SeaWaterLevel::~SeaWaterLevel() {
    if (current_ == this) current_ = nullptr;
}

bool SeaWaterLevel::loadFromSettingsFile(const std::string& path) {
    LOG_ERROR(Log::LOADING,
              "the sea water settings " + path + " cannot be loaded: this build has no weather subsystem");
    enabled_ = false;
    return false;
}
