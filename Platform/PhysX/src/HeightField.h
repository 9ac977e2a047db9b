// Height fields: the grid a PxHeightField holds, its triangles, exact rays and
// surface distances in the shape's frame, and the Bullet shape static bodies
// collide through.
#pragma once

#include <vector>

#include "PxPhysics.h"

class btCollisionShape;

namespace physx {
namespace standin {

struct HeightFieldData {
    PxU32 rows = 0, columns = 0;
    std::vector<PxHeightFieldSample> samples;  // row-major: row r, column c at r × columns + c
    float thickness = -1.0f;
    PxI16 minHeight = 0, maxHeight = 0;

    const PxHeightFieldSample& at(PxU32 r, PxU32 c) const { return samples[static_cast<size_t>(r) * columns + c]; }
    // The corners of the cell's two triangles, as (row, column) grid points, and whether each is a hole.
    void cellTriangles(PxU32 r, PxU32 c, PxU32 corners[2][3][2], bool hole[2]) const;
};

// The scales a shape puts on its field.
struct FieldScales {
    float height = 1.0f, row = 1.0f, column = 1.0f;
};

// First hit from above along a unit direction within maxDistance, in the shape's frame; rays leaving the surface
// from below pass through it.
bool rayHeightFieldLocal(const HeightFieldData& f, const FieldScales& s, const PxVec3& o, const PxVec3& d,
                         float maxDistance, float& t, PxVec3& n);
// Height above the surface straight below or above the point (negative beneath it) and the surface normal there;
// false outside the grid or over a hole.
bool heightAboveLocal(const HeightFieldData& f, const FieldScales& s, const PxVec3& p, float& height, PxVec3& n);
// A sphere (centre in the shape's frame) touches a triangle of the field or its centre lies beneath the surface.
bool sphereTouchesHeightFieldLocal(const HeightFieldData& f, const FieldScales& s, const PxVec3& centre, float radius);
// The field's box in the shape's frame.
void heightFieldBoundsLocal(const HeightFieldData& f, const FieldScales& s, PxVec3& lo, PxVec3& hi);
btCollisionShape* makeHeightFieldShape(const PxHeightFieldGeometry& geometry);

}  // namespace standin
}  // namespace physx
