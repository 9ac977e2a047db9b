// Exact ray and distance tests against the stand-in's shape kinds, in world
// space, shared by scene queries and particle collisions.
#pragma once

#include <vector>

#include "HeightField.h"
#include "PxPhysics.h"

class btTriangleIndexVertexArray;

namespace physx {
namespace standin {

struct Plane {
    PxVec3 n;  // outward, unit length
    float d;   // n . x = d on the surface
};

struct ConvexData {
    std::vector<PxVec3> vertices;
    std::vector<Plane> planes;
    float volume = 0.0f;
    PxVec3 centroid;
    PxVec3 inertiaDiagonal;  // at unit density about the centroid, mesh axes
};

// A cooked triangle mesh: points and index triples, and the Bullet view of
// them that static shapes collide through.
struct TriangleData {
    std::vector<PxVec3> vertices;
    std::vector<PxU32> indices;  // three per triangle
    btTriangleIndexVertexArray* bullet = nullptr;
    TriangleData() = default;
    TriangleData(const TriangleData&) = delete;
    TriangleData& operator=(const TriangleData&) = delete;
    ~TriangleData();
    void buildBulletView();
};

// The geometry of one shape, copied so that it can be read without its actor.
struct ShapeGeometry {
    PxGeometryType::Enum type = PxGeometryType::eINVALID;
    PxVec3 halfExtents;
    float radius = 0.0f;
    float halfHeight = 0.0f;
    const ConvexData* convex = nullptr;
    const TriangleData* triangles = nullptr;
    const HeightFieldData* field = nullptr;
    FieldScales fieldScales;
    // The farthest point of a mesh from its origin, found once when the copy
    // is made: the box of a moving mesh copy is placed after every step.
    float meshRadius = 0.0f;
};

ShapeGeometry geometryOf(const PxShape& shape);

// The point of triangle abc nearest to p.
PxVec3 closestOnTriangle(const PxVec3& p, const PxVec3& a, const PxVec3& b, const PxVec3& c);

// Entry distance along a unit direction within maxDistance; a start inside
// the shape hits at distance 0 with the normal against the ray.
bool raycastShape(const ShapeGeometry& g, const PxTransform& pose, const PxVec3& origin, const PxVec3& dir,
                  float maxDistance, float& distance, PxVec3& normal);

// Signed distance of a point to the surface (negative inside) and the
// outward normal at the closest surface point.
float signedDistance(const ShapeGeometry& g, const PxTransform& pose, const PxVec3& point, PxVec3& normal);

// The sphere touches the shape or lies inside it (see PxScene::overlap for what counts as inside).
bool sphereOverlapsShape(const ShapeGeometry& g, const PxTransform& pose, const PxVec3& centre, float radius);

// Half sizes of the world box around the shape.
// The images of the three unit axes under q, as q.rotate gives them but for
// the sign of a zero component.
void rotatedAxes(const PxQuat& q, PxVec3& ax, PxVec3& ay, PxVec3& az);
void worldBounds(const ShapeGeometry& g, const PxTransform& pose, PxVec3& lo, PxVec3& hi);

}  // namespace standin
}  // namespace physx
