// The regular grid of terrain heights: maps world x/z to grid vertices and
// back, answers interpolated and bicubic heights and vertex normals, marches
// rays and soft shadow rays across the grid, and reads and writes raw height
// files. Storage is left to the virtual element operations;
// HeightFieldT<float*> keeps a plain float array.
//
// Frames: world x/z; local x/z (world minus the grid's corner); cell x/z
// (local divided by the vertex spacing, so vertex (i, j) sits at (i, j)).
// Heights are world units in every frame.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"

struct Ray;

class AbstractHeightField {
public:
    static constexpr float kDefaultVertexSpacing = 4.0f;
    static constexpr float kDefaultMaxHeight = 4000.0f;
    // Shadow marches stop after this many steps, however far they got.
    static constexpr int kMaxMarchSteps = 1000;
    // Grids of this many samples or more are refused.
    static constexpr uint64_t kMaxSamples = uint64_t{1} << 30;

    AbstractHeightField() = default;
    // Copies every field but the view of the storage's array, which stays
    // the copy's own.
    AbstractHeightField(const AbstractHeightField& other) { copyFields(other); }
    AbstractHeightField& operator=(const AbstractHeightField& other) {
        if (this != &other) copyFields(other);
        return *this;
    }
    virtual ~AbstractHeightField() = default;

    // Contents after a resize are undefined. A grid of kMaxSamples or more is
    // refused, logged, and the grid is left empty (0 x 0).
    virtual bool resize(uint32_t width, uint32_t height) = 0;
    // Ignored outside the grid.
    virtual void setHeightAt(uint32_t column, uint32_t row, float value) = 0;
    // The sample with a linear index (column + row * width), unchecked.
    virtual float* getDataAt(size_t index) = 0;
    virtual const float* getDataAt(size_t index) const = 0;
    // 0 outside the grid (the test is unsigned, so negative indices are outside too).
    virtual float getHeightAt(uint32_t column, uint32_t row) const = 0;
    virtual float getHeightAtLod(uint32_t column, uint32_t row, int) const { return getHeightAt(column, row); }
    virtual bool loadFromFile(const std::string& path) { return loadHeightFieldFromRawFile(path); }
    virtual bool saveToFile(const std::string& path, float scale) const {
        return saveHeightFieldInRawFormat(path, scale);
    }

    uint32_t getWidth() const { return width_; }
    // Rows, along world z.
    uint32_t getHeight() const { return height_; }
    float getVertexSpacing() const { return vertex_spacing_; }
    void setVertexSpacing(float spacing) {
        vertex_spacing_ = spacing;
        refreshFrame();
    }
    float getMaxHeight() const { return max_height_; }
    const Point3D& getCenter() const { return center_; }
    void setCenter(const Point3D& center) {
        center_ = center;
        refreshFrame();
    }
    const AABB& getBound() const { return bound_; }
    // The grid's frame as the height queries compute it from the size and spacing, kept beside them so a query
    // does not redo the conversions and the division on every call. The values are bit for bit those the
    // queries would compute.
    struct QueryFrame {
        float inverse_spacing = 1.0f / kDefaultVertexSpacing;
        // Half of (W - 1) s and (H - 1) s, and the whole.
        float half_x = 0.0f, half_z = 0.0f, extent_x = 0.0f, extent_z = 0.0f;
        // W - 1 and H - 1: a cell position at or past them has no cell of its own.
        float cells_x = -1.0f, cells_z = -1.0f;
        // The local positions in [0, limit) are those both inside the extent and, times inverse_spacing, before
        // the last column (row): one test in place of two. Negative when there are none.
        float limit_x = -1.0f, limit_z = -1.0f;
        // The centre's x and z, the half extents, the limits and inverse_spacing again as pairs, x first, for a
        // query that works on both axes at once.
        alignas(8) float centre_xz[2] = {0.0f, 0.0f};
        alignas(8) float half_xz[2] = {0.0f, 0.0f};
        alignas(8) float limit_xz[2] = {-1.0f, -1.0f};
        alignas(8) float inverse_xz[2] = {1.0f / kDefaultVertexSpacing, 1.0f / kDefaultVertexSpacing};
    };
    const QueryFrame& queryFrame() const { return frame_; }

    void worldToMap(float x, float z, int& column, int& row) const;
    void worldToMapF(float x, float z, float& cx, float& cz) const;
    void mapToWorld(int column, int row, float& x, float& z) const;
    void mapToWorldF(float cx, float cz, float& x, float& z) const;

    // Interpolated height at a local position: the plane of the cell's
    // triangle (split along the diagonal from (i, j) to (i+1, j+1)) that holds it.
    float getHeight(float lx, float lz) const {
        const float cx = lx * (1.0f / vertex_spacing_), cz = lz * (1.0f / vertex_spacing_);
        // Inside the grid a plain array is read directly: the common case of
        // every height query.
        if (contiguous_ == nullptr || !(cx >= 0.0f && cz >= 0.0f && cx < static_cast<float>(width_) - 1.0f &&
                                        cz < static_cast<float>(height_) - 1.0f)) {
            return getHeightOutside(lx, lz);
        }
        const int i = static_cast<int>(cx), j = static_cast<int>(cz);
        const float fx = cx - static_cast<float>(i), fz = cz - static_cast<float>(j);
        const float* row = contiguous_ + static_cast<size_t>(i) + static_cast<size_t>(j) * width_;
        const float h00 = row[0], h11 = row[width_ + 1];
        // The cell's fourth corner follows from the diagonal's two.
        const bool upper = fz > fx;
        const float h10 = upper ? h00 + h11 - row[width_] : row[1];
        const float h01 = upper ? row[width_] : h00 + h11 - row[1];
        return ((1.0f - fx) * h00 + fx * h10) * (1.0f - fz) + ((1.0f - fx) * h01 + fx * h11) * fz;
    }
    // From world coordinates; false with the height 0 outside the grid.
    bool getHeight(float x, float z, float& height) const;
    // The highest of the four vertices of the cell under a local position.
    float getHeightMax(float lx, float lz) const;
    // Bicubic (Catmull-Rom) height at a cell position (clamped to the grid);
    // the stored sample on a vertex, and the height of the vertex at or before
    // the point when the 4 x 4 window holds a negative sample.
    float getHeightPCF(float cx, float cz) const;

    // Unit vertex normal, y up, from the height differences to the
    // neighbouring vertices: central inside, one-sided on the border.
    void getDiscreteNormal(uint32_t column, uint32_t row, Point3D& normal) const;
    // The same direction, normalised in one step.
    void computeDiscreteNormal(uint32_t column, uint32_t row, Point3D& normal) const;
    // The vertex normal of the vertex at or before a local position.
    void getNormal(float lx, float lz, Point3D& normal) const;
    void computeNormal(float lx, float lz, Point3D& normal) const {
        const float cx = lx / vertex_spacing_, cz = lz / vertex_spacing_;
        // Inner vertices of a plain array: central differences read directly.
        if (contiguous_ == nullptr || !(cx >= 1.0f && cz >= 1.0f && cx < static_cast<float>(width_) - 1.0f &&
                                        cz < static_cast<float>(height_) - 1.0f)) {
            computeNormalOutside(lx, lz, normal);
            return;
        }
        const float* at = contiguous_ + static_cast<size_t>(cx) + static_cast<size_t>(cz) * width_;
        const float inverse = 0.5f / vertex_spacing_;
        const float gx = (at[1] - at[-1]) * inverse;
        const float gz = (at[width_] - at[-static_cast<ptrdiff_t>(width_)]) * inverse;
        const float scale = 1.0f / std::sqrt(gx * gx + 1.0f + gz * gz);
        normal = Point3D(-gx * scale, scale, -gz * scale);
    }
    // Bilinear blend (not renormalised) of the four vertex normals of the cell
    // at a cell position.
    void getNormalPCF(float cx, float cz, Point3D& normal) const;

    // Soft shadow factor in [0, 1] (1 lit) of the point at cell (cx, cz) and
    // world height startHeight toward a light along direction (x and z per
    // cell, y per world unit of horizontal travel); k scales the step.
    float getShadowValueLinearHeight(float cx, float startHeight, float cz, const Point3D& direction, float k) const;
    float getShadowValueDiscreteHeight(float cx, float startHeight, float cz, const Point3D& direction, float k) const;
    // The discrete march from the height of the vertex under the point.
    float getShadowValueFast(float cx, float cz, const Point3D& direction, float k) const;
    // Mean of nine linear marches at offsets of half a cell.
    float getShadowValueAA(float cx, float cz, const Point3D& direction, float k) const;
    // World form: 1 outside the grid; the direction is scaled to one cell per
    // step along its main horizontal axis (a vertical direction is kept as it is).
    float getShadow(float x, float z, const Point3D& direction, float k) const;
    // Marches a ray whose origin is in cell x/z and world y, and whose
    // direction is per cell across and per world unit of the cell up; true
    // with the hit (same frame) when it meets the ground. With k >= 0.5 the hit
    // is the middle of the last step, below that it is refined on the ground's
    // tangent plane.
    bool raycast(const Ray& ray, Point3D& hit, float k) const;

    // Recomputes the bounding box from the grid's extent and its samples.
    void update();
    // maxHeight = the largest sample, at least 0.
    void calcMaxHeight();

    // Raw float files: no header, width x height little-endian 32-bit floats
    // in index order. Saving writes the native path itself, each sample times
    // scale. Loading reads through the IO engine; the file must hold n x n
    // finite floats (n >= 2), and the grid is resized to n x n.
    bool saveHeightFieldInRawFormat(const std::string& path, float scale) const;
    bool loadHeightFieldFromRawFile(const std::string& path);
    // Little-endian unsigned 16-bit values for the current grid size, each
    // divided by scale (> 0); maxHeight becomes the largest, at least 1. A file
    // that cannot be opened zeroes the grid; a short one leaves it unchanged.
    bool importHeightFieldFrom16BitRawFile(const std::string& path, float scale);
    // Writes "../media/worlddata/<name>/<name>_16_bit.raw" scaled so that the
    // highest sample is 65535. The name must be a plain file name.
    bool exportHeightFieldTo16BitRawFile(const std::string& name) const;
    // There is no PNG height format: both refuse, logged.
    bool exportHeightFieldToPngFile(const std::string& path) const;
    bool importHeightFieldFromPngFile(const std::string& path, int);

protected:
    // The samples as one array in index order, when the storage keeps them
    // so; height and normal queries then read it directly. A storage sets it
    // whenever its array moves, and never shares it with a copy.
    const float* contiguousSamples() const { return contiguous_; }
    void setContiguousSamples(const float* samples) { contiguous_ = samples; }
    void setSize(uint32_t width, uint32_t height) {
        width_ = width;
        height_ = height;
        refreshFrame();
    }
    // Called after the grid's own loads have written the samples through getDataAt, for a storage that keeps
    // something made from them.
    virtual void samplesWritten() {}

private:
    // getHeight outside the plain array's cells: the last column and row,
    // outside positions and other storages.
    float getHeightOutside(float lx, float lz) const;
    void computeNormalOutside(float lx, float lz, Point3D& normal) const;
    void copyFields(const AbstractHeightField& other) {
        height_ = other.height_;
        width_ = other.width_;
        center_ = other.center_;
        max_height_ = other.max_height_;
        vertex_spacing_ = other.vertex_spacing_;
        bound_ = other.bound_;
        refreshFrame();
    }
    void refreshFrame() {
        frame_.inverse_spacing = 1.0f / vertex_spacing_;
        frame_.half_x = halfExtentX();
        frame_.half_z = halfExtentZ();
        frame_.extent_x = static_cast<float>(width_ - 1) * vertex_spacing_;
        frame_.extent_z = static_cast<float>(height_ - 1) * vertex_spacing_;
        frame_.cells_x = static_cast<float>(width_) - 1.0f;
        frame_.cells_z = static_cast<float>(height_) - 1.0f;
        frame_.limit_x = cellLimit(frame_.extent_x, frame_.cells_x);
        frame_.limit_z = cellLimit(frame_.extent_z, frame_.cells_z);
        frame_.centre_xz[0] = center_.x;
        frame_.centre_xz[1] = center_.z;
        frame_.half_xz[0] = frame_.half_x;
        frame_.half_xz[1] = frame_.half_z;
        frame_.limit_xz[0] = frame_.limit_x;
        frame_.limit_xz[1] = frame_.limit_z;
        frame_.inverse_xz[0] = frame_.inverse_xz[1] = frame_.inverse_spacing;
    }
    // min(extent, the least l with l * inverse_spacing >= cells); -1 for a grid without cells.
    float cellLimit(float extent, float cells) const;
    // Height slopes (per world unit) at a vertex along x and z.
    void vertexGradient(uint32_t column, uint32_t row, float& gx, float& gz) const;
    // Cell and fractions of a cell position, the last column and row mirrored
    // into the cell before them.
    void cellOf(float cx, float cz, int& i, int& j, float& fx, float& fz) const;
    float shadowMarch(float cx, float startHeight, float cz, const Point3D& direction, float k, bool discrete) const;
    float halfExtentX() const { return static_cast<float>(width_ - 1) * vertex_spacing_ * 0.5f; }
    float halfExtentZ() const { return static_cast<float>(height_ - 1) * vertex_spacing_ * 0.5f; }

    uint32_t height_ = 0;
    uint32_t width_ = 0;
    Point3D center_{0.0f, 0.0f, 0.0f};
    float max_height_ = kDefaultMaxHeight;
    float vertex_spacing_ = kDefaultVertexSpacing;
    AABB bound_;
    const float* contiguous_ = nullptr;
    QueryFrame frame_;
};

template <typename Storage>
class HeightFieldT;

// The plain grid: width x height floats, row after row, x fastest.
template <>
class HeightFieldT<float*> : public AbstractHeightField {
public:
    HeightFieldT(uint32_t width, uint32_t height) { resize(width, height); }
    HeightFieldT(const HeightFieldT& other) : AbstractHeightField(other), samples_(other.samples_) {
        setContiguousSamples(samples_.empty() ? nullptr : samples_.data());
    }
    HeightFieldT& operator=(const HeightFieldT& other) {
        if (this != &other) {
            AbstractHeightField::operator=(other);
            samples_ = other.samples_;
            setContiguousSamples(samples_.empty() ? nullptr : samples_.data());
        }
        return *this;
    }

    bool resize(uint32_t width, uint32_t height) override;
    void setHeightAt(uint32_t column, uint32_t row, float value) override {
        if (column < getWidth() && row < getHeight()) samples_[column + static_cast<size_t>(row) * getWidth()] = value;
    }
    float getHeightAt(uint32_t column, uint32_t row) const override {
        if (column >= getWidth() || row >= getHeight()) return 0.0f;
        return samples_[column + static_cast<size_t>(row) * getWidth()];
    }
    float* getDataAt(size_t index) override { return samples_.data() + index; }
    const float* getDataAt(size_t index) const override { return samples_.data() + index; }

private:
    std::vector<float> samples_;
};
