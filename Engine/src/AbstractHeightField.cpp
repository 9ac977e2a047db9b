/*
 * Converts between world and cell coordinates, interpolates terrain heights and marches rays over
 * the grid for soft shadows. Samples are read through the virtual getHeightAt and getHeightAtLod,
 * so the code works with whatever storage a subclass has. The public shadow queries differ in how
 * they choose the start height and the sampling, and all end in shadowMarch. The bounding box and
 * the maximum height are cached: after samples change, update and calcMaxHeight have to be called,
 * and the march relies on the latter to know when a ray has cleared the terrain.
 */
#include "Engine/AbstractHeightField.h"

#include <algorithm>
#include <cmath>

namespace {

// The clearance over which the soft shadow fades, per cell of travel.
constexpr float kPenumbraSlope = 2.0f * 0.033f;
// Shortest step of a march, in cells.
constexpr float kMinLinearStep = 0.25f;
// Discrete heights are constant within a cell, so shorter steps would mostly read the same vertex
// again.
constexpr float kMinDiscreteStep = 1.0f;
constexpr float kHalfCell = 0.5f;

}  // namespace

// The casts drop the fraction, so cell position 2.9 gives column 2. No range check is made, and
// the result can lie outside the grid.
void AbstractHeightField::worldToMap(float x, float z, int& column, int& row) const {
    float cx, cz;
    worldToMapF(x, z, cx, cz);
    column = static_cast<int>(cx);
    row = static_cast<int>(cz);
}

// The grid is centred on center_, so adding the half extent makes its low corner the origin. With
// 5 columns, spacing 4 and centre 0 the half extent is 8, and world x = 0 lands on cell 2.
void AbstractHeightField::worldToMapF(float x, float z, float& cx, float& cz) const {
    cx = (x - center_.x + halfExtentX()) / vertex_spacing_;
    cz = (z - center_.z + halfExtentZ()) / vertex_spacing_;
}

void AbstractHeightField::mapToWorld(int column, int row, float& x, float& z) const {
    mapToWorldF(static_cast<float>(column), static_cast<float>(row), x, z);
}

// Exact inverse of worldToMapF apart from rounding: the two must change together.
void AbstractHeightField::mapToWorldF(float cx, float cz, float& x, float& z) const {
    x = cx * vertex_spacing_ - halfExtentX() + center_.x;
    z = cz * vertex_spacing_ - halfExtentZ() + center_.z;
}

float AbstractHeightField::getHeight(float lx, float lz) const {
    const float cx = lx * (1.0f / vertex_spacing_);
    const float cz = lz * (1.0f / vertex_spacing_);
    int i = static_cast<int>(std::floor(cx));
    int j = static_cast<int>(std::floor(cz));
    float fx = cx - static_cast<float>(i);
    float fz = cz - static_cast<float>(j);
    // A position on the last column or row reads the cell before it, mirrored.
    if (i == static_cast<int>(width_) - 1) {
        fx = 1.0f - fx;
        --i;
    }
    if (j == static_cast<int>(height_) - 1) {
        fz = 1.0f - fz;
        --j;
    }
    const auto at = [this](int c, int r) {
        return getHeightAtLod(static_cast<uint32_t>(c), static_cast<uint32_t>(r), 0);
    };
    const float h00 = at(i, j);
    const float h11 = at(i + 1, j + 1);
    const float mid = (h00 + h11) * 0.5f;
    float h01, h10;
    // The diagonal splits the cell, and fz > fx picks the triangle holding (i, j + 1). The corner
    // outside the triangle is extrapolated so that h01 + h10 = h00 + h11, which cancels the
    // bilinear cross term and leaves the triangle's plane. For h00 = 0, h10 = 1, h11 = 4 at fx =
    // 0.75, fz = 0.25, h01 becomes 3 and the height 1.5.
    if (fz > fx) {
        h01 = at(i, j + 1);
        h10 = 2.0f * mid - h01;
    } else {
        h10 = at(i + 1, j);
        h01 = 2.0f * mid - h10;
    }
    return ((1.0f - fx) * h00 + fx * h10) * (1.0f - fz) + ((1.0f - fx) * h01 + fx * h11) * fz;
}

bool AbstractHeightField::getHeight(float x, float z, float& height) const {
    const float lx = x - center_.x + halfExtentX();
    const float lz = z - center_.z + halfExtentZ();
    // The upper edges are excluded, so a position exactly on the last column or row counts as
    // outside.
    if (lx < 0.0f || lx >= 2.0f * halfExtentX() || lz < 0.0f || lz >= 2.0f * halfExtentZ()) {
        height = 0.0f;
        return false;
    }
    height = getHeight(lx, lz);
    return true;
}

void AbstractHeightField::getDiscreteNormal(uint32_t column, uint32_t row, Point3D& normal) const {
    // Unsigned wrap, so column 0 reads the last column.
    const float hL = getHeightAt((column - 1u) % width_, row);
    const float hR = getHeightAt((column + 1u) % width_, row);
    const float hD = getHeightAt(column, (row - 1u) % height_);
    const float hU = getHeightAt(column, (row + 1u) % height_);
    // The two neighbours lie two cells apart, so this is the horizontal run belonging to each
    // height difference.
    const float s2 = 2.0f * vertex_spacing_;
    Point3D alongX(s2, hR - hL, 0.0f);
    Point3D alongZ(0.0f, hU - hD, s2);
    alongX.normalize();
    alongZ.normalize();
    // The operand order makes y positive: on flat ground z cross x is (0, 1, 0). Swapping them
    // would turn the normals downwards.
    normal = alongZ.cross(alongX);
    normal.normalize();
}

float AbstractHeightField::shadowMarch(float cx, float startHeight, float cz, const Point3D& direction, float k,
                                       bool discrete) const {
    // px, pz and travelled are in cells, while y and the ground are in world units.
    float px = cx, pz = cz, y = startHeight, travelled = 0.0f;
    float lowest = 1.0f, result = 1.0f;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    for (int n = 0; n < kMaxMarchSteps; ++n) {
        // The cast goes through int because converting a negative float straight to unsigned is
        // undefined. An index of -1 or less then wraps to a huge value, which getHeightAt answers
        // with 0.
        const float ground = discrete ? getHeightAt(static_cast<uint32_t>(static_cast<int>(px)),
                                                    static_cast<uint32_t>(static_cast<int>(pz)))
                                      : getHeight(vertex_spacing_ * px, vertex_spacing_ * pz);
        const float clearance = y - ground;
        if (travelled == 0.0f) {
            // Only the sign counts at the start: below the ground is dark.
            if (clearance < 0.0f) return 0.0f;
        } else {
            // The penumbra widens with distance, and the narrowest ratio along the ray decides the
            // shadow. With spacing 4 after 10 cells it is 0.066 * 4 * 10 = 2.64 wide, so a
            // clearance of 1.32 gives 0.5. The branch above keeps travelled = 0 out of this
            // division.
            const float ratio = clearance / (kPenumbraSlope * vertex_spacing_ * travelled);
            if (ratio <= 0.0f) return 0.0f;
            if (ratio < lowest) {
                lowest = ratio;
                result = ratio;
            }
        }
        // High above the ground the ray takes long steps, scaled by k. The minimum keeps it moving
        // when the clearance is near 0, as it is at the start of a ray on the surface.
        const float step = std::max(clearance * k, discrete ? kMinDiscreteStep : kMinLinearStep);
        px += direction.x * step;
        pz += direction.z * step;
        // direction.y is per world unit of travel, so the step in cells is first turned into world
        // units.
        y += vertex_spacing_ * direction.y * step;
        travelled += step;
        // Above max_height_ nothing can block the ray. If that value is lower than the real peaks,
        // the march ends early and their shadows are lost.
        if (px > w || pz > h || px < 0.0f || pz < 0.0f || y > max_height_) break;
    }
    return std::max(result, 0.0f);
}

float AbstractHeightField::getShadowValueLinearHeight(float cx, float startHeight, float cz, const Point3D& direction,
                                                      float k) const {
    return shadowMarch(cx, startHeight, cz, direction, k, false);
}

float AbstractHeightField::getShadowValueDiscreteHeight(float cx, float startHeight, float cz, const Point3D& direction,
                                                        float k) const {
    return shadowMarch(cx, startHeight, cz, direction, k, true);
}

float AbstractHeightField::getShadowValueFast(float cx, float cz, const Point3D& direction, float k) const {
    // Uses the same truncated vertex as the first sample of the march, so the ray starts with
    // clearance 0 and not below the ground.
    const float start =
        getHeightAt(static_cast<uint32_t>(static_cast<int>(cx)), static_cast<uint32_t>(static_cast<int>(cz)));
    return getShadowValueDiscreteHeight(cx, start, cz, direction, k);
}

float AbstractHeightField::getShadowValueAA(float cx, float cz, const Point3D& direction, float k) const {
    static constexpr float kOffsets[3] = {-kHalfCell, 0.0f, kHalfCell};
    float sum = 0.0f;
    for (float a : kOffsets) {
        for (float b : kOffsets) {
            // Each of the nine rays starts on the surface at its own offset. Sharing the centre's
            // height would put some of them underground on a slope, and those would return 0 at
            // once.
            const float start = getHeight((cx + a) * vertex_spacing_, (cz + b) * vertex_spacing_);
            sum += getShadowValueLinearHeight(cx + a, start, cz + b, direction, k);
        }
    }
    return sum / 9.0f;
}

float AbstractHeightField::getShadow(float x, float z, const Point3D& direction, float k) const {
    const float lx = x - center_.x + halfExtentX();
    const float lz = z - center_.z + halfExtentZ();
    if (lx < 0.0f || lx >= 2.0f * halfExtentX() || lz < 0.0f || lz >= 2.0f * halfExtentZ()) return 1.0f;
    // For example (0.3, 0.8, -0.6) is divided by 0.6 and becomes (0.5, 1.33, -1), one cell along z
    // per unit of step. A vertical direction has main = 0 and skips the division.
    const float main = std::max(std::fabs(direction.x), std::fabs(direction.z));
    const Point3D d = main > 0.0f ? direction / main : direction;
    return getShadowValueFast(lx / vertex_spacing_, lz / vertex_spacing_, d, k);
}

void AbstractHeightField::update() {
    // Starting from a real sample instead of 0 keeps the box tight for terrain that lies wholly
    // above or below 0. The centre's y plays no part in it.
    float lo = getHeightAt(0, 0), hi = lo;
    for (uint32_t j = 0; j < height_; ++j) {
        for (uint32_t i = 0; i < width_; ++i) {
            lo = std::min(lo, getHeightAt(i, j));
            hi = std::max(hi, getHeightAt(i, j));
        }
    }
    bound_ = AABB(Point3D(center_.x - halfExtentX(), lo, center_.z - halfExtentZ()),
                  Point3D(center_.x + halfExtentX(), hi, center_.z + halfExtentZ()));
}

void AbstractHeightField::calcMaxHeight() {
    // Replaces the earlier value, including the large default, so later marches can stop as soon
    // as they rise above the highest sample.
    max_height_ = 0.0f;
    for (uint32_t j = 0; j < height_; ++j) {
        for (uint32_t i = 0; i < width_; ++i) max_height_ = std::max(max_height_, getHeightAt(i, j));
    }
}
