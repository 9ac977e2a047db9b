// The shape of the yard's terrain, shared by the program that writes its
// files and the test that reads them back: flat ground 10 cm under the
// yard's slab, level with the slab's top along the road of the yard's loop,
// hills beyond; round the height grid the panorama land falls from the hills
// to the sea floor, so the yard is an island in the sea.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace yard_terrain {

constexpr uint32_t kSide = 257;
constexpr float kSpacing = 4.0f;
constexpr uint32_t kPanoramaSide = 513;
constexpr float kPanoramaSpacing = 8.0f;
// The yard's ground slab has its top at 0 and reaches 20 units from the centre.
// The terrain's collision holes the four cells round every sample below 0, so
// the ground sinks under the slab only at samples whose four cells the slab
// covers: a hole reaching past the slab's edge would drop the cars there.
constexpr float kFlatHeight = -0.1f;
constexpr float kYardHalf = 20.0f;
constexpr float kSunkHalf = kYardHalf - kSpacing;
constexpr float kRoadHalfWidth = 6.0f;
// Ground beyond the flat parts rises to the hills over this distance.
constexpr float kRise = 80.0f;
// Sand edges the road and the yard for this far.
constexpr float kShoulder = 4.0f;
// Cells whose normal is steeper than this (its y below) are rock.
constexpr float kRockNormalY = 0.92f;
// Half the height grid's side: the grid covers [-kGridHalf, kGridHalf] in x and z.
constexpr float kGridHalf = 0.5f * static_cast<float>(kSide - 1) * kSpacing;
// Beyond the grid the land reaches the sea floor over this distance, more or less by the bay.
constexpr float kCoastFall = 200.0f;
constexpr float kSeaFloor = -24.0f;
// The sea's level (the yard's sea file has it) and the sand of the beach up to this far above it.
constexpr float kSeaLevel = -2.0f;
constexpr float kBeachRise = 3.0f;

// The material-map channels: red, green, blue and alpha of a texel.
enum Channel : int { kGrass = 0, kSand = 1, kRock = 2, kRoad = 3 };

struct GroundPoint {
    float x;
    float z;
};

class Shape {
public:
    // The road runs along the closed loop of these points.
    explicit Shape(std::vector<GroundPoint> loop) : loop_(std::move(loop)) {}

    float roadDistance(float x, float z) const {
        float best = 1e30f;
        const size_t n = loop_.size();
        for (size_t k = 0; k < n; ++k) {
            const GroundPoint& a = loop_[k];
            const GroundPoint& b = loop_[(k + 1) % n];
            const float dx = b.x - a.x, dz = b.z - a.z;
            const float length2 = dx * dx + dz * dz;
            float t = length2 > 0.0f ? ((x - a.x) * dx + (z - a.z) * dz) / length2 : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const float px = a.x + t * dx - x, pz = a.z + t * dz - z;
            best = std::min(best, std::sqrt(px * px + pz * pz));
        }
        return best;
    }

    static float yardDistance(float x, float z) {
        const float dx = std::max(std::fabs(x) - kYardHalf, 0.0f), dz = std::max(std::fabs(z) - kYardHalf, 0.0f);
        return std::sqrt(dx * dx + dz * dz);
    }

    // How far a point lies from the flat ground (0 on it).
    float flatDistance(float x, float z) const {
        return std::min(yardDistance(x, z), std::max(roadDistance(x, z) - kRoadHalfWidth, 0.0f));
    }

    // Rolling hills with ridges, rougher away from the yard, never below 10 units.
    static float hills(float x, float z) {
        const float rough = 1.0f + std::min(std::sqrt(x * x + z * z) / 400.0f, 1.5f);
        const float rolling = 8.0f * std::sin(x * 0.011f + 1.3f) * std::cos(z * 0.013f - 0.4f) +
                              4.0f * std::sin(x * 0.031f + z * 0.027f) + 2.0f * std::cos(x * 0.07f - z * 0.05f);
        const float ridges = 6.0f * std::fabs(std::sin(x * 0.019f - z * 0.023f + 0.7f));
        return 46.0f + rough * (rolling + ridges);
    }

    // The flat ground's level: sunk under the slab's inner part, at the slab's top elsewhere.
    static float flatLevel(float x, float z) {
        return std::fabs(x) <= kSunkHalf && std::fabs(z) <= kSunkHalf ? kFlatHeight : 0.0f;
    }

    float height(float x, float z) const {
        const float d = std::min(flatDistance(x, z) / kRise, 1.0f);
        const float rise = d * d * (3.0f - 2.0f * d);
        const float flat = flatLevel(x, z);
        return flat + rise * (hills(x, z) - flat);
    }

    // The panorama land: the height grid's shape over the grid, so the two meet at its edge; beyond it the ground
    // falls to the sea floor, the fall's reach wavering along the coast.
    float panoramaHeight(float x, float z) const {
        const float h = height(x, z);
        const float beyond = std::max(std::fabs(x), std::fabs(z)) - kGridHalf;
        if (beyond <= 0.0f) return h;
        const float reach = kCoastFall * (1.0f + 0.3f * std::sin(x * 0.004f - 0.6f) * std::cos(z * 0.005f + 0.9f));
        const float d = std::min(beyond / reach, 1.0f);
        const float fall = d * d * (3.0f - 2.0f * d);
        return h + fall * (kSeaFloor - h);
    }

    // The y of the unit normal of the cell whose lowest corner is (x, z).
    float cellNormalY(float x, float z, float s) const {
        return normalY(height(x, z), height(x + s, z), height(x, z + s), height(x + s, z + s), s);
    }
    float panoramaCellNormalY(float x, float z, float s) const {
        return normalY(panoramaHeight(x, z), panoramaHeight(x + s, z), panoramaHeight(x, z + s),
                       panoramaHeight(x + s, z + s), s);
    }

    // The material of a cell by its centre and the y of its normal.
    int channel(float x, float z, float normalY) const {
        if (roadDistance(x, z) <= kRoadHalfWidth) return kRoad;
        if (flatDistance(x, z) <= kShoulder) return kSand;
        if (normalY < kRockNormalY) return kRock;
        return kGrass;
    }

private:
    static float normalY(float h00, float h10, float h01, float h11, float s) {
        const float gx = ((h10 - h00) + (h11 - h01)) / (2.0f * s), gz = ((h01 - h00) + (h11 - h10)) / (2.0f * s);
        return 1.0f / std::sqrt(1.0f + gx * gx + gz * gz);
    }
    std::vector<GroundPoint> loop_;
};

}  // namespace yard_terrain
