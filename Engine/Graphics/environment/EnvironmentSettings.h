// The flat keys of a weather file as one plain record with its built-in
// defaults, and the few program-wide environment values that live outside
// the environment object.
#pragma once

#include <string>

class Settings;

// One copy per program, as weather files and the sun calculation share them.
namespace environment_values {
inline float latitude = 55.0f;     // degrees north
inline float longitude = -135.0f;  // degrees east
inline float time_zone = -9.0f;    // hours
inline float pack_snow_amount_base = 0.43f;
inline float pack_snow_amount_fresh = 0.40f;
inline float sun_overlay = 1.0f;  // "OvlSun"; every new record resets it
inline bool generate_shadow_maps = false;
inline std::string last_shadow_map_name;
inline float last_bad_weather_factor = 0.0f;
}  // namespace environment_values

struct EnvironmentSettings {
    float SkyGamma = 1.1f;
    float SkyLum = 30.0f;
    float SkyRGB = 1.1f;
    float SkyRGBR = 1.1f;
    float SkyRGBG = 0.9f;
    float SkyRGBB = 0.8f;
    float SkyTurbidity = 1.7f;
    float PackSnowAmountBase = 0.7f;
    float PackSnowAmountFresh = 0.5f;
    float CloudHeight = 1300.0f;
    float Anchorage_Latitude = -50.0f;
    float Anchorage_Longtitude = -72.0f;
    float Timezone = -4.0f;
    float FreshSnowAmount = 0.2f;
    float Sunrise = 0.0f;
    float Sunset = 24.0f;
    float Time = 13.0f;
    float BadWeatherFactor = 0.0f;
    float SunScaleR = 1.0f;
    float SunScaleG = 1.0f;
    float SunScaleB = 1.0f;
    float FogDistanceFactor = 1.0f;
    bool DeferredSunLight = true;
    bool DeferredCameraLight = false;
    bool DeferredDirectionalShadows = true;
    bool RenderSun = true;
    int SkyRenderMode = 1;
    bool OverwriteParticleColor = false;
    float ParticleDiffuseColorR = 1.0f;
    float ParticleDiffuseColorG = 1.0f;
    float ParticleDiffuseColorB = 1.0f;
    float ParticleAmbientColorR = 1.0f;
    float ParticleAmbientColorG = 1.0f;
    float ParticleAmbientColorB = 1.0f;

    EnvironmentSettings();
    // A key that is absent keeps its field; one with no finite value of its
    // type, or a sky render mode other than 0 and 1, is refused and logged.
    // "OvlSun" goes to the program-wide sun overlay.
    void loadFromSettings(const Settings& settings);
    // Every field under its key, and the sun overlay.
    void saveToSettings(Settings& settings) const;
};
