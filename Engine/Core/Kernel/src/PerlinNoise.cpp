/*
 * Generates gradient noise in one to three dimensions and sums it over octaves. init fills the
 * gradient tables and a shuffled index table; the noise functions call ensureTables before reading
 * them. Each noise function finds the lattice cell of a point, picks a gradient per corner through
 * the index table, and blends the corner contributions with a smooth curve. The octave functions
 * repeat this at changing frequency and weight.
 */
#include "Kernel/PerlinNoise.h"

#include <cmath>
#include <windows.h>

namespace {

// Wraps lattice indices into 0 to 255, so the noise repeats every 256 units along an axis.
const int BM = 0xFF;

// Yields multiples of 1/B from -1 up to, but not including, 1.
double randomGradient() {
    return static_cast<double>((crt_rand() % (PerlinNoise::B + PerlinNoise::B)) - PerlinNoise::B) / PerlinNoise::B;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring cells join without a
// crease; 0.25 becomes 0.15625.
double sCurve(double t) { return t * t * (3.0 - 2.0 * t); }

double lerp(double t, double a, double b) { return a + t * (b - a); }

// Lattice cell and offsets along one axis; truncation, so coordinates are
// expected above -N.
void setup(double v, int& b0, int& b1, double& r0, double& r1) {
    const double t = v + PerlinNoise::N;
    const int it = static_cast<int>(t);
    b0 = it & BM;
    b1 = (b0 + 1) & BM;
    r0 = t - it;
    // The offset from the upper lattice point is zero or negative: a fraction of 0.25 gives r0 =
    // 0.25 and r1 = -0.75.
    r1 = r0 - 1.0;
}

}  // namespace

// The tables depend on the order of the crt_rand calls, so moving a draw changes the noise pattern
// for the same random sequence.
void PerlinNoise::init() {
    int i;
    for (i = 0; i < B; ++i) {
        p_[i] = i;
        g1_[i] = randomGradient();
        for (int j = 0; j < 2; ++j) g2_[i][j] = randomGradient();
        const double l2 = std::sqrt(g2_[i][0] * g2_[i][0] + g2_[i][1] * g2_[i][1]);
        // All components can be drawn as 0; such a gradient stays zero instead of being divided by
        // zero.
        if (l2 != 0.0) {
            g2_[i][0] /= l2;
            g2_[i][1] /= l2;
        }
        for (int j = 0; j < 3; ++j) g3_[i][j] = randomGradient();
        const double l3 = std::sqrt(g3_[i][0] * g3_[i][0] + g3_[i][1] * g3_[i][1] + g3_[i][2] * g3_[i][2]);
        if (l3 != 0.0) {
            for (int j = 0; j < 3; ++j) g3_[i][j] /= l3;
        }
    }
    // Swapping keeps p_ a permutation: each index from 0 to B - 1 still occurs once.
    for (i = B - 1; i > 0; --i) {
        const int j = crt_rand() % B;
        const int k = p_[i];
        p_[i] = p_[j];
        p_[j] = k;
    }
    // Repeats the tables behind themselves so that sums such as p_[bx0] + by0 can be used as an
    // index without wrapping. The loop must ascend: its last two passes read entries that the
    // first two wrote.
    for (i = 0; i < B + 2; ++i) {
        p_[B + i] = p_[i];
        g1_[B + i] = g1_[i];
        for (int j = 0; j < 2; ++j) g2_[B + i][j] = g2_[i][j];
        for (int j = 0; j < 3; ++j) g3_[B + i][j] = g3_[i][j];
    }
}

// The result is 0 at whole numbers, where rx0 and the blend weight are both 0.
double PerlinNoise::noise1(double x) {
    ensureTables();
    int bx0, bx1;
    double rx0, rx1;
    setup(x, bx0, bx1, rx0, rx1);
    const double sx = sCurve(rx0);
    const double u = rx0 * g1_[p_[bx0]];
    const double v = rx1 * g1_[p_[bx1]];
    return lerp(sx, u, v);
}

double PerlinNoise::noise2(double x, double y) {
    ensureTables();
    int bx0, bx1, by0, by1;
    double rx0, rx1, ry0, ry1;
    setup(x, bx0, bx1, rx0, rx1);
    setup(y, by0, by1, ry0, ry1);
    const int i = p_[bx0];
    const int j = p_[bx1];
    // Chained lookups give each of the four corners its own gradient index; the first digit stands
    // for x, the second for y.
    const int b00 = p_[i + by0], b10 = p_[j + by0], b01 = p_[i + by1], b11 = p_[j + by1];
    const double sx = sCurve(rx0), sy = sCurve(ry0);
    auto at = [this](int b, double rx, double ry) { return rx * g2_[b][0] + ry * g2_[b][1]; };
    const double a = lerp(sx, at(b00, rx0, ry0), at(b10, rx1, ry0));
    const double b = lerp(sx, at(b01, rx0, ry1), at(b11, rx1, ry1));
    return lerp(sy, a, b);
}

double PerlinNoise::noise3(double x, double y, double z) {
    ensureTables();
    int bx0, bx1, by0, by1, bz0, bz1;
    double rx0, rx1, ry0, ry1, rz0, rz1;
    setup(x, bx0, bx1, rx0, rx1);
    setup(y, by0, by1, ry0, ry1);
    setup(z, bz0, bz1, rz0, rz1);
    const int i = p_[bx0];
    const int j = p_[bx1];
    const int b00 = p_[i + by0], b10 = p_[j + by0], b01 = p_[i + by1], b11 = p_[j + by1];
    const double sx = sCurve(rx0), sy = sCurve(ry0), sz = sCurve(rz0);
    auto at = [this](int b, double rx, double ry, double rz) {
        return rx * g3_[b][0] + ry * g3_[b][1] + rz * g3_[b][2];
    };
    // The z index is added directly when selecting the gradient, without another lookup in p_.
    double a = lerp(sx, at(b00 + bz0, rx0, ry0, rz0), at(b10 + bz0, rx1, ry0, rz0));
    double b = lerp(sx, at(b01 + bz0, rx0, ry1, rz0), at(b11 + bz0, rx1, ry1, rz0));
    // Keeps the result for the near z face before a and b are reused for the far one.
    const double c = lerp(sy, a, b);
    a = lerp(sx, at(b00 + bz1, rx0, ry0, rz1), at(b10 + bz1, rx1, ry0, rz1));
    b = lerp(sx, at(b01 + bz1, rx0, ry1, rz1), at(b11 + bz1, rx1, ry1, rz1));
    const double d = lerp(sy, a, b);
    return lerp(sz, c, d);
}

// With alpha = beta = 2 and n = 3 the weights are 1, 1/2 and 1/4 at frequencies 1, 2 and 4. The
// sum is not normalised, and n <= 0 gives 0. A beta above 1 moves negative coordinates towards the
// lower limit of setup.
double PerlinNoise::octaves1(double x, double alpha, double beta, int n) {
    double sum = 0.0, scale = 1.0;
    for (int i = 0; i < n; ++i) {
        sum += noise1(x) / scale;
        scale *= alpha;
        x *= beta;
    }
    return sum;
}

double PerlinNoise::octaves2(double x, double y, double alpha, double beta, int n) {
    double sum = 0.0, scale = 1.0;
    for (int i = 0; i < n; ++i) {
        sum += noise2(x, y) / scale;
        scale *= alpha;
        x *= beta;
        y *= beta;
    }
    return sum;
}

double PerlinNoise::octaves3(double x, double y, double z, double alpha, double beta, int n) {
    double sum = 0.0, scale = 1.0;
    for (int i = 0; i < n; ++i) {
        sum += noise3(x, y, z) / scale;
        scale *= alpha;
        x *= beta;
        y *= beta;
        z *= beta;
    }
    return sum;
}
