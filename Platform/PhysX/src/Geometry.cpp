/*
 * Answers geometric queries about single shapes: ray hits, signed distances, sphere overlaps and
 * world bounding boxes. `geometryOf` first copies what is needed from a shape into a
 * `ShapeGeometry`, and the other queries take that together with a pose. The ray and distance
 * queries move their input into the shape's own frame, where boxes, spheres and capsules are
 * centred on the origin and capsules lie along x, then turn the resulting normal back to world
 * space. Poses only rotate and move, so a distance found locally is also the world distance. No
 * state is kept between calls.
 */
#include "Geometry.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

namespace physx {
namespace standin {

namespace {
// Below this size a ray counts as parallel to a slab or plane, which avoids a division by almost
// zero. The capsule test compares it with a squared length instead, so there it stands for a
// sideways component of about 1e-6.
constexpr float kParallelEpsilon = 1e-12f;

// Solves t² + 2bt + c = 0 for the nearer root, which holds only if d has unit length. With r = 1,
// the centre at 0, o = (-5,0,0) and d = (1,0,0): b = -5, c = 24, disc = 1, so t = 4.
bool raySphereLocal(const PxVec3& centre, float r, const PxVec3& o, const PxVec3& d, float& t) {
    const PxVec3 m = o - centre;
    const float b = m.dot(d);
    const float c = m.magnitudeSquared() - r * r;
    // c is negative or zero when the origin is inside or on the sphere, which reports a hit at 0.
    if (c <= 0.0f) {
        t = 0.0f;
        return true;
    }
    // The origin is outside here, so a ray heading away from the centre can't reach the sphere.
    // Without this test the root below would be a negative t.
    if (b > 0.0f) return false;
    const float disc = b * b - c;
    if (disc < 0.0f) return false;
    t = -b - std::sqrt(disc);
    return true;
}

// Clips the ray against the three pairs of faces, keeping the latest entry and the earliest exit.
// With h = (1,1,1), o = (-5,0,0) and d = (1,0,0), x gives entry 4 and exit 6 while y and z are
// parallel and contain the origin, so t = 4 and n = (-1,0,0).
bool rayBoxLocal(const PxVec3& h, const PxVec3& o, const PxVec3& d, float& t, PxVec3& n) {
    float tmin = -3.4e38f, tmax = 3.4e38f;
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < kParallelEpsilon) {
            if (o[i] < -h[i] || o[i] > h[i]) return false;
            continue;
        }
        float t1 = (-h[i] - o[i]) / d[i];
        float t2 = (h[i] - o[i]) / d[i];
        float s = -1.0f;
        // For a ray running towards negative values the positive face is met first, so the two
        // distances swap and the normal's sign flips with them.
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1.0f;
        }
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            sign = s;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    if (tmax < 0.0f) return false;
    // A negative entry with an exit still ahead means the ray starts inside. The axis stays -1
    // only if no component of d was usable, and it must not index n below.
    if (tmin < 0.0f || axis < 0) {
        t = 0.0f;
        n = -d;
        return true;
    }
    t = tmin;
    n = PxVec3(0.0f);
    n[axis] = sign;
    return true;
}

bool rayCapsuleLocal(float r, float hh, const PxVec3& o, const PxVec3& d, float& t, PxVec3& n) {
    // Inside: the distance to the segment is below the radius.
    const float cx = std::clamp(o.x, -hh, hh);
    if ((o - PxVec3(cx, 0.0f, 0.0f)).magnitudeSquared() <= r * r) {
        t = 0.0f;
        n = -d;
        return true;
    }
    float best = 3.4e38f;
    PxVec3 bestN;
    // The cylinder around the x axis.
    const float a = d.y * d.y + d.z * d.z;
    // Only the part of d across the axis matters for the cylinder, so a isn't 1 in general and the
    // root is divided by it. A ray along the axis skips this and can only meet the caps.
    if (a > kParallelEpsilon) {
        const float b = o.y * d.y + o.z * d.z;
        const float c = o.y * o.y + o.z * o.z - r * r;
        const float disc = b * b - a * c;
        if (disc >= 0.0f) {
            const float tc = (-b - std::sqrt(disc)) / a;
            const float x = o.x + tc * d.x;
            // The quadratic describes an endless cylinder, so a hit counts only between the two
            // ends. Beyond them the caps decide.
            if (tc >= 0.0f && x >= -hh && x <= hh) {
                best = tc;
                bestN = PxVec3(0.0f, o.y + tc * d.y, o.z + tc * d.z) * (1.0f / r);
            }
        }
    }
    for (float end : {-hh, hh}) {
        float ts;
        const PxVec3 centre(end, 0.0f, 0.0f);
        // Each cap is tested as a whole sphere. With r = 1, hh = 2, o = (5,0,0) and d = (-1,0,0),
        // the sphere at -2 is hit at x = -1, inside the barrel, and is dropped; the one at 2 gives
        // t = 2 at x = 3.
        if (raySphereLocal(centre, r, o, d, ts) && ts < best) {
            const PxVec3 p = o + d * ts;
            const float x = p.x;
            // Only the cap beyond the cylinder's end counts.
            if ((end < 0.0f && x <= -hh) || (end > 0.0f && x >= hh)) {
                best = ts;
                bestN = (p - centre).getNormalized();
            }
        }
    }
    if (best == 3.4e38f) return false;
    t = best;
    n = bestN;
    return true;
}

// Treats the hull as the space where n·x <= d holds for the planes, and clips the ray against them
// one by one. For the plane n = (1,0,0), d = 1 and a ray from (5,0,0) along (-1,0,0), denom is -1
// and dist is -4, so the ray enters at 4.
bool rayConvexLocal(const ConvexData& c, const PxVec3& o, const PxVec3& d, float& t, PxVec3& n) {
    float tEnter = -3.4e38f, tExit = 3.4e38f;
    PxVec3 enterN;
    for (const Plane& p : c.planes) {
        const float denom = p.n.dot(d);
        const float dist = p.d - p.n.dot(o);
        if (std::fabs(denom) < kParallelEpsilon) {
            // A parallel ray never crosses this plane, so an origin on its outer side rules out
            // the whole hull.
            if (dist < 0.0f) return false;
            continue;
        }
        const float tp = dist / denom;
        // Against the outward normal the ray is entering, along it the ray is leaving. The latest
        // entry supplies the hit normal.
        if (denom < 0.0f) {
            if (tp > tEnter) {
                tEnter = tp;
                enterN = p.n;
            }
        } else {
            tExit = std::min(tExit, tp);
        }
        if (tEnter > tExit) return false;
    }
    if (tExit < 0.0f) return false;
    if (tEnter < 0.0f) {
        t = 0.0f;
        n = -d;
        return true;
    }
    t = tEnter;
    n = enterN;
    return true;
}
}  // namespace

namespace {
// The nearest hit of a ray on any triangle, from either side; the normal faces the ray's origin.
bool rayTrianglesLocal(const TriangleData& m, const PxVec3& o, const PxVec3& d, float maxDistance, float& t,
                       PxVec3& n) {
    constexpr float kParallel = 1e-12f;
    bool hit = false;
    // Starting from the ray's length rejects farther triangles at once, and each hit then tightens
    // the limit for the rest.
    float best = maxDistance;
    // Written as i + 2 < size so that an empty list gives no pass and an incomplete last triple is
    // ignored.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const PxVec3& a = m.vertices[m.indices[i]];
        const PxVec3 e1 = m.vertices[m.indices[i + 1]] - a, e2 = m.vertices[m.indices[i + 2]] - a;
        const PxVec3 p = d.cross(e2);
        const float det = e1.dot(p);
        // det is near zero when the ray lies along the triangle's plane, and also when the
        // triangle has almost no area.
        if (std::fabs(det) < kParallel) continue;
        const float inv = 1.0f / det;
        const PxVec3 s = o - a;
        const float u = s.dot(p) * inv;
        // u and v are the hit's weights along e1 and e2. The point lies in the triangle only if
        // both are at least 0 and their sum is at most 1.
        if (u < 0.0f || u > 1.0f) continue;
        const PxVec3 q = s.cross(e1);
        const float v = d.dot(q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float dist = e2.dot(q) * inv;
        if (dist < 0.0f || dist > best) continue;
        best = dist;
        PxVec3 normal = e1.cross(e2);
        normal.normalize();
        n = normal.dot(d) > 0.0f ? -normal : normal;
        t = dist;
        hit = true;
    }
    return hit;
}

// Distance of a point outside the hull (hull frame) to its surface; 0 inside.
float distanceToConvexLocal(const ConvexData& c, const PxVec3& p) {
    btConvexHullShape hull;
    // The false puts off the bounding box update, which would otherwise run for every added point;
    // one recalculation after the loop covers them all.
    for (const PxVec3& v : c.vertices) hull.addPoint(btVector3(v.x, v.y, v.z), false);
    hull.recalcLocalAabb();
    // Bullet shapes carry a collision margin by default, which would make the hull count as larger
    // than its vertices and shorten the distance.
    hull.setMargin(0.0f);
    btTransform identity;
    identity.setIdentity();
    btGjkEpaSolver2::sResults results;
    const btScalar d = btGjkEpaSolver2::SignedDistance(btVector3(p.x, p.y, p.z), 0.0f, &hull, identity, results);
    return std::max(0.0f, static_cast<float>(d));
}
}  // namespace

// The point of triangle abc nearest to p.
PxVec3 closestOnTriangle(const PxVec3& p, const PxVec3& a, const PxVec3& b, const PxVec3& c) {
    // Finds which region of the triangle p projects to: a corner, an edge or the face. With a =
    // (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.5,-1,0): d1 = 0.5, d3 = -0.5 and vc = -1, so
    // edge ab is chosen and the result is (0.5,0,0).
    const PxVec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const PxVec3 bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const PxVec3 cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // No corner or edge claimed the point, so va, vb and vc weigh the three corners, scaled to add
    // up to 1.
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}
ShapeGeometry geometryOf(const PxShape& shape) {
    ShapeGeometry g;
    g.type = shape.geometry_type_;
    switch (g.type) {
    case PxGeometryType::eBOX: g.halfExtents = shape.box_.halfExtents; break;
    case PxGeometryType::eSPHERE: g.radius = shape.sphere_.radius; break;
    case PxGeometryType::eCAPSULE:
        g.radius = shape.capsule_.radius;
        g.halfHeight = shape.capsule_.halfHeight;
        break;
    case PxGeometryType::eCONVEXMESH: g.convex = shape.convex_.convexMesh->data_; break;
    case PxGeometryType::eTRIANGLEMESH: g.triangles = shape.triangle_.triangleMesh->data_; break;
    case PxGeometryType::eHEIGHTFIELD:
        g.field = shape.heightfield_.heightField->data_;
        g.fieldScales =
            FieldScales{shape.heightfield_.heightScale, shape.heightfield_.rowScale, shape.heightfield_.columnScale};
        break;
    default: break;
    }
    // The farthest vertex from the local origin gives a radius that holds for any rotation, so
    // `worldBounds` needn't visit the vertices again.
    if (g.convex) {
        for (const PxVec3& v : g.convex->vertices) g.meshRadius = std::max(g.meshRadius, v.magnitude());
    }
    if (g.triangles) {
        for (const PxVec3& v : g.triangles->vertices) g.meshRadius = std::max(g.meshRadius, v.magnitude());
    }
    return g;
}

// dir must have unit length, since the sphere and capsule tests rely on it and t is returned as a
// distance. distance and normal are written only on a hit. For solid shapes a start inside gives
// distance 0 and a normal opposite to the ray; a triangle mesh has no inside and reports the first
// surface met.
bool raycastShape(const ShapeGeometry& g, const PxTransform& pose, const PxVec3& origin, const PxVec3& dir,
                  float maxDistance, float& distance, PxVec3& normal) {
    const PxVec3 o = pose.transformInv(origin);
    const PxVec3 d = pose.q.rotateInv(dir);
    float t = 0.0f;
    PxVec3 n;
    bool hit = false;
    switch (g.type) {
    case PxGeometryType::eSPHERE:
        hit = raySphereLocal(PxVec3(0.0f), g.radius, o, d, t);
        // At t = 0 the ray may start at the centre, where the position has no direction to
        // normalize.
        if (hit) n = t == 0.0f ? -d : (o + d * t).getNormalized();
        break;
    case PxGeometryType::eBOX: hit = rayBoxLocal(g.halfExtents, o, d, t, n); break;
    case PxGeometryType::eCAPSULE: hit = rayCapsuleLocal(g.radius, g.halfHeight, o, d, t, n); break;
    case PxGeometryType::eCONVEXMESH: hit = g.convex && rayConvexLocal(*g.convex, o, d, t, n); break;
    case PxGeometryType::eTRIANGLEMESH:
        hit = g.triangles && rayTrianglesLocal(*g.triangles, o, d, maxDistance, t, n);
        break;
    case PxGeometryType::eHEIGHTFIELD:
        hit = g.field && rayHeightFieldLocal(*g.field, g.fieldScales, o, d, maxDistance, t, n);
        break;
    default: break;
    }
    // Several of the local tests don't know the ray's length, so their hits are cut off here.
    if (!hit || t > maxDistance) return false;
    distance = t;
    normal = pose.q.rotate(n);
    return true;
}

namespace {
// A point's signed distance to a box of half extents h about the origin, and where normal is given, the outward
// normal there. Sphere overlaps with walls, floors and car bodies want the distance alone.
float boxDistance(const PxVec3& h, const PxVec3& p, PxVec3* normal) {
    // q is how far p lies beyond the faces on each axis, negative when within them. For h =
    // (1,1,1), p = (4,5,0) gives q = (3,4,-1), so the distance is 5 and the normal (0.6,0.8,0).
    const PxVec3 q(std::fabs(p.x) - h.x, std::fabs(p.y) - h.y, std::fabs(p.z) - h.z);
    const PxVec3 outside(std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f));
    const float outLen = outside.magnitude();
    if (outLen > 0.0f) {
        if (normal != nullptr) {
            *normal = PxVec3(p.x < 0 ? -outside.x : outside.x, p.y < 0 ? -outside.y : outside.y,
                             p.z < 0 ? -outside.z : outside.z) *
                      (1.0f / outLen);
        }
        return outLen;
    }
    // Inside or on the surface, the largest q belongs to the nearest face. For h = (1,1,1), p =
    // (0.5,0,0) gives q = (-0.5,-1,-1), so the result is -0.5 with a normal along +x.
    int axis = 0;
    for (int i = 1; i < 3; ++i) {
        if (q[i] > q[axis]) axis = i;
    }
    if (normal != nullptr) {
        *normal = PxVec3(0.0f);
        (*normal)[axis] = p[axis] < 0.0f ? -1.0f : 1.0f;
    }
    return q[axis];
}
}  // namespace

float signedDistance(const ShapeGeometry& g, const PxTransform& pose, const PxVec3& point, PxVec3& normal) {
    const PxVec3 p = pose.transformInv(point);
    // Fallback normal for points with no direction of their own, such as a sphere's centre. The
    // large starting distance means nothing near, and it stays when the geometry has no data.
    PxVec3 n(0.0f, 1.0f, 0.0f);
    float dist = 3.4e38f;
    switch (g.type) {
    case PxGeometryType::eSPHERE: {
        const float len = p.magnitude();
        if (len > 0.0f) n = p * (1.0f / len);
        dist = len - g.radius;
        break;
    }
    case PxGeometryType::eCAPSULE: {
        const PxVec3 axisPoint(std::clamp(p.x, -g.halfHeight, g.halfHeight), 0.0f, 0.0f);
        const PxVec3 off = p - axisPoint;
        const float len = off.magnitude();
        if (len > 0.0f) n = off * (1.0f / len);
        dist = len - g.radius;
        break;
    }
    case PxGeometryType::eBOX: dist = boxDistance(g.halfExtents, p, &n); break;
    case PxGeometryType::eCONVEXMESH: {
        if (!g.convex) break;
        // The largest plane distance is exact inside the hull and over a face, but too small near
        // edges and corners, so outside it is only a lower bound.
        dist = -3.4e38f;
        for (const Plane& pl : g.convex->planes) {
            const float dd = pl.n.dot(p) - pl.d;
            if (dd > dist) {
                dist = dd;
                n = pl.n;
            }
        }
        break;
    }
    case PxGeometryType::eTRIANGLEMESH: {
        // A surface without an inside: the distance to the nearest triangle, never negative.
        if (!g.triangles) break;
        const auto& v = g.triangles->vertices;
        const auto& idx = g.triangles->indices;
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            const PxVec3 c = closestOnTriangle(p, v[idx[i]], v[idx[i + 1]], v[idx[i + 2]]);
            const float dd = (p - c).magnitude();
            if (dd < dist) {
                dist = dd;
                PxVec3 off = p - c;
                // A zero length means the point lies on the triangle, so the face normal from the
                // vertex order replaces the missing direction.
                if (off.normalize() == 0.0f) {
                    off = (v[idx[i + 1]] - v[idx[i]]).cross(v[idx[i + 2]] - v[idx[i]]);
                    off.normalize();
                }
                n = off;
            }
        }
        break;
    }
    case PxGeometryType::eHEIGHTFIELD: {
        // The height above the surface straight below; beneath it counts as inside. Off the grid or over a hole
        // the field is far away.
        float height;
        PxVec3 up;
        if (g.field && heightAboveLocal(*g.field, g.fieldScales, p, height, up)) {
            dist = height;
            n = up;
        }
        break;
    }
    default: break;
    }
    normal = pose.q.rotate(n);
    return dist;
}

// Touching counts as overlap, since the comparisons accept equality. A triangle mesh is only a
// surface, so a sphere enclosed by it without reaching a triangle doesn't overlap.
bool sphereOverlapsShape(const ShapeGeometry& g, const PxTransform& pose, const PxVec3& centre, float radius) {
    PxVec3 n;
    switch (g.type) {
    case PxGeometryType::eBOX: {
        // Walls, floors and car bodies: no normal is needed. An unturned pose's inverse only moves the point (the
        // turn by the identity adds zeros, which change at most the sign of a zero, and the box test folds signs).
        const PxVec3 p = pose.q.isIdentity() ? centre - pose.p : pose.transformInv(centre);
        return boxDistance(g.halfExtents, p, nullptr) <= radius;
    }
    case PxGeometryType::eSPHERE:
    case PxGeometryType::eCAPSULE:
    case PxGeometryType::eTRIANGLEMESH: return signedDistance(g, pose, centre, n) <= radius;
    case PxGeometryType::eCONVEXMESH: {
        if (!g.convex || g.convex->vertices.empty()) return false;
        // The farthest face plane is a lower bound of the distance: beyond the radius there is no touch, at or
        // below 0 the centre is inside; between, the exact distance decides (near edges and corners).
        const float planeDistance = signedDistance(g, pose, centre, n);
        // Both early returns avoid building a Bullet hull from all the vertices. For a cube of
        // half extent 1 and a centre at (4,5,0), the planes give 4 but the true distance is 5, so
        // a radius of 4.5 passes here and is refused by the exact test.
        if (planeDistance > radius) return false;
        if (planeDistance <= 0.0f) return true;
        return distanceToConvexLocal(*g.convex, pose.transformInv(centre)) <= radius;
    }
    case PxGeometryType::eHEIGHTFIELD:
        // `signedDistance` measures a field straight down, which on a slope is more than the
        // distance to the surface, so the sphere has its own test.
        return g.field && sphereTouchesHeightFieldLocal(*g.field, g.fieldScales, pose.transformInv(centre), radius);
    default: return false;
    }
}

// Gives the world directions of the local x, y and z axes; q must have unit length. A quarter turn
// about z has z = w = 0.7071, so ty = 1.4142 and ax comes out as (0,1,0).
void rotatedAxes(const PxQuat& q, PxVec3& ax, PxVec3& ay, PxVec3& az) {
    // q.rotate(v) is v + t * w + u x t with t = 2 (u x v). For a unit axis the
    // terms it multiplies by 0 or adds to 0 are left out; that changes at most
    // the sign of a zero component, never a magnitude.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    {
        const float ty = z * 2.0f, tz = -y * 2.0f;
        ax = PxVec3(1.0f + (y * tz - z * ty), ty * w - x * tz, tz * w + x * ty);
    }
    {
        const float tx = -z * 2.0f, tz = x * 2.0f;
        ay = PxVec3(tx * w + y * tz, 1.0f + (z * tx - x * tz), tz * w - y * tx);
    }
    {
        const float tx = y * 2.0f, ty = -x * 2.0f;
        az = PxVec3(tx * w - z * ty, ty * w + z * tx, 1.0f + (x * ty - y * tx));
    }
}

void worldBounds(const ShapeGeometry& g, const PxTransform& pose, PxVec3& lo, PxVec3& hi) {
    PxVec3 local;
    switch (g.type) {
    case PxGeometryType::eSPHERE: local = PxVec3(g.radius); break;
    case PxGeometryType::eCAPSULE: local = PxVec3(g.halfHeight + g.radius, g.radius, g.radius); break;
    case PxGeometryType::eBOX: local = g.halfExtents; break;
    case PxGeometryType::eCONVEXMESH:
    case PxGeometryType::eTRIANGLEMESH: {
        // A cube around the mesh's origin that holds for every rotation, at the price of being
        // larger than a tight box.
        lo = pose.p - PxVec3(g.meshRadius);
        hi = pose.p + PxVec3(g.meshRadius);
        return;
    }
    case PxGeometryType::eHEIGHTFIELD: {
        // The world box around the field's eight corners.
        PxVec3 a, b;
        heightFieldBoundsLocal(*g.field, g.fieldScales, a, b);
        lo = PxVec3(3.4e38f);
        hi = PxVec3(-3.4e38f);
        for (int corner = 0; corner < 8; ++corner) {
            // Bits 0, 1 and 2 of the counter pick the low or high side on x, y and z, so corner 5
            // is (b.x, a.y, b.z).
            const PxVec3 w =
                pose.transform(PxVec3(corner & 1 ? b.x : a.x, corner & 2 ? b.y : a.y, corner & 4 ? b.z : a.z));
            lo = PxVec3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
            hi = PxVec3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
        }
        return;
    }
    default: break;
    }
    // The rotated box's extent along each world axis.
    PxVec3 ext;
    PxVec3 ax, ay, az;
    rotatedAxes(pose.q, ax, ay, az);
    // Absolute values make the three axes add up to the farthest corner. Half extents (2,1,1)
    // turned a quarter about z give ext = (1,2,1).
    for (int i = 0; i < 3; ++i) {
        ext[i] = std::fabs(ax[i]) * local.x + std::fabs(ay[i]) * local.y + std::fabs(az[i]) * local.z;
    }
    lo = pose.p - ext;
    hi = pose.p + ext;
}

}  // namespace standin
}  // namespace physx
