// The regular grid of terrain heights: maps world x/z to grid vertices and
// back, answers interpolated heights and vertex normals, and marches soft
// shadow rays across the grid. Storage is left to the virtual element
// operations; HeightFieldT<float*> keeps a plain float array.
//
// Frames: world x/z; local x/z (world minus the grid's corner); cell x/z
// (local divided by the vertex spacing, so vertex (i, j) sits at (i, j)).
// Heights are world units in every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "Core/Kernel/AABB.h"
#include "Core/Kernel/Point3D.h"

class AbstractHeightField {
public:
    static constexpr float kDefaultVertexSpacing = 4.0f;
    static constexpr float kDefaultMaxHeight = 4000.0f;
    // Shadow marches stop after this many steps, however far they got.
    static constexpr int kMaxMarchSteps = 1000;

    AbstractHeightField() = default;
    AbstractHeightField(const AbstractHeightField&) = default;
    AbstractHeightField& operator=(const AbstractHeightField&) = default;
    virtual ~AbstractHeightField() = default;

    // Contents after a resize are undefined.
    virtual void resize(uint32_t width, uint32_t height) = 0;
    // Ignored outside the grid.
    virtual void setHeightAt(uint32_t column, uint32_t row, float value) = 0;
    // 0 outside the grid (the test is unsigned, so negative indices are outside too).
    virtual float getHeightAt(uint32_t column, uint32_t row) const = 0;
    virtual float getHeightAtLod(uint32_t column, uint32_t row, int) const { return getHeightAt(column, row); }

    uint32_t getWidth() const { return width_; }
    // Rows, along world z.
    uint32_t getHeight() const { return height_; }
    float getVertexSpacing() const { return vertex_spacing_; }
    void setVertexSpacing(float spacing) { vertex_spacing_ = spacing; }
    float getMaxHeight() const { return max_height_; }
    const Point3D& getCenter() const { return center_; }
    void setCenter(const Point3D& center) { center_ = center; }
    const AABB& getBound() const { return bound_; }

    void worldToMap(float x, float z, int& column, int& row) const;
    void worldToMapF(float x, float z, float& cx, float& cz) const;
    void mapToWorld(int column, int row, float& x, float& z) const;
    void mapToWorldF(float cx, float cz, float& x, float& z) const;

    // Interpolated height at a local position: the plane of the cell's
    // triangle (split along the diagonal from (i, j) to (i+1, j+1)) that holds it.
    float getHeight(float lx, float lz) const;
    // From world coordinates; false with the height 0 outside the grid.
    bool getHeight(float x, float z, float& height) const;

    // Unit vertex normal, y up, from central differences (wrapping at the edges).
    void getDiscreteNormal(uint32_t column, uint32_t row, Point3D& normal) const;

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

    // Recomputes the bounding box from the grid's extent and its samples.
    void update();
    // maxHeight = the largest sample, at least 0.
    void calcMaxHeight();

protected:
    void setSize(uint32_t width, uint32_t height) {
        width_ = width;
        height_ = height;
    }

private:
    float shadowMarch(float cx, float startHeight, float cz, const Point3D& direction, float k, bool discrete) const;
    float halfExtentX() const { return static_cast<float>(width_ - 1) * vertex_spacing_ * 0.5f; }
    float halfExtentZ() const { return static_cast<float>(height_ - 1) * vertex_spacing_ * 0.5f; }

    uint32_t height_ = 0;
    uint32_t width_ = 0;
    Point3D center_{0.0f, 0.0f, 0.0f};
    float max_height_ = kDefaultMaxHeight;
    float vertex_spacing_ = kDefaultVertexSpacing;
    AABB bound_;
};

template <typename Storage>
class HeightFieldT;

// The plain grid: width x height floats, row after row, x fastest.
template <>
class HeightFieldT<float*> : public AbstractHeightField {
public:
    HeightFieldT(uint32_t width, uint32_t height) { resize(width, height); }

    void resize(uint32_t width, uint32_t height) override {
        samples_.assign(static_cast<size_t>(width) * height, 0.0f);
        setSize(width, height);
    }
    void setHeightAt(uint32_t column, uint32_t row, float value) override {
        if (column < getWidth() && row < getHeight()) samples_[column + static_cast<size_t>(row) * getWidth()] = value;
    }
    float getHeightAt(uint32_t column, uint32_t row) const override {
        if (column >= getWidth() || row >= getHeight()) return 0.0f;
        return samples_[column + static_cast<size_t>(row) * getWidth()];
    }
    float* getDataAt(size_t index) { return &samples_[index]; }

private:
    std::vector<float> samples_;
};
