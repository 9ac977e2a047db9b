/*
 * Checks the solar position code from two sides: against fixed reference numbers, and against an
 * independent set of simpler formulas written out in the helpers below. solarPosition takes one
 * struct that carries both the input fields and the results, and returns 0 or the number of the
 * field it refused. SunAngles wraps the same kind of calculation, returns the same codes and keeps
 * its angles in radians, so the tests convert to degrees before comparing. The long sweep turns
 * Julian days into civil dates, feeds those to SunAngles and passes the matching UTC time to the
 * simpler formulas.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Graphics/environment/SolarPosition.h"

namespace {

constexpr double kSolarPositionPi = 3.14159265358979323846;
double rad(double d) { return d * kSolarPositionPi / 180.0; }
double deg(double r) { return r * 180.0 / kSolarPositionPi; }

// Sets just the date and time; the other fields keep the struct's defaults, which must themselves
// be valid, since the tests expect code 0 from an input built this way.
SolarPositionInput at(int year, int month, int day, int hour, int minute, int second) {
    SolarPositionInput in;
    in.year = year;
    in.month = month;
    in.day = day;
    in.hour = hour;
    in.minute = minute;
    in.second = second;
    return in;
}

struct SunPlace {
    double zenith, azimuth;  // degrees, azimuth from the north eastward
};

// The simpler solar-calculator formulas of the national oceanic and
// atmospheric administration, without refraction, for a UTC time.
SunPlace noaaSun(double julianDay, double minutesUtc, double latitude, double longitude) {
    // Julian centuries from the epoch J2000, the unit in which the polynomials below are written.
    const double t = (julianDay - 2451545.0) / 36525.0;
    const double l0 = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double c = std::sin(rad(m)) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                     std::sin(rad(2 * m)) * (0.019993 - 0.000101 * t) + std::sin(rad(3 * m)) * 0.000289;
    const double omega = 125.04 - 1934.136 * t;
    const double apparent = l0 + c - 0.00569 - 0.00478 * std::sin(rad(omega));
    const double meanObliquity = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = meanObliquity + 0.00256 * std::cos(rad(omega));
    const double declination = std::asin(std::sin(rad(obliquity)) * std::sin(rad(apparent)));
    const double y = std::pow(std::tan(rad(obliquity / 2.0)), 2.0);
    const double equationOfTime = 4.0 * deg(y * std::sin(2 * rad(l0)) - 2 * e * std::sin(rad(m)) +
                                            4 * e * y * std::sin(rad(m)) * std::cos(2 * rad(l0)) -
                                            0.5 * y * y * std::sin(4 * rad(l0)) - 1.25 * e * e * std::sin(2 * rad(m)));
    // std::fmod keeps the sign of its first operand, so the sum can come out negative: 17 minutes
    // UTC at longitude -180 gives about 17 - 720 = -703, which the next line wraps to 737.
    double trueSolarTime = std::fmod(minutesUtc + equationOfTime + 4.0 * longitude, 1440.0);
    if (trueSolarTime < 0) trueSolarTime += 1440.0;
    // Four minutes of solar time are one degree. Solar noon, 720 minutes, gives 180 - 180 = 0, and
    // 780 minutes gives 15, so the morning is negative and the afternoon positive.
    const double hourAngle = trueSolarTime / 4.0 < 0 ? trueSolarTime / 4.0 + 180.0 : trueSolarTime / 4.0 - 180.0;
    const double lat = rad(latitude);
    const double cosZenith =
        std::sin(lat) * std::sin(declination) + std::cos(lat) * std::cos(declination) * std::cos(rad(hourAngle));
    // Rounding can push the cosine slightly past 1 or -1, where std::acos would return NaN, hence
    // the clamp.
    const double zenith = std::acos(std::fmax(-1.0, std::fmin(1.0, cosZenith)));
    // The divisor vanishes at the poles and with the sun exactly overhead or underfoot, so callers
    // must keep the latitude short of 90 degrees either way.
    const double cosAzimuth =
        (std::sin(lat) * std::cos(zenith) - std::sin(declination)) / (std::cos(lat) * std::sin(zenith));
    const double a = deg(std::acos(std::fmax(-1.0, std::fmin(1.0, cosAzimuth))));
    // The arccosine gives the angle from the south without its side, so the hour angle's sign
    // picks it. With a = 60 the afternoon gives 60 + 180 = 240, west of south, and the morning 540
    // - 60 = 480, which wraps to 120.
    const double azimuth = hourAngle > 0 ? std::fmod(a + 180.0, 360.0) : std::fmod(540.0 - a, 360.0);
    return {deg(zenith), azimuth};
}

// The shorter way round the circle: 359 and 1 differ by 358, which is returned as 2.
double angleGap(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

}  // namespace

TEST(SolarPositionTest, ThePublishedExampleGivesItsZenithAndAzimuth) {
    SolarPositionInput in = at(2003, 10, 17, 12, 30, 30);
    in.time_zone = -7.0f;
    in.delta_t = 67.0f;
    in.longitude = -105.1786f;
    in.latitude = 39.742476f;
    in.elevation = 1830.14f;
    in.pressure = 820.0f;
    in.temperature = 11.0f;
    ASSERT_EQ(solarPosition(in), 0);
    // The clock time is local: 12:30:30 at zone -7 is 19:30:30 UTC, or 0.812847 of a day after the
    // midnight at 2452929.5.
    EXPECT_NEAR(in.julian_day, 2452930.312847, 1e-6);
    EXPECT_NEAR(in.heliocentric_longitude, 24.0182616917, 1e-6);
    EXPECT_NEAR(in.earth_radius, 0.9965422974, 1e-9);
    EXPECT_NEAR(in.nutation_longitude, -0.00399840, 1e-7);
    EXPECT_NEAR(in.true_obliquity, 23.440465, 1e-6);
    EXPECT_NEAR(in.zenith, 50.11162, 1e-4);
    EXPECT_NEAR(in.azimuth, 194.34024, 1e-4);
    // The same direction counted from the south instead of the north, so it differs from the
    // azimuth by 180 degrees.
    EXPECT_NEAR(in.azimuth_astronomical, 14.34024, 1e-4);
}

// Fields are checked in order, so year 6001 with month 13 reports the year. Hour 24 passes only as
// 24:00:00; with a minute or second added, the code names that field and not the hour.
TEST(SolarPositionTest, InvalidFieldsGiveTheCodeOfTheFirstAndComputeNothing) {
    const struct {
        const char* what;
        SolarPositionInput input;
        int code;
    } cases[] = {
        {"24:00:00", at(2020, 6, 1, 24, 0, 0), 0},
        {"24:01:00", at(2020, 6, 1, 24, 1, 0), 5},
        {"24:00:01", at(2020, 6, 1, 24, 0, 1), 6},
        {"year -2001", at(-2001, 6, 1, 12, 0, 0), 1},
        {"year 6001 and month 13", at(6001, 13, 1, 12, 0, 0), 1},
        {"month 13", at(2020, 13, 1, 12, 0, 0), 2},
        {"day 0", at(2020, 6, 0, 12, 0, 0), 3},
        {"day 32", at(2020, 6, 32, 12, 0, 0), 3},
        {"hour 25", at(2020, 6, 1, 25, 0, 0), 4},
        {"hour -1", at(2020, 6, 1, -1, 0, 0), 4},
        {"minute 60", at(2020, 6, 1, 12, 60, 0), 5},
        {"second 60", at(2020, 6, 1, 12, 0, 60), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // solarPosition writes its results into its argument, so it needs a copy of the const
        // table entry.
        SolarPositionInput in = c.input;
        EXPECT_EQ(solarPosition(in), c.code);
        if (c.code != 0) {
            // The day is still at its initial zero, which shows that the refusal came before any
            // result was stored.
            EXPECT_EQ(in.julian_day, 0.0);
        }
    }
    const struct {
        const char* what;
        float SolarPositionInput::*field;
        float value;
        int code;
    } limits[] = {
        {"delta T 8001", &SolarPositionInput::delta_t, 8001.0f, 7},
        {"delta T -8000", &SolarPositionInput::delta_t, -8000.0f, 0},
        {"zone 13", &SolarPositionInput::time_zone, 13.0f, 8},
        {"zone -12", &SolarPositionInput::time_zone, -12.0f, 0},
        {"longitude 180.5", &SolarPositionInput::longitude, 180.5f, 9},
        {"latitude -90.5", &SolarPositionInput::latitude, -90.5f, 10},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.what);
        SolarPositionInput in = at(2020, 6, 1, 12, 0, 0);
        // Member access binds tighter than the pointer-to-member operator, so this reads as
        // in.*(l.field) and sets whichever field the row names.
        in.*l.field = l.value;
        EXPECT_EQ(solarPosition(in), l.code);
    }
}

TEST(SolarPositionTest, SunAnglesAgreeWithTheSimplerSolarCalculatorFrom1990To2030) {
    SunAngles angles;
    int compared = 0;
    // A day every 23 across 41 years, so each season, weekday and hour come round.
    for (double jd = 2447892.5; jd < 2462867.5; jd += 23.0) {
        // The civil date of the Julian day (noon-based to midnight-based).
        const long z = static_cast<long>(jd + 0.5);
        // Integer steps of the usual Gregorian conversion; the casts must truncate. For jd =
        // 2447892.5: z = 2447893, alpha = 15, a = 2447906, b = 2449430, cc = 6705, d = 2449001 and
        // e = 14, which gives day 1, month 1, year 1990.
        const long alpha = static_cast<long>((z - 1867216.25) / 36524.25);
        const long a = z + 1 + alpha - alpha / 4;
        const long b = a + 1524;
        const long cc = static_cast<long>((b - 122.1) / 365.25);
        const long d = static_cast<long>(365.25 * cc);
        const long e = static_cast<long>((b - d) / 30.6001);
        const int day = static_cast<int>(b - d - static_cast<long>(30.6001 * e));
        const int month = static_cast<int>(e < 14 ? e - 1 : e - 13);
        const int year = static_cast<int>(month > 2 ? cc - 4716 : cc - 4715);
        for (int hour = 0; hour < 24; hour += 1) {
            // Hour and count both rise by one per pass, so the index moves by two and visits all
            // five latitudes from -60 to 60, short of the poles where noaaSun would divide by
            // zero.
            const float latitude = static_cast<float>(-60 + 30 * ((hour + compared) % 5));
            const float longitude = static_cast<float>(std::fmod(jd * 7.0, 360.0) - 180.0);
            const int zone = (hour % 3) - 1;
            ASSERT_EQ(angles.calculate(day, month, year, hour, 17, 0, zone, latitude, longitude), 0);
            // This may fall below 0 or above 1440: hour 0 in zone 1 gives -43. Adding it to jd as
            // a fraction still lands on the right UTC instant, the evening before.
            const double minutesUtc = (hour - zone) * 60.0 + 17.0;
            const SunPlace noaa = noaaSun(jd + minutesUtc / 1440.0, minutesUtc, latitude, longitude);
            // Both angles are radians. phi runs a quarter turn behind the azimuth from the north,
            // so a phi of pi/2 becomes 0 + 180, due south.
            const double zenith = deg(angles.theta);
            EXPECT_NEAR(zenith, noaa.zenith, 0.03) << year << "-" << month << "-" << day << " " << hour;
            // Azimuths are compared as arcs on the sky: near the zenith a tiny
            // step of the sun turns its azimuth a long way.
            const double azimuth = deg(angles.phi - kSolarPositionPi / 2.0) + 180.0;
            // With the sun 1 degree from the zenith, an azimuth gap of 2 degrees counts as 2 *
            // 0.01745, about 0.035, and passes.
            EXPECT_LT(angleGap(azimuth, noaa.azimuth) * std::sin(rad(noaa.zenith)), 0.05)
                << year << "-" << month << "-" << day << " " << hour << " zenith " << noaa.zenith;
            ++compared;
        }
    }
    // The sweep makes 652 days of 24 hours, 15648 comparisons; the floor catches a loop that ends
    // early.
    EXPECT_GT(compared, 15000);
}

TEST(SolarPositionTest, AFailedCalculationKeepsTheAnglesAndTheApproximationIsNearTheAlgorithm) {
    SunAngles angles;
    angles.theta = 0.25f;
    angles.phi = 0.5f;
    // Zone 13 is refused with code 8, and the angles set beforehand must survive.
    EXPECT_EQ(angles.calculate(1, 6, 2020, 12, 0, 0, 13, 45.0f, 10.0f), 8);
    EXPECT_EQ(angles.theta, 0.25f);
    EXPECT_EQ(angles.phi, 0.5f);

    // Noon at the standard meridian on the 172nd day: both put the sun near 90 - 45 + 23.4 from the zenith.
    SunAngles exact, approximate;
    ASSERT_EQ(exact.calculate(21, 6, 2021, 12, 0, 0, 0, 45.0f, 0.0f), 0);
    approximate.calculateApproximate(12.0f, 172, 45.0f, 0.0f, 0.0f);
    EXPECT_NEAR(deg(exact.theta), 21.56, 0.1);
    EXPECT_NEAR(deg(approximate.theta), deg(exact.theta), 1.0);
}
