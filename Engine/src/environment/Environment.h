// Environment and weather as far as this build has it: the switches and the
// time of day are kept, but there is no sky, sun or weather to update yet
// (logged once, at the first update).
#pragma once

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
    WeatherRythm& getWeatherRythm() { return rhythm_; }
    unsigned int getUpdates() const { return updates_; }

private:
    WeatherRythm rhythm_;
    bool update_weather_ = true;
    bool generate_shadow_maps_ = true;
    bool continuous_color_update_ = false;
    float bad_weather_factor_ = 0.0f;
    unsigned int updates_ = 0;
    bool warned_ = false;
};
