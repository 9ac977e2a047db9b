// The sun's position in the sky for a date, time and place: the solar
// position algorithm of the national renewable energy laboratory, with its
// published periodic terms, to about 0.0003 degrees. `SunAngles` turns its
// result into the zenith and azimuth angles the environment lights with.
#pragma once

#include <cstdint>

struct SolarPositionInput {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    float delta_t = 0.0f;      // terrestrial minus universal time, seconds
    float time_zone = 0.0f;    // hours, west negative
    float longitude = 0.0f;    // degrees, east positive
    float latitude = 0.0f;     // degrees, north positive
    float elevation = 0.0f;    // metres
    float pressure = 0.0f;     // millibars
    float temperature = 0.0f;  // degrees Celsius
    // Carried for surface-incidence calculations that this engine does not make.
    float slope = 0.0f;
    float azimuth_rotation = 0.0f;
    float refraction_at_rise = 0.0f;

    // Intermediate values (degrees unless said otherwise), then the results.
    double julian_day = 0.0, julian_century = 0.0, julian_ephemeris_day = 0.0;
    double julian_ephemeris_century = 0.0, julian_ephemeris_millennium = 0.0;
    double heliocentric_longitude = 0.0, heliocentric_latitude = 0.0, earth_radius = 0.0;  // radius in AU
    double geocentric_longitude = 0.0, geocentric_latitude = 0.0;
    double nutation_longitude = 0.0, nutation_obliquity = 0.0;
    double mean_obliquity = 0.0;  // arcseconds
    double true_obliquity = 0.0, aberration = 0.0, apparent_longitude = 0.0;
    double mean_sidereal_time = 0.0, apparent_sidereal_time = 0.0;
    double right_ascension = 0.0, declination = 0.0, hour_angle = 0.0;
    double horizontal_parallax = 0.0, parallax_right_ascension = 0.0;
    double topocentric_right_ascension = 0.0, topocentric_declination = 0.0, topocentric_hour_angle = 0.0;
    double elevation_uncorrected = 0.0, refraction = 0.0, topocentric_elevation = 0.0;
    double zenith = 0.0;
    double azimuth_astronomical = 0.0;  // from the south, westward, -180 to 180
    double azimuth = 0.0;               // from the north, eastward
};

// 0 and the results filled when the input is valid; otherwise the code of
// the first field out of range (1 year, 2 month, 3 day, 4 hour, 5 minute,
// 6 second, 7 delta T, 8 time zone, 9 longitude, 10 latitude) and nothing
// computed.
int solarPosition(SolarPositionInput& input);

class SunAngles {
public:
    // Radians: theta from the zenith, phi the astronomers' azimuth turned a
    // quarter round.
    float theta = 0.0f;
    float phi = 0.0f;

    // Runs the algorithm at sea level without refraction; the angles change
    // only on a 0 result, which is returned.
    int calculate(int day, int month, int year, int hour, int minute, int second, int timeZone, float latitude,
                  float longitude);
    // The sky model's own approximation (standard time in hours, day of the
    // year, angles in degrees); coarser than `calculate`.
    void calculateApproximate(float standardTime, int dayOfYear, float latitude, float standardMeridian,
                              float longitude);
};
