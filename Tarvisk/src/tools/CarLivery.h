// A car class's livery: where each face of its body lies in the livery
// picture (a projection by the way the face looks: each side, the top, the
// nose, the tail and the underside have their own part of the picture, at one
// scale, so nothing is stretched), and the picture itself, painted from the
// same profile: light paint that the vehicle file's colours tint, dark
// glass where the windows are, two stripes over the bonnet, roof and boot, a
// sill stripe, dark bumpers and a number on a roundel on each door. All in
// the car's axes (x right, y up, z forward), in metres; the picture's v runs
// down from its top.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CarMeshes.h"

namespace car_livery {

using car_meshes::CarProfile;
using ms3d_writer::MsGroup;
using ms3d_writer::Vec3;

constexpr int kEdge = 512;                // the picture is square
constexpr double kPixelsPerMetre = 96.0;  // on every part of it
// The rows of the parts: the right side, the left side, the top; the nose and the tail share a band below.
constexpr int kRightRow = 0, kLeftRow = 108, kTopRow = 216, kEndRow = 392;
constexpr int kTailColumn = 200, kUnderColumn = 400;

// Texel levels (of 255) the paint colours multiply.
constexpr uint8_t kPaint = 232, kDark = 34, kGlass = 20, kRoundel = 255;

struct Livery {
    int number;  // the car's number on its doors, 0 to 99
};

// An empty text when the livery can be painted on the profile, else what is wrong with it.
inline std::string validate(const CarProfile& p, const Livery& l) {
    if (l.number < 0 || l.number > 99) return "the car's number must be 0 to 99";
    if (2.0 * p.halfLength * kPixelsPerMetre > kUnderColumn - 1) return "the car is too long for its livery picture";
    if ((p.roofLimit - p.bottom) * kPixelsPerMetre > kLeftRow - kRightRow - 1)
        return "the car is too tall for its livery";
    if (2.0 * p.halfWidth * kPixelsPerMetre > kEndRow - kTopRow - 1)
        return "the car is too wide for its livery picture";
    return "";
}

// Which part of the picture a face of this normal lies in.
enum class Part { Right, Left, Top, Under, Nose, Tail };

inline Part partOf(Vec3 n) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az) return n.x > 0.0f ? Part::Right : Part::Left;
    if (ay >= az) return n.y > 0.0f ? Part::Top : Part::Under;
    return n.z > 0.0f ? Part::Nose : Part::Tail;
}

// The picture's pixel (column, row) of a body point on the given part. Seen from the car's right the nose is on
// the left of the picture, from its left on the right, so both doors' numbers read forwards.
inline std::array<double, 2> pixelOf(const CarProfile& p, Part part, Vec3 q) {
    const double k = kPixelsPerMetre, l = p.halfLength, w = p.halfWidth, top = p.roofLimit;
    switch (part) {
    case Part::Right: return {(l - q.z) * k, kRightRow + (top - q.y) * k};
    case Part::Left: return {(q.z + l) * k, kLeftRow + (top - q.y) * k};
    case Part::Top: return {(l - q.z) * k, kTopRow + (q.x + w) * k};
    case Part::Nose: return {(q.x + w) * k, kEndRow + (top - q.y) * k};
    case Part::Tail: return {kTailColumn + (w - q.x) * k, kEndRow + (top - q.y) * k};
    case Part::Under: break;
    }
    return {kUnderColumn + 50.0, kEndRow + 50.0};
}

// Gives every triangle of the body its place in the livery picture.
inline void mapBody(MsGroup& body, const CarProfile& p) {
    for (ms3d_writer::MsTriangle& t : body.triangles) {
        const Part part = partOf(t.normal);
        for (int c = 0; c < 3; ++c) {
            const std::array<double, 2> px = pixelOf(p, part, t.corners[c]);
            t.s[c] = static_cast<float>(px[0] / kEdge);
            t.t[c] = static_cast<float>(px[1] / kEdge);
        }
    }
}

// ---- the wheel ----

// The wheel's picture: a dark tyre half and a light metal half; every face lies in the middle of one half by
// its distance from the axle, the tyre's beyond the rim.
constexpr int kWheelEdge = 8;
constexpr uint8_t kTyre = 30, kRim = 190;

inline void mapWheel(MsGroup& wheel, double rimRadius) {
    for (ms3d_writer::MsTriangle& t : wheel.triangles) {
        const Vec3 c = car_meshes::lerp(t.corners[0], car_meshes::lerp(t.corners[1], t.corners[2], 0.5f), 1.0f / 3.0f);
        const bool tyre = std::sqrt(c.y * c.y + c.z * c.z) > rimRadius + 0.01;
        for (int k = 0; k < 3; ++k) {
            t.s[k] = tyre ? 0.25f : 0.75f;
            t.t[k] = 0.5f;
        }
    }
}

inline std::vector<uint8_t> paintWheel() {
    std::vector<uint8_t> grey(static_cast<size_t>(kWheelEdge) * kWheelEdge);
    for (int y = 0; y < kWheelEdge; ++y) {
        for (int x = 0; x < kWheelEdge; ++x)
            grey[static_cast<size_t>(y) * kWheelEdge + x] = x < kWheelEdge / 2 ? kTyre : kRim;
    }
    return grey;
}

// ---- the picture ----

// The digits as five rows of three cells.
inline const char* digitRow(int digit, int row) {
    static const char* const rows[10][5] = {{"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
                                            {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
                                            {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
                                            {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."},
                                            {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"}};
    return rows[digit][row];
}

// The door roundel's centre on a side (along z, up y) and its radius, in metres.
struct Roundel {
    double z, y, radius;
};
inline Roundel roundelOf(const CarProfile& p) {
    // Between the wheels, half way up the lower body under the cabin's foot.
    const double z = 0.5 * (p.cabin.baseRearZ + p.cabin.baseFrontZ);
    const double y = 0.5 * (p.bottom + car_meshes::topAt(p, z)) + 0.02;
    const double radius = std::min(0.26, 0.42 * (car_meshes::topAt(p, z) - p.bottom));
    return {z, y, radius};
}

// Grey levels of the picture, row by row (kEdge x kEdge).
inline std::vector<uint8_t> paint(const CarProfile& p, const Livery& l) {
    std::vector<uint8_t> grey(static_cast<size_t>(kEdge) * kEdge, kPaint);
    const auto put = [&](double column, double row, uint8_t level) {
        const long x = std::lround(column), y = std::lround(row);
        if (x >= 0 && y >= 0 && x < kEdge && y < kEdge) grey[static_cast<size_t>(y) * kEdge + x] = level;
    };
    const double k = kPixelsPerMetre;
    const car_meshes::Cabin& c = p.cabin;
    const double belt = c.baseY + 0.25 * (c.roofY - c.baseY), eave = c.roofY - 0.05;
    const auto cabinZ = [&](double y, bool front) {
        const double t = (y - c.baseY) / (c.roofY - c.baseY);
        return front ? c.baseFrontZ + (c.roofFrontZ - c.baseFrontZ) * t : c.baseRearZ + (c.roofRearZ - c.baseRearZ) * t;
    };
    const auto cabinW = [&](double y) {
        return c.baseHalfWidth + (c.roofHalfWidth - c.baseHalfWidth) * (y - c.baseY) / (c.roofY - c.baseY);
    };
    const Roundel r = roundelOf(p);
    // Each side, by its own points.
    for (Part side : {Part::Right, Part::Left}) {
        for (double z = -p.halfLength; z <= p.halfLength; z += 0.5 / k) {
            for (double y = p.bottom; y <= p.roofLimit; y += 0.5 / k) {
                const std::array<double, 2> px = pixelOf(p, side, car_meshes::v3(0, y, z));
                uint8_t level = kPaint;
                const bool window =
                    y > belt + 0.02 && y < eave - 0.02 && z > cabinZ(y, false) + 0.03 && z < cabinZ(y, true) - 0.03;
                if (window) level = kGlass;
                if (y < p.bottom + 0.14 && std::fabs(z) > p.halfLength - 0.16) level = kDark;  // the bumpers' ends
                if (y > p.bottom + 0.03 && y < p.bottom + 0.12) level = kDark;                 // the sill stripe
                const double dz = z - r.z, dy = y - r.y, d = std::sqrt(dz * dz + dy * dy);
                if (d < r.radius) level = d > r.radius - 0.025 ? kDark : kRoundel;
                put(px[0], px[1], level);
            }
        }
    }
    // The top: windows on the screens, the stripes over the rest.
    for (double z = -p.halfLength; z <= p.halfLength; z += 0.5 / k) {
        for (double x = -p.halfWidth; x <= p.halfWidth; x += 0.5 / k) {
            const std::array<double, 2> px = pixelOf(p, Part::Top, car_meshes::v3(x, 0, z));
            uint8_t level = kPaint;
            const double ax = std::fabs(x);
            if (ax > 0.1 && ax < 0.26) level = kDark;
            const bool screen = z > cabinZ(eave, true) && z < cabinZ(belt, true) - 0.03;
            const bool rearScreen = z < cabinZ(eave, false) && z > cabinZ(belt, false) + 0.03;
            if ((screen || rearScreen) && ax < cabinW(belt) - 0.08) level = kGlass;
            put(px[0], px[1], level);
        }
    }
    // The nose and the tail: dark bumpers and grille, the rest paint; the screens seen end on are glass.
    for (Part end : {Part::Nose, Part::Tail}) {
        for (double x = -p.halfWidth; x <= p.halfWidth; x += 0.5 / k) {
            for (double y = p.bottom; y <= p.roofLimit; y += 0.5 / k) {
                const std::array<double, 2> px = pixelOf(p, end, car_meshes::v3(x, y, 0));
                uint8_t level = kPaint;
                if (y < p.bottom + 0.14) level = kDark;
                if (end == Part::Nose && std::fabs(x) < p.halfWidth - 0.34 && y > p.bottom + 0.2 && y < p.bottom + 0.3)
                    level = kDark;
                if (y > belt + 0.02 && y < eave - 0.02 && std::fabs(x) < cabinW(y) - 0.08) level = kGlass;
                put(px[0], px[1], level);
            }
        }
    }
    // The underside is dark.
    for (int y = kEndRow; y < kEdge; ++y) {
        for (int x = kUnderColumn; x < kEdge; ++x) grey[static_cast<size_t>(y) * kEdge + x] = kDark;
    }
    // The number on each roundel: one or two digits of five rows, upright and reading forwards on both sides.
    const std::string text = std::to_string(l.number);
    const double cell = 1.3 * r.radius / 5.0;
    const double width = cell * (4.0 * static_cast<double>(text.size()) - 1.0);
    for (Part side : {Part::Right, Part::Left}) {
        const std::array<double, 2> centre = pixelOf(p, side, car_meshes::v3(0, r.y, r.z));
        const double left = centre[0] - 0.5 * width * k, top = centre[1] - 2.5 * cell * k;
        for (size_t d = 0; d < text.size(); ++d) {
            for (int row = 0; row < 5; ++row) {
                for (int col = 0; col < 3; ++col) {
                    if (digitRow(text[d] - '0', row)[col] != '#') continue;
                    const double x0 = left + (4.0 * static_cast<double>(d) + col) * cell * k;
                    const double y0 = top + row * cell * k;
                    for (double y = y0; y < y0 + cell * k; y += 0.5) {
                        for (double x = x0; x < x0 + cell * k; x += 0.5) put(x, y, kDark);
                    }
                }
            }
        }
    }
    return grey;
}

// ---- the specular maps ----

// How much of the sky a part of the picture reflects (the car techniques read the map's red channel): the glass
// the most, the paint and the roundels less, the dark trim, the number and the underside little; on the wheel,
// the metal rim much and the tyre hardly.
constexpr uint8_t kGlassShine = 250, kPaintShine = 150, kDarkShine = 40, kRimShine = 210, kTyreShine = 16;

inline uint8_t shineOf(uint8_t level) {
    switch (level) {
    case kGlass: return kGlassShine;
    case kPaint:
    case kRoundel: return kPaintShine;
    case kRim: return kRimShine;
    case kTyre: return kTyreShine;
    default: return kDarkShine;
    }
}

// The specular map of a picture, texel for texel, by what each texel of it paints.
inline std::vector<uint8_t> shine(const std::vector<uint8_t>& grey) {
    std::vector<uint8_t> out(grey.size());
    for (size_t i = 0; i < grey.size(); ++i) out[i] = shineOf(grey[i]);
    return out;
}

}  // namespace car_livery
