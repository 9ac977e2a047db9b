/*
 * Works out where the sun stands for a date, time and place, either by a long series-based
 * calculation or by a short closed-form estimate. `solarPosition` checks its input, then goes from
 * time scales to the Earth's orbital position, the tilt of its axis, the sun's equatorial
 * coordinates and finally the angles an observer sees. Each step reads fields that earlier steps
 * wrote into the same struct, so their order matters. The tables are constant, so calls share
 * nothing but the struct they are given. `SunAngles::calculate` fills a struct of its own and
 * keeps two angles in radians, while `calculateApproximate` uses neither the tables nor the
 * struct.
 */
#include "Graphics/environment/SolarPosition.h"

#include <cmath>
#include <cstddef>

namespace {

// B is in radians and C in radians per millennium, so a C of 6283.07585 is close to one full cycle
// a year. A zero C makes the term a constant.
struct PeriodicTerm {
    double a, b, c;
};
// A group's place in its array is the power of t it is multiplied by, so groups must not be
// reordered or dropped from the middle.
struct TermGroup {
    const PeriodicTerm* terms;
    size_t count;
};

// The periodic terms of the Earth's heliocentric longitude, latitude and radius (A, B, C of A cos(B + C t),
// t in Julian millennia) and the nutation terms, as published with the solar position algorithm.
const PeriodicTerm kL0[] = {
    {175347046.0, 0.0, 0.0},       {3341656.0, 4.6692568, 6283.07585},
    {34894.0, 4.6261, 12566.1517}, {3497.0, 2.7441, 5753.3849},
    {3418.0, 2.8289, 3.5231},      {3136.0, 3.6277, 77713.7715},
    {2676.0, 4.4181, 7860.4194},   {2343.0, 6.1352, 3930.2097},
    {1324.0, 0.7425, 11506.7698},  {1273.0, 2.0371, 529.691},
    {1199.0, 1.1096, 1577.3435},   {990.0, 5.233, 5884.927},
    {902.0, 2.045, 26.298},        {857.0, 3.508, 398.149},
    {780.0, 1.179, 5223.694},      {753.0, 2.533, 5507.553},
    {505.0, 4.583, 18849.228},     {492.0, 4.205, 775.523},
    {357.0, 2.92, 0.067},          {317.0, 5.849, 11790.629},
    {284.0, 1.899, 796.298},       {271.0, 0.315, 10977.079},
    {243.0, 0.345, 5486.778},      {206.0, 4.806, 2544.314},
    {205.0, 1.869, 5573.143},      {202.0, 2.458, 6069.777},
    {156.0, 0.833, 213.299},       {132.0, 3.411, 2942.463},
    {126.0, 1.083, 20.775},        {115.0, 0.645, 0.98},
    {103.0, 0.636, 4694.003},      {102.0, 0.976, 15720.839},
    {102.0, 4.267, 7.114},         {99.0, 6.21, 2146.17},
    {98.0, 0.68, 155.42},          {86.0, 5.98, 161000.69},
    {85.0, 1.3, 6275.96},          {85.0, 3.67, 71430.7},
    {80.0, 1.81, 17260.15},        {79.0, 3.04, 12036.46},
    {75.0, 1.76, 5088.63},         {74.0, 3.5, 3154.69},
    {74.0, 4.68, 801.82},          {70.0, 0.83, 9437.76},
    {62.0, 3.98, 8827.39},         {61.0, 1.82, 7084.9},
    {57.0, 2.78, 6286.6},          {56.0, 4.39, 14143.5},
    {56.0, 3.47, 6279.55},         {52.0, 0.19, 12139.55},
    {52.0, 1.33, 1748.02},         {51.0, 0.28, 5856.48},
    {49.0, 0.49, 1194.45},         {41.0, 5.37, 8429.24},
    {41.0, 2.4, 19651.05},         {39.0, 6.17, 10447.39},
    {37.0, 6.04, 10213.29},        {37.0, 2.57, 1059.38},
    {36.0, 1.71, 2352.87},         {36.0, 1.78, 6812.77},
    {33.0, 0.59, 17789.85},        {30.0, 0.44, 83996.85},
    {30.0, 2.74, 1349.87},         {25.0, 3.16, 4690.48},
};
const PeriodicTerm kL1[] = {
    {628331966747.0, 0.0, 0.0},   {206059.0, 2.678235, 6283.07585},
    {4303.0, 2.6351, 12566.1517}, {425.0, 1.59, 3.523},
    {119.0, 5.796, 26.298},       {109.0, 2.966, 1577.344},
    {93.0, 2.59, 18849.23},       {72.0, 1.14, 529.69},
    {68.0, 1.87, 398.15},         {67.0, 4.41, 5507.55},
    {59.0, 2.89, 5223.69},        {56.0, 2.17, 155.42},
    {45.0, 0.4, 796.3},           {36.0, 0.47, 775.52},
    {29.0, 2.65, 7.11},           {21.0, 5.34, 0.98},
    {19.0, 1.85, 5486.78},        {19.0, 4.97, 213.3},
    {17.0, 2.99, 6275.96},        {16.0, 0.03, 2544.31},
    {16.0, 1.43, 2146.17},        {15.0, 1.21, 10977.08},
    {12.0, 2.83, 1748.02},        {12.0, 3.26, 5088.63},
    {12.0, 5.27, 1194.45},        {12.0, 2.08, 4694.0},
    {11.0, 0.77, 553.57},         {10.0, 1.3, 6286.6},
    {10.0, 4.24, 1349.87},        {9.0, 2.7, 242.73},
    {9.0, 5.64, 951.72},          {8.0, 5.3, 2352.87},
    {6.0, 2.65, 9437.76},         {6.0, 4.67, 4690.48},
};
const PeriodicTerm kL2[] = {
    {52919.0, 0.0, 0.0}, {8720.0, 1.0721, 6283.0758}, {309.0, 0.867, 12566.152}, {27.0, 0.05, 3.52},
    {16.0, 5.19, 26.3},  {16.0, 3.68, 155.42},        {10.0, 0.76, 18849.23},    {9.0, 2.06, 77713.77},
    {7.0, 0.83, 775.52}, {5.0, 4.66, 1577.34},        {4.0, 1.03, 7.11},         {4.0, 3.44, 5573.14},
    {3.0, 5.14, 796.3},  {3.0, 6.05, 5507.55},        {3.0, 1.19, 242.73},       {3.0, 6.12, 529.69},
    {3.0, 0.31, 398.15}, {3.0, 2.28, 553.57},         {2.0, 4.38, 5223.69},      {2.0, 3.75, 0.98},
};
const PeriodicTerm kL3[] = {
    {289.0, 5.844, 6283.076}, {35.0, 0.0, 0.0},     {17.0, 5.49, 12566.15}, {3.0, 5.2, 155.42},
    {1.0, 4.72, 3.52},        {1.0, 5.3, 18849.23}, {1.0, 5.97, 242.73},
};
// A is positive throughout the tables. A constant that must subtract has a B of about pi instead:
// the first term here gives 114 cos(3.142), which is about -114.
const PeriodicTerm kL4[] = {
    {114.0, 3.142, 0.0},
    {8.0, 4.13, 6283.08},
    {1.0, 3.84, 12566.15},
};
const PeriodicTerm kL5[] = {
    {1.0, 3.14, 0.0},
};
// The counts are written by hand and must equal the lengths of the arrays. One too large would
// make `periodicSum` read past the table, and one too small would silently drop terms.
const TermGroup kLongitudeTerms[] = {{kL0, 64}, {kL1, 34}, {kL2, 20}, {kL3, 7}, {kL4, 3}, {kL5, 1}};

const PeriodicTerm kB0[] = {
    {280.0, 3.199, 84334.662}, {102.0, 5.422, 5507.553}, {80.0, 3.88, 5223.69},
    {44.0, 3.7, 2352.87},      {32.0, 4.0, 1577.34},
};
const PeriodicTerm kB1[] = {
    {9.0, 3.9, 5507.55},
    {6.0, 1.73, 5223.69},
};
// The Earth hardly leaves the plane of its orbit. The amplitudes of the first group add up to 538,
// which after the division by 1e8 is 0.00000538 radians, or about 0.0003 degrees.
const TermGroup kLatitudeTerms[] = {{kB0, 5}, {kB1, 2}};

const PeriodicTerm kR0[] = {
    {100013989.0, 0.0, 0.0},        {1670700.0, 3.0984635, 6283.07585},
    {13956.0, 3.05525, 12566.1517}, {3084.0, 5.1985, 77713.7715},
    {1628.0, 1.1739, 5753.3849},    {1576.0, 2.8469, 7860.4194},
    {925.0, 5.453, 11506.77},       {542.0, 4.564, 3930.21},
    {472.0, 3.661, 5884.927},       {346.0, 0.964, 5507.553},
    {329.0, 5.9, 5223.694},         {307.0, 0.299, 5573.143},
    {243.0, 4.273, 11790.629},      {212.0, 5.847, 1577.344},
    {186.0, 5.022, 10977.079},      {175.0, 3.012, 18849.228},
    {110.0, 5.055, 5486.778},       {98.0, 0.89, 6069.78},
    {86.0, 5.69, 15720.84},         {86.0, 1.27, 161000.69},
    {65.0, 0.27, 17260.15},         {63.0, 0.92, 529.69},
    {57.0, 2.01, 83996.85},         {56.0, 5.24, 71430.7},
    {49.0, 3.25, 2544.31},          {47.0, 2.58, 775.52},
    {45.0, 5.54, 9437.76},          {43.0, 6.01, 6275.96},
    {39.0, 5.36, 4694.0},           {38.0, 2.39, 8827.39},
    {37.0, 0.83, 19651.05},         {37.0, 4.9, 12139.55},
    {36.0, 1.67, 12036.46},         {35.0, 1.84, 2942.46},
    {33.0, 0.24, 7084.9},           {32.0, 0.18, 5088.63},
    {32.0, 1.78, 398.15},           {28.0, 1.21, 6286.6},
    {28.0, 1.9, 6279.55},           {26.0, 4.59, 10447.39},
};
const PeriodicTerm kR1[] = {
    {103019.0, 1.10749, 6283.07585},
    {1721.0, 1.0644, 12566.1517},
    {702.0, 3.142, 0.0},
    {32.0, 1.02, 18849.23},
    {31.0, 2.84, 5507.55},
    {25.0, 1.32, 5223.69},
    {18.0, 1.42, 1577.34},
    {10.0, 5.91, 10977.08},
    {9.0, 1.42, 6275.96},
    {9.0, 0.27, 5486.78},
};
const PeriodicTerm kR2[] = {
    {4359.0, 5.7846, 6283.0758}, {124.0, 5.579, 12566.152}, {12.0, 3.14, 0.0},
    {9.0, 3.63, 77713.77},       {6.0, 1.87, 5573.14},      {3.0, 5.47, 18849.23},
};
const PeriodicTerm kR3[] = {
    {145.0, 4.273, 6283.076},
    {7.0, 3.92, 12566.15},
};
const PeriodicTerm kR4[] = {
    {4.0, 2.56, 6283.08},
};
// These sums come out in astronomical units, not radians: the first constant gives 1.00013989 and
// the yearly term swings it by about 0.0167 either way.
const TermGroup kRadiusTerms[] = {{kR0, 40}, {kR1, 10}, {kR2, 6}, {kR3, 2}, {kR4, 1}};

// Multiples of the five fundamental arguments (D, M, M', F, omega) in each nutation term.
const int kNutationArguments[][5] = {
    {0, 0, 0, 0, 1},   {-2, 0, 0, 2, 2}, {0, 0, 0, 2, 2},  {0, 0, 0, 0, 2},   {0, 1, 0, 0, 0},   {0, 0, 1, 0, 0},
    {-2, 1, 0, 2, 2},  {0, 0, 0, 2, 1},  {0, 0, 1, 2, 2},  {-2, -1, 0, 2, 2}, {-2, 0, 1, 0, 0},  {-2, 0, 0, 2, 1},
    {0, 0, -1, 2, 2},  {2, 0, 0, 0, 0},  {0, 0, 1, 0, 1},  {2, 0, -1, 2, 2},  {0, 0, -1, 0, 1},  {0, 0, 1, 2, 1},
    {-2, 0, 2, 0, 0},  {0, 0, -2, 2, 1}, {2, 0, 0, 2, 2},  {0, 0, 2, 2, 2},   {0, 0, 2, 0, 0},   {-2, 0, 1, 2, 2},
    {0, 0, 0, 2, 0},   {-2, 0, 0, 2, 0}, {0, 0, -1, 2, 1}, {0, 2, 0, 0, 0},   {2, 0, -1, 0, 1},  {-2, 2, 0, 2, 2},
    {0, 1, 0, 0, 1},   {-2, 0, 1, 0, 1}, {0, -1, 0, 0, 1}, {0, 0, 2, -2, 0},  {2, 0, -1, 2, 1},  {2, 0, 1, 2, 2},
    {0, 1, 0, 2, 2},   {-2, 1, 1, 0, 0}, {0, -1, 0, 2, 2}, {2, 0, 0, 2, 1},   {2, 0, 1, 0, 0},   {-2, 0, 2, 2, 2},
    {-2, 0, 1, 2, 1},  {2, 0, -2, 0, 1}, {2, 0, 0, 0, 1},  {0, -1, 1, 0, 0},  {-2, -1, 0, 2, 1}, {-2, 0, 0, 0, 1},
    {0, 0, 2, 2, 1},   {-2, 0, 2, 0, 1}, {-2, 1, 0, 2, 1}, {0, 0, 1, -2, 0},  {-1, 0, 1, 0, 0},  {-2, 1, 0, 0, 0},
    {1, 0, 0, 0, 0},   {0, 0, 1, 2, 0},  {0, 0, -2, 2, 2}, {-1, -1, 1, 0, 0}, {0, 1, 1, 0, 0},   {0, -1, 1, 2, 2},
    {2, -1, -1, 2, 2}, {0, 0, 3, 2, 2},  {2, -1, 0, 2, 2},
};

// The longitude (a + b t) and obliquity (c + d t) coefficients of each term, 0.0001 arcseconds.
const double kNutationCoefficients[][4] = {
    {-171996.0, -174.2, 92025.0, 8.9},
    {-13187.0, -1.6, 5736.0, -3.1},
    {-2274.0, -0.2, 977.0, -0.5},
    {2062.0, 0.2, -895.0, 0.5},
    {1426.0, -3.4, 54.0, -0.1},
    {712.0, 0.1, -7.0, 0.0},
    {-517.0, 1.2, 224.0, -0.6},
    {-386.0, -0.4, 200.0, 0.0},
    {-301.0, 0.0, 129.0, -0.1},
    {217.0, -0.5, -95.0, 0.3},
    {-158.0, 0.0, 0.0, 0.0},
    {129.0, 0.1, -70.0, 0.0},
    {123.0, 0.0, -53.0, 0.0},
    {63.0, 0.0, 0.0, 0.0},
    {63.0, 0.1, -33.0, 0.0},
    {-59.0, 0.0, 26.0, 0.0},
    {-58.0, -0.1, 32.0, 0.0},
    {-51.0, 0.0, 27.0, 0.0},
    {48.0, 0.0, 0.0, 0.0},
    {46.0, 0.0, -24.0, 0.0},
    {-38.0, 0.0, 16.0, 0.0},
    {-31.0, 0.0, 13.0, 0.0},
    {29.0, 0.0, 0.0, 0.0},
    {29.0, 0.0, -12.0, 0.0},
    {26.0, 0.0, 0.0, 0.0},
    {-22.0, 0.0, 0.0, 0.0},
    {21.0, 0.0, -10.0, 0.0},
    {17.0, -0.1, 0.0, 0.0},
    {16.0, 0.0, -8.0, 0.0},
    {-16.0, 0.1, 7.0, 0.0},
    {-15.0, 0.0, 9.0, 0.0},
    {-13.0, 0.0, 7.0, 0.0},
    {-12.0, 0.0, 6.0, 0.0},
    {11.0, 0.0, 0.0, 0.0},
    {-10.0, 0.0, 5.0, 0.0},
    {-8.0, 0.0, 3.0, 0.0},
    {7.0, 0.0, -3.0, 0.0},
    {-7.0, 0.0, 0.0, 0.0},
    {-7.0, 0.0, 3.0, 0.0},
    {-7.0, 0.0, 3.0, 0.0},
    {6.0, 0.0, 0.0, 0.0},
    {6.0, 0.0, -3.0, 0.0},
    {6.0, 0.0, -3.0, 0.0},
    {-6.0, 0.0, 3.0, 0.0},
    {-6.0, 0.0, 3.0, 0.0},
    {5.0, 0.0, 0.0, 0.0},
    {-5.0, 0.0, 3.0, 0.0},
    {-5.0, 0.0, 3.0, 0.0},
    {-5.0, 0.0, 3.0, 0.0},
    {4.0, 0.0, 0.0, 0.0},
    {4.0, 0.0, 0.0, 0.0},
    {4.0, 0.0, 0.0, 0.0},
    {-4.0, 0.0, 0.0, 0.0},
    {-4.0, 0.0, 0.0, 0.0},
    {-4.0, 0.0, 0.0, 0.0},
    {3.0, 0.0, 0.0, 0.0},
    {-3.0, 0.0, 0.0, 0.0},
    {-3.0, 0.0, 0.0, 0.0},
    {-3.0, 0.0, 0.0, 0.0},
    {-3.0, 0.0, 0.0, 0.0},
    {-3.0, 0.0, 0.0, 0.0},
    {-3.0, 0.0, 0.0, 0.0},
    {-3.0, 0.0, 0.0, 0.0},
};

constexpr double kSolarPositionPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6378140.0;  // metres, the algorithm's own
// The polar radius as a share of the equatorial one, so a perfect sphere would have 1 here.
constexpr double kFlattening = 0.99664719;

double rad(double degrees) { return degrees * kSolarPositionPi / 180.0; }
double deg(double radians) { return radians * 180.0 / kSolarPositionPi; }

// Wraps an angle onto one turn counted up from 0. Flooring rather than truncating is what brings
// negative angles round: -30 / 360 floors to -1, which leaves 0.91667 of a turn, or 330.
double limitDegrees(double degrees) {
    double limited = 360.0 * (degrees / 360.0 - std::floor(degrees / 360.0));
    if (limited < 0.0) limited += 360.0;
    return limited;
}

// The sum over the groups of (sum of A cos(B + C t)) t^i, divided by 1e8.
template <size_t Groups>
double periodicSum(const TermGroup (&groups)[Groups], double t) {
    // `power` holds t^i for the current group and starts at 1, so at t = 0 only the first group
    // counts. The longitude's leading constant then contributes 1.75347046 radians, about 100.47
    // degrees. t must be in millennia, while `nutation` works in centuries.
    double total = 0.0, power = 1.0;
    for (const TermGroup& g : groups) {
        double sum = 0.0;
        for (size_t i = 0; i < g.count; ++i) sum += g.terms[i].a * std::cos(g.terms[i].b + g.terms[i].c * t);
        total += sum * power;
        power *= t;
    }
    return total / 1.0e8;
}

// Horner's form with the highest power first: a is the factor of x cubed and d the constant.
double cubic(double a, double b, double c, double d, double x) { return ((a * x + b) * x + c) * x + d; }

// Checks run in a fixed order and the first failure decides the code. The day is tested only
// against 31, whatever the month. Elevation, pressure and temperature are not tested.
int validate(const SolarPositionInput& in) {
    if (in.year < -2000 || in.year > 6000) return 1;
    if (in.month < 1 || in.month > 12) return 2;
    if (in.day < 1 || in.day > 31) return 3;
    if (in.hour < 0 || in.hour > 24) return 4;
    if (in.minute < 0 || in.minute > 59) return 5;
    if (in.second < 0 || in.second > 59) return 6;
    // Hour 24 is allowed only as the exact end of a day: 24:00:00 passes, 24:01:00 gives 5 and
    // 24:00:01 gives 6.
    if (in.hour == 24 && in.minute > 0) return 5;
    if (in.hour == 24 && in.second > 0) return 6;
    if (std::fabs(in.delta_t) > 8000.0f) return 7;
    if (std::fabs(in.time_zone) > 12.0f) return 8;
    if (std::fabs(in.longitude) > 180.0f) return 9;
    if (std::fabs(in.latitude) > 90.0f) return 10;
    return 0;
}

// For noon universal time on 1 January 2000 the month becomes 13 of 1999. The sum is 2452653 + 428
// + 1.5 - 1524.5 = 2451558, and the calendar correction of -13 brings it to 2451545, the epoch
// `solarPosition` counts from.
double julianDay(int year, int month, int day, int hour, int minute, int second, double timeZone) {
    // Subtracting the zone turns local time into universal time. The fraction may fall below 0 or
    // pass 1, which moves the result into the neighbouring day without special handling.
    const double dayDecimal = day + (hour - timeZone + (minute + second / 60.0) / 60.0) / 24.0;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year, where it cannot shift the months after it.
    if (month < 3) {
        month += 12;
        --year;
    }
    // The factor is 30.6001 rather than 30.6 so that products meant to be whole, such as 5 times
    // 30.6 = 153, cannot round to just below and floor one day short.
    double jd = std::floor(365.25 * (year + 4716.0)) + std::floor(30.6001 * (month + 1)) + dayDecimal - 1524.5;
    // Later dates are Gregorian and lose the century leap days the Julian rule counted. 4 October
    // 1582 gives 2299159.5 and stays as it is. 15 October gives 2299170.5, and with a = 15 the
    // correction is 2 - 15 + 3 = -10, so the two dates become consecutive days.
    if (jd > 2299160.0) {
        const double a = std::floor(year / 100.0);
        jd += 2.0 - a + std::floor(a / 4.0);
    }
    return jd;
}

// Sums the small periodic wobble of the Earth's axis. It reads `julian_ephemeris_century`, which
// must be set before the call, and writes both nutation fields in degrees.
void nutation(SolarPositionInput& s) {
    const double t = s.julian_ephemeris_century;
    // The five angles are in degrees, and their order must match the columns of
    // `kNutationArguments`.
    const double x[5] = {
        cubic(1.0 / 189474.0, -0.0019142, 445267.11148, 297.85036, t),  // mean elongation of the moon
        cubic(-1.0 / 300000.0, -0.0001603, 35999.05034, 357.52772, t),  // mean anomaly of the sun
        cubic(1.0 / 56250.0, 0.0086972, 477198.867398, 134.96298, t),   // mean anomaly of the moon
        cubic(1.0 / 327270.0, -0.0036825, 483202.017538, 93.27191, t),  // argument of latitude of the moon
        cubic(1.0 / 450000.0, 0.0020708, -1934.136261, 125.04452, t),   // ascending node of the moon
    };
    double psi = 0.0, epsilon = 0.0;
    // Row i of the argument table belongs to row i of the coefficient table. The loop's length
    // comes from the first alone, so a term must be added to or removed from both.
    for (size_t i = 0; i < sizeof kNutationArguments / sizeof kNutationArguments[0]; ++i) {
        double argument = 0.0;
        for (int j = 0; j < 5; ++j) argument += x[j] * kNutationArguments[i][j];
        argument = rad(argument);
        psi += (kNutationCoefficients[i][0] + t * kNutationCoefficients[i][1]) * std::sin(argument);
        epsilon += (kNutationCoefficients[i][2] + t * kNutationCoefficients[i][3]) * std::cos(argument);
    }
    // The sums are in 0.0001 arcseconds, and 10000 times 3600 of those make a degree. At t = 0 the
    // first and largest term is -171996 sin(125.04 degrees), which comes to about -0.0039 degrees.
    s.nutation_longitude = psi / 36000000.0;
    s.nutation_obliquity = epsilon / 36000000.0;
}

// A polynomial in units of ten millennia, with coefficients from the constant upwards. The result
// is in arcseconds: the constant 84381.448 is about 23.44 degrees.
double meanObliquity(double millennia) {
    const double u = millennia / 10.0;
    const double c[] = {84381.448, -4680.93, -1.55, 1999.25, -51.38, -249.67, -39.05, 7.12, 27.87, 5.79, 2.45};
    double result = 0.0, power = 1.0;
    for (double k : c) {
        result += k * power;
        power *= u;
    }
    return result;
}

}  // namespace

// Validation comes before any write, so a non-zero code leaves the struct exactly as it was passed
// in.
int solarPosition(SolarPositionInput& s) {
    const int code = validate(s);
    if (code != 0) return code;

    s.julian_day = julianDay(s.year, s.month, s.day, s.hour, s.minute, s.second, s.time_zone);
    // Two clocks run from here on. The plain Julian values follow universal time and drive the
    // Earth's rotation, while the ephemeris values add `delta_t` and drive the orbit and nutation.
    // A `delta_t` of 64 seconds moves the second clock by 0.00074 days.
    s.julian_century = (s.julian_day - 2451545.0) / 36525.0;
    s.julian_ephemeris_day = s.julian_day + s.delta_t / 86400.0;
    s.julian_ephemeris_century = (s.julian_ephemeris_day - 2451545.0) / 36525.0;
    s.julian_ephemeris_millennium = s.julian_ephemeris_century / 10.0;

    const double jme = s.julian_ephemeris_millennium;
    // The longitude has to be wrapped because its linear term alone adds about 6283 radians, a
    // thousand turns, per millennium. The latitude stays close to zero and needs no wrapping.
    s.heliocentric_longitude = limitDegrees(deg(periodicSum(kLongitudeTerms, jme)));
    s.heliocentric_latitude = deg(periodicSum(kLatitudeTerms, jme));
    s.earth_radius = periodicSum(kRadiusTerms, jme);
    // Seen from the Earth, the sun lies in the direction opposite to the Earth's place as seen
    // from the sun: the longitude turns by half a circle and the latitude changes sign.
    s.geocentric_longitude = limitDegrees(s.heliocentric_longitude + 180.0);
    s.geocentric_latitude = -s.heliocentric_latitude;

    nutation(s);
    s.mean_obliquity = meanObliquity(jme);
    // The mean obliquity is in arcseconds and the nutation already in degrees, so only the first
    // is divided.
    s.true_obliquity = s.mean_obliquity / 3600.0 + s.nutation_obliquity;
    // The shift from the Earth's motion during the light's travel, about -0.0057 degrees at a
    // distance of 1.
    s.aberration = -20.4898 / (3600.0 * s.earth_radius);
    s.apparent_longitude = s.geocentric_longitude + s.nutation_longitude + s.aberration;

    const double jc = s.julian_century;
    // The Earth turns 360.9856 degrees against the stars in a day, since it also has to catch up
    // with its own orbit. This uses universal time because it measures the actual rotation.
    s.mean_sidereal_time = limitDegrees(280.46061837 + 360.98564736629 * (s.julian_day - 2451545.0) +
                                        jc * jc * (0.000387933 - jc / 38710000.0));
    s.apparent_sidereal_time = s.mean_sidereal_time + s.nutation_longitude * std::cos(rad(s.true_obliquity));

    const double lambda = rad(s.apparent_longitude), epsilon = rad(s.true_obliquity);
    const double beta = rad(s.geocentric_latitude);
    // `atan2` keeps the quadrant that a plain arctangent of the quotient would lose, and the wrap
    // moves its negative half up to 180 to 360.
    s.right_ascension = limitDegrees(
        deg(std::atan2(std::sin(lambda) * std::cos(epsilon) - std::tan(beta) * std::sin(epsilon), std::cos(lambda))));
    s.declination =
        deg(std::asin(std::sin(beta) * std::cos(epsilon) + std::cos(beta) * std::sin(epsilon) * std::sin(lambda)));
    // Zero when the sun crosses the observer's meridian and growing westward, so 90 is about six
    // hours later. Adding the longitude relies on east being positive.
    s.hour_angle = limitDegrees(s.apparent_sidereal_time + s.longitude - s.right_ascension);

    // The observer stands on the flattened Earth at its elevation, not at the centre.
    s.horizontal_parallax = 8.794 / (3600.0 * s.earth_radius);
    const double latitude = rad(s.latitude), xi = rad(s.horizontal_parallax);
    const double delta = rad(s.declination), h = rad(s.hour_angle);
    // u is the latitude reduced for the flattening, and x and y are the observer's distances from
    // the axis and from the equatorial plane in equatorial radii. At sea level on the equator they
    // are 1 and 0; at the north pole they are about 0 and 0.9966.
    const double u = std::atan(kFlattening * std::tan(latitude));
    const double x = std::cos(u) + s.elevation / kEarthRadius * std::cos(latitude);
    const double y = kFlattening * std::sin(u) + s.elevation / kEarthRadius * std::sin(latitude);
    // Stays in radians because the declination below takes its cosine; only the stored field is in
    // degrees.
    const double deltaAlpha =
        std::atan2(-x * std::sin(xi) * std::sin(h), std::cos(delta) - x * std::sin(xi) * std::cos(h));
    s.parallax_right_ascension = deg(deltaAlpha);
    s.topocentric_right_ascension = s.right_ascension + s.parallax_right_ascension;
    s.topocentric_declination = deg(std::atan2((std::sin(delta) - y * std::sin(xi)) * std::cos(deltaAlpha),
                                               std::cos(delta) - x * std::sin(xi) * std::cos(h)));
    // The hour angle is sidereal time minus right ascension, so the parallax that was added to the
    // one is taken from the other.
    s.topocentric_hour_angle = s.hour_angle - s.parallax_right_ascension;

    const double deltaPrime = rad(s.topocentric_declination), hPrime = rad(s.topocentric_hour_angle);
    // Uses the observer's ordinary latitude, not the reduced u, because height is measured from
    // the local horizon.
    s.elevation_uncorrected = deg(std::asin(std::sin(latitude) * std::sin(deltaPrime) +
                                            std::cos(latitude) * std::cos(deltaPrime) * std::cos(hPrime)));
    const double e0 = s.elevation_uncorrected;
    // The first two factors are 1 at 1010 millibars and 10 degrees Celsius, and the 60 turns
    // arcminutes into degrees. Under those conditions an uncorrected elevation of 10 degrees is
    // raised by about 0.09.
    s.refraction = (s.pressure / 1010.0) * (283.0 / (273.0 + s.temperature)) * 1.02 /
                   (60.0 * std::tan(rad(e0 + 10.3 / (e0 + 5.11))));
    s.topocentric_elevation = e0 + s.refraction;
    // Exceeds 90 once the sun is below the horizon.
    s.zenith = 90.0 - s.topocentric_elevation;
    s.azimuth_astronomical = deg(std::atan2(
        std::sin(hPrime), std::cos(hPrime) * std::sin(latitude) - std::tan(deltaPrime) * std::cos(latitude)));
    s.azimuth = s.azimuth_astronomical + 180.0;
    return 0;
}

int SunAngles::calculate(int day, int month, int year, int hour, int minute, int second, int timeZone, float latitude,
                         float longitude) {
    // Fields not set here keep their zero defaults. Zero pressure cancels the refraction term, and
    // zero `delta_t` makes both clocks in `solarPosition` agree. The zone is an int, so only whole
    // hours can be given.
    SolarPositionInput input;
    input.year = year;
    input.month = month;
    input.day = day;
    input.hour = hour;
    input.minute = minute;
    input.second = second;
    input.time_zone = static_cast<float>(timeZone);
    input.latitude = latitude;
    input.longitude = longitude;
    const int code = solarPosition(input);
    if (code != 0) return code;
    theta = static_cast<float>(input.zenith * kSolarPositionPi / 180.0);
    // The quarter turn puts a sun due south at pi / 2 and one due west at pi. The value runs from
    // -pi / 2 to 3 pi / 2 and is not wrapped.
    phi = static_cast<float>(input.azimuth_astronomical * kSolarPositionPi / 180.0 + kSolarPositionPi / 2.0);
    return 0;
}

// Nothing is validated and there is no result code; `theta` and `phi` are overwritten on each
// call.
void SunAngles::calculateApproximate(float standardTime, int dayOfYear, float latitude, float standardMeridian,
                                     float longitude) {
    const float pi = static_cast<float>(kSolarPositionPi);
    const float j = static_cast<float>(dayOfYear);
    // Turns clock time into solar time, in hours. The two sines follow the yearly drift of the sun
    // against the clock, and each 15 degrees from the zone's meridian is an hour. The sign suits
    // longitudes counted positive westward, unlike `calculate`: meridian 75 and longitude 80 give
    // -1/3 hour, a later noon.
    const float t = standardTime + 0.170f * std::sin(4.0f * pi * (j - 80.0f) / 373.0f) -
                    0.129f * std::sin(2.0f * pi * (j - 8.0f) / 355.0f) + (standardMeridian - longitude) / 15.0f;
    // The sun's declination in radians: zero on day 81 and at its peak of 0.4093, about 23.45
    // degrees, on day 173.
    const float declination = 0.4093f * std::sin(2.0f * pi * (j - 81.0f) / 368.0f);
    const float l = latitude * pi / 180.0f;
    const float hour = pi * t / 12.0f;
    // The hour is counted from midnight, so its cosine is -1 at noon, which is why the second
    // product is subtracted. At solar noon the angle becomes the gap between latitude and
    // declination: 45 and 23.45 degrees give 21.55.
    theta = pi / 2.0f -
            std::asin(std::sin(l) * std::sin(declination) - std::cos(l) * std::cos(declination) * std::cos(hour));
    phi = std::atan(-std::cos(declination) * std::sin(hour) /
                    (std::cos(l) * std::sin(declination) - std::sin(l) * std::cos(declination) * std::cos(hour)));
}
