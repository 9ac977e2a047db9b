/*
 * Carries the weather record between its fields and the flat keys of a Settings object. Tables
 * that pair a key with a member pointer drive both directions, so a listed field is read and
 * written under one name. The sky render mode, the particle override flag and the sun overlay fall
 * outside the tables and have their own lines in both methods. The overlay is not a field at all
 * but program-wide state, which the constructor also touches.
 */
#include "Graphics/environment/EnvironmentSettings.h"

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Graphics/environment/SettingsKeys.h"

namespace {

// Holds a pointer to member rather than an address, so one constant table serves each record:
// this->*k.field picks the field in the record that runs the loop.
struct FloatKey {
    const char* key;
    float EnvironmentSettings::*field;
};

struct BoolKey {
    const char* key;
    bool EnvironmentSettings::*field;
};

using S = EnvironmentSettings;
// The strings are the file format. A key respelled here, "Anchorage_Longtitude" included, would no
// longer be found in files already written, and the field would keep its default.
const FloatKey kFloatKeys[] = {
    {"SkyGamma", &S::SkyGamma},
    {"SkyLum", &S::SkyLum},
    {"SkyRGB", &S::SkyRGB},
    {"SkyRGBR", &S::SkyRGBR},
    {"SkyRGBG", &S::SkyRGBG},
    {"SkyRGBB", &S::SkyRGBB},
    {"SkyTurbidity", &S::SkyTurbidity},
    {"PackSnowAmountBase", &S::PackSnowAmountBase},
    {"PackSnowAmountFresh", &S::PackSnowAmountFresh},
    {"CloudHeight", &S::CloudHeight},
    {"Anchorage_Latitude", &S::Anchorage_Latitude},
    {"Anchorage_Longtitude", &S::Anchorage_Longtitude},
    {"Timezone", &S::Timezone},
    {"FreshSnowAmount", &S::FreshSnowAmount},
    {"Sunrise", &S::Sunrise},
    {"Sunset", &S::Sunset},
    {"Time", &S::Time},
    {"BadWeatherFactor", &S::BadWeatherFactor},
    {"SunScaleR", &S::SunScaleR},
    {"SunScaleG", &S::SunScaleG},
    {"SunScaleB", &S::SunScaleB},
    {"FogDistanceFactor", &S::FogDistanceFactor},
};
const BoolKey kBoolKeys[] = {
    {"DeferredSunLight", &S::DeferredSunLight},
    {"DeferredCameraLight", &S::DeferredCameraLight},
    {"DeferredDirectionalShadows", &S::DeferredDirectionalShadows},
    {"RenderSun", &S::RenderSun},
};
// Read and written whether or not OverwriteParticleColor is set, so the colours survive a round
// trip while the override is off.
const FloatKey kParticleKeys[] = {
    {"ParticleDiffuseColorR", &S::ParticleDiffuseColorR}, {"ParticleDiffuseColorG", &S::ParticleDiffuseColorG},
    {"ParticleDiffuseColorB", &S::ParticleDiffuseColorB}, {"ParticleAmbientColorR", &S::ParticleAmbientColorR},
    {"ParticleAmbientColorG", &S::ParticleAmbientColorG}, {"ParticleAmbientColorB", &S::ParticleAmbientColorB},
};
constexpr const char* kSkyRenderModeKey = "SkyRenderMode";
constexpr const char* kSunOverlayKey = "OvlSun";

}  // namespace

// Reaches outside the record: a weather file without "OvlSun" therefore ends with an overlay of 1,
// not with the one of the weather before.
EnvironmentSettings::EnvironmentSettings() { environment_values::sun_overlay = 1.0f; }

void EnvironmentSettings::loadFromSettings(const Settings& settings) {
    for (const FloatKey& k : kFloatKeys) settings_keys::readFloat(settings, k.key, this->*k.field);
    for (const BoolKey& k : kBoolKeys) settings_keys::readBool(settings, k.key, this->*k.field);
    // Read into a copy so that a refused number never reaches the field: a file with 2 is logged
    // and a new record stays at 1.
    int mode = SkyRenderMode;
    if (settings_keys::readInt(settings, kSkyRenderModeKey, mode)) {
        if (mode == 0 || mode == 1) {
            SkyRenderMode = mode;
        } else {
            LOG_ERROR(Log::LOADING, "the key \"SkyRenderMode\" is refused: " + std::to_string(mode) +
                                        " is neither 0 (sky box) nor 1 (sky dome)");
        }
    }
    settings_keys::readBool(settings, "OverwriteParticleColor", OverwriteParticleColor);
    for (const FloatKey& k : kParticleKeys) settings_keys::readFloat(settings, k.key, this->*k.field);
    settings_keys::readFloat(settings, kSunOverlayKey, environment_values::sun_overlay);
}

void EnvironmentSettings::saveToSettings(Settings& settings) const {
    for (const FloatKey& k : kFloatKeys) settings.set(k.key, this->*k.field);
    for (const BoolKey& k : kBoolKeys) settings.set(k.key, this->*k.field);
    // Written unchecked, so the field has to hold 0 or 1 for the next load to accept it.
    settings.set(kSkyRenderModeKey, SkyRenderMode);
    settings.set("OverwriteParticleColor", OverwriteParticleColor);
    for (const FloatKey& k : kParticleKeys) settings.set(k.key, this->*k.field);
    settings.set(kSunOverlayKey, environment_values::sun_overlay);
}
