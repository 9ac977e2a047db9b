// Environment and weather as far as this build has it: the switches and the
// time of day are kept, but there is no sky, sun or weather to update yet
// (logged once, at the first update).
#pragma once

#include <string>

class WeatherRythm {
public:
    void setTimeBounds(float earliest, float latest);
    // Clamped to the rhythm's time bounds.
    void setSimulatedTimeOfDay(float hours);
    float getSimulatedTimeOfDay() const { return time_of_day_; }

private:
    float earliest_ = 0.0f;
    float latest_ = 24.0f;
    float time_of_day_ = 13.0f;
};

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

class Environment {
public:
    Environment();
    virtual ~Environment();

    static Environment* pInstance_;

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
    WeatherRythm rhythm_;
    EnvironmentSettings settings_;
    bool update_weather_ = true;
    bool generate_shadow_maps_ = true;
    bool continuous_color_update_ = false;
    float bad_weather_factor_ = 0.0f;
    unsigned int updates_ = 0;
    bool warned_ = false;
};
