// Triangle meshes: cooking, the cooked stream and the meshes read back from
// it. Static shapes collide through a Bullet BVH triangle shape over the
// mesh; scene ray casts test the triangles themselves (Geometry.cpp).
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Geometry.h"
#include "PxPhysicsAPI.h"

namespace physx {

namespace {
constexpr char kPxTriangleMeshCookedTag[4] = {'T', 'R', 'I', 'M'};
// Written by cookTriangleMesh and compared for equality in createTriangleMesh, so a change to the
// stream layout needs a new number here, and streams cooked earlier are then refused.
constexpr PxU32 kPxTriangleMeshCookedVersion = 1;
// Both limits keep the 32-bit size arithmetic below from wrapping: 4,194,304 points of 12 bytes,
// or as many triangles of three 4-byte indices, come to 50,331,648 bytes.
constexpr PxU32 kMaxVertices = 1u << 22;
constexpr PxU32 kMaxTriangles = 1u << 22;
constexpr PxU32 kReadChunk = 4096;  // entries read per step: memory grows only as the stream delivers
// Compared with the squared length of the edge cross product, so a triangle is kept only if that
// length, twice its area, exceeds about 1e-6.
constexpr float kMinDoubleArea = 1e-12f;

// A short read counts as failure, even if some bytes arrived.
bool pxTriangleMeshReadBytes(PxInputStream& in, void* data, PxU32 n) { return in.read(data, n) == n; }

// Reads count plain entries in chunks, so a lying count costs no more memory than the stream holds.
template <typename T>
bool readEntries(PxInputStream& in, PxU32 count, std::vector<T>& out) {
    out.clear();
    while (out.size() < count) {
        // The last step takes only what is left: 10000 entries are read as 4096, 4096 and 1808.
        const PxU32 n = std::min<PxU32>(kReadChunk, count - static_cast<PxU32>(out.size()));
        const size_t at = out.size();
        out.resize(at + n);
        // On failure the vector keeps the entries of this unfinished step, so callers must discard
        // it.
        if (!pxTriangleMeshReadBytes(in, out.data() + at, n * static_cast<PxU32>(sizeof(T)))) return false;
    }
    return true;
}

// The stride is in bytes and may exceed the three indices, which allows interleaved data. Copying
// with memcpy avoids any alignment demand on the caller's buffer, and 16-bit indices are widened
// to 32 bits.
PxU32 indexAt(const PxTriangleMeshDesc& desc, PxU32 triangle, int corner) {
    const auto* base =
        static_cast<const unsigned char*>(desc.triangles.data) + static_cast<size_t>(triangle) * desc.triangles.stride;
    if (desc.flags & PxMeshFlag::e16_BIT_INDICES) {
        PxU16 v;
        std::memcpy(&v, base + corner * 2, 2);
        return v;
    }
    PxU32 v;
    std::memcpy(&v, base + corner * 4, 4);
    return v;
}
}  // namespace

namespace standin {
TriangleData::~TriangleData() { delete bullet; }

// The Bullet array stores pointers into both vectors and copies nothing. Both must be filled and
// non-empty before this call, and any later resize needs another call, which replaces the old
// view.
void TriangleData::buildBulletView() {
    delete bullet;
    bullet =
        new btTriangleIndexVertexArray(static_cast<int>(indices.size() / 3), reinterpret_cast<int*>(indices.data()),
                                       3 * static_cast<int>(sizeof(PxU32)), static_cast<int>(vertices.size()),
                                       &vertices[0].x, static_cast<int>(sizeof(PxVec3)));
}
}  // namespace standin

bool PxTriangleMeshDesc::isValid() const {
    // Three corners take 3 * 2 = 6 bytes or 3 * 4 = 12 bytes, and a smaller stride would make
    // triangles overlap.
    const PxU32 indexBytes = (flags & PxMeshFlag::e16_BIT_INDICES) ? 6u : 12u;
    return points.count >= 3 && points.data != nullptr && points.stride >= sizeof(PxVec3) && triangles.count >= 1 &&
           triangles.data != nullptr && triangles.stride >= indexBytes && points.count <= kMaxVertices &&
           triangles.count <= kMaxTriangles;
}

// Everything is checked and gathered in memory first, so a rejected descriptor leaves the stream
// untouched.
bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const {
    if (!desc.isValid()) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: invalid descriptor", __FILE__, __LINE__);
        return false;
    }
    std::vector<PxVec3> points(desc.points.count);
    const auto* base = static_cast<const unsigned char*>(desc.points.data);
    for (PxU32 i = 0; i < desc.points.count; ++i) {
        std::memcpy(&points[i], base + static_cast<size_t>(i) * desc.points.stride, sizeof(PxVec3));
        if (!points[i].isFinite()) {
            PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: a point is not finite", __FILE__,
                          __LINE__);
            return false;
        }
    }
    std::vector<PxU32> indices;
    indices.reserve(static_cast<size_t>(desc.triangles.count) * 3);
    for (PxU32 t = 0; t < desc.triangles.count; ++t) {
        PxU32 tri[3];
        for (int c = 0; c < 3; ++c) {
            tri[c] = indexAt(desc, t, c);
            if (tri[c] >= desc.points.count) {
                PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: an index lies outside the points",
                              __FILE__, __LINE__);
                return false;
            }
        }
        const PxVec3 n = (points[tri[1]] - points[tri[0]]).cross(points[tri[2]] - points[tri[0]]);
        // The negated comparison also drops a triangle whose cross product became NaN through
        // overflow. Its points stay in the list, so the remaining indices need no renumbering.
        if (!(n.magnitudeSquared() > kMinDoubleArea)) continue;
        // Swapping two corners reverses the winding: 0, 1, 2 becomes 0, 2, 1.
        if (desc.flags & PxMeshFlag::eFLIPNORMALS) std::swap(tri[1], tri[2]);
        indices.insert(indices.end(), tri, tri + 3);
    }
    if (indices.empty()) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: no triangle has an area", __FILE__, __LINE__);
        return false;
    }
    // The triangle count comes from the kept indices and can be lower than the descriptor's.
    const PxU32 nv = static_cast<PxU32>(points.size()), nt = static_cast<PxU32>(indices.size() / 3);
    // createTriangleMesh reads these fields in exactly this order, as raw bytes in the host's byte
    // order. Four points and two triangles give 4 + 4 + 4 + 48 + 4 + 24 = 88 bytes.
    stream.write(kPxTriangleMeshCookedTag, 4);
    stream.write(&kPxTriangleMeshCookedVersion, 4);
    stream.write(&nv, 4);
    stream.write(points.data(), nv * static_cast<PxU32>(sizeof(PxVec3)));
    stream.write(&nt, 4);
    stream.write(indices.data(), nt * 3 * static_cast<PxU32>(sizeof(PxU32)));
    return true;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream) {
    char tag[4];
    PxU32 version = 0, nv = 0, nt = 0;
    // Held by unique_ptr so that each early return below frees the partly read data.
    auto data = std::make_unique<standin::TriangleData>();
    if (!pxTriangleMeshReadBytes(stream, tag, 4) || std::memcmp(tag, kPxTriangleMeshCookedTag, 4) != 0 ||
        !pxTriangleMeshReadBytes(stream, &version, 4) || version != kPxTriangleMeshCookedVersion ||
        !pxTriangleMeshReadBytes(stream, &nv, 4) || nv < 3 || nv > kMaxVertices) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "createTriangleMesh: not a cooked triangle mesh", __FILE__,
                      __LINE__);
        return nullptr;
    }
    // The order of the tests matters: nt is bounded before nt * 3 is computed and used as a read
    // size.
    if (!readEntries(stream, nv, data->vertices) || !pxTriangleMeshReadBytes(stream, &nt, 4) || nt < 1 ||
        nt > kMaxTriangles || !readEntries(stream, nt * 3, data->indices)) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "createTriangleMesh: truncated triangle mesh", __FILE__,
                      __LINE__);
        return nullptr;
    }
    for (const PxVec3& v : data->vertices) {
        if (!v.isFinite()) {
            PxReportError(PxErrorCode::eINVALID_PARAMETER, "createTriangleMesh: a point is not finite", __FILE__,
                          __LINE__);
            return nullptr;
        }
    }
    // The stream's contents are checked again here because readEntries copies bytes without
    // judging them, and Bullet will use these indices to address the vertices.
    for (PxU32 i : data->indices) {
        if (i >= nv) {
            PxReportError(PxErrorCode::eINVALID_PARAMETER, "createTriangleMesh: an index lies outside the points",
                          __FILE__, __LINE__);
            return nullptr;
        }
    }
    // Runs once both vectors have their final size. Handing the heap object to the mesh afterwards
    // does not move the vectors, so the view's pointers stay valid.
    data->buildBulletView();
    auto* mesh = new PxTriangleMesh();
    mesh->data_ = data.release();
    return mesh;
}

PxU32 PxTriangleMesh::getNbVertices() const { return static_cast<PxU32>(data_->vertices.size()); }
const PxVec3* PxTriangleMesh::getVertices() const { return data_->vertices.data(); }
PxU32 PxTriangleMesh::getNbTriangles() const { return static_cast<PxU32>(data_->indices.size() / 3); }
// The indices are 32-bit, three per triangle, even if the mesh was cooked from 16-bit ones. The
// pointer is valid only while the mesh lives.
const void* PxTriangleMesh::getTriangles() const { return data_->indices.data(); }
// Only the call that brings the count down to zero destroys anything. The data goes first, taking
// the Bullet view with it, since data_ can't be read once the mesh itself is deleted.
void PxTriangleMesh::release() {
    if (--refs_ > 0) return;
    delete data_;
    delete this;
}

}  // namespace physx
