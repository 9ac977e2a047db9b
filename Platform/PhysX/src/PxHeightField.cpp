// Height fields: the grid of samples, its triangles (two a cell, the diagonal
// chosen by the cell's tess flag, holes left out), exact rays walked cell by
// cell, and a Bullet height-field shape whose triangles are the same ones.
#include "HeightField.h"

#include "Geometry.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "PxPhysicsAPI.h"

namespace physx {

namespace {
// Counts samples, not cells, and is allowed itself: 4096 samples a side make 4095 cells. At that
// size the triangle number 2 * (r * columns + c) + k stays below 2^25, so it fits the int that
// Bullet's callback takes.
constexpr PxU32 kMaxSide = 4096;
// Two samples make one cell. The code below computes rows - 2 and columns - 2 in unsigned
// arithmetic, which would wrap to a huge index with a single row.
constexpr PxU32 kMinSide = 2;
// Shared by the ray tests: the least slope against a normal, the least determinant, and the least
// direction component worth dividing by.
constexpr float kParallel = 1e-12f;
// Bullet's collision margin around the field's triangles.
constexpr float kFieldMargin = 0.0f;

// Rejects NaN and infinity as well as zero and negative values.
bool finitePositive(float v) { return std::isfinite(v) && v > 0.0f; }

// Rows run along x, columns along z and heights along y. With a row scale of 0.5 and a column
// scale of 2, sample (2, 3) lies at x = 1, z = 6.
PxVec3 gridPoint(const standin::HeightFieldData& f, const standin::FieldScales& s, PxU32 r, PxU32 c) {
    return PxVec3(static_cast<float>(r) * s.row, static_cast<float>(f.at(r, c).height) * s.height,
                  static_cast<float>(c) * s.column);
}

// The corners are (row, column) pairs as cellTriangles fills them, and their order is kept.
void triangleCorners(const standin::HeightFieldData& f, const standin::FieldScales& s, const PxU32 corners[3][2],
                     PxVec3 v[3]) {
    for (int k = 0; k < 3; ++k) v[k] = gridPoint(f, s, corners[k][0], corners[k][1]);
}

// The upward normal of a triangle of the field (scales are positive, so every triangle faces up).
PxVec3 upNormal(const PxVec3 v[3]) {
    // The cross product's sign depends on the corner order: on a flat cell it points up with the
    // tess flag and down without it. The test on y makes both agree.
    PxVec3 n = (v[1] - v[0]).cross(v[2] - v[0]);
    if (n.y < 0.0f) n = -n;
    n.normalize();
    return n;
}

// A ray meeting the triangle's upper face; no hit from below or edge-on.
bool rayTriangleFromAbove(const PxVec3& o, const PxVec3& d, const PxVec3 v[3], float& t, PxVec3& n) {
    n = upNormal(v);
    // The ray must run against the upward normal, so one coming from below or sliding along the
    // face is dropped before any division.
    if (d.dot(n) >= -kParallel) return false;
    const PxVec3 e1 = v[1] - v[0], e2 = v[2] - v[0];
    const PxVec3 p = d.cross(e2);
    const float det = e1.dot(p);
    // The sign of the determinant follows the corner order, which differs between the two cell
    // splits, so its size is tested and not its sign. The facing was settled by the normal above.
    if (std::fabs(det) < kParallel) return false;
    const float inv = 1.0f / det;
    const PxVec3 s = o - v[0];
    const float u = s.dot(p) * inv;
    // u and w are the weights of the second and third corners. Zero and one both count as inside,
    // so a ray on the diagonal can match either triangle.
    if (u < 0.0f || u > 1.0f) return false;
    const PxVec3 q = s.cross(e1);
    const float w = d.dot(q) * inv;
    if (w < 0.0f || u + w > 1.0f) return false;
    // The distance is in units of d's length, so it is a true distance just when d is a unit
    // vector. A negative value lies behind the origin.
    t = e2.dot(q) * inv;
    return t >= 0.0f;
}

// The surface's height at a point of the grid plane (x, z in the shape's frame) and its normal; false outside or
// over a hole.
bool surfaceAt(const standin::HeightFieldData& f, const standin::FieldScales& s, float x, float z, float& y,
               PxVec3& n) {
    const float u = x / s.row, v = z / s.column;
    // The comparisons on the low side are negated so that NaN also ends here, before the casts to
    // unsigned. The far edges still belong to the field.
    if (!(u >= 0.0f) || !(v >= 0.0f) || u > static_cast<float>(f.rows - 1) || v > static_cast<float>(f.columns - 1)) {
        return false;
    }
    // A point on the far edge is given to the last cell. With 5 rows and u = 4, r becomes 3 and fu
    // becomes 1, so the corner r + 1 still exists.
    const PxU32 r = std::min(static_cast<PxU32>(u), f.rows - 2), c = std::min(static_cast<PxU32>(v), f.columns - 2);
    const float fu = u - static_cast<float>(r), fv = v - static_cast<float>(c);
    PxU32 corners[2][3][2];
    bool hole[2];
    f.cellTriangles(r, c, corners, hole);
    // With the flag the diagonal runs from (r, c) to (r + 1, c + 1) and triangle 0 holds (r + 1, c); without it the
    // diagonal runs from (r + 1, c) to (r, c + 1) and triangle 0 holds (r, c).
    const int k = f.at(r, c).tessFlag() ? (fu >= fv ? 0 : 1) : (fu + fv <= 1.0f ? 0 : 1);
    // The hole test is for the one triangle under the point, and the cell's other half may be
    // solid. For fu = 0.7 and fv = 0.2 both splits pick triangle 0: 0.7 >= 0.2 with the flag, 0.9
    // <= 1 without it.
    if (hole[k]) return false;
    PxVec3 tri[3];
    triangleCorners(f, s, corners[k], tri);
    n = upNormal(tri);
    // Solves the plane equation n . (p - tri[0]) = 0 for y. Positive scales keep n.y above zero,
    // so the division holds.
    y = tri[0].y - (n.x * (x - tri[0].x) + n.z * (z - tri[0].z)) / n.y;
    return true;
}

// The field's triangles for Bullet: its own cells over the query box, in the shape's frame, vertex (0, 0) at the
// origin (Bullet's own height field would centre the grid and cut every cell the same way).
class FieldShape : public btHeightfieldTerrainShape {
public:
    // The base class gets rows as its width, columns as its length and y as its up axis. It keeps
    // the pointer to the heights without copying them, so the vector must live as long as the
    // shape.
    FieldShape(const standin::HeightFieldData& field, const standin::FieldScales& scales,
               const std::vector<float>& heights, float minHeight, float maxHeight)
        : btHeightfieldTerrainShape(static_cast<int>(field.rows), static_cast<int>(field.columns), heights.data(),
                                    minHeight, maxHeight, 1, false),
          field_(field),
          scales_(scales) {
        // Worked out once here; getAabb and the early exit in processAllTriangles both read it.
        standin::heightFieldBoundsLocal(field_, scales_, lo_, hi_);
        setMargin(kFieldMargin);
    }
    // Replaces the base class's box, which is centred on the grid, with one that starts at vertex
    // (0, 0), matching the triangles handed out below.
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override {
        btTransformAabb(btVector3(lo_.x, lo_.y, lo_.z), btVector3(hi_.x, hi_.y, hi_.z), getMargin(), t, aabbMin,
                        aabbMax);
    }
    // Bullet calls this with a box in the shape's own frame. Both solid triangles of each
    // overlapped cell are passed on without a finer test, so the callback may get some that lie
    // outside the box.
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override {
        if (aabbMax.y() < lo_.y || aabbMin.y() > hi_.y) return;
        // Turns an interval along one axis into the first and last cell it overlaps, or returns
        // false if it misses the grid. Here cells is a count: with size 2 and 4 cells, the
        // interval -1 to 5 gives floors -1 and 2, so cells 0 to 2.
        const auto cellRange = [](float lo, float hi, float size, PxU32 cells, PxU32& first, PxU32& last) {
            const float a = std::floor(lo / size), b = std::floor(hi / size);
            // The negated tests also stop NaN. Clamping happens while the values are still floats,
            // because casting a negative or very large float to unsigned is undefined.
            if (!(b >= 0.0f) || !(a <= static_cast<float>(cells - 1))) return false;
            first = a <= 0.0f ? 0 : static_cast<PxU32>(a);
            last = std::min(b, static_cast<float>(cells - 1)) <= 0.0f
                       ? 0
                       : static_cast<PxU32>(std::min(b, static_cast<float>(cells - 1)));
            return true;
        };
        PxU32 r0, r1, c0, c1;
        if (!cellRange(aabbMin.x(), aabbMax.x(), scales_.row, field_.rows - 1, r0, r1) ||
            !cellRange(aabbMin.z(), aabbMax.z(), scales_.column, field_.columns - 1, c0, c1)) {
            return;
        }
        for (PxU32 r = r0; r <= r1; ++r) {
            for (PxU32 c = c0; c <= c1; ++c) {
                PxU32 corners[2][3][2];
                bool hole[2];
                field_.cellTriangles(r, c, corners, hole);
                for (int k = 0; k < 2; ++k) {
                    if (hole[k]) continue;
                    PxVec3 v[3];
                    triangleCorners(field_, scales_, corners[k], v);
                    btVector3 tri[3] = {btVector3(v[0].x, v[0].y, v[0].z), btVector3(v[1].x, v[1].y, v[1].z),
                                        btVector3(v[2].x, v[2].y, v[2].z)};
                    // Numbers triangles by sample, with columns and not columns - 1 as the row
                    // length; getTriangleMaterialIndex undoes the same formula. With 5 columns,
                    // cell (2, 3) and k = 1 give 2 * 13 + 1 = 27, and 27 / 2 = 13 leads back to
                    // row 2, column 3.
                    callback->processTriangle(tri, 0, static_cast<int>(2 * (r * field_.columns + c) + k));
                }
            }
        }
    }

private:
    // A reference, not a copy: the height field's data must outlive the shape.
    const standin::HeightFieldData& field_;
    standin::FieldScales scales_;
    PxVec3 lo_, hi_;
};

// Owns the float heights Bullet's base class points at.
class OwnedFieldShape : public FieldShape {
public:
    static OwnedFieldShape* make(const standin::HeightFieldData& field, const standin::FieldScales& scales) {
        // Bullet reads its heights with the width running fastest, so sample (r, c) goes to c *
        // rows + r. The heights are scaled here already, in the same unit as the minimum and
        // maximum passed to the base class.
        auto heights = std::make_unique<std::vector<float>>(static_cast<size_t>(field.rows) * field.columns);
        for (PxU32 c = 0; c < field.columns; ++c) {
            for (PxU32 r = 0; r < field.rows; ++r) {
                (*heights)[static_cast<size_t>(c) * field.rows + r] =
                    static_cast<float>(field.at(r, c).height) * scales.height;
            }
        }
        return new OwnedFieldShape(field, scales, std::move(heights));
    }

private:
    // The base class is built before heights_, so it takes the data pointer while the parameter
    // still owns the vector. Moving the unique_ptr afterwards leaves the vector where it is, and
    // the pointer stays good.
    OwnedFieldShape(const standin::HeightFieldData& field, const standin::FieldScales& scales,
                    std::unique_ptr<std::vector<float>> heights)
        : FieldShape(field, scales, *heights, static_cast<float>(field.minHeight) * scales.height,
                     static_cast<float>(field.maxHeight) * scales.height),
          heights_(std::move(heights)) {}
    std::unique_ptr<std::vector<float>> heights_;
};
}  // namespace

namespace standin {

// Needs r below rows - 1 and c below columns - 1, since it names the next row and column. The
// sample at the cell's low corner decides both the split and the two materials. The numbering of
// the triangles must agree with the choice of k in surfaceAt.
void HeightFieldData::cellTriangles(PxU32 r, PxU32 c, PxU32 corners[2][3][2], bool hole[2]) const {
    const PxHeightFieldSample& s = at(r, c);
    const PxU32 r1 = r + 1, c1 = c + 1;
    const auto set = [&](int k, PxU32 ar, PxU32 ac, PxU32 br, PxU32 bc, PxU32 cr, PxU32 cc) {
        corners[k][0][0] = ar;
        corners[k][0][1] = ac;
        corners[k][1][0] = br;
        corners[k][1][1] = bc;
        corners[k][2][0] = cr;
        corners[k][2][1] = cc;
    };
    if (s.tessFlag()) {
        set(0, r, c, r1, c1, r1, c);
        set(1, r, c, r, c1, r1, c1);
    } else {
        set(0, r, c, r1, c, r, c1);
        set(1, r1, c, r1, c1, r, c1);
    }
    // A hole belongs to one triangle, so a cell can be half open.
    hole[0] = static_cast<PxU8>(s.materialIndex0) == PxHeightFieldMaterial::eHOLE;
    hole[1] = static_cast<PxU8>(s.materialIndex1) == PxHeightFieldMaterial::eHOLE;
}

// The far corner is at the last sample: 5 rows with a row scale of 2 reach from 0 to 8. A field of
// equal heights gives a box with no thickness in y.
void heightFieldBoundsLocal(const HeightFieldData& f, const FieldScales& s, PxVec3& lo, PxVec3& hi) {
    lo = PxVec3(0.0f, static_cast<float>(f.minHeight) * s.height, 0.0f);
    hi = PxVec3(static_cast<float>(f.rows - 1) * s.row, static_cast<float>(f.maxHeight) * s.height,
                static_cast<float>(f.columns - 1) * s.column);
}

// Takes the ray in the shape's frame. Cells are visited in the order the ray crosses them, so the
// first cell with a hit holds the nearest one. t and n are written on a hit and left alone
// otherwise.
bool rayHeightFieldLocal(const HeightFieldData& f, const FieldScales& s, const PxVec3& o, const PxVec3& d,
                         float maxDistance, float& t, PxVec3& n) {
    // Clip the ray to the field's box first.
    PxVec3 lo, hi;
    heightFieldBoundsLocal(f, s, lo, hi);
    float t0 = 0.0f, t1 = maxDistance;
    for (int i = 0; i < 3; ++i) {
        // With almost no movement along this axis the division would blow up. The ray is then
        // either outside the slab for good or not bounded by it.
        if (std::fabs(d[i]) < kParallel) {
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        // These are the distances to the two faces of the slab, swapped if the ray runs backwards.
        // t0 and t1 narrow to the part inside all three slabs, and t0 > t1 means there is none.
        float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    // Walk the cells the ray crosses in the grid plane, nearest first.
    const PxVec3 start = o + d * t0;
    const PxU32 lastRow = f.rows - 2, lastColumn = f.columns - 2;
    // Rounding can put the start a little outside the box, so it is raised to zero before the
    // unsigned cast and held to the last cell after it.
    PxU32 r = std::min(static_cast<PxU32>(std::max(start.x / s.row, 0.0f)), lastRow);
    PxU32 c = std::min(static_cast<PxU32>(std::max(start.z / s.column, 0.0f)), lastColumn);
    const int stepR = d.x > 0.0f ? 1 : (d.x < 0.0f ? -1 : 0);
    const int stepC = d.z > 0.0f ? 1 : (d.z < 0.0f ? -1 : 0);
    // Distance from the ray's origin, not from the clipped start, to the cell edge ahead, so that
    // it compares directly with t1. For cell 1 of size 2, origin 1 and direction 0.5, the edge is
    // at 4 and the result is (4 - 1) / 0.5 = 6.
    const auto nextCrossing = [&](float origin, float dir, PxU32 cell, int step, float size) {
        if (step == 0) return 3.4e38f;
        const float edge = static_cast<float>(step > 0 ? cell + 1 : cell) * size;
        return (edge - origin) / dir;
    };
    float tR = nextCrossing(o.x, d.x, r, stepR, s.row), tC = nextCrossing(o.z, d.z, c, stepC, s.column);
    const float dR = stepR ? s.row / std::fabs(d.x) : 3.4e38f, dC = stepC ? s.column / std::fabs(d.z) : 3.4e38f;
    for (;;) {
        PxU32 corners[2][3][2];
        bool hole[2];
        f.cellTriangles(r, c, corners, hole);
        bool found = false;
        for (int k = 0; k < 2; ++k) {
            if (hole[k]) continue;
            PxVec3 v[3], normal;
            triangleCorners(f, s, corners[k], v);
            float hit;
            // The hit goes into local variables first, and the closer of the cell's two triangles
            // is kept.
            if (rayTriangleFromAbove(o, d, v, hit, normal) && hit <= maxDistance && (!found || hit < t)) {
                t = hit;
                n = normal;
                found = true;
            }
        }
        if (found) return true;
        const float leave = std::min(tR, tC);
        // The next cell would be entered beyond the box or the greatest distance, so nothing
        // further can be hit.
        if (leave > t1) return false;
        // On a tie the row is stepped first, and the column follows on the next pass. The edge is
        // checked before stepping, because r and c are unsigned and would wrap below zero.
        if (tR <= tC) {
            if ((stepR < 0 && r == 0) || (stepR > 0 && r == lastRow)) return false;
            r = static_cast<PxU32>(static_cast<int>(r) + stepR);
            tR += dR;
        } else {
            if ((stepC < 0 && c == 0) || (stepC > 0 && c == lastColumn)) return false;
            c = static_cast<PxU32>(static_cast<int>(c) + stepC);
            tC += dC;
        }
    }
}

// The result is signed, negative below the surface. With a gap of 2 over a slope whose normal has
// y = 0.8, the height is 1.6. Outside the grid or over a hole height is not written.
bool heightAboveLocal(const HeightFieldData& f, const FieldScales& s, const PxVec3& p, float& height, PxVec3& n) {
    float y;
    if (!surfaceAt(f, s, p.x, p.z, y, n)) return false;
    // The vertical gap times the normal's upward part is the distance to the triangle's plane.
    height = (p.y - y) * n.y;
    return true;
}

bool sphereTouchesHeightFieldLocal(const HeightFieldData& f, const FieldScales& s, const PxVec3& centre, float radius) {
    float height;
    PxVec3 up;
    // A centre at or below the surface counts as touching however deep it is, which the distance
    // test further down would miss once the sphere is wholly under the triangles.
    if (heightAboveLocal(f, s, centre, height, up) && height <= 0.0f) return true;
    // The cells under the sphere's footprint, clipped to the grid.
    const auto cellRange = [](float lo, float hi, float size, PxU32 last, PxU32& first, PxU32& end) {
        // Here last is the highest cell index, not a count as in FieldShape's version.
        const float a = std::floor(lo / size), b = std::floor(hi / size);
        if (!(b >= 0.0f) || !(a <= static_cast<float>(last))) return false;
        first = static_cast<PxU32>(std::max(a, 0.0f));
        end = static_cast<PxU32>(std::min(b, static_cast<float>(last)));
        return true;
    };
    PxU32 r0, r1, c0, c1;
    if (!cellRange(centre.x - radius, centre.x + radius, s.row, f.rows - 2, r0, r1) ||
        !cellRange(centre.z - radius, centre.z + radius, s.column, f.columns - 2, c0, c1)) {
        return false;
    }
    const float radiusSq = radius * radius;
    for (PxU32 r = r0; r <= r1; ++r) {
        for (PxU32 c = c0; c <= c1; ++c) {
            PxU32 corners[2][3][2];
            bool hole[2];
            f.cellTriangles(r, c, corners, hole);
            for (int k = 0; k < 2; ++k) {
                if (hole[k]) continue;
                PxVec3 v[3];
                triangleCorners(f, s, corners[k], v);
                // Compares squares to save the root; a sphere that just reaches the triangle
                // counts.
                if ((centre - closestOnTriangle(centre, v[0], v[1], v[2])).magnitudeSquared() <= radiusSq) return true;
            }
        }
    }
    return false;
}

// The geometry must have passed isValid, since the field is dereferenced at once. The new shape
// keeps a reference to the field's data.
btCollisionShape* makeHeightFieldShape(const PxHeightFieldGeometry& g) {
    const FieldScales scales{g.heightScale, g.rowScale, g.columnScale};
    return OwnedFieldShape::make(*g.heightField->data_, scales);
}

}  // namespace standin

// A stride of zero means tightly packed samples. Any other stride must cover a whole sample.
bool PxHeightFieldDesc::isValid() const {
    return nbRows >= kMinSide && nbColumns >= kMinSide && nbRows <= kMaxSide && nbColumns <= kMaxSide &&
           format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
           (samples.stride == 0 || samples.stride >= sizeof(PxHeightFieldSample)) && std::isfinite(thickness) &&
           std::isfinite(convexEdgeThreshold);
}

// Positive scales are what keeps the normals pointing up and the divisions by the row and column
// scales defined.
bool PxHeightFieldGeometry::isValid() const {
    return heightField != nullptr && finitePositive(heightScale) && finitePositive(rowScale) &&
           finitePositive(columnScale);
}

// Copies the samples, so the caller's buffer is not needed after the call. Both failures report an
// error and return null before anything is allocated.
PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc) {
    if (!height_fields_) {
        PxReportError(PxErrorCode::eINVALID_OPERATION, "createHeightField: height fields were not registered", __FILE__,
                      __LINE__);
        return nullptr;
    }
    if (!desc.isValid()) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER,
                      "createHeightField: 2 to 4096 rows and columns of 16-bit samples are needed", __FILE__, __LINE__);
        return nullptr;
    }
    auto data = std::make_unique<standin::HeightFieldData>();
    data->rows = desc.nbRows;
    data->columns = desc.nbColumns;
    data->thickness = desc.thickness;
    const size_t count = static_cast<size_t>(desc.nbRows) * desc.nbColumns;
    const size_t stride = desc.samples.stride ? desc.samples.stride : sizeof(PxHeightFieldSample);
    data->samples.resize(count);
    const auto* bytes = static_cast<const unsigned char*>(desc.samples.data);
    // Copied one at a time with memcpy, as the source may have gaps between samples and need not
    // be aligned.
    for (size_t i = 0; i < count; ++i) std::memcpy(&data->samples[i], bytes + i * stride, sizeof(PxHeightFieldSample));
    // The validated size guarantees at least four samples, so both iterators can be dereferenced.
    // The bounds are in raw units and every box and ray clip rests on them, so a change to the
    // samples would need them found again.
    const auto [lo, hi] = std::minmax_element(
        data->samples.begin(), data->samples.end(),
        [](const PxHeightFieldSample& a, const PxHeightFieldSample& b) { return a.height < b.height; });
    data->minHeight = lo->height;
    data->maxHeight = hi->height;
    auto* field = new PxHeightField();
    // The data is let go after the field object exists, so it is still freed if that allocation
    // throws.
    field->data_ = data.release();
    return field;
}

PxU32 PxHeightField::getNbRows() const { return data_->rows; }
PxU32 PxHeightField::getNbColumns() const { return data_->columns; }
float PxHeightField::getThickness() const { return data_->thickness; }
// Uses default-constructed scales. Zero is returned outside the grid and over a hole too, so it
// cannot be told from a real height of zero.
float PxHeightField::getHeight(float x, float z) const {
    float y = 0.0f;
    PxVec3 n;
    return surfaceAt(*data_, standin::FieldScales(), x, z, y, n) ? y : 0.0f;
}
PxU16 PxHeightField::getTriangleMaterialIndex(PxU32 triangleIndex) const {
    const PxU32 cell = triangleIndex / 2;
    const PxU32 r = cell / data_->columns, c = cell % data_->columns;
    // The numbering leaves room for cells at the last row and column, which have no triangles.
    // With 5 columns, index 8 is cell 4 in column 4 and gives 0xFFFF.
    if (r >= data_->rows - 1 || c >= data_->columns - 1) return 0xFFFFu;
    const PxHeightFieldSample& s = data_->at(r, c);
    return static_cast<PxU8>(triangleIndex % 2 == 0 ? s.materialIndex0 : s.materialIndex1);
}
// Writes whole samples and returns the bytes written: a buffer two and a half samples long
// receives two.
PxU32 PxHeightField::saveCells(void* destBuffer, PxU32 destBufferSize) const {
    if (destBuffer == nullptr) return 0;
    const size_t count = std::min<size_t>(data_->samples.size(), destBufferSize / sizeof(PxHeightFieldSample));
    std::memcpy(destBuffer, data_->samples.data(), count * sizeof(PxHeightFieldSample));
    return static_cast<PxU32>(count * sizeof(PxHeightFieldSample));
}
// The data goes with the last reference, together with the object itself.
void PxHeightField::release() {
    if (--refs_ > 0) return;
    delete data_;
    delete this;
}

}  // namespace physx
