#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Kernel/RNG.h"
#include "Graphics/environment/WeatherRythm.h"
#include "TestSupport/LogCapture.h"

namespace {

constexpr uint64_t kUnitsPerTick = 500000;  // 50 ms in 100 ns steps

// Pins the calendar clock to a tick count and restores the real clock and
// the day length on every exit path.
class WeatherRythmTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::setSystemTimeSource({});
        WeatherRythm::setSecondsPerDay(3600.0f);
    }
    void pinTick(uint64_t tick) {
        platform::setSystemTimeSource([tick] { return ULONGLONG(tick * kUnitsPerTick); });
    }
    // A day boundary well after 1601, as the real clock would give.
    static constexpr uint64_t kDayStart = 72000ull * 20000;

    // One period value as the forecast draws it.
    static double periodValue(int mountain, int index) {
        const uint32_t seed = static_cast<uint32_t>(mountain) * 3000000u + static_cast<uint32_t>(index);
        RNG rng(seed, seed, seed, seed);
        return 6.0f * std::pow(static_cast<float>(rng.rand_closed01()), 1.15f) - 3.5f;
    }
};

}  // namespace

TEST_F(WeatherRythmTest, AGameDayIsAnHourOf72000TicksAndEveryClockReadingAgrees) {
    EXPECT_EQ(WeatherRythm::getTicksPerDay(), 72000);
    WeatherRythm rhythm;
    pinTick(kDayStart);
    EXPECT_FLOAT_EQ(rhythm.getGameDayProgress(), 0.0f);
    pinTick(kDayStart + 36000);  // 30 minutes later
    EXPECT_FLOAT_EQ(rhythm.getGameDayProgress(), 0.5f);
    EXPECT_FLOAT_EQ(rhythm.getMillisForCurrentDay(), 1800000.0f);
    EXPECT_FLOAT_EQ(rhythm.getMillisecondsLeftForCurrentDay(), 1800000.0f);

    // Offsets move the moment alike on every machine.
    rhythm.setSyncTickOffset(-36000);
    EXPECT_FLOAT_EQ(rhythm.getGameDayProgress(), 0.0f);
    rhythm.setSyncTickOffset(0);
    rhythm.setCurrentGameDayProgressOffset(0.25f);
    EXPECT_FLOAT_EQ(rhythm.getGameDayProgress(), 0.75f);
    EXPECT_EQ(rhythm.getInternalTick(), static_cast<uint32_t>(kDayStart + 36000));

    // The week day steps once a game day and wraps after seven.
    rhythm.setCurrentGameDayProgressOffset(0.0f);
    pinTick(kDayStart);
    const uint32_t first = rhythm.getCurrentWeekDay();
    for (uint32_t d = 1; d <= 8; ++d) {
        pinTick(kDayStart + d * 72000);
        EXPECT_EQ(rhythm.getCurrentWeekDay(), (first + d) % 7);
    }
}

TEST_F(WeatherRythmTest, BoundsAndTheTimeOfDayStayWithinTheDay) {
    const struct {
        float earliest, latest, expectEarliest, expectLatest;
    } bounds[] = {{20, 7, 0, 24}, {-3, 30, 0, 24}, {7, 20, 7, 20}, {5, 5, 0, 24}, {-1, 6, 0, 6}};
    for (const auto& b : bounds) {
        SCOPED_TRACE(testing::Message() << b.earliest << " .. " << b.latest);
        WeatherRythm rhythm;
        rhythm.setTimeBounds(b.earliest, b.latest);
        EXPECT_EQ(rhythm.getEarliestTime(), b.expectEarliest);
        EXPECT_EQ(rhythm.getLatestTime(), b.expectLatest);
    }
    WeatherRythm rhythm;
    EXPECT_EQ(rhythm.getSimulatedTimeOfDay(), 12.0f);
    rhythm.setTimeBounds(7, 20);
    rhythm.setSimulatedTimeOfDay(30);
    EXPECT_EQ(rhythm.getSimulatedTimeOfDay(), 20.0f);
    rhythm.setSimulatedTimeOfDay(3);
    EXPECT_EQ(rhythm.getSimulatedTimeOfDay(), 7.0f);

    // The update spreads the day over the bounds; switched off it keeps the time.
    pinTick(kDayStart + 36000);
    rhythm.update();
    EXPECT_FLOAT_EQ(rhythm.getSimulatedTimeOfDay(), 13.5f);
    EXPECT_FLOAT_EQ(rhythm.getLastDayProgress(), 0.5f);
    rhythm.doUpdateTime(false);
    pinTick(kDayStart + 54000);
    rhythm.update();
    EXPECT_FLOAT_EQ(rhythm.getSimulatedTimeOfDay(), 13.5f);
}

TEST_F(WeatherRythmTest, TheForecastInterpolatesItsPeriodValuesAndStaysPerMountain) {
    WeatherRythm rhythm;
    pinTick(kDayStart + 10);
    const int day = static_cast<int>((kDayStart + 10) / 72000);
    const int period = 3 * day + 1;  // the second period of the day
    const double ym1 = periodValue(0, period - 1), y0 = periodValue(0, period);
    const double y1 = periodValue(0, period + 1), y2 = periodValue(0, period + 2);
    EXPECT_NEAR(rhythm.calculateBadWeatherForecastForMountain(0, 0, 1.0f / 3.0f), y0, 1e-5);
    EXPECT_NEAR(rhythm.calculateBadWeatherForecastForMountain(0, 0, 0.5f), (5 * (y0 + y1) - ym1 - y2) / 8, 1e-5);
    EXPECT_NEAR(rhythm.calculateBadWeatherForecastForMountain(0, 0, 2.0f / 3.0f), y1, 1e-5);
    // Progress 1 is the first period of the next day.
    EXPECT_NEAR(rhythm.calculateBadWeatherForecastForMountain(0, 0, 1.0f), periodValue(0, 3 * day + 3), 1e-5);
    EXPECT_NEAR(rhythm.calculateBadWeatherForecastForMountain(1, 0, 0.0f), periodValue(0, 3 * day + 3), 1e-5);
    EXPECT_EQ(rhythm.calculateBadWeatherForecastForMountain(0, 0, -0.01f), 0.0f);
    EXPECT_EQ(rhythm.calculateBadWeatherForecastForMountain(0, 0, 1.01f), 0.0f);

    // The same moment gives the same weather; another mountain its own.
    EXPECT_EQ(rhythm.calculateBadWeatherForecastForMountain(0, 4, 0.3f),
              rhythm.calculateBadWeatherForecastForMountain(0, 4, 0.3f));
    EXPECT_NE(rhythm.calculateBadWeatherForecastForMountain(0, 0, 0.3f),
              rhythm.calculateBadWeatherForecastForMountain(0, 1, 0.3f));
    for (int i = 0; i < 200; ++i) {
        const double v = periodValue(i % 3, i * 7);
        EXPECT_GE(v, -3.5);
        EXPECT_LE(v, 2.5);
    }
}

TEST_F(WeatherRythmTest, FreshSnowWeighsThePastDayAndTheUpdateSetsAndClampsTheFactors) {
    WeatherRythm rhythm;
    rhythm.setCurrentMountainId(2);
    pinTick(kDayStart + 7200);
    // Ten steps back over the past day, the latest tenth weighing ten times the oldest.
    double sum = 0, weight = 0;
    float p = 0.35f;
    int d = 0;
    for (int n = 10; n >= 1; --n) {
        p -= 0.1f;
        if (p < 0) {
            p += 1;
            --d;
        }
        sum += n * std::fmin(5.0, std::fmax(0.0, rhythm.getBadWeatherForecast(d, p))) * 0.1;
        weight += n * 0.1;
    }
    const float snow = rhythm.calculateFreshSnowFactor(0, 0.35f);
    EXPECT_NEAR(snow, std::fmin(1.0, sum / weight), 1e-6);
    EXPECT_GE(snow, 0.0f);
    EXPECT_LE(snow, 1.0f);

    rhythm.setFreshSnowFactor(3.0f);
    rhythm.update();
    EXPECT_EQ(rhythm.getFreshSnowFactor(), 1.0f);
    rhythm.doUpdateBadWeather(true);
    rhythm.doUpdateFreshSnow(true);
    rhythm.update();
    EXPECT_EQ(rhythm.getBadWeatherFactor(), rhythm.calculateBadWeatherFactorForMountain(2));
    EXPECT_EQ(rhythm.getFreshSnowFactor(), rhythm.calculateFreshSnowFactor());
}

// A forecast that stays at c all day leaves c of fresh snow, whatever the weights; what lies outside 0..1 is
// clamped, the forecast first to 0..5. The ten moments asked for step back a tenth of a day at a time, into the
// day before once the progress falls below 0.
TEST(WeatherRythmFreshSnow, AConstantForecastLeavesItsOwnValueClampedToZeroToOne) {
    const struct {
        float forecast, snow;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.3f, 0.3f}, {0.5f, 0.5f}, {0.999f, 0.999f},
                 {1.0f, 1.0f}, {2.5f, 1.0f},   {7.0f, 1.0f}, {-2.0f, 0.0f}};
    for (const auto& c : cases) {
        std::vector<std::pair<int, float>> asked;
        const float snow = WeatherRythm::weighPastDay(0, 0.35f, [&](int day, float progress) {
            asked.emplace_back(day, progress);
            return c.forecast;
        });
        EXPECT_NEAR(snow, c.snow, 1e-6f) << "forecast " << c.forecast;
        ASSERT_EQ(asked.size(), 10u);
        const float want[10] = {0.25f, 0.15f, 0.05f, 0.95f, 0.85f, 0.75f, 0.65f, 0.55f, 0.45f, 0.35f};
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].first, i < 3 ? 0 : -1) << i;
            EXPECT_NEAR(asked[i].second, want[i], 1e-5f) << i;
        }
    }
}

TEST_F(WeatherRythmTest, TheDayLengthIsWholeSecondsAndNeverLeavesAPeriodWithoutATick) {
    EXPECT_TRUE(WeatherRythm::setSecondsPerDay(1800.7f));
    EXPECT_EQ(WeatherRythm::getSecondsPerDay(), 1800);
    EXPECT_EQ(WeatherRythm::getTicksPerPeriod(), 12000);
    for (float bad : {0.1f, 0.0f, -5.0f, NAN, INFINITY}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        EXPECT_FALSE(WeatherRythm::setSecondsPerDay(bad));
        EXPECT_TRUE(log.has({"is refused"}));
        EXPECT_EQ(WeatherRythm::getSecondsPerDay(), 1800);
        EXPECT_EQ(WeatherRythm::getTicksPerPeriod(), 12000);
    }
    // One second is 20 ticks, 6 a period.
    EXPECT_TRUE(WeatherRythm::setSecondsPerDay(1.0f));
    EXPECT_EQ(WeatherRythm::getTicksPerDay(), 18);
}
