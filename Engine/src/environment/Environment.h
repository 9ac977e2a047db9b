// Environment and weather as far as this build has it: the switches, the time
// of day, the sun's angles and light directions and the light colours the
// renderer reads. There is no sky or weather simulation yet (logged once, at
// the first update); the sun's colour comes from the atmosphere it derives
// from.
#pragma once

#include <string>

#include "Core/Kernel/Point3D.h"
#include "Engine/environment/WeatherRythm.h"
#include "Engine/gfx/Atmosphere.h"

// The weather-file fields this build keeps, under their weather-file keys.
struct EnvironmentSettings {
    float SkyGamma = 1.0f;
    float SkyRGB = 1.0f;
    float SkyRGBR = 1.0f;
    float SkyRGBG = 1.0f;
    float SkyRGBB = 1.0f;
    float SkyTurbidity = 2.0f;
    float PackSnowAmountBase = 0.0f;
    float PackSnowAmountFresh = 0.0f;
    float Anchorage_Latitude = 0.0f;
    float Anchorage_Longtitude = 0.0f;
    float Timezone = 0.0f;
    float FreshSnowAmount = 0.0f;
    float Sunrise = 6.0f;
    float Sunset = 18.0f;
    float Time = 13.0f;
};

// The sky's colour ramp as the glass technique reads it.
struct SimpleSkyGradient {
    Point3D top_colour_{0.3f, 0.5f, 0.9f};
    float top_intensity_ = 1.0f;
    Point3D tint_{1.0f, 1.0f, 1.0f};
    Point3D horizon_colour_{0.8f, 0.85f, 0.9f};
    float horizon_intensity_ = 1.0f;
};

class Environment : public Atmosphere {
public:
    enum SkyRenderMode { SKY_BOX = 0, SKY_DOME = 1 };

    Environment();
    virtual ~Environment();

    static Environment* pInstance_;
    static Environment* Instance() { return pInstance_; }
    Atmosphere* getAtmosphere() { return this; }

    // Light colours (red, green, blue).
    const Point3D& GetDiffuseColor() const { return diffuse_colour_; }
    void SetDiffuseColor(const Point3D& colour) { diffuse_colour_ = colour; }
    Point3D GetDiffuseBrightColor() const { return diffuse_colour_ * kBrightDiffuseScale; }
    Point3D GetAmbientColor() const { return ambient_colour_; }
    void SetAmbientColor(const Point3D& colour) { ambient_colour_ = colour; }
    Point3D GetAmbientColorTint() const { return ambient_colour_ * ambient_tint_; }
    void SetAmbientColorTint(const Point3D& tint) { ambient_tint_ = tint; }
    const Point3D& GetCameraLightColor() const { return camera_light_colour_; }
    void SetCameraLightColor(const Point3D& colour) { camera_light_colour_ = colour; }
    bool getDeferredSunLightEnabled() const { return deferred_sun_light_; }
    void setDeferredSunLightEnabled(bool on) { deferred_sun_light_ = on; }
    bool getDeferredCameraLightEnabled() const { return deferred_camera_light_; }
    void setDeferredCameraLightEnabled(bool on) { deferred_camera_light_ = on; }
    SimpleSkyGradient& getSkyGradient() { return sky_gradient_; }
    int GetSkyRenderMode() const { return sky_render_mode_; }
    void SetSkyRenderMode(int mode) { sky_render_mode_ = mode; }
    bool RenderSun() const { return render_sun_; }
    void setRenderSun(bool on) { render_sun_ = on; }

    // The sun: zenith 0 overhead, pi/2 on the horizon; azimuth in radians.
    void GetSunAngles(float& zenith, float& azimuth) const {
        zenith = sun_zenith_;
        azimuth = sun_azimuth_;
    }
    void SetSunAngles(float zenith, float azimuth) {
        sun_zenith_ = zenith;
        sun_azimuth_ = azimuth;
    }
    const Point3D& GetSunLightDirectionDynamic() const { return sun_direction_dynamic_; }
    const Point3D& GetSunLightDirectionStatic() const { return sun_direction_static_; }
    void SetSunLightDirectionDynamic(const Point3D& d) { sun_direction_dynamic_ = d; }
    void SetSunLightDirectionStatic(const Point3D& d) { sun_direction_static_ = d; }

    // The sky's turbidity, the weather key "SkyTurbidity".
    void SetTurbidity(float turbidity) { turbidity_ = turbidity; }
    float GetTurbidity() const { return turbidity_; }
    // Hands the turbidity to the atmosphere, recomputes it while viewport 0
    // has a camera, and takes the sun light's colour from it.
    void UpdateLightCondition();
    // A colour darkened by the night scale.
    Point3D ApplyNightScale(const Point3D& colour) const { return colour * night_scale_; }
    // The sky's horizon colour at the current night scale.
    Point3D GetSkyColor() const;

    void setUpdateWeather(bool update) { update_weather_ = update; }
    bool getUpdateWeather() const { return update_weather_; }
    // Clamped to 0..1.
    void setBadWeatherFactor(float factor);
    float getBadWeatherFactor() const { return bad_weather_factor_; }
    void setGenerateShadowMaps(bool generate) { generate_shadow_maps_ = generate; }
    void setContinuousColorUpdate(bool update) { continuous_color_update_ = update; }
    void Update(bool forced);
    void setEnvironmentSettings(const EnvironmentSettings& settings) { settings_ = settings; }
    const EnvironmentSettings& getEnvironmentSettings() const { return settings_; }
    // Weather files are not read in this build: the fallback weather (time
    // of day 13) is applied, the refusal logged, and false returned.
    bool loadWeatherFile(const std::string& path);
    WeatherRythm& getWeatherRythm() { return rhythm_; }
    unsigned int getUpdates() const { return updates_; }

private:
    // The bright diffuse light over the plain one.
    static constexpr float kBrightDiffuseScale = 1.5f;

    Point3D diffuse_colour_{1.0f, 1.0f, 1.0f};
    Point3D ambient_colour_{0.2f, 0.2f, 0.2f};
    Point3D ambient_tint_{1.0f, 1.0f, 1.0f};
    Point3D camera_light_colour_{1.0f, 1.0f, 1.0f};
    bool deferred_sun_light_ = true;
    bool deferred_camera_light_ = false;
    SimpleSkyGradient sky_gradient_;
    int sky_render_mode_ = SKY_DOME;
    bool render_sun_ = true;
    float sun_zenith_ = 0.0f;
    float sun_azimuth_ = 0.0f;
    Point3D sun_direction_dynamic_{0.0f, -1.0f, 0.0f};
    Point3D sun_direction_static_{0.0f, -1.0f, 0.0f};
    float turbidity_ = kDefaultTurbidity;
    WeatherRythm rhythm_;
    EnvironmentSettings settings_;
    bool update_weather_ = true;
    bool generate_shadow_maps_ = true;
    bool continuous_color_update_ = false;
    float bad_weather_factor_ = 0.0f;
    unsigned int updates_ = 0;
    bool warned_ = false;
};
