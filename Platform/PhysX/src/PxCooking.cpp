/*
 * Cooks a point cloud into a convex hull written as a byte stream, and reads such a stream back
 * into a mesh. cookConvexMesh builds the hull with Bullet, inflates it on request, derives its
 * mass properties and distinct face planes, and writes them; createConvexMesh reads the same
 * fields in the same order and registers the mesh. Meshes are reference counted, because shapes
 * share them.
 */
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Geometry.h"
#include "SceneData.h"
#include "PxPhysicsAPI.h"

namespace platform {
bool takeCookingFailure();
}

namespace physx {

namespace {
constexpr char kCookedTag[4] = {'C', 'V', 'X', 'H'};
constexpr PxU32 kCookedVersion = 1;
// Hulls at or below this volume are refused, since the mass code divides by the volume.
constexpr float kMinVolume = 1e-9f;
constexpr float kPlaneMerge = 1e-5f;

void writeBytes(PxOutputStream& out, const void* data, PxU32 n) { out.write(data, n); }
bool readBytes(PxInputStream& in, void* data, PxU32 n) { return in.read(data, n) == n; }

// Volume, centroid and the diagonal of the inertia at unit density about the centroid.
void massProperties(const std::vector<PxVec3>& v, const std::vector<std::vector<int>>& faces,
                    standin::ConvexData& out) {
    // Measuring from the mean of the vertices keeps the coordinates small, so a hull far from its
    // origin loses less precision in the products below.
    PxVec3 ref(0.0f);
    for (const PxVec3& p : v) ref += p;
    ref = ref * (1.0f / static_cast<float>(v.size()));
    float volume = 0.0f;
    PxVec3 centroid(0.0f);
    float xx = 0, yy = 0, zz = 0;
    for (const auto& f : faces) {
        // Splits the face into a fan around its first corner: corners 0 1 2 3 give triangles 0 1 2
        // and 0 2 3.
        for (size_t k = 1; k + 1 < f.size(); ++k) {
            const PxVec3 a = v[f[0]] - ref, b = v[f[k]] - ref, c = v[f[k + 1]] - ref;
            // Six times the signed volume of the tetrahedron (ref, a, b, c). The sum comes out
            // positive only if the faces wind counter-clockwise seen from outside.
            const float det = a.dot(b.cross(c));
            const float tv = det / 6.0f;
            volume += tv;
            // The tetrahedron's centroid is (a + b + c) / 4, its fourth corner being ref at zero;
            // it is weighted by volume and divided by the total later.
            centroid += (a + b + c) * (tv / 4.0f);
            // Second moments of the tetrahedron (ref, a, b, c).
            auto moment = [&](float p, float q, float r) {
                return det / 60.0f * (p * p + q * q + r * r + p * q + q * r + r * p);
            };
            xx += moment(a.x, b.x, c.x);
            yy += moment(a.y, b.y, c.y);
            zz += moment(a.z, b.z, c.z);
        }
    }
    out.volume = volume;
    // Centroid and inertia stay unset here; cookConvexMesh turns such a hull down by its volume.
    if (volume <= 0.0f) return;
    const PxVec3 cLocal = centroid * (1.0f / volume);
    out.centroid = cLocal + ref;
    // Move the second moments to the centroid.
    xx -= volume * cLocal.x * cLocal.x;
    yy -= volume * cLocal.y * cLocal.y;
    zz -= volume * cLocal.z * cLocal.z;
    // The inertia about one axis sums the second moments along the other two. A cube of side 2 has
    // volume 8 and second moments of 8/3, so each entry is 16/3.
    out.inertiaDiagonal = PxVec3(yy + zz, xx + zz, xx + yy);
}
}  // namespace

bool PxConvexMeshDesc::isValid() const {
    // Four points are the fewest that can span a volume. The stride may exceed a PxVec3, so points
    // can sit inside larger vertex records.
    return points.count >= 4 && points.data != nullptr && points.stride >= sizeof(PxVec3) && vertexLimit >= 4 &&
           vertexLimit <= 256;
}

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                               PxConvexMeshCookingResult::Enum* result) const {
    // Set to failure up front so that every early return below reports it; only the end changes it
    // to success.
    if (result) *result = PxConvexMeshCookingResult::eFAILURE;
    // Uses up one requested failure even when the descriptor would have been refused anyway.
    if (platform::takeCookingFailure()) {
        PxReportError(PxErrorCode::eINTERNAL_ERROR, "cookConvexMesh: refused by the test switch", __FILE__, __LINE__);
        return false;
    }
    if (!desc.isValid() || (desc.flags & PxConvexFlag::eCOMPUTE_CONVEX) == 0) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: invalid descriptor", __FILE__, __LINE__);
        return false;
    }
    std::vector<float> coords;
    coords.reserve(desc.points.count * 3);
    const auto* base = static_cast<const unsigned char*>(desc.points.data);
    for (PxU32 i = 0; i < desc.points.count; ++i) {
        PxVec3 p;
        // Copied by bytes, because a free stride does not guarantee that each point is aligned for
        // a PxVec3.
        std::memcpy(&p, base + static_cast<size_t>(i) * desc.points.stride, sizeof(p));
        if (!p.isFinite()) {
            PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: a point is not finite", __FILE__, __LINE__);
            return false;
        }
        coords.push_back(p.x);
        coords.push_back(p.y);
        coords.push_back(p.z);
    }
    btConvexHullComputer hull;
    hull.compute(coords.data(), 3 * sizeof(float), static_cast<int>(desc.points.count), 0.0f, 0.0f);
    // Flat, collinear or coincident points end here: a solid needs at least four faces and four
    // vertices.
    if (hull.faces.size() < 4 || hull.vertices.size() < 4) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: the points span no volume", __FILE__, __LINE__);
        return false;
    }
    // A hull over the limit is refused, not simplified.
    if (hull.vertices.size() > desc.vertexLimit) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: the hull has more vertices than the limit",
                      __FILE__, __LINE__);
        return false;
    }
    if ((desc.flags & PxConvexFlag::eINFLATE_CONVEX) && params_.skinWidth > 0.0f) {
        // Inflating: every hull vertex moves out along the normal of each face it bounds, and the hull of
        // those points has every face pushed out by the skin width, its edges and corners bevelled.
        std::vector<float> grown;
        for (int f = 0; f < hull.faces.size(); ++f) {
            std::vector<btVector3> corners;
            const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
            const btConvexHullComputer::Edge* e = start;
            do {
                corners.push_back(hull.vertices[e->getSourceVertex()]);
                // Follows the face's edge loop back to its start. The corner count in the
                // condition ends the walk even if the loop never closes.
                e = e->getNextEdgeOfFace();
            } while (e != start && corners.size() <= static_cast<size_t>(hull.vertices.size()));
            btVector3 n(0, 0, 0);
            for (size_t k = 1; k + 1 < corners.size(); ++k)
                n += (corners[k] - corners[0]).cross(corners[k + 1] - corners[0]);
            // A face without area has no direction to move along, so it adds no points.
            if (n.length2() <= 0.0f) continue;
            n.normalize();
            for (const btVector3& c : corners) {
                const btVector3 moved = c + n * params_.skinWidth;
                grown.insert(grown.end(), {moved.x(), moved.y(), moved.z()});
            }
        }
        // Replaces the first hull, so everything below reads the inflated one.
        hull.compute(grown.data(), 3 * sizeof(float), static_cast<int>(grown.size() / 3), 0.0f, 0.0f);
        // Checked again because bevelling adds vertices: a box with 8 corners on six quads hands
        // over 24 points, so a limit the plain hull met may be exceeded here.
        if (hull.vertices.size() > desc.vertexLimit) {
            PxReportError(PxErrorCode::eINVALID_PARAMETER,
                          "cookConvexMesh: the inflated hull has more vertices than the limit", __FILE__, __LINE__);
            return false;
        }
    }
    std::vector<PxVec3> vertices;
    for (int i = 0; i < hull.vertices.size(); ++i) {
        vertices.emplace_back(hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z());
    }
    std::vector<std::vector<int>> faces;
    for (int f = 0; f < hull.faces.size(); ++f) {
        std::vector<int> face;
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* e = start;
        do {
            face.push_back(e->getSourceVertex());
            e = e->getNextEdgeOfFace();
        } while (e != start && face.size() <= vertices.size());
        faces.push_back(face);
    }
    standin::ConvexData data;
    massProperties(vertices, faces, data);
    // Also refuses a NaN volume, for which every comparison is false.
    if (!(data.volume > kMinVolume)) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: the hull has no volume", __FILE__, __LINE__);
        return false;
    }
    std::vector<standin::Plane> planes;
    for (const auto& f : faces) {
        PxVec3 n(0.0f);
        for (size_t k = 1; k + 1 < f.size(); ++k) {
            // Summing the fan's cross products weights each triangle by its area, so slivers
            // hardly tilt the normal.
            n += (vertices[f[k]] - vertices[f[0]]).cross(vertices[f[k + 1]] - vertices[f[0]]);
        }
        if (n.normalize() == 0.0f) continue;
        const float d = n.dot(vertices[f[0]]);
        bool merged = false;
        for (const standin::Plane& p : planes) {
            // Faces lying in one plane within the tolerance are stored once, so getNbPolygons
            // counts distinct planes, which can be fewer than the hull's faces.
            if ((p.n - n).magnitude() < kPlaneMerge && std::fabs(p.d - d) < kPlaneMerge) merged = true;
        }
        if (!merged) planes.push_back(standin::Plane{n, d});
    }
    // Layout: tag, version, vertex count, vertices, plane count, planes, volume, centroid,
    // inertia. The values are raw memory, so a change to the order, to Plane or to PxVec3 has to
    // go into createConvexMesh as well and needs a new kCookedVersion.
    writeBytes(stream, kCookedTag, 4);
    writeBytes(stream, &kCookedVersion, 4);
    const PxU32 nv = static_cast<PxU32>(vertices.size()), np = static_cast<PxU32>(planes.size());
    writeBytes(stream, &nv, 4);
    writeBytes(stream, vertices.data(), nv * sizeof(PxVec3));
    writeBytes(stream, &np, 4);
    writeBytes(stream, planes.data(), np * sizeof(standin::Plane));
    writeBytes(stream, &data.volume, 4);
    writeBytes(stream, &data.centroid, sizeof(PxVec3));
    writeBytes(stream, &data.inertiaDiagonal, sizeof(PxVec3));
    if (result) *result = PxConvexMeshCookingResult::eSUCCESS;
    return true;
}

void PxCooking::release() { delete this; }

PxCooking* PxCreateCooking(PxU32 version, PxFoundation&, const PxCookingParams& params) {
    if (version != PX_PHYSICS_VERSION) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: wrong version", __FILE__, __LINE__);
        return nullptr;
    }
    return new PxCooking(params);
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream) {
    char tag[4];
    PxU32 version = 0, nv = 0, np = 0;
    // Owned here until the mesh takes it over, so each early return frees it.
    auto data = std::make_unique<standin::ConvexData>();
    constexpr PxU32 kMaxCount = 4096;
    // The checks run left to right and stop at the first failure. The count is bounded before the
    // resize below, so a damaged stream cannot ask for a huge allocation.
    if (!readBytes(stream, tag, 4) || std::memcmp(tag, kCookedTag, 4) != 0 || !readBytes(stream, &version, 4) ||
        version != kCookedVersion || !readBytes(stream, &nv, 4) || nv < 4 || nv > kMaxCount) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "createConvexMesh: not a cooked hull", __FILE__, __LINE__);
        return nullptr;
    }
    data->vertices.resize(nv);
    if (!readBytes(stream, data->vertices.data(), nv * sizeof(PxVec3)) || !readBytes(stream, &np, 4) || np < 4 ||
        np > kMaxCount) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "createConvexMesh: truncated hull", __FILE__, __LINE__);
        return nullptr;
    }
    data->planes.resize(np);
    if (!readBytes(stream, data->planes.data(), np * sizeof(standin::Plane)) || !readBytes(stream, &data->volume, 4) ||
        !readBytes(stream, &data->centroid, sizeof(PxVec3)) ||
        !readBytes(stream, &data->inertiaDiagonal, sizeof(PxVec3))) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "createConvexMesh: truncated hull", __FILE__, __LINE__);
        return nullptr;
    }
    auto* mesh = new PxConvexMesh();
    mesh->data_ = data.release();
    standin::registerMesh(mesh);
    return mesh;
}

PxU32 PxConvexMesh::getNbVertices() const { return static_cast<PxU32>(data_->vertices.size()); }
const PxVec3* PxConvexMesh::getVertices() const { return data_->vertices.data(); }
PxU32 PxConvexMesh::getNbPolygons() const { return static_cast<PxU32>(data_->planes.size()); }
float PxConvexMesh::getVolume() const { return data_->volume; }
PxVec3 PxConvexMesh::getCentroid() const { return data_->centroid; }
void PxConvexMesh::release() {
    // Each shape using the hull holds a reference, so the mesh outlives its creator's release
    // until the last such shape is gone.
    if (--refs_ > 0) return;
    // Only the call that takes the mesh out of the registry frees it; PxPhysics::release keeps the
    // same rule.
    if (!standin::unregisterMesh(this)) return;
    delete data_;
    delete this;
}

}  // namespace physx
