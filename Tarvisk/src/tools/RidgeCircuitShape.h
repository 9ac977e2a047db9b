// The shape of the ridge circuit, shared by the program that writes its
// media and the tests that read them back: a closed road through a cutting,
// its centre line a loop through nineteen points (a long south straight with
// the start line, a sweeping east bend, an S to the north, a climb of eight
// metres to the northern crest and the long drop back west), its floor
// flat across, and walls of rock three and a half metres high on both sides
// of the floor, the ground beyond them rising to hills. Everything stands
// above 0, where the terrain's collision has no holes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ridge_circuit {

constexpr uint32_t kSide = 257;
constexpr float kSpacing = 2.0f;
// The height grid covers [-kGridHalf, kGridHalf] in x and z.
constexpr float kGridHalf = 0.5f * static_cast<float>(kSide - 1) * kSpacing;
constexpr uint32_t kPanoramaSide = 513;
constexpr float kPanoramaSpacing = 8.0f;
// The asphalt's half width; the floor (asphalt and its sand shoulders) runs flat to kFloorHalf, and the first
// grid sample beyond it is kWall higher, so the wall stands within one grid spacing of the floor's edge.
constexpr float kRoadHalfWidth = 6.0f;
constexpr float kFloorHalf = 8.5f;
constexpr float kWall = 3.5f;
// Beyond the wall the ground rises to the hills over this distance.
constexpr float kRise = 50.0f;
// Cells whose normal is steeper than this (its y below) are rock.
constexpr float kRockNormalY = 0.92f;
// Beyond the grid the land falls to the sea floor over this distance.
constexpr float kCoastFall = 200.0f;
constexpr float kSeaFloor = -24.0f;
// The centre line is resampled this often (metres along it).
constexpr float kStationStep = 1.0f;

enum Channel : int { kGrass = 0, kSand = 1, kRock = 2, kRoad = 3 };

struct RoadPoint {
    float x, y, z;
};

// The loop's points in driving order, the start line at the first (where the straight runs along +x).
inline const std::vector<RoadPoint>& controlPoints() {
    static const std::vector<RoadPoint> points = {
        {0, 1.0f, -88},       {55, 1.0f, -88},        {99, 1.2f, -77},        {126.5f, 1.8f, -44},
        {129.8f, 2.6f, 0},    {110, 3.4f, 33},        {77, 4.0f, 44},         {49.5f, 4.6f, 55},
        {33, 5.5f, 82.5f},    {30.8f, 7.0f, 115.5f},  {11, 8.5f, 140.8f},     {-27.5f, 9.0f, 148.5f},
        {-66, 9.0f, 132},     {-96.8f, 8.0f, 101.2f}, {-112.2f, 6.0f, 60.5f}, {-116.6f, 4.0f, 11},
        {-110, 2.4f, -38.5f}, {-93.5f, 1.4f, -74.8f}, {-55, 1.0f, -88},
    };
    return points;
}

// A closed Catmull-Rom curve through the control points, sampled every kStationStep metres of its length
// from the start line on; the last station is the one before the start line again.
inline std::vector<RoadPoint> stations() {
    const std::vector<RoadPoint>& p = controlPoints();
    const size_t n = p.size();
    std::vector<RoadPoint> dense;
    constexpr int kSteps = 400;
    for (size_t i = 0; i < n; ++i) {
        const RoadPoint& p0 = p[(i + n - 1) % n];
        const RoadPoint& p1 = p[i];
        const RoadPoint& p2 = p[(i + 1) % n];
        const RoadPoint& p3 = p[(i + 2) % n];
        for (int s = 0; s < kSteps; ++s) {
            const float t = static_cast<float>(s) / kSteps, t2 = t * t, t3 = t2 * t;
            auto cr = [&](float a, float b, float c, float d) {
                return 0.5f * (2.0f * b + (-a + c) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 +
                               (-a + 3.0f * b - 3.0f * c + d) * t3);
            };
            dense.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y), cr(p0.z, p1.z, p2.z, p3.z)});
        }
    }
    std::vector<RoadPoint> out{dense.front()};
    float carried = 0.0f;
    for (size_t i = 0; i < dense.size(); ++i) {
        const RoadPoint& a = dense[i];
        const RoadPoint& b = dense[(i + 1) % dense.size()];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        float at = kStationStep - carried;
        while (at <= length) {
            const float f = at / length;
            out.push_back({a.x + f * dx, a.y + f * (b.y - a.y), a.z + f * dz});
            at += kStationStep;
        }
        carried = length - (at - kStationStep);
    }
    // The closing station falls within one step of the start: it is the start itself.
    const RoadPoint& last = out.back();
    if (std::hypot(last.x - out.front().x, last.z - out.front().z) < 0.5f * kStationStep) out.pop_back();
    return out;
}

class Shape {
public:
    explicit Shape(std::vector<RoadPoint> stations) : stations_(std::move(stations)) {}

    const std::vector<RoadPoint>& stationList() const { return stations_; }

    // The distance on the ground plane to the centre line, and the road's height at the nearest point of it.
    void nearest(float x, float z, float& distance, float& roadHeight) const {
        float best = 1e30f;
        roadHeight = 0.0f;
        const size_t n = stations_.size();
        for (size_t k = 0; k < n; ++k) {
            const RoadPoint& a = stations_[k];
            const RoadPoint& b = stations_[(k + 1) % n];
            // Far stations cannot be nearer than the best so far.
            const float ax = a.x - x, az = a.z - z;
            if (ax * ax + az * az > (best + 2.0f * kStationStep) * (best + 2.0f * kStationStep)) continue;
            const float dx = b.x - a.x, dz = b.z - a.z;
            const float length2 = dx * dx + dz * dz;
            float t = length2 > 0.0f ? ((x - a.x) * dx + (z - a.z) * dz) / length2 : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const float px = a.x + t * dx - x, pz = a.z + t * dz - z;
            const float d = std::sqrt(px * px + pz * pz);
            if (d < best) {
                best = d;
                roadHeight = a.y + t * (b.y - a.y);
            }
        }
        distance = best;
    }

    // Rolling hills well above the highest road and its walls.
    static float hills(float x, float z) {
        return 18.0f + 5.0f * std::sin(x * 0.013f + 0.7f) * std::cos(z * 0.017f - 0.3f) +
               3.0f * std::sin(x * 0.037f + z * 0.029f) + 2.0f * std::fabs(std::sin(x * 0.021f - z * 0.019f));
    }

    float height(float x, float z) const {
        float d = 0.0f, road = 0.0f;
        nearest(x, z, d, road);
        if (d <= kFloorHalf) return road;
        const float top = road + kWall;
        const float f = std::min((d - kFloorHalf) / kRise, 1.0f);
        const float rise = f * f * (3.0f - 2.0f * f);
        return top + rise * std::max(hills(x, z) - top, 0.0f);
    }

    // The panorama land: the grid's shape over the grid, falling to the sea floor beyond it.
    float panoramaHeight(float x, float z) const {
        const float beyond = std::max(std::fabs(x), std::fabs(z)) - kGridHalf;
        const float h = height(std::clamp(x, -kGridHalf, kGridHalf), std::clamp(z, -kGridHalf, kGridHalf));
        if (beyond <= 0.0f) return h;
        const float reach = kCoastFall * (1.0f + 0.3f * std::sin(x * 0.004f - 0.6f) * std::cos(z * 0.005f + 0.9f));
        const float f = std::min(beyond / reach, 1.0f);
        return h + f * f * (3.0f - 2.0f * f) * (kSeaFloor - h);
    }

    // The material of a cell by its centre and the y of its normal.
    int channel(float x, float z, float normalY) const {
        float d = 0.0f, road = 0.0f;
        nearest(x, z, d, road);
        if (d <= kRoadHalfWidth) return kRoad;
        if (d <= kFloorHalf) return kSand;
        if (normalY < kRockNormalY) return kRock;
        return kGrass;
    }

    // The length of the closed centre line.
    float length() const {
        float sum = 0.0f;
        for (size_t k = 0; k < stations_.size(); ++k) {
            const RoadPoint& a = stations_[k];
            const RoadPoint& b = stations_[(k + 1) % stations_.size()];
            sum += std::hypot(b.x - a.x, b.z - a.z);
        }
        return sum;
    }

private:
    std::vector<RoadPoint> stations_;
};

}  // namespace ridge_circuit
