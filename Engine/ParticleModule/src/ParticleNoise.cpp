/*
 * Samples a gradient noise that repeats every 128 cells and builds vector fields from it. The
 * constructor draws gradients, permutation and spin from one seed, so equal seeds give equal
 * fields; setTime then turns the gradients, and noise reads whatever setTime left.
 * ParticleNoiseField takes three channels from that single noise and returns them as a vector or
 * as their curl.
 */
#include "ParticleModule/ParticleNoise.h"

#include <cmath>

namespace {
constexpr float kTwoPi = 6.2831855f;

// Goes from 0 to 1 with zero first and second derivative at both ends, so neighbouring cells join
// without a crease; 0.5 gives 0.125 * (0.5 * -12 + 10) = 0.5.
double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

uint32_t rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// A cell index brought into 0 to 127; the noise repeats every 128 units.
int32_t wrap(int32_t i) { return i & (FlowNoise::kSize - 1); }

// Rodrigues' rotation; the axis must have length 1, as randomUnit returns it.
Point3D rotate(const Point3D& v, const Point3D& axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + axis.cross(v) * s + axis * (axis.dot(v) * (1.0f - c));
}
}  // namespace

uint32_t FlowNoise::hash(uint32_t k) {
    k ^= 0xBC602Fu;
    k *= 0x9E3779B9u;
    k ^= rotl(k, 6);
    k *= 0x9E3779B9u;
    return k + ((k >> 12) ^ (k << 5));
}

// Draws points in the cube from -1 to 1 and keeps the first inside the unit ball, since directions
// toward the cube's corners would otherwise be favoured. Each try uses three counter values, and
// the caller's counter moves on with them.
Point3D FlowNoise::randomUnit(uint32_t& c) const {
    for (;;) {
        const float x = 2.0f * random01(c) - 1.0f;
        const float y = 2.0f * random01(c + 1) - 1.0f;
        const float z = 2.0f * random01(c + 2) - 1.0f;
        c += 3;
        const float l2 = x * x + y * y + z * z;
        if (l2 > 0.0f && l2 <= 1.0f) {
            const float inv = 1.0f / std::sqrt(l2);
            return Point3D(x * inv, y * inv, z * inv);
        }
    }
}

FlowNoise::FlowNoise(uint32_t seed, float v) {
    uint32_t c = seed;
    for (int32_t i = 0; i < kSize; ++i) {
        gradient_[static_cast<size_t>(i)] = randomUnit(c);
        perm_[static_cast<size_t>(i)] = i;
    }
    // A Fisher-Yates shuffle: each j swaps with an index from 0 to j, so perm_ stays a permutation
    // of 0 to 127.
    for (int32_t j = 1; j < kSize; ++j) {
        const uint32_t other = hash(c) % static_cast<uint32_t>(j + 1);
        std::swap(perm_[static_cast<size_t>(j)], perm_[other]);
        ++c;
    }
    c = seed + 1024u;
    for (int32_t i = 0; i < kSize; ++i) {
        base_[static_cast<size_t>(i)] = gradient_[static_cast<size_t>(i)];
        spin_axis_[static_cast<size_t>(i)] = randomUnit(c);
        // From 1 - v/2 to 1 + v/2 turns per unit of time: with v = 0.2, 0.9 to 1.1 turns.
        spin_speed_[static_cast<size_t>(i)] = (1.0f - v / 2.0f + random01(c) * v) * kTwoPi;
        ++c;
    }
}

void FlowNoise::setTime(float t) {
    for (size_t i = 0; i < static_cast<size_t>(kSize); ++i) {
        // Turned from the base each time, not from the last result, so rounding does not build up
        // and times can be set in any order.
        gradient_[i] = rotate(base_[i], spin_axis_[i], spin_speed_[i] * t);
    }
}

double FlowNoise::noise(double x, double y, double z) const {
    const double X = std::floor(x), Y = std::floor(y), Z = std::floor(z);
    // Far-off or invalid coordinates give no flow rather than an out-of-range cell.
    if (!(std::fabs(X) < 1.0e9 && std::fabs(Y) < 1.0e9 && std::fabs(Z) < 1.0e9)) return 0.0;
    const int32_t xi = static_cast<int32_t>(X), yi = static_cast<int32_t>(Y), zi = static_cast<int32_t>(Z);
    const double fx = x - X, fy = y - Y, fz = z - Z;
    double c[2][2][2];
    for (int dx = 0; dx < 2; ++dx) {
        for (int dy = 0; dy < 2; ++dy) {
            for (int dz = 0; dz < 2; ++dz) {
                // The nested lookups make the gradient depend on all three cell indices. wrap
                // masks with 127, so negative cells work too: -1 gives 127.
                const int32_t g = perm_[static_cast<size_t>(wrap(
                    perm_[static_cast<size_t>(wrap(perm_[static_cast<size_t>(wrap(xi + dx))] + yi + dy))] + zi + dz))];
                const Point3D& G = gradient_[static_cast<size_t>(g)];
                c[dx][dy][dz] = G.x * (fx - dx) + G.y * (fy - dy) + G.z * (fz - dz);
            }
        }
    }
    const double u = fade(fx), v = fade(fy), w = fade(fz);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    const double x00 = lerp(c[0][0][0], c[1][0][0], u), x10 = lerp(c[0][1][0], c[1][1][0], u);
    const double x01 = lerp(c[0][0][1], c[1][0][1], u), x11 = lerp(c[0][1][1], c[1][1][1], u);
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

double ParticleNoiseField::channel(int c, double x, double y, double z) const {
    switch (c) {
    case 0: return noise_.noise(x, y, z);
    // The swapped axes and offsets read other places of the same noise, so the channels do not
    // move alike.
    case 1: return noise_.noise(y + 31.416, z - 47.853, x + 12.793);
    default: return noise_.noise(z - 233.145, x - 113.408, y - 185.31);
    }
}

Point3D ParticleNoiseField::vectorNoise(const Point3D& position, float scale, float amplitude) const {
    const Point3D p = position * (1.0f / scale);
    return Point3D(static_cast<float>(channel(0, p.x, p.y, p.z)), static_cast<float>(channel(1, p.x, p.y, p.z)),
                   static_cast<float>(channel(2, p.x, p.y, p.z))) *
           amplitude;
}

Point3D ParticleNoiseField::curlNoise(const Point3D& position, float scale, float amplitude) const {
    // The moved positions, their division by the scale and the channels' offsets are taken in double: in float,
    // a step of 0.0001 against coordinates of tens or hundreds (a level's, or a channel's offset of 233) is lost
    // to rounding, and the differences, no longer of one field, do not cancel into a divergence-free flow.
    const double e = step_;
    const double inv = 1.0 / static_cast<double>(scale);
    const double px = position.x, py = position.y, pz = position.z;
    auto N = [&](int c, double dx, double dy, double dz) {
        return channel(c, (px + dx) * inv, (py + dy) * inv, (pz + dz) * inv);
    };
    // Central differences divide by 2e: amplitude 1 and a step of 0.0001 give a factor of 5000.
    // The steps are in world units, so a larger scale gives a weaker flow.
    const double k = static_cast<double>(amplitude) / (2.0 * e);
    return Point3D(static_cast<float>(((N(2, 0, e, 0) - N(2, 0, -e, 0)) - (N(1, 0, 0, e) - N(1, 0, 0, -e))) * k),
                   static_cast<float>(((N(0, 0, 0, e) - N(0, 0, 0, -e)) - (N(2, e, 0, 0) - N(2, -e, 0, 0))) * k),
                   static_cast<float>(((N(1, e, 0, 0) - N(1, -e, 0, 0)) - (N(0, 0, e, 0) - N(0, 0, -e, 0))) * k));
}
