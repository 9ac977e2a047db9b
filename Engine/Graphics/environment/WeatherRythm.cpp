/*
 * Turns the system clock into a count of 50 ms ticks, splits that into a day number and a position
 * within the day, and works out weather from random numbers seeded by mountain and period, so that
 * nothing has to be stored or sent. The day length is shared by all instances, while the offsets,
 * time bounds and mountain belong to one. update() stores a snapshot of progress, time and
 * weather; the const methods that ask for progress or a forecast read the clock again at the call.
 */
#include "Graphics/environment/WeatherRythm.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Kernel/Log.h"
#include "Kernel/RNG.h"

namespace {
int g_seconds_per_day = 3600;
// With the default hour this is 20 * 3600 / 3 = 24000 ticks, so a day has 72000.
int g_ticks_per_period = WeatherRythm::kTicksPerSecond * 3600 / WeatherRythm::kPeriodsPerDay;

// The division drops the remainder: 100 seconds give 2000 / 3 = 666 ticks, and a day of 1998 ticks
// rather than 2000. The product is an int, which the caller's limit of 1.0e8 seconds keeps at
// 2.0e9 or less.
int ticksPerPeriodFor(int secondsPerDay) {
    return WeatherRythm::kTicksPerSecond * secondsPerDay / WeatherRythm::kPeriodsPerDay;
}
}  // namespace

bool WeatherRythm::setSecondsPerDay(float seconds) {
    // Truncated as the day length is kept in whole seconds; checked before
    // the cast so that no huge or undefined value reaches it.
    if (!(seconds >= 1.0f) || seconds > 1.0e8f || ticksPerPeriodFor(static_cast<int>(seconds)) < 1) {
        LOG_ERROR(Log::GAMEPLAY, "a game day of " + std::to_string(seconds) +
                                     " seconds is refused: each weather period needs a tick; it stays " +
                                     std::to_string(g_seconds_per_day) + " seconds");
        return false;
    }
    g_seconds_per_day = static_cast<int>(seconds);
    g_ticks_per_period = ticksPerPeriodFor(g_seconds_per_day);
    return true;
}

int WeatherRythm::getSecondsPerDay() { return g_seconds_per_day; }
int WeatherRythm::getTicksPerPeriod() { return g_ticks_per_period; }

uint32_t WeatherRythm::getInternalTickNoSync() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts units of 100 ns, so 500000 of them make one tick. The cast in the return
    // keeps the low 32 bits, and the count starts again from 0 after about 6.8 years.
    const int64_t units = static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    return static_cast<uint32_t>(units / kClockUnitsPerTick);
}

uint32_t WeatherRythm::getInternalTick() const {
    // A negative offset works too, as unsigned addition wraps: -20 sets the clock back one second.
    return getInternalTickNoSync() + static_cast<uint32_t>(sync_tick_offset_);
}

void WeatherRythm::dayAndTick(uint32_t& day, uint32_t& tick) const {
    const uint32_t perDay = static_cast<uint32_t>(getTicksPerDay());
    // The fraction passes through int because casting a negative float straight to unsigned is
    // undefined. An offset of 0.5 adds 36000 ticks to a default day, and -0.25 takes 18000 away.
    const uint32_t s =
        static_cast<uint32_t>(static_cast<int>(day_progress_offset_ * static_cast<float>(perDay))) + getInternalTick();
    day = s / perDay;
    tick = s % perDay;
}

uint32_t WeatherRythm::getGameDayIndex() const {
    uint32_t day, tick;
    dayAndTick(day, tick);
    return day;
}

float WeatherRythm::getGameDayProgress() const {
    uint32_t day, tick;
    dayAndTick(day, tick);
    return static_cast<float>(tick) / static_cast<float>(getTicksPerDay());
}

float WeatherRythm::getMillisForCurrentDay() const {
    return getGameDayProgress() * static_cast<float>(g_seconds_per_day) * 1000.0f;
}

float WeatherRythm::getMillisecondsLeftForCurrentDay() const {
    const float seconds = static_cast<float>(g_seconds_per_day);
    return (seconds - getGameDayProgress() * seconds) * 1000.0f;
}

// The value lasts until the next update(), which overwrites it from the clock unless
// doUpdateTime(false) was called.
void WeatherRythm::setSimulatedTimeOfDay(float hours) {
    time_of_day_ = hours;
    time_of_day_ = std::min(time_of_day_, latest_);
    time_of_day_ = std::max(time_of_day_, earliest_);
}

void WeatherRythm::setTimeBounds(float earliest, float latest) {
    earliest_ = std::clamp(earliest, 0.0f, 24.0f);
    latest_ = std::clamp(latest, 0.0f, 24.0f);
    // Written as a negation so that equal bounds and NaN, which passes through the clamp, also
    // fall back to the full day.
    if (!(earliest_ < latest_)) {
        earliest_ = 0.0f;
        latest_ = 24.0f;
    }
}

void WeatherRythm::update() {
    // Switching the time off also freezes the weather, whatever the two weather switches say.
    if (!update_) return;
    g_ticks_per_period = ticksPerPeriodFor(g_seconds_per_day);
    const float p = getGameDayProgress();
    day_progress_ = p;
    // With bounds of 6 and 20, half a day gone gives 6 + 14 * 0.5 = 13.
    time_of_day_ = earliest_ + (latest_ - earliest_) * p;
    if (update_bad_weather_) bad_weather_factor_ = calculateBadWeatherForecastForMountain(0, mountain_, p);
    if (update_fresh_snow_) fresh_snow_factor_ = calculateFreshSnowFactor(0, day_progress_);
    // Runs even when the snow is not recomputed, so a factor set by hand is brought into range
    // here.
    fresh_snow_factor_ = std::clamp(fresh_snow_factor_, 0.0f, 1.0f);
}

// Seeds a fresh generator at each call, so the same mountain and index give the same number in any
// order of calls. The stride keeps mountains apart: mountain 2, index 5 has seed 6000005.
float WeatherRythm::getRandomNumberForMountain(int mountain, int index) {
    const uint32_t seed =
        static_cast<uint32_t>(mountain) * static_cast<uint32_t>(kMountainStride) + static_cast<uint32_t>(index);
    RNG rng(seed, seed, seed, seed);
    const float u = static_cast<float>(rng.rand_closed01());
    // Leans toward fair weather: -3.5 to 2.5, most of it low.
    return 6.0f * std::pow(u, 1.15f) - 3.5f;
}

// Runs a cubic through the random values of four neighbouring periods. It equals y0 at t = 0 and
// y1 at t = 1, with slopes y1 - ym1 and y2 - y0 there, so the next period takes over without a
// jump or a kink. Progress 0.5 gives q = 1.5: period 1 of the day, halfway through. Progress 1
// lands on the first period of the next day.
float WeatherRythm::calculateBadWeatherForecastForMountain(int dayOffset, int mountain, float progress) const {
    if (!(progress >= 0.0f && progress <= 1.0f)) return 0.0f;
    const float q = static_cast<float>(kPeriodsPerDay) * progress;
    const int whole = static_cast<int>(q);
    const double t = static_cast<double>(q - static_cast<float>(whole));
    const int period = static_cast<int>(static_cast<uint32_t>(kPeriodsPerDay) *
                                            (getGameDayIndex() + static_cast<uint32_t>(dayOffset)) +
                                        static_cast<uint32_t>(whole));
    const double ym1 = getRandomNumberForMountain(mountain, period - 1);
    const double y0 = getRandomNumberForMountain(mountain, period);
    const double y1 = getRandomNumberForMountain(mountain, period + 1);
    const double y2 = getRandomNumberForMountain(mountain, period + 2);
    const double a0 = y2 - y1 - ym1 + y0;
    const double a1 = ym1 - y0 - a0;
    const double a2 = y1 - ym1;
    const double a3 = y0;
    return static_cast<float>(((a0 * t + a1) * t + a2) * t + a3);
}

float WeatherRythm::calculateFreshSnowFactor(int dayOffset, float progress) const {
    return weighPastDay(dayOffset, progress,
                        [this](int day, float p) { return calculateBadWeatherForecastForMountain(day, mountain_, p); });
}

// Steps back through the day with weights 1.0, 0.9 and so on down to 0.1, which add up to 5.5, so
// the division never meets zero.
float WeatherRythm::weighPastDay(int dayOffset, float progress, const std::function<float(int, float)>& forecast) {
    float sum = 0.0f, weight = 0.0f;
    for (int n = 10; n >= 1; --n) {
        progress -= 0.1f;
        // Crossing midnight moves to the day before: 0.05 becomes -0.05, then 0.95 with the day
        // offset one lower.
        if (progress < 0.0f) {
            progress += 1.0f;
            --dayOffset;
        }
        // Fair weather is negative and counts as 0, so it adds no snow but cannot cancel what a
        // storm left.
        const float v = std::clamp(forecast(dayOffset, progress), 0.0f, 5.0f);
        sum += static_cast<float>(n) * v * 0.1f;
        weight += static_cast<float>(n) * 0.1f;
    }
    return std::clamp(sum / weight, 0.0f, 1.0f);
}
