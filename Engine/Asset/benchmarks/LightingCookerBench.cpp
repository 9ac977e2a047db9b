// The baker's rays against Bullet's ray test on the same triangles, and the
// 128 x 128 terrain occlusion bake at 100 samples a texel.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/AbstractHeightField.h"

#include <d3d9_platform.h>

#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/tests/BulletSceneSupport.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DScene.h"
#include "Asset/ms3d/M3DVertexLayouts.h"

namespace {

// Two of the benchmarks time any-hit rays, one through the baker's triangle tree and one through
// Bullet, over the same triangle list and the same rays. Both inputs come from fixed seeds, so
// every run repeats them and the two hit_share figures can be compared. The third bakes a whole
// occlusion map from a height field with the same ground formula, and builds a scene from the box
// part of that triangle list. It needs a renderer before it can make buffers, and a cooker
// instance before it can bake.
constexpr int kGrid = 128;
constexpr float kSpacing = 1.0f;
constexpr size_t kRays = 8192;
constexpr float kBulletRayLength = 1000.0f;

// Rolling ground with boxes standing on it: the kind of scene a level bakes.
std::vector<IndexedTriangle> levelTriangles() {
    // The order matters to BM_OcclusionBake128, which cuts the ground off the front: 2 * 128 * 128
    // = 32,768 ground triangles come first, then 300 * 12 = 3,600 box triangles.
    std::vector<IndexedTriangle> tris;
    auto height = [](float x, float z) { return 2.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f); };
    const float half = kGrid * kSpacing * 0.5f;
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            const float x0 = i * kSpacing - half, z0 = j * kSpacing - half, x1 = x0 + kSpacing, z1 = z0 + kSpacing;
            // With a spacing of 1 the corner coordinates are whole numbers, exact in float, so
            // neighbouring cells compute identical shared corners and the ground has no cracks.
            // Both triangles of a cell share the edge b-c and wind so that (b - a) x (c - a)
            // points up.
            const Point3D a(x0, height(x0, z0), z0), b(x0, height(x0, z1), z1), c(x1, height(x1, z0), z0),
                d(x1, height(x1, z1), z1);
            // The size is read before the push, so the index equals the triangle's place in the
            // list.
            tris.push_back({a, b, c, static_cast<int32_t>(tris.size())});
            tris.push_back({b, d, c, static_cast<int32_t>(tris.size())});
        }
    }
    std::mt19937 rng(11);
    // The x and z sizes are half-widths. A centre reaches at most 57.6 and a half-width 6, so a
    // box ends by 63.6, inside the ground's edge at 64.
    std::uniform_real_distribution<float> pos(-half * 0.9f, half * 0.9f), size(1.0f, 6.0f);
    for (int k = 0; k < 300; ++k) {
        const float cx = pos(rng), cz = pos(rng), sx = size(rng), sy = size(rng) * 2.0f, sz = size(rng);
        const Point3D lo(cx - sx, 0.0f, cz - sz), hi(cx + sx, sy, cz + sz);
        // The bits of a corner's number pick its sides: bit 0 the high x, bit 1 the high y, bit 2
        // the high z. Corner 5 is binary 101, so high x, low y, high z.
        const Point3D p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                              {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
        // Two triangles a side, in the order low z, high z, low y, high y, low x, high x, all
        // wound so that the cross product of their edges points out of the box.
        const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                  {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (const auto& f : faces) tris.push_back({p[f[0]], p[f[1]], p[f[2]], static_cast<int32_t>(tris.size())});
    }
    return tris;
}

// Sample rays as the baker casts them: from points just above the ground,
// gathered round the up direction.
std::vector<Ray> bakeRays() {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> pos(-kGrid * 0.45f, kGrid * 0.45f), unit(-1.0f, 1.0f);
    std::vector<Ray> out;
    while (out.size() < kRays) {
        Point3D s(unit(rng), unit(rng), unit(rng));
        // Dropping points outside the unit ball keeps the directions even over the sphere; a
        // cube's corners would otherwise get more. Points nearer the centre than 0.01 go too, as
        // normalizing them would divide by almost nothing. Dropped draws do not count towards
        // kRays.
        if (s.magsquared() > 1.0f || s.magsquared() < 1e-4f) continue;
        s.normalize();
        // Up plus an even point on the unit sphere gives a cosine-weighted direction about up. For
        // s = (1, 0, 0) the sum is (1, 1, 0), a ray at 45 degrees. As s.y is at least -1, no ray
        // points below the horizon.
        Point3D d = Point3D(0.0f, 1.0f, 0.0f) + s;
        d.normalize();
        const float x = pos(rng), z = pos(rng);
        // This must stay the same formula as height() in levelTriangles. The flat triangles differ
        // from the curve by only a few thousandths, so the 0.05 lift keeps the origin above them.
        out.push_back(Ray{Point3D(x, 2.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 0.05f, z), d});
    }
    return out;
}

void BM_CookerRays(benchmark::State& state) {
    std::vector<IndexedTriangle> tris = levelTriangles();
    M3DBoundNodeTriangleClass tree(nullptr);
    tree.addContentContainer(tris);
    const std::vector<Ray> rays = bakeRays();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        // The index wraps, so iteration 8,192 casts ray 0 again; the Bullet loop pays for the same
        // step.
        hits += tree.raycast(rays[i++ % rays.size()]) ? 1 : 0;
    }
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

// Bullet's answer to the same any-hit question: the first hit ends the test.
struct AnyHit : btCollisionWorld::RayResultCallback {
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
        m_closestHitFraction = r.m_hitFraction;
        // hasHit() tests this pointer, so without the line every ray would count as a miss.
        m_collisionObject = r.m_collisionObject;
        return 0.0f;
    }
};

void BM_BulletRays(benchmark::State& state) {
    const std::vector<IndexedTriangle> tris = levelTriangles();
    BulletScene bullet(tris);
    btCollisionWorld& world = bullet.world();
    const std::vector<Ray> rays = bakeRays();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        // Bullet takes a segment instead of a direction. The directions have unit length, so the
        // segment is 1,000 units long and passes right through a scene 128 units wide.
        const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * kBulletRayLength;
        // A new callback for each ray, because the object and the fraction of an earlier hit would
        // carry over to the next one.
        AnyHit cb;
        world.rayTest(from, to, cb);
        hits += cb.hasHit() ? 1 : 0;
    }
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

// The terrain of the bake and the same boxes as static scene instances.
void BM_OcclusionBake128(benchmark::State& state) {
    // The device kind and adapter are chosen before the renderer is initialized on them.
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
    auto* renderer = new RendererXBox();
    if (!renderer->initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                              false)) {
        state.SkipWithError("no renderer");
        delete renderer;
        return;
    }
    {
        // The inner scope releases the scene, mesh and buffers before the renderer that made the
        // buffers is deleted.
        ref_ptr<M3DScene> scene(new M3DScene());
        // The boxes, as one mesh of one static instance.
        std::vector<IndexedTriangle> boxes = levelTriangles();
        // The ground is removed here because the height field below supplies it.
        boxes.erase(boxes.begin(), boxes.begin() + 2 * kGrid * kGrid);
        const VertexDescription& layout = meshVertexDescription();
        const uint32_t vertices = static_cast<uint32_t>(boxes.size() * 3);
        ref_ptr<VertexBuffer> vb(renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "bench", false, 2));
        vb->setVertexDescription(&layout);
        vb->Allocate(vertices);
        auto* bytes = static_cast<uint8_t*>(vb->LockVertices("fill"));
        ref_ptr<IndexBuffer> ib(
            renderer->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_32, 2, "bench"));
        ib->Allocate(vertices);
        auto* idx = static_cast<uint32_t*>(ib->LockIndices());
        AABB all;
        uint32_t v = 0;
        for (const IndexedTriangle& t : boxes) {
            for (const Point3D* p : {&t.p0, &t.p1, &t.p2}) {
                // The position fills the first 12 bytes of a vertex; the rest of the stride is
                // cleared, since locked memory need not start as zeros.
                std::memset(bytes + static_cast<size_t>(v) * layout.getStride(), 0, layout.getStride());
                std::memcpy(bytes + static_cast<size_t>(v) * layout.getStride(), &p->x, 12);
                all.ExpandBy(*p);
                // No vertices are shared, so the index buffer just counts up: 3,600 triangles give
                // 10,800 vertices and as many indices.
                idx[v] = v;
                ++v;
            }
        }
        vb->UnlockVertices();
        ib->UnlockIndices();
        ref_ptr<M3DBase> base(new M3DBase());
        M3DMeshDesc desc;
        desc.name = "boxes";
        desc.index_count = vertices;
        desc.bounds = all;
        base->addMesh(desc);
        base->setGeometry(vb, ib);
        base->setBounds(all);
        ref_ptr<M3DInstance> inst(new M3DInstance(base));
        inst->setPose(matrix_t());
        scene->addInstanceStatic(inst);

        HeightFieldT<float*> field(kGrid, kGrid);
        field.setVertexSpacing(kSpacing);
        for (int j = 0; j < kGrid; ++j) {
            for (int i = 0; i < kGrid; ++i) {
                float x, z;
                field.mapToWorld(i, j, x, z);
                // Heights are taken at the world position of each sample, with the formula used
                // for the triangle ground.
                field.setHeightAt(i, j, 2.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f));
            }
        }
        LightingCooker::createInstance();
        LightingCooker::setOcclusionSettings(100, 1, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f);
        LightingCooker::getInstance()->setShadowSettings(Point3D(0.3f, 1.0f, 0.2f), 2.0f, 1.0f, true, 0.0f);
        // Four bytes a texel, 65,536 in all; the bake below covers the full 128 x 128 area.
        std::vector<uint8_t> map(static_cast<size_t>(kGrid) * kGrid * 4, 0);
        for (auto _ : state) {
            const bool ok =
                LightingCooker::getInstance()->fillOcclusionData(field, 0, map.data(), kGrid, 0, 0, kGrid, kGrid, 1);
            if (!ok) state.SkipWithError("bake failed");
            benchmark::DoNotOptimize(map.data());
        }
        state.counters["rays_per_texel"] = LightingCooker::countSampleRays(100) + 1;
        LightingCooker::deleteInstance();
    }
    delete renderer;
    platform::d3d9::clearDeviceKind();
}

}  // namespace

BENCHMARK(BM_CookerRays);
BENCHMARK(BM_BulletRays);
BENCHMARK(BM_OcclusionBake128)->Unit(benchmark::kSecond)->Iterations(1);
