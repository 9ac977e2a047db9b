#include "Graphics/gfx/techniques/post/SMAATables.h"

#include <algorithm>
#include <cmath>

namespace smaa {
namespace {

float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
Area add(Area a, Area b) { return {a.first + b.first, a.second + b.second}; }
Area half(Area a) { return {a.first / 2.0f, a.second / 2.0f}; }

// U shapes: short ones are rounded (the square root of the area, halved),
// long ones keep the straight line.
Area smoothArea(float d, Area a1, Area a2) {
    const float p = saturate(d / kSmoothMaxDistance);
    auto round = [&](float a) { return lerp(std::sqrt(a * 2.0f) * 0.5f, a, p); };
    return {round(a1.first) + round(a2.first), round(a1.second) + round(a2.second)};
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(saturate(v) * 255.0f)); }

// Whether the point lies on the covered side of the line p1 -> p2.
bool inside(float p1x, float p1y, float p2x, float p2y, float x, float y) {
    if (p1x == p2x && p1y == p2y) return true;
    const float xm = (p1x + p2x) / 2.0f, ym = (p1y + p2y) / 2.0f;
    const float a = p2y - p1y, b = p1x - p2x;
    return a * (x - xm) + b * (y - ym) > 0.0f;
}

// The covered share of the pixel with corner (px, py), counted on a grid.
float countedArea(float p1x, float p1y, float p2x, float p2y, float px, float py) {
    int count = 0;
    for (int x = 0; x < kDiagSamples; ++x)
        for (int y = 0; y < kDiagSamples; ++y) {
            const float ox = static_cast<float>(x) / (kDiagSamples - 1);
            const float oy = static_cast<float>(y) / (kDiagSamples - 1);
            if (inside(p1x, p1y, p2x, p2y, px + ox, py + oy)) ++count;
        }
    return static_cast<float>(count) / (kDiagSamples * kDiagSamples);
}

// A diagonal line's areas for the pixel `left` steps along it and the one
// opposite; an end with a crossing edge moves by the sub-sample offset.
Area diagLine(int pattern, float p1x, float p1y, float p2x, float p2y, int left, const float offset[2]) {
    if (kDiagEdges[pattern][0] > 0) p1x += offset[0], p1y += offset[1];
    if (kDiagEdges[pattern][1] > 0) p2x += offset[0], p2y += offset[1];
    const float l = static_cast<float>(left);
    const float a1 = countedArea(p1x, p1y, p2x, p2y, 1.0f + l, l);
    const float a2 = countedArea(p1x, p1y, p2x, p2y, 1.0f + l, 1.0f + l);
    return {1.0f - a1, a2};
}

}  // namespace

Area lineArea(float p1x, float p1y, float p2x, float p2y, int x) {
    const float dx = p2x - p1x, dy = p2y - p1y;
    const float x1 = static_cast<float>(x), x2 = x1 + 1.0f;
    const float y1 = p1y + dy * (x1 - p1x) / dx;
    const float y2 = p1y + dy * (x2 - p1x) / dx;
    const bool within = (x1 >= p1x && x1 < p2x) || (x2 > p1x && x2 <= p2x);
    if (!within) return {0.0f, 0.0f};
    const bool trapezoid =
        std::copysign(1.0f, y1) == std::copysign(1.0f, y2) || std::fabs(y1) < 1e-4f || std::fabs(y2) < 1e-4f;
    if (trapezoid) {
        const float a = (y1 + y2) / 2.0f;
        return a < 0.0f ? Area{std::fabs(a), 0.0f} : Area{0.0f, std::fabs(a)};
    }
    // The line crosses the edge inside the pixel: two triangles, one each side.
    const float xm = -p1y * dx / dy + p1x;
    const float frac = xm - std::floor(xm);
    const float a1 = xm > p1x ? y1 * frac / 2.0f : 0.0f;
    const float a2 = xm < p2x ? y2 * (1.0f - frac) / 2.0f : 0.0f;
    const float a = std::fabs(a1) > std::fabs(a2) ? a1 : -a2;
    return a < 0.0f ? Area{std::fabs(a1), std::fabs(a2)} : Area{std::fabs(a2), std::fabs(a1)};
}

Area orthoArea(int pattern, int left, int right, float offset) {
    const float d = static_cast<float>(left + right + 1);
    // The ends of the line: o1 above the edge, o2 below it.
    const float o1 = 0.5f + offset;
    const float o2 = 0.5f + offset - 1.0f;
    const float m = d / 2.0f;
    switch (pattern) {
    case 1:  // a step down at the left end
        return left <= right ? lineArea(0, o2, m, 0, left) : Area{0, 0};
    case 2:  // a step down at the right end
        return left >= right ? lineArea(m, 0, d, o2, left) : Area{0, 0};
    case 3:  // U open upwards
        return smoothArea(d, lineArea(0, o2, m, 0, left), lineArea(m, 0, d, o2, left));
    case 4:  // a step up at the left end
        return left <= right ? lineArea(0, o1, m, 0, left) : Area{0, 0};
    case 6:  // Z: up at the left, down at the right
        if (std::fabs(offset) > 0.0f) {
            const Area a1 = lineArea(0, o1, d, o2, left);
            const Area a2 = add(lineArea(0, o1, m, 0, left), lineArea(m, 0, d, o2, left));
            return half(add(a1, a2));
        }
        return lineArea(0, o1, d, o2, left);
    case 7: return lineArea(0, o1, d, o2, left);
    case 8:  // a step up at the right end
        return left >= right ? lineArea(m, 0, d, o1, left) : Area{0, 0};
    case 9:  // Z: down at the left, up at the right
        if (std::fabs(offset) > 0.0f) {
            const Area a1 = lineArea(0, o2, d, o1, left);
            const Area a2 = add(lineArea(0, o2, m, 0, left), lineArea(m, 0, d, o1, left));
            return half(add(a1, a2));
        }
        return lineArea(0, o2, d, o1, left);
    case 11: return lineArea(0, o2, d, o1, left);
    case 12:  // U open downwards
        return smoothArea(d, lineArea(0, o1, m, 0, left), lineArea(m, 0, d, o1, left));
    case 13: return lineArea(0, o2, d, o1, left);
    case 14: return lineArea(0, o1, d, o2, left);
    default:  // 0, 5, 10, 15: no line to follow
        return {0.0f, 0.0f};
    }
}

Area diagArea(int pattern, int left, int right, const float offset[2]) {
    const float d = static_cast<float>(left + right + 1);
    // The ends of diagonal lines are not known from the crossing edges alone,
    // so most patterns blend the two lines they could be.
    auto line = [&](float ax, float ay, float bx, float by) { return diagLine(pattern, ax, ay, bx, by, left, offset); };
    auto blend = [](Area a, Area b) { return half(add(a, b)); };
    switch (pattern) {
    case 0: return blend(line(1, 1, 1 + d, 1 + d), line(1, 0, 1 + d, d));
    case 1: return blend(line(1, 0, d, d), line(1, 0, 1 + d, d));
    case 2: return blend(line(0, 0, 1 + d, d), line(1, 0, 1 + d, d));
    case 3: return line(1, 0, 1 + d, d);
    case 4: return blend(line(1, 1, d, 1 + d), line(1, 1, 1 + d, 1 + d));
    case 5: return blend(line(1, 1, d, 1 + d), line(1, 0, 1 + d, d));
    case 6: return line(1, 1, 1 + d, d);
    case 7: return blend(line(1, 1, 1 + d, d), line(1, 0, 1 + d, d));
    case 8: return blend(line(0, 0, 1 + d, 1 + d), line(1, 0, 1 + d, 1 + d));
    case 9: return line(1, 0, 1 + d, 1 + d);
    case 10: return blend(line(0, 0, 1 + d, 1 + d), line(1, 0, 1 + d, d));
    case 11: return blend(line(1, 0, 1 + d, 1 + d), line(1, 0, 1 + d, d));
    case 12: return line(1, 1, 1 + d, 1 + d);
    case 13: return blend(line(1, 1, 1 + d, 1 + d), line(1, 0, 1 + d, 1 + d));
    case 14: return blend(line(1, 1, 1 + d, 1 + d), line(1, 1, 1 + d, d));
    default: return blend(line(1, 1, 1 + d, 1 + d), line(1, 0, 1 + d, d));
    }
}

std::vector<uint8_t> generateAreaTable(bool allOffsets) {
    const int height = allOffsets ? kAreaHeightFull : kAreaHeightSingle;
    std::vector<uint8_t> table(static_cast<size_t>(kAreaWidth) * height * 2, 0);
    auto put = [&](int x, int y, Area a) {
        const size_t at = (static_cast<size_t>(y) * kAreaWidth + x) * 2;
        table[at] = toByte(a.first);
        table[at + 1] = toByte(a.second);
    };
    const int orthoBlocks = allOffsets ? 7 : 1;
    for (int block = 0; block < orthoBlocks; ++block)
        for (int pattern = 0; pattern < 16; ++pattern)
            for (int left = 0; left < kOrthoTile; ++left)
                for (int right = 0; right < kOrthoTile; ++right) {
                    // The texels step by the square root of the distance, which
                    // keeps short lines, the common ones, precise.
                    const Area a = orthoArea(pattern, left * left, right * right, kOrthoOffsets[block]);
                    put(kOrthoEdges[pattern][0] * kOrthoTile + left,
                        block * kAreaBlock + kOrthoEdges[pattern][1] * kOrthoTile + right, a);
                }
    const int diagBlocks = allOffsets ? 5 : 1;
    for (int block = 0; block < diagBlocks; ++block)
        for (int pattern = 0; pattern < 16; ++pattern)
            for (int left = 0; left < kDiagTile; ++left)
                for (int right = 0; right < kDiagTile; ++right) {
                    const Area a = diagArea(pattern, left, right, kDiagOffsets[block]);
                    put(kAreaBlock + kDiagEdges[pattern][0] * kDiagTile + left,
                        block * kAreaBlock + kDiagEdges[pattern][1] * kDiagTile + right, a);
                }
    return table;
}

int searchCode(int e0, int e1, int e2, int e3) { return e0 + 3 * e1 + 7 * e2 + 21 * e3; }

std::vector<uint8_t> generateSearchTable() {
    std::vector<uint8_t> table(kSearchTableSize, 0);
    // left: the crossing flags of the two texels (both rows), top: their edge
    // flags, as the search's bilinear fetch mixes them.
    auto deltaLeft = [](const int left[4], const int top[4]) {
        int d = 0;
        if (top[3] == 1) ++d;
        if (d == 1 && top[2] == 1 && left[1] != 1 && left[3] != 1) ++d;
        return d;
    };
    auto deltaRight = [](const int left[4], const int top[4]) {
        int d = 0;
        if (top[3] == 1 && left[1] != 1 && left[3] != 1) ++d;
        if (d == 1 && top[2] == 1 && left[0] != 1 && left[2] != 1) ++d;
        return d;
    };
    for (int l = 0; l < 16; ++l)
        for (int t = 0; t < 16; ++t) {
            const int left[4] = {l & 1, (l >> 1) & 1, (l >> 2) & 1, (l >> 3) & 1};
            const int top[4] = {t & 1, (t >> 1) & 1, (t >> 2) & 1, (t >> 3) & 1};
            const int x = searchCode(left[0], left[1], left[2], left[3]);
            const int y = searchCode(top[0], top[1], top[2], top[3]);
            table[static_cast<size_t>(y) * kSearchWidth + x] = static_cast<uint8_t>(deltaLeft(left, top));
            table[static_cast<size_t>(y) * kSearchWidth + 33 + x] = static_cast<uint8_t>(deltaRight(left, top));
        }
    return table;
}

uint64_t checksum(const uint8_t* bytes, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace smaa
