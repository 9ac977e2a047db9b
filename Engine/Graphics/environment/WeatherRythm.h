// The world's day and weather from the calendar clock alone, so every machine
// agrees on them without a word: a game day (one real hour by default) of
// 50 ms ticks split into three weather periods, a time of day between the
// weather's bounds, a bad-weather forecast that follows a smooth random curve
// per mountain, and the fresh snow that the past day's weather leaves.
#pragma once

#include <cstdint>
#include <functional>

class WeatherRythm {
public:
    static constexpr int kTicksPerSecond = 20;
    static constexpr int kPeriodsPerDay = 3;
    static constexpr int64_t kClockUnitsPerTick = 10000000 / kTicksPerSecond;
    static constexpr int kMountainStride = 3000000;

    WeatherRythm() = default;
    ~WeatherRythm() = default;
    void init(const char*) {}

    // Takes the day progress, the time of day and, where switched on, the
    // weather from the clock.
    void update();
    void doUpdateTime(bool on) { update_ = on; }
    void doUpdateBadWeather(bool on) { update_bad_weather_ = on; }
    void doUpdateFreshSnow(bool on) { update_fresh_snow_ = on; }

    void setBadWeatherFactor(float factor) { bad_weather_factor_ = factor; }
    float getBadWeatherFactor() const { return bad_weather_factor_; }
    void setFreshSnowFactor(float factor) { fresh_snow_factor_ = factor; }
    float getFreshSnowFactor() const { return fresh_snow_factor_; }
    void setCurrentMountainId(int mountain) { mountain_ = mountain; }
    int getCurrentMountainId() const { return mountain_; }
    void setWeatherSeed(float seed) { weather_seed_ = seed; }
    float getWeatherSeed() const { return weather_seed_; }
    void setSyncTickOffset(int ticks) { sync_tick_offset_ = ticks; }
    void setCurrentGameDayProgressOffset(float fraction) { day_progress_offset_ = fraction; }
    // Clamped to the latest, then the earliest time.
    void setSimulatedTimeOfDay(float hours);
    float getSimulatedTimeOfDay() const { return time_of_day_; }
    // Each clamped to 0..24; bounds that are not in order become 0 and 24.
    void setTimeBounds(float earliest, float latest);
    float getEarliestTime() const { return earliest_; }
    float getLatestTime() const { return latest_; }
    // Whole seconds; a length that leaves a weather period without a tick is
    // refused, logged, and the length stays.
    static bool setSecondsPerDay(float seconds);
    static int getSecondsPerDay();
    static int getTicksPerPeriod();
    static int getTicksPerDay() { return kPeriodsPerDay * getTicksPerPeriod(); }

    static uint32_t getInternalTickNoSync();
    uint32_t getInternalTick() const;
    uint32_t getCurrentWeekDay() const { return getGameDayIndex() % 7; }
    float getGameDayProgress() const;
    float getMillisForCurrentDay() const;
    float getMillisecondsLeftForCurrentDay() const;
    // The progress of the last update.
    float getLastDayProgress() const { return day_progress_; }

    // Negative in fair weather; not clamped. Progress outside 0..1 gives 0.
    float calculateBadWeatherForecastForMountain(int dayOffset, int mountain, float progress) const;
    float getBadWeatherForecast(int dayOffset, float progress) const {
        return calculateBadWeatherForecastForMountain(dayOffset, mountain_, progress);
    }
    float calculateBadWeatherFactorForMountain(int mountain) const {
        return calculateBadWeatherForecastForMountain(0, mountain, getGameDayProgress());
    }
    // 0..1: the forecast of the past game day, the latest tenth weighing most.
    float calculateFreshSnowFactor(int dayOffset, float progress) const;
    // The same weighing over any forecast (day offset, progress), asked ten
    // times, from a tenth of a day before the moment back to a whole day.
    static float weighPastDay(int dayOffset, float progress, const std::function<float(int, float)>& forecast);
    float calculateFreshSnowFactor() const { return calculateFreshSnowFactor(0, day_progress_); }

private:
    uint32_t getGameDayIndex() const;
    // Day number and the ticks into it, from one reading of the clock.
    void dayAndTick(uint32_t& day, uint32_t& tick) const;
    static float getRandomNumberForMountain(int mountain, int index);

    float bad_weather_factor_ = 0.0f;
    float fresh_snow_factor_ = 0.0f;
    float earliest_ = 0.0f;
    float latest_ = 24.0f;
    float day_progress_ = 0.0f;
    float day_progress_offset_ = 0.0f;
    int mountain_ = 0;
    float time_of_day_ = 12.0f;
    float weather_seed_ = 0.0f;
    int sync_tick_offset_ = 0;
    bool update_ = true;
    bool update_bad_weather_ = false;
    bool update_fresh_snow_ = false;
};
