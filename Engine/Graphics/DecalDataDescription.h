// The stored description of one terrain decal: its shape (control points,
// handles or a stored vertex grid), width, fades, effect, textures and
// colours, read from and written to decal records. Plain-word records 501,
// 600, 700, 800 and 900 and versioned records 1000 to 1800 are read; the
// newest of each family (900 and 1800) is written. Every count in a record is
// checked against the bytes it has before anything is read, and a record cut
// short is refused, logged, leaving the description as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"

class ByteReader;
class ByteWriter;

struct DecalControlPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

class DecalDataDescription {
public:
    enum DecalGeometryType : int32_t {
        DECAL_QUAD = 0,
        DECAL_SPLINE = 1,
        DECAL_BSPLINE = 2,
        DECAL_CABLE = 3,
        DECAL_RAW_MESH = 5,
        DECAL_BEZIER = 6,
    };
    static constexpr int32_t kLegacyVersion = 900;
    static constexpr int32_t kVersion = 1800;
    static constexpr int kTextureEntries = 3;

    // Reads one plain-word record of at most `size` bytes; consumed is its
    // length. Raw-mesh grids are copied out of the data.
    bool loadFromData(const uint8_t* data, uint32_t size, int32_t version, uint32_t& consumed);
    bool loadFromData501(const uint8_t* data, uint32_t size, uint32_t& consumed);
    bool loadFromData600(const uint8_t* data, uint32_t size, uint32_t& consumed);
    bool loadFromData700(const uint8_t* data, uint32_t size, uint32_t& consumed);
    bool loadFromData800(const uint8_t* data, uint32_t size, uint32_t& consumed);
    bool loadFromData900(const uint8_t* data, uint32_t size, uint32_t& consumed);
    // Reads one versioned record; versions between the named ones up to 1400
    // read as 1400.
    bool loadFromReader(ByteReader& reader, int32_t version);
    bool loadFromReader1000(ByteReader& reader);
    bool loadFromReader1100(ByteReader& reader);
    bool loadFromReader1200(ByteReader& reader);
    bool loadFromReader1400(ByteReader& reader);
    bool loadFromReader1500(ByteReader& reader);
    bool loadFromReader1600(ByteReader& reader);
    bool loadFromReader1700(ByteReader& reader);
    bool loadFromReader1800(ByteReader& reader);
    // A record 1800; false, writing nothing, without control points.
    bool createBinaryData(ByteWriter& writer) const;
    // A record 900; empty for a raw mesh or without control points.
    std::vector<uint8_t> createBinaryData900() const;

    // Turns the shape into the vertex grid (positions, packed normals with
    // alpha), draped over the current terrain when terrain-aligned. False,
    // leaving no grid, for too few points, a non-positive width or an empty
    // sample count; a raw mesh has its grid already.
    bool bakeGeometry();
    // Drops the baked grid.
    void releaseGeometry();
    // The grid size a bake would give, without baking; 0 x 0 for a raw mesh,
    // a cable or a shape that cannot be sized.
    void calculateRawSize(int32_t& rows, int32_t& columns) const;
    // Sizes the per-vertex alpha factors to the grid a bake would give.
    void allocatePrecalculatedAlphas();
    void setPrecalculatedAlphas(const uint8_t* alphas, uint32_t count);
    // Takes the fade settings from a stored grid's alphas: the largest is the
    // full alpha, the first vertex's the edge.
    void guessFadeValuesFromRawMesh();
    // Points with weight 1, then the given weights and height offsets (either
    // may be none); the bound is not grown.
    void setControlPoints(const Point3D* points, const float* heightOffsets, const float* weights, uint32_t count);
    void setControlPoints(const DecalControlPoint* points, uint32_t count);
    // For the three strip types: whether the ground point lies on the strip,
    // with the strip's height there.
    bool intersect(float x, float z, float& height) const;
    // The step the bakers sample at: the sample distance in quarters of the
    // current terrain's vertex spacing, in world units without a terrain.
    float sampleStep() const;

    bool owns_geometry_ = false;
    AABB bound_;
    float sample_distance_ = 4.0f;
    int32_t type_ = DECAL_SPLINE;
    int32_t alignment_ = 1;
    int32_t material_id_ = -1;
    int32_t render_order_ = 100;
    std::vector<DecalControlPoint> control_points_;
    std::vector<Point3D> bezier_handles_;
    float max_alpha_ = 1.0f;
    float edge_fade_ = 0.0f;
    float fade_steps_ = 1.0f;
    float width_ = 4.0f;
    float cable_slack_ = 1.0f;
    float legacy_color_[3] = {0.3f, 0.0f, 1.0f};
    float texture_repeat_along_ = 1.0f;
    float texture_repeat_across_ = 1.0f;
    int32_t texture_entries_[kTextureEntries] = {-1, -1, -1};
    int32_t effect_id_ = 2;
    Point3D color_{1.0f, 1.0f, 1.0f};
    Point3D second_color_{1.0f, 1.0f, 1.0f};
    float effect_values_[3] = {1.0f, 1.0f, 1.0f};
    bool swap_texture_axes_ = false;
    std::vector<uint8_t> precalculated_alphas_;
    // The stored grid of a raw mesh: rows x columns positions, packed normals
    // with alpha (four bytes each) and extra bytes.
    std::vector<float> positions_;
    std::vector<uint8_t> normals_;
    std::vector<uint8_t> extra_data_;
    int32_t extra_size_ = 0;
    int32_t rows_ = 0;
    int32_t columns_ = 0;

private:
    // Word positions of a plain-word raw mesh header, by version; -1 where
    // the version has no such word.
    struct RawMeshWords {
        int32_t effect, entry, extra, rows, columns, along, across;
        uint32_t tailByte;      // first byte of the positions
        uint32_t countedBytes;  // header bytes the record's length counts
        int32_t type = -1;
    };
    bool readLegacyRawMesh(const uint8_t* data, uint32_t size, int32_t version, const RawMeshWords& at,
                           uint32_t& consumed);
    bool readLegacyShaped(const uint8_t* data, uint32_t size, int32_t version, uint32_t& consumed);
    bool readVersioned(ByteReader& reader, int32_t version);
    bool readVersionedRawMesh(ByteReader& reader, const std::string& name);
    void growBound();
    bool bakeQuadGeometry();
    bool bakeSplineGeometry();
    bool bakeCableGeometry();
    void allocate(int32_t rows, int32_t columns, int32_t extraPerVertex);
    void storeVertex(size_t index, const Point3D& position, const Point3D& normal, float alpha);
    DecalControlPoint curvePoint(size_t segment, float t, int32_t shape) const;
};
