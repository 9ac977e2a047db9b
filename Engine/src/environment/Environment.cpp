/*
 * Registers the environment made last as the shared instance, passes turbidity on to the
 * atmosphere it derives from, and answers weather requests with fixed fallback values.
 */
#include "Engine/environment/Environment.h"

#include <algorithm>

#include "Core/Kernel/Log.h"
#include "Engine/GameEngine.h"
#include "Engine/cameras/CameraEngine.h"

Environment* Environment::pInstance_ = nullptr;

Environment::Environment() { pInstance_ = this; }

Environment::~Environment() {
    // An older environment going away must not unregister a newer one.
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

void Environment::UpdateLightCondition() {
    const uint32_t turbidityIndex = kTurbidityParameter;
    // The parameter has to be set before update, which recomputes from it.
    setParameter(turbidityIndex, turbidity_);
    GameEngine* engine = GameEngine::getGameEngine();
    CameraEngine* cameras = engine ? engine->getCamera() : nullptr;
    // Without a camera in viewport 0 the recompute is skipped, and the diffuse colour is taken
    // from the sun colour already held.
    if (cameras && cameras->GetViewportCamera(0)) update();
    diffuse_colour_ = Point3D(sun_colour_[0], sun_colour_[1], sun_colour_[2]);
}

Point3D Environment::GetSkyColor() const { return sky_gradient_.horizon_colour_ * night_scale_; }

bool Environment::loadWeatherFile(const std::string& path) {
    LOG_WARNING(Log::NO_NAME, "weather files are not read in this build; " + path +
                                  " is not applied, the fallback "
                                  "weather is");
    EnvironmentSettings fallback;
    // Replaces any settings made earlier, even though the call reports failure.
    settings_ = fallback;
    rhythm_.setSimulatedTimeOfDay(fallback.Time);
    return false;
}
