/*
 * Answers height, normal, shadow and ray queries on a regular grid of float samples, and moves
 * those samples to and from raw files. Positions come in three forms: world, local (world units
 * measured from the grid's low corner) and cells (local divided by vertex_spacing_), and each
 * method expects one of them. The loaders write through getDataAt and then call samplesWritten,
 * which has to follow any direct write. Shadow and ray marches share max_height_ as the level
 * above which they stop, so it must match the samples before they run.
 */
#include "Graphics/AbstractHeightField.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "FileIO/IOEngine.h"
#include "Kernel/Intersection.h"
#include "Kernel/Log.h"

namespace {

// The clearance over which the soft shadow fades, per cell of travel.
constexpr float kPenumbraSlope = 2.0f * 0.033f;
// Shortest step of a march, in cells.
constexpr float kMinLinearStep = 0.25f;
// A discrete march reads stored vertices without interpolation, so a step shorter than a cell
// would mostly read the same sample again.
constexpr float kMinDiscreteStep = 1.0f;
constexpr float kHalfCell = 0.5f;
// Below this fraction of a cell a bicubic read is taken on the vertex.
constexpr float kVertexFraction = 0.001f;
// With a march factor of this or more a ray hit is the middle of the last step.
constexpr float kCoarseRayFactor = 0.5f;
constexpr float kMax16Bit = 65535.0f;
constexpr uint32_t kBytesPerFloat = 4;
constexpr uint32_t kBytesPer16Bit = 2;

// The largest in-grid cell coordinate a query clamps to before truncation,
// so that no float-to-int conversion overflows.
float clampCell(float c, uint32_t size) {
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0. The
    // upper end is size itself, one past the last index, so callers pass the result only to reads
    // that accept an index outside the grid.
    if (!(c >= 0.0f)) return 0.0f;
    return std::min(c, static_cast<float>(size));
}

// Puts the value together from single bytes, so the file's byte order holds on any host and the
// pointer needs no alignment: 00 00 80 3F gives 0x3F800000, the bits of 1.0f.
uint32_t loadLittle32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void storeLittle32(uint32_t v, uint8_t* p) {
    for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

// Copying the bytes is the defined way to reinterpret them; reading through a cast pointer would
// break the aliasing rules.
float floatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOfFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Cubic through p1 at t = 0 and p2 at t = 1, with half the distance between the outer neighbours
// as slope at each end. Evenly rising samples stay on their line: 0, 1, 2, 3 at t = 0.5 give m1 =
// 1, d = 0 and the result 1.5.
float catmullRom(float p0, float p1, float p2, float p3, float t) {
    const float m1 = (p2 - p0) * 0.5f;
    const float d = (p3 - p1) * 0.5f + 2.0f * (p1 - p2) + m1;
    return ((d * t - (d + (p1 - p2) + m1)) * t + m1) * t + p1;
}

// A name that can only name a file in the folder it is put in.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length of 4 is given so that the zero byte belongs to the refused characters; built from
    // the literal alone, the set would end before it.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

}  // namespace

bool HeightFieldT<float*>::resize(uint32_t width, uint32_t height) {
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    const uint64_t count = static_cast<uint64_t>(width) * height;
    if (count >= kMaxSamples) {
        LOG_ERROR(Log::LOADING, "height field: a grid of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " samples is too large");
        // A refused size does not keep the old grid. Samples, size and pointer are all reset
        // together, so no query sees a size without samples behind it.
        samples_.clear();
        samples_.shrink_to_fit();
        setSize(0, 0);
        setContiguousSamples(nullptr);
        return false;
    }
    if (samples_.capacity() == count) {
        samples_.assign(static_cast<size_t>(count), 0.0f);
    } else {
        // A new array, so a grid that shrank (a level's after the default one) gives back what it held.
        std::vector<float>(static_cast<size_t>(count), 0.0f).swap(samples_);
    }
    setSize(width, height);
    // Both branches above may leave the samples at another address, so the shared pointer has to
    // be set again after them, and to null for an empty grid.
    setContiguousSamples(samples_.empty() ? nullptr : samples_.data());
    return true;
}

void AbstractHeightField::worldToMap(float x, float z, int& column, int& row) const {
    float cx, cz;
    worldToMapF(x, z, cx, cz);
    // The casts cut toward zero and nothing is clamped: -0.5 gives column 0 just as 0.5 does, so a
    // caller that must tell outside from inside needs worldToMapF.
    column = static_cast<int>(cx);
    row = static_cast<int>(cz);
}

void AbstractHeightField::worldToMapF(float x, float z, float& cx, float& cz) const {
    // With a centre of 10, a half extent of 50 and a spacing of 2, x = -40 is cell 0 and x = 10 is
    // cell 25; mapToWorldF undoes this as 25 * 2 - 50 + 10 = 10.
    cx = (x - center_.x + halfExtentX()) / vertex_spacing_;
    cz = (z - center_.z + halfExtentZ()) / vertex_spacing_;
}

void AbstractHeightField::mapToWorld(int column, int row, float& x, float& z) const {
    mapToWorldF(static_cast<float>(column), static_cast<float>(row), x, z);
}

void AbstractHeightField::mapToWorldF(float cx, float cz, float& x, float& z) const {
    x = cx * vertex_spacing_ - halfExtentX() + center_.x;
    z = cz * vertex_spacing_ - halfExtentZ() + center_.z;
}

void AbstractHeightField::cellOf(float cx, float cz, int& i, int& j, float& fx, float& fz) const {
    // Far outside positions (and NaN) read as the grid's border, which answers 0.
    const float lo = -1.0f;
    // NaN is tested first because std::clamp would pass it on, and converting it to int below is
    // undefined. The clamp also keeps huge positions within what an int can hold.
    cx = std::isnan(cx) ? lo : std::clamp(cx, lo, static_cast<float>(width_) + 1.0f);
    cz = std::isnan(cz) ? lo : std::clamp(cz, lo, static_cast<float>(height_) + 1.0f);
    i = static_cast<int>(std::floor(cx));
    j = static_cast<int>(std::floor(cz));
    fx = cx - static_cast<float>(i);
    fz = cz - static_cast<float>(j);
    // A position on the last column or row reads the cell before it, mirrored.
    if (i == static_cast<int>(width_) - 1) {
        // In a grid 4 wide, position 3 becomes cell 2 with fraction 1, which is still vertex 3,
        // and the read at i + 1 stays inside. Position 3.25 becomes cell 2 with fraction 0.75.
        fx = 1.0f - fx;
        --i;
    }
    if (j == static_cast<int>(height_) - 1) {
        fz = 1.0f - fz;
        --j;
    }
}

// Each cell is two flat triangles split along the diagonal from h00 to h11. Only the three corners
// of the triangle under the point are read; the fourth is set so that opposite corners have equal
// sums, which turns the bilinear formula into that triangle's plane. With h00 = 0, h10 = 4, h11 =
// 2 at fractions 0.75 and 0.25, h01 becomes -2 and the height 2.5.
float AbstractHeightField::getHeightOutside(float lx, float lz) const {
    const float cx = lx * (1.0f / vertex_spacing_), cz = lz * (1.0f / vertex_spacing_);
    int i, j;
    float fx, fz;
    cellOf(cx, cz, i, j, fx, fz);
    const auto at = [this](int c, int r) {
        return getHeightAtLod(static_cast<uint32_t>(c), static_cast<uint32_t>(r), 0);
    };
    const float h00 = at(i, j);
    const float h11 = at(i + 1, j + 1);
    const float mid = (h00 + h11) * 0.5f;
    float h01, h10;
    if (fz > fx) {
        h01 = at(i, j + 1);
        h10 = 2.0f * mid - h01;
    } else {
        h10 = at(i + 1, j);
        h01 = 2.0f * mid - h10;
    }
    return ((1.0f - fx) * h00 + fx * h10) * (1.0f - fz) + ((1.0f - fx) * h01 + fx * h11) * fz;
}

// Finds the exclusive upper limit for local positions whose product with the inverse spacing stays
// below the given cell count, or -1 if there is none near the extent. Extent 10, inverse 0.5 and 5
// cells give 10, since the next float below 10 already lies before cell 5. With 4 cells the limit
// would be near 8, far beyond 64 float steps, and the answer is -1.
float AbstractHeightField::cellLimit(float extent, float cells) const {
    const float inverse = frame_.inverse_spacing;
    // The negated comparisons also catch NaN, which would pass tests written the other way round.
    if (!(cells >= 1.0f) || !(extent > 0.0f) || !std::isfinite(extent) || !(inverse > 0.0f) || !std::isfinite(inverse))
        return -1.0f;
    // A product rounded to floats never falls as its factor grows: when the extent's own cell position lies
    // before the last column, so does every position inside; otherwise the positions that do end at one float,
    // found a few steps below the extent.
    if (extent * inverse < cells) return extent;
    constexpr int kSteps = 64;
    float l = extent;
    for (int n = 0; n < kSteps && std::nextafter(l, 0.0f) * inverse >= cells; ++n) l = std::nextafter(l, 0.0f);
    // The loop may have ended because its steps ran out, so the condition is checked once more
    // before l is trusted as a limit.
    if (std::nextafter(l, 0.0f) * inverse >= cells) return -1.0f;
    return l;
}

bool AbstractHeightField::getHeight(float x, float z, float& height) const {
    const float lx = x - center_.x + halfExtentX();
    const float lz = z - center_.z + halfExtentZ();
    // The range includes the low edge and excludes the high one: around a centre of 0 with a half
    // extent of 50, -50 is inside and 50 is not. Callers must look at the result, as a height of 0
    // is also a valid sample.
    if (lx < 0.0f || lx >= 2.0f * halfExtentX() || lz < 0.0f || lz >= 2.0f * halfExtentZ()) {
        height = 0.0f;
        return false;
    }
    height = getHeight(lx, lz);
    return true;
}

// Takes the highest corner of the cell instead of interpolating. Inside the grid this is never
// below the surface there, because both triangles of a cell lie between their corners.
float AbstractHeightField::getHeightMax(float lx, float lz) const {
    const uint32_t i = static_cast<uint32_t>(std::floor(clampCell(lx / vertex_spacing_, width_)));
    const uint32_t j = static_cast<uint32_t>(std::floor(clampCell(lz / vertex_spacing_, height_)));
    return std::max(std::max(getHeightAt(i + 1, j), getHeightAt(i, j)),
                    std::max(getHeightAt(i, j + 1), getHeightAt(i + 1, j + 1)));
}

float AbstractHeightField::getHeightPCF(float cx, float cz) const {
    // The sizes are unsigned, so width_ - 1 on an empty grid would wrap to a huge last column.
    if (width_ == 0 || height_ == 0) return 0.0f;
    const float lastX = static_cast<float>(width_ - 1), lastZ = static_cast<float>(height_ - 1);
    cx = std::isnan(cx) ? 0.0f : std::clamp(cx, 0.0f, lastX);
    cz = std::isnan(cz) ? 0.0f : std::clamp(cz, 0.0f, lastZ);
    int i = static_cast<int>(std::floor(cx));
    int j = static_cast<int>(std::floor(cz));
    float fx = cx - static_cast<float>(i);
    float fz = cz - static_cast<float>(j);
    // Read before i and j are moved back at the border, so each fallback below returns the sample
    // at the point's own lower vertex.
    const float vertex = getHeightAt(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
    if (fx < kVertexFraction && fz < kVertexFraction) return vertex;
    // Continuing past the border takes two samples on each axis, which a grid one sample wide or
    // high does not have.
    if (width_ < 2 || height_ < 2) return vertex;
    // On the last column or row the point is the far end of the cell before.
    if (i == static_cast<int>(width_) - 1) {
        --i;
        fx = 1.0f;
    }
    if (j == static_cast<int>(height_) - 1) {
        --j;
        fz = 1.0f;
    }
    // The window stays on the point; samples past the border are continued
    // linearly from the two beside them, so a plane stays a plane.
    const int w = static_cast<int>(width_), h = static_cast<int>(height_);
    bool negative = false;
    // The sole reader of raw samples for the window, so the flag also catches negative values that
    // are used just to extend the border. It takes indices inside the grid only.
    const auto stored = [&](int c, int r) {
        const float v = *getDataAt(static_cast<size_t>(c) + static_cast<size_t>(r) * width_);
        negative = negative || v < 0.0f;
        return v;
    };
    const auto column = [&](int c, int r) {
        // Border samples of 5 and 7 continue as 2 * 5 - 7 = 3 on the outer side.
        if (c < 0) return 2.0f * stored(0, r) - stored(1, r);
        if (c >= w) return 2.0f * stored(w - 1, r) - stored(w - 2, r);
        return stored(c, r);
    };
    const auto sample = [&](int c, int r) {
        // Rows are extended from column values that may be extended themselves, which also fills
        // the corners of the window.
        if (r < 0) return 2.0f * column(c, 0) - column(c, 1);
        if (r >= h) return 2.0f * column(c, h - 1) - column(c, h - 2);
        return column(c, r);
    };
    float rows[4];
    for (int r = 0; r < 4; ++r) {
        float p[4];
        // The window covers vertices i - 1 to i + 2. Each row is interpolated along x first, and
        // the four results then along z.
        for (int c = 0; c < 4; ++c) p[c] = sample(i - 1 + c, j - 1 + r);
        rows[r] = catmullRom(p[0], p[1], p[2], p[3], fx);
    }
    // A negative sample marks missing data.
    if (negative) return vertex;
    return catmullRom(rows[0], rows[1], rows[2], rows[3], fz);
}

void AbstractHeightField::vertexGradient(uint32_t column, uint32_t row, float& gx, float& gz) const {
    // Central differences inside, one-sided on the border: the grid does not
    // wrap, so the far side never leaks in.
    const auto slope = [this](uint32_t at, uint32_t size, auto sample) {
        if (size < 2 || at >= size) return 0.0f;
        const uint32_t lo = at == 0 ? 0 : at - 1;
        // The divisor follows the real distance, one or two cells. With a spacing of 2 and heights
        // 3, 5, 9 the middle slope is 6 / 4 = 1.5 and the first one 2 / 2 = 1.
        const uint32_t hi = at + 1 == size ? at : at + 1;
        return (sample(hi) - sample(lo)) / (static_cast<float>(hi - lo) * vertex_spacing_);
    };
    if (const float* samples = contiguousSamples();
        samples != nullptr && column > 0 && row > 0 && column + 1 < width_ && row + 1 < height_) {
        const float* at = samples + column + static_cast<size_t>(row) * width_;
        const float twice = 2.0f * vertex_spacing_;
        gx = (at[1] - at[-1]) / twice;
        // width_ is unsigned, so it is made signed before the minus sign; negated as it is, it
        // would wrap to a large positive offset.
        gz = (at[width_] - at[-static_cast<ptrdiff_t>(width_)]) / twice;
        return;
    }
    gx = slope(column, width_, [&](uint32_t c) { return getHeightAt(c, row); });
    gz = slope(row, height_, [&](uint32_t r) { return getHeightAt(column, r); });
}

void AbstractHeightField::getDiscreteNormal(uint32_t column, uint32_t row, Point3D& normal) const {
    float gx, gz;
    vertexGradient(column, row, gx, gz);
    Point3D alongX(1.0f, gx, 0.0f);
    Point3D alongZ(0.0f, gz, 1.0f);
    alongX.normalize();
    alongZ.normalize();
    // The order of the factors makes the normal point up: alongZ x alongX has the direction (-gx,
    // 1, -gz), the same that computeDiscreteNormal writes down directly. Swapped, it would point
    // into the ground.
    normal = alongZ.cross(alongX);
    normal.normalize();
}

void AbstractHeightField::computeDiscreteNormal(uint32_t column, uint32_t row, Point3D& normal) const {
    float gx, gz;
    vertexGradient(column, row, gx, gz);
    normal = Point3D(-gx, 1.0f, -gz);
    normal.normalize();
}

void AbstractHeightField::getNormal(float lx, float lz, Point3D& normal) const {
    // The cast drops the fraction, so the normal belongs to the cell's low vertex and jumps from
    // cell to cell; getNormalPCF is the blended form.
    getDiscreteNormal(static_cast<uint32_t>(static_cast<int>(clampCell(lx / vertex_spacing_, width_))),
                      static_cast<uint32_t>(static_cast<int>(clampCell(lz / vertex_spacing_, height_))), normal);
}

void AbstractHeightField::computeNormalOutside(float lx, float lz, Point3D& normal) const {
    computeDiscreteNormal(static_cast<uint32_t>(static_cast<int>(clampCell(lx / vertex_spacing_, width_))),
                          static_cast<uint32_t>(static_cast<int>(clampCell(lz / vertex_spacing_, height_))), normal);
}

void AbstractHeightField::getNormalPCF(float cx, float cz, Point3D& normal) const {
    int i, j;
    float fx, fz;
    cellOf(cx, cz, i, j, fx, fz);
    Point3D n00, n10, n01, n11;
    computeDiscreteNormal(static_cast<uint32_t>(i), static_cast<uint32_t>(j), n00);
    computeDiscreteNormal(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(j), n10);
    computeDiscreteNormal(static_cast<uint32_t>(i), static_cast<uint32_t>(j + 1), n01);
    computeDiscreteNormal(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(j + 1), n11);
    // The four weights add up to 1: fractions 0.25 and 0.5 give 0.375, 0.125, 0.375 and 0.125. The
    // sum is not normalised, so it is shorter than 1 where the corner normals differ.
    normal = n00 * ((1.0f - fx) * (1.0f - fz)) + n10 * (fx * (1.0f - fz)) + n01 * ((1.0f - fx) * fz) + n11 * (fx * fz);
}

// Walks from the start toward the light and returns 0 for dark up to 1 for lit, keeping the
// smallest ratio of clearance to distance on the way. Positions and travel are in cells, heights
// in world units, which is why the spacing enters in the ratio and in the climb. If the step limit
// runs out, the smallest ratio so far is the answer.
float AbstractHeightField::shadowMarch(float cx, float startHeight, float cz, const Point3D& direction, float k,
                                       bool discrete) const {
    float px = cx, pz = cz, y = startHeight, travelled = 0.0f;
    float lowest = 1.0f, result = 1.0f;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    for (int n = 0; n < kMaxMarchSteps; ++n) {
        const float ground = discrete ? getHeightAt(static_cast<uint32_t>(static_cast<int>(px)),
                                                    static_cast<uint32_t>(static_cast<int>(pz)))
                                      : getHeight(vertex_spacing_ * px, vertex_spacing_ * pz);
        const float clearance = y - ground;
        if (travelled == 0.0f) {
            // Only the sign counts at the start: below the ground is dark.
            if (clearance < 0.0f) return 0.0f;
        } else {
            // A near miss far away shades more than the same miss close by. With a spacing of 1, a
            // clearance of 0.33 gives 0.33 / 0.66 = 0.5 after 10 cells, but 5 after one cell,
            // which counts as fully lit.
            const float ratio = clearance / (kPenumbraSlope * vertex_spacing_ * travelled);
            if (ratio <= 0.0f) return 0.0f;
            if (ratio < lowest) {
                lowest = ratio;
                result = ratio;
            }
        }
        // High above the ground the march takes longer steps; a larger k is faster but can step
        // over narrow ridges. The minimum keeps it moving where the clearance is 0.
        const float step = std::max(clearance * k, discrete ? kMinDiscreteStep : kMinLinearStep);
        px += direction.x * step;
        pz += direction.z * step;
        y += vertex_spacing_ * direction.y * step;
        travelled += step;
        // For a light direction that climbs, nothing can block the ray above the highest sample. A
        // max_height_ left too low would end the march early and lose shadows.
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
    // Starts at the very sample the march reads first, so the clearance there is exactly 0 and the
    // point does not shade itself.
    const float start =
        getHeightAt(static_cast<uint32_t>(static_cast<int>(cx)), static_cast<uint32_t>(static_cast<int>(cz)));
    return getShadowValueDiscreteHeight(cx, start, cz, direction, k);
}

float AbstractHeightField::getShadowValueAA(float cx, float cz, const Point3D& direction, float k) const {
    static constexpr float kOffsets[3] = {-kHalfCell, 0.0f, kHalfCell};
    float sum = 0.0f;
    for (float a : kOffsets) {
        for (float b : kOffsets) {
            // Each of the nine rays starts at the interpolated height under its own offset, as one
            // shared start height would put some of them below a slope. If three of the nine are
            // dark and six lit, the result is 0.667.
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
    const float main = std::max(std::fabs(direction.x), std::fabs(direction.z));
    // Scaled so the larger horizontal part is 1 and a step of one moves a whole cell along that
    // axis: (0.3, 0.6, 0.4) becomes (0.75, 1.5, 1). A vertical direction has no such part and
    // stays as it is, which avoids dividing by 0.
    const Point3D d = main > 0.0f ? direction / main : direction;
    return getShadowValueFast(lx / vertex_spacing_, lz / vertex_spacing_, d, k);
}

void AbstractHeightField::update() {
    // Starts from a sample and not from 0, so terrain lying wholly above or below 0 still gets a
    // tight box. This sets bound_ alone; max_height_ comes from calcMaxHeight.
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
    // Starts at 0, so a grid with only negative samples reports 0.
    max_height_ = 0.0f;
    for (uint32_t j = 0; j < height_; ++j) {
        for (uint32_t i = 0; i < width_; ++i) max_height_ = std::max(max_height_, getHeightAt(i, j));
    }
}

// Takes and returns x and z in cells and y in world height. It steps until the ray is below the
// sample under it, then places the hit within the last step: at its middle for a large k,
// otherwise where the ray meets the tangent plane of the ground.
bool AbstractHeightField::raycast(const Ray& ray, Point3D& hit, float k) const {
    const float s = vertex_spacing_;
    const Point3D step_direction(ray.direction.x, s * ray.direction.y, ray.direction.z);
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    Point3D p = ray.origin;
    // Gives the code after the loop a step to go back by even if the ray starts below the ground
    // and no step was taken.
    float last_step = 1.0f;
    bool met = false;
    for (int n = 0; n < kMaxMarchSteps; ++n) {
        // Negated as a whole so that a NaN position ends the march before it is cast to an index.
        if (!(p.x >= 0.0f && p.z >= 0.0f && p.x <= w && p.z <= h)) return false;
        const float ground =
            getHeightAt(static_cast<uint32_t>(static_cast<int>(p.x)), static_cast<uint32_t>(static_cast<int>(p.z)));
        if (p.y - ground < 0.0f) {
            met = true;
            break;
        }
        last_step = std::max((p.y - ground) * k, kMinDiscreteStep);
        p += step_direction * last_step;
        if (p.x > w || p.z > h || p.x < 0.0f || p.z < 0.0f || p.y > max_height_) return false;
    }
    if (!met) return false;
    // The crossing lies somewhere in the last step, so its middle is wrong by half a step at most:
    // a step from x = 4 to x = 5 answers 4.5.
    const Point3D middle = p - step_direction * (kHalfCell * last_step);
    if (k >= kCoarseRayFactor) {
        hit = middle;
        return true;
    }
    // The tangent plane is met in local world units (cells scaled by the
    // spacing), where the vertex normal is a true normal.
    Plane3D plane;
    computeDiscreteNormal(static_cast<uint32_t>(static_cast<int>(p.x)), static_cast<uint32_t>(static_cast<int>(p.z)),
                          plane.normal);
    plane.point = Point3D(p.x * s, getHeight(p.x * s, p.z * s), p.z * s);
    Ray local;
    // The local ray starts where the last step began, since the plane has to be met from the side
    // the ray came from.
    local.origin = Point3D(p.x * s, p.y, p.z * s) -
                   Point3D(step_direction.x * s, step_direction.y, step_direction.z * s) * last_step;
    local.direction = Point3D(step_direction.x * s, step_direction.y, step_direction.z * s);
    Point3D on_plane;
    // A ray parallel to the plane has no usable meeting point, so the middle of the step serves
    // here as well.
    if (!intersectPlane(local, plane, on_plane) || !std::isfinite(on_plane.x) || !std::isfinite(on_plane.z)) {
        hit = middle;
        return true;
    }
    hit = Point3D(on_plane.x / s, on_plane.y, on_plane.z / s);
    return true;
}

// Writes bare floats, low byte first and row by row, with no width or height.
// loadHeightFieldFromRawFile has to work out the size from the byte count, so only a square grid
// can be read back.
bool AbstractHeightField::saveHeightFieldInRawFormat(const std::string& path, float scale) const {
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr) {
        LOG_ERROR(Log::LOADING, "height field: no IO engine to write " + path);
        return false;
    }
    const size_t count = static_cast<size_t>(width_) * height_;
    std::vector<uint8_t> bytes(count * kBytesPerFloat);
    for (size_t n = 0; n < count; ++n) {
        const float v = scale == 1.0f ? *getDataAt(n) : *getDataAt(n) * scale;
        storeLittle32(bitsOfFloat(v), &bytes[n * kBytesPerFloat]);
    }
    // Written beside the old file and renamed over it once whole, so a failed or cut write leaves the old heights.
    if (io->writeEntireFileBlocking(path, bytes.data(), bytes.size()) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "height field: cannot write " + path + "; the file there is left as it was");
        return false;
    }
    return true;
}

bool AbstractHeightField::loadHeightFieldFromRawFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr) {
        LOG_ERROR(Log::LOADING, "height field: no IO engine to read " + path);
        return false;
    }
    // The reported size bounds the read, and a probe byte past it catches a
    // file larger than its reported size, so no file is ever read whole
    // beyond what a grid may hold.
    const uint64_t size = io->getFileSize(path);
    if (size == 0 || size % kBytesPerFloat != 0 || size / kBytesPerFloat >= kMaxSamples) {
        LOG_ERROR(Log::LOADING, "height field: " + path + " is missing, empty or not a whole grid of floats (" +
                                    std::to_string(size) + " bytes)");
        return false;
    }
    IOFileHandleType* file = io->openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (file == nullptr) {
        LOG_ERROR(Log::LOADING, "height field: cannot open " + path);
        return false;
    }
    std::string data(size, '\0');
    uint64_t read = 0, extra = 0;
    char probe = 0;
    // The conditions run in order: the probe reads on from where the first read stopped, so it
    // means something only after that read delivered everything. At the true end it must succeed
    // with 0 bytes.
    const bool whole = io->readFileBlocking(file, data.data(), size, read) == IOSTATUS_OK && read == size &&
                       io->readFileBlocking(file, &probe, 1, extra) == IOSTATUS_OK && extra == 0;
    // Closed before the result is looked at, so the refusal below does not leave the handle open.
    io->closeFile(file);
    if (!whole) {
        LOG_ERROR(Log::LOADING,
                  "height field: " + path + " does not hold the " + std::to_string(size) + " bytes it reports");
        return false;
    }
    const uint64_t count = data.size() / kBytesPerFloat;
    // Rounding and squaring back in whole numbers decides whether the grid is square: 10 floats
    // give side 3, and 9 is not 10. Cutting off instead could miss a true side if the root came
    // out slightly low.
    const uint64_t side = static_cast<uint64_t>(std::llround(std::sqrt(static_cast<double>(count))));
    if (side < 2 || side * side != count) {
        LOG_ERROR(Log::LOADING, "height field: " + path + " holds " + std::to_string(count) +
                                    " floats, not the samples of a square grid");
        return false;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    // Every sample is checked before the first one is written, so a bad value near the end of the
    // file cannot leave a mix of old and new heights.
    for (uint64_t n = 0; n < count; ++n) {
        if (!std::isfinite(floatOfBits(loadLittle32(bytes + n * kBytesPerFloat)))) {
            LOG_ERROR(Log::LOADING, "height field: " + path + " holds a sample that is not a number");
            return false;
        }
    }
    const uint32_t n = static_cast<uint32_t>(side);
    if ((width_ != n || height_ != n) && !resize(n, n)) return false;
    for (uint64_t i = 0; i < count; ++i) *getDataAt(static_cast<size_t>(i)) = floatOfBits(loadLittle32(bytes + i * 4));
    samplesWritten();
    return true;
}

// Fills the grid at its present size, so resize has to come first, and a file longer than the grid
// is read only up to the grid's size. Failures differ: a file that cannot be opened sets all
// heights to 0, while a short one leaves them unchanged.
bool AbstractHeightField::importHeightFieldFrom16BitRawFile(const std::string& path, float scale) {
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        LOG_ERROR(Log::LOADING, "height field: the 16-bit scale of " + path + " must be a positive number");
        return false;
    }
    IOEngine* io = IOEngine::getInstance();
    IOFileHandleType* file = io ? io->openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING) : nullptr;
    const size_t count = static_cast<size_t>(width_) * height_;
    if (file == nullptr) {
        LOG_ERROR(Log::LOADING, "height field: cannot open " + path);
        for (size_t n = 0; n < count; ++n) *getDataAt(n) = 0.0f;
        samplesWritten();
        return false;
    }
    std::vector<uint8_t> bytes(count * kBytesPer16Bit);
    uint64_t read = 0;
    const IOStatus status = io->readFileBlocking(file, bytes.data(), bytes.size(), read);
    io->closeFile(file);
    if (status != IOSTATUS_OK || read != bytes.size()) {
        LOG_ERROR(Log::LOADING, "height field: " + path + " holds " + std::to_string(read) + " of the " +
                                    std::to_string(bytes.size()) + " bytes of the grid");
        return false;
    }
    const float inverse = 1.0f / scale;
    float highest = 1.0f;
    for (size_t n = 0; n < count; ++n) {
        // The low byte comes first: C4 09 is 0x09C4 = 2500, which a scale of 100 turns into a
        // height of 25.
        const uint16_t v = static_cast<uint16_t>(bytes[2 * n] | bytes[2 * n + 1] << 8);
        const float height = static_cast<float>(v) * inverse;
        *getDataAt(n) = height;
        highest = std::max(highest, height);
    }
    samplesWritten();
    // Assigned after samplesWritten so that this value is the one that stays. It is at least 1,
    // because highest starts there, even for flat ground.
    max_height_ = highest;
    return true;
}

bool AbstractHeightField::exportHeightFieldTo16BitRawFile(const std::string& name) const {
    if (!isPlainFileName(name)) {
        LOG_ERROR(Log::LOADING, "height field: \"" + name + "\" is not a plain terrain name");
        return false;
    }
    const std::string path = "../media/worlddata/" + name + "/" + name + "_16_bit.raw";
    const size_t count = static_cast<size_t>(width_) * height_;
    // Starting at 0 makes a grid without positive samples write zeros only, and the test below
    // then avoids dividing by 0.
    float highest = 0.0f;
    for (size_t n = 0; n < count; ++n) highest = std::max(highest, *getDataAt(n));
    std::vector<uint8_t> bytes(count * kBytesPer16Bit);
    for (size_t n = 0; n < count; ++n) {
        // Below 0 reads as 0; the highest sample is 65535.
        const float unit = highest > 0.0f ? std::clamp(*getDataAt(n) / highest, 0.0f, 1.0f) : 0.0f;
        // The cast cuts off the fraction, and the highest sample is not stored in the file. With a
        // highest sample of 25, a height of 12.5 becomes 32767; importing it again needs the scale
        // 65535 / 25 = 2621.4 and gives just under 12.5.
        const uint16_t v = static_cast<uint16_t>(unit * kMax16Bit);
        bytes[2 * n] = static_cast<uint8_t>(v & 0xff);
        bytes[2 * n + 1] = static_cast<uint8_t>(v >> 8);
    }
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr || io->writeEntireFileBlocking(path, bytes.data(), bytes.size()) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "height field: cannot write " + path + "; the file there is left as it was");
        return false;
    }
    return true;
}

bool AbstractHeightField::exportHeightFieldToPngFile(const std::string& path) const {
    LOG_ERROR(Log::LOADING, "height field: PNG height files are not supported (" + path + " not written)");
    return false;
}

bool AbstractHeightField::importHeightFieldFromPngFile(const std::string& path, int) {
    // The grid is left untouched and the result is always false, so callers must be ready to go on
    // with the heights they have.
    LOG_ERROR(Log::LOADING, "height field: PNG height files are not supported (" + path + " not read)");
    return false;
}
