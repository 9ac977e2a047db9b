#include "Engine/environment/Environment.h"

#include <algorithm>

#include "Core/Kernel/Log.h"

Environment* Environment::pInstance_ = nullptr;

void WeatherRythm::setTimeBounds(float earliest, float latest) {
    earliest_ = std::min(earliest, latest);
    latest_ = std::max(earliest, latest);
    setSimulatedTimeOfDay(time_of_day_);
}

void WeatherRythm::setSimulatedTimeOfDay(float hours) { time_of_day_ = std::clamp(hours, earliest_, latest_); }

Environment::Environment() { pInstance_ = this; }

Environment::~Environment() {
    if (pInstance_ == this) pInstance_ = nullptr;
}

void Environment::setBadWeatherFactor(float factor) { bad_weather_factor_ = std::clamp(factor, 0.0f, 1.0f); }

void Environment::Update(bool) {
    ++updates_;
    if (!warned_) {
        warned_ = true;
        LOG_WARNING(Log::NO_NAME, "no sky, sun or weather exist in this build: the environment is not updated");
    }
}

bool Environment::loadWeatherFile(const std::string& path) {
    LOG_WARNING(Log::NO_NAME, "weather files are not read in this build; " + path +
                                  " is not applied, the fallback "
                                  "weather is");
    EnvironmentSettings fallback;
    settings_ = fallback;
    rhythm_.setSimulatedTimeOfDay(fallback.Time);
    return false;
}
