// Test doubles and builders for the mesh scene tests: box-shaped scene
// objects, mesh bases made of known triangles, cameras and brute-force
// references to compare the trees and the scene against.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Intersection.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DSceneObject.h"
#include "Asset/ms3d/M3DVertexLayouts.h"
#include "Renderer/Effect.h"
#include "Renderer/tests/NamedEffect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Technique.h"
#include "MeshTestSupport.h"
#include "RendererDX9/tests/ReferenceRenderer.h"

// A technique that keeps every chunk and parameter block it is given; its
// registered name is the test's own, so tests never share one.
class RecordingTechnique : public Technique {
public:
    // The quality, flag and stage arguments are fixed, so a test chooses nothing but the
    // registered name.
    explicit RecordingTechnique(const char* name) : Technique(QS_ALL, 0, TS_TEXTURE_JOBS) { setRegisteredName(name); }
    void Init() override {}
    void Begin() override {}
    // The parameter block is copied into the list, so a later change to the caller's block does
    // not alter what was recorded. The chunk is kept as a bare pointer and must outlive any use of
    // it through the list.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override { draws.emplace_back(chunk, params); }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

    // Holds the draws in the order they were filled in. Nothing here empties it, so a test that
    // counts draws in several rounds clears it between them.
    std::vector<std::pair<const GeoChunk*, EffectParams>> draws;
};

// Entry parameter of the half-line into the box, or -1 on a miss; the axis
// of entry gives the face normal.
inline float slabEntry(const Ray& r, const AABB& b, int& axis) {
    // Starting t0 at zero cuts off the part of the line behind the origin. From (0,0,5) along
    // (0,0,-1) into a box from -1 to 1, the z slab gives 6 and 4, swapped to 4 and 6, so the
    // result is 4 with axis 2.
    float t0 = 0.0f, t1 = FLT_MAX;
    axis = -1;
    for (int a = 0; a < 3; ++a) {
        const float o = r.origin[a], d = r.direction[a];
        // A ray parallel to this pair of faces would divide by zero. It misses when the origin
        // lies outside the slab, and otherwise this axis sets no limit; an origin exactly on a
        // face counts as inside.
        if (d == 0.0f) {
            if (o < b.GetMin()[a] || o > b.GetMax()[a]) return -1.0f;
            continue;
        }
        float n = (b.GetMin()[a] - o) / d, f = (b.GetMax()[a] - o) / d;
        // With a negative direction the max face is met first, so the two parameters change
        // places.
        if (n > f) std::swap(n, f);
        // An origin inside the box gives negative entries, which never raise t0. The function then
        // returns 0 with axis still -1, and callers must check for that before using the axis.
        if (n > t0) {
            t0 = n;
            axis = a;
        }
        t1 = std::min(t1, f);
        // The latest entry lies beyond the earliest exit, so the slabs share no stretch of the
        // ray. This also rejects a box wholly behind the origin, since its exit is below zero.
        if (t0 > t1) return -1.0f;
    }
    return t0;
}

// A scene object that is a solid box: its ray casts hit the box's surface.
class BoxObject : public M3DSceneObject {
public:
    explicit BoxObject(const AABB& box, float lodNear = 0.0f, float lodFar = 300.0f,
                       M3DSceneObjectType type = M3D_SCENE_OBJECT_INSTANCE)
        : M3DSceneObject(type), box_(box), near_(lodNear), far_(lodFar) {}

    // Time and name are ignored; only the number of calls is kept for tests to read.
    void update(double, const char*) override { ++updates_; }
    void createRenderCommands(float n, float f) override {
        ++draws_;
        // Keeps the range of the latest call only; both values stay at -1 until the first draw.
        lastNear_ = n;
        lastFar_ = f;
    }
    const AABB& getBound() const override { return box_; }
    float getLODDistanceNear() const override { return near_; }
    float getLODDistanceFar() const override { return far_; }
    bool isInvisible() const override { return invisible_; }
    void setInvisible(bool v) override { invisible_ = v; }
    bool wasCulled() const override { return false; }
    bool raycast(const Ray& r, Point3D& hit, Point3D& normal) override {
        int axis;
        const float t = slabEntry(r, box_, axis);
        if (t < 0.0f) return false;
        // The parameter is measured in lengths of the direction vector, so the point is right even
        // when the direction is not normalized.
        hit = r.origin + r.direction * t;
        normal = Point3D(0, 0, 0);
        // The normal points against the ray along the entry axis: a ray going down -z gets +1 on
        // z. An origin inside the box has no entry face, so the normal stays zero and the hit
        // point is the origin itself.
        if (axis >= 0) normal[axis] = r.direction[axis] > 0 ? -1.0f : 1.0f;
        return true;
    }
    bool raycast(const Ray& r) override {
        int axis;
        // Zero counts as a hit because it is the result for an origin inside the box; a miss is
        // -1.
        return slabEntry(r, box_, axis) >= 0.0f;
    }
    const char* getName() const override { return "box"; }
    // Reports no instances and leaves the caller's array untouched.
    void getM3DInstances(M3DInstance**, int, int& count, float, float) override { count = 0; }

    // Moves the box and raises the moved flag with it. Writing box_ directly would change the
    // bound without the flag.
    void setBox(const AABB& b) {
        box_ = b;
        setHasMoved(true);
    }

    AABB box_;
    float near_;
    float far_;
    bool invisible_ = false;
    int updates_ = 0;
    int draws_ = 0;
    float lastNear_ = -1.0f;
    float lastFar_ = -1.0f;
};

inline AABB randomBox(std::mt19937& rng, float area, float maxSize) {
    std::uniform_real_distribution<float> pos(-area, area);
    std::uniform_real_distribution<float> size(0.1f, maxSize);
    // Heights spread over a tenth of the area, so the boxes lie in a flat layer, much like objects
    // on a level's ground.
    const Point3D c(pos(rng), pos(rng) * 0.1f, pos(rng));
    return AABB(c, size(rng), size(rng), size(rng));
}

inline Ray randomRay(std::mt19937& rng, float area) {
    std::uniform_real_distribution<float> pos(-area, area);
    std::uniform_real_distribution<float> dir(-1.0f, 1.0f);
    Ray r;
    r.origin = Point3D(pos(rng), pos(rng), pos(rng));
    Point3D d(dir(rng), dir(rng), dir(rng));
    // A direction shorter than 0.001 is too close to zero to normalize well, so a fixed axis takes
    // its place.
    if (d.magsquared() < 1e-6f) d = Point3D(1, 0, 0);
    d.normalize();
    r.direction = d;
    return r;
}

// A camera at the position looking along -z, 70 degrees vertically.
inline ref_ptr<AbstractCamera> makeCamera(const Point3D& position, float fov = 70.0f) {
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(fov, 1.5f, 0.5f, 5000.0f);
    matrix_t m;
    m.setTrans(position);
    camera->SetCameraMatrix(m);
    // Comes last, once both the projection and the camera matrix are set.
    camera->CalculateFrustumFromProjectionMatrix();
    return camera;
}

// The mesh fixture with a builder of bases from known triangles.
class TriangleBaseFixture : public MeshFileFixture {
protected:
    // Makes the renderer anew once the extension layer's shader media are
    // mapped, so its primitives (the unit box among them) are built. Call it
    // before making buffers on the renderer.
    void remakeRendererWithPrimitives() {
        // The mapping has to exist before the new renderer starts, because its primitives are
        // built from those media.
        io_.addInterfaceMapping(IOInterfaceMappingDesc(
            IO_KORVANEMEDIA_PREFIX, std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Korvane/media/", plain_, '\\'));
        delete renderer_;
        renderer_ = new RendererXBox();
        // A failed start returns from this helper alone; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(reference_renderer::start(*renderer_));
    }

    // Triangles are given in the mesh's own space; the pose places them in the base.
    struct MeshSpec {
        std::vector<IndexedTriangle> triangles;
        matrix_t pose;
    };

    // Builds one vertex and one index per triangle corner, with nothing shared. Two meshes of 4
    // triangles give 24 of each, and the second mesh starts at index 12 with a count of 12.
    ref_ptr<M3DBase> makeTriangleBase(const std::vector<MeshSpec>& meshes) {
        const VertexDescription& layout = meshVertexDescription();
        uint32_t total = 0;
        for (const MeshSpec& m : meshes) total += static_cast<uint32_t>(m.triangles.size()) * 3;
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "tris", false, 2));
        vb->setVertexDescription(&layout);
        // EXPECT is used because the ASSERT macros cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(vb->Allocate(total));
        auto* bytes = static_cast<uint8_t*>(vb->LockVertices("fill"));
        // Clears every attribute, since the loop below writes positions alone.
        std::memset(bytes, 0, static_cast<size_t>(total) * layout.getStride());
        ref_ptr<IndexBuffer> ib(
            renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_32, 2, "i"));
        EXPECT_TRUE(ib->Allocate(total));
        auto* idx = static_cast<uint32_t*>(ib->LockIndices());
        ref_ptr<M3DBase> base(new M3DBase());
        uint32_t v = 0;
        AABB all;
        for (size_t mi = 0; mi < meshes.size(); ++mi) {
            M3DMeshDesc desc;
            desc.name = "mesh" + std::to_string(mi);
            desc.first_index = v;
            desc.index_count = static_cast<uint32_t>(meshes[mi].triangles.size()) * 3;
            desc.pose = meshes[mi].pose;
            for (const IndexedTriangle& t : meshes[mi].triangles) {
                for (const Point3D* p : {&t.p0, &t.p1, &t.p2}) {
                    // Copies x, y and z as three consecutive floats to the start of the vertex, so
                    // the layout must begin with the position.
                    std::memcpy(bytes + static_cast<size_t>(v) * layout.getStride(), &p->x, 12);
                    desc.bounds.ExpandBy(*p);
                    idx[v] = v;
                    ++v;
                }
            }
            // Works on a copy: the mesh keeps its bounds in its own space, while the base's bounds
            // are the union of the posed boxes. A mesh without triangles adds nothing to them.
            AABB placed = desc.bounds;
            if (placed.IsValid()) {
                placed.Transform(desc.pose);
                all.ExpandBy(placed);
            }
            base->addMesh(desc);
        }
        vb->UnlockVertices();
        ib->UnlockIndices();
        base->setGeometry(vb, ib);
        base->setBounds(all);
        return base;
    }

    // Makes random triangles whose corners lie within size of a centre on each axis, so area 2 and
    // size 1 keep coordinates within 3 of zero. The seed is the whole random state, so equal
    // arguments repeat the same soup within a build.
    static std::vector<IndexedTriangle> soup(size_t count, uint32_t seed, float area, float size) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-area, area);
        std::uniform_real_distribution<float> off(-size, size);
        std::vector<IndexedTriangle> out;
        for (size_t i = 0; i < count; ++i) {
            const Point3D c(pos(rng), pos(rng), pos(rng));
            IndexedTriangle t;
            t.p0 = c + Point3D(off(rng), off(rng), off(rng));
            t.p1 = c + Point3D(off(rng), off(rng), off(rng));
            t.p2 = c + Point3D(off(rng), off(rng), off(rng));
            t.index = static_cast<int32_t>(i);
            out.push_back(t);
        }
        return out;
    }
};

// While hit is false, d2 is FLT_MAX and the point and normal mean nothing. The distance is
// squared.
struct BruteRayHit {
    bool hit = false;
    float d2 = FLT_MAX;
    Point3D point;
    Point3D normal;
};

// The nearest hit among world-space triangles, by plain loop.
inline BruteRayHit bruteClosest(const std::vector<IndexedTriangle>& tris, const Ray& r) {
    BruteRayHit best;
    for (const IndexedTriangle& t : tris) {
        const RayTriangle rt = RayTriangle::fromIndexed(t);
        Point3D h;
        if (!rt.intersectTriangle(r, h)) continue;
        const float d2 = h.dist2(r.origin);
        // The strict comparison lets the earlier triangle win a tie. The normal follows the
        // winding and is not turned towards the ray.
        if (d2 < best.d2) {
            best.hit = true;
            best.d2 = d2;
            best.point = h;
            best.normal = (t.p1 - t.p0).cross(t.p2 - t.p0);
            best.normal.normalize();
        }
    }
    return best;
}
