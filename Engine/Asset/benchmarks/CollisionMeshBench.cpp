// A collision mesh base read from its ".col" bytes against Bullet building
// the same hull and triangle shape from the vertices.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <LinearMath/btConvexHullComputer.h>

#include <random>
#include <vector>

#include "Asset/CollisionMesh.h"
#include "Kernel/ByteWriter.h"
#include "Physic/MemoryStreams.h"
#include "Physic/PhysicEngine.h"

namespace {
constexpr int kHullPoints = 2000;
constexpr int kGridCells = 40;  // 3,200 ground triangles

// The same shapes in two forms: raw points and indices for Bullet, and cooked cache bytes for the
// asset reader.
struct Meshes {
    std::vector<float> hull_points;
    std::vector<float> grid_points;
    std::vector<int> grid_indices;
    ByteWriter col;
};

const Meshes& meshes() {
    static const Meshes m = [] {
        // Held by a static pointer and never deleted, so the engine stays alive while its cooking
        // interface is used below.
        static PhysicEngine* engine = new PhysicEngine();  // the cooking interface; no scene
        (void)engine;
        Meshes out;
        // The fixed seed gives the same points on every run.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < kHullPoints * 3; ++i) out.hull_points.push_back(u(rng));
        // One more point than cells each way, 41 by 41 or 1,681 in all. x runs fastest, so point
        // (x, z) has index z * 41 + x.
        for (int z = 0; z <= kGridCells; ++z)
            for (int x = 0; x <= kGridCells; ++x)
                out.grid_points.insert(out.grid_points.end(), {float(x), u(rng), float(z)});
        for (int z = 0; z < kGridCells; ++z)
            for (int x = 0; x < kGridCells; ++x) {
                // The cell's four corners, a and b on row z, c and d on the next. For x = 2, z = 1
                // they are 43, 44, 84 and 85, giving triangles 43, 84, 44 and 44, 84, 85.
                const int a = z * (kGridCells + 1) + x, b = a + 1, c = a + kGridCells + 1, d = c + 1;
                out.grid_indices.insert(out.grid_indices.end(), {a, c, b, b, c, d});
            }
        physx::PxCooking* cooking = PhysicEngine::getCooking();
        physx::PxConvexMeshDesc hull;
        hull.points.count = kHullPoints;
        hull.points.stride = 12;
        hull.points.data = out.hull_points.data();
        // The description holds points but no polygons, so cooking has to work out the hull
        // itself.
        hull.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
        MemoryOutputStream hullBytes, gridBytes;
        cooking->cookConvexMesh(hull, hullBytes);
        physx::PxTriangleMeshDesc grid;
        grid.points.count = static_cast<physx::PxU32>(out.grid_points.size() / 3);
        grid.points.stride = 12;
        grid.points.data = out.grid_points.data();
        grid.triangles.count = static_cast<physx::PxU32>(out.grid_indices.size() / 3);
        grid.triangles.stride = 12;
        grid.triangles.data = out.grid_indices.data();
        cooking->cookTriangleMesh(grid, gridBytes);
        // Two cache files in one: the hull's and the ground's records, read one after the other.
        for (const auto* bytes : {&hullBytes, &gridBytes}) {
            // The scale, hull flag and two zeros written here are the values
            // BM_CollisionBaseFromCache passes when it reads each record.
            out.col.writeBufferValidate("COL", CollisionMeshBase::kFileVersion);
            out.col.writeFloat(1.0f);
            out.col.writeBool(bytes == &hullBytes);
            out.col.writeInt(int32_t(0));
            out.col.writeFloat(0.0f);
            out.col.writeInt(int32_t(1));
            out.col.writeString("mesh");
            out.col.writeMatrix(matrix_t());
            // The length goes ahead of the cooked bytes, whose size varies with the mesh.
            out.col.writeInt(static_cast<int32_t>(bytes->getSize()));
            out.col.write8(bytes->getData(), bytes->getSize());
        }
        return out;
    }();
    return m;
}

void BM_CollisionBaseFromCache(benchmark::State& state) {
    const Meshes& m = meshes();
    for (auto _ : state) {
        // A new reader starts each pass at the first byte again.
        ByteReader reader(m.col.getBuffer(), static_cast<uint32_t>(m.col.getBufferSize()), false);
        // The hull comes first because its record was written first; the second call carries on
        // where this one stopped.
        ref_ptr<CollisionMeshBase> hull = readCollisionMeshFile(reader, 1.0f, true, 0, 0.0f);
        ref_ptr<CollisionMeshBase> ground = readCollisionMeshFile(reader, 1.0f, false, 0, 0.0f);
        if (!hull || !ground) state.SkipWithError("the cache did not read");
        benchmark::DoNotOptimize(ground.get());
    }
}
BENCHMARK(BM_CollisionBaseFromCache);

void BM_BulletBuildsHullAndTriangleShape(benchmark::State& state) {
    const Meshes& m = meshes();
    for (auto _ : state) {
        btConvexHullComputer computer;
        computer.compute(m.hull_points.data(), 12, kHullPoints, 0.0f, 0.0f);
        // The computer's vertices are btVector3, which is padded beyond three floats, hence its
        // own size as the stride and not 12.
        btConvexHullShape hull(&computer.vertices[0].x(), computer.vertices.size(), sizeof(btVector3));
        // The array only points at the vectors in m, which live in a static and outlast it.
        // Bullet's parameters are not const, hence the casts.
        btTriangleIndexVertexArray array(
            static_cast<int>(m.grid_indices.size() / 3), const_cast<int*>(m.grid_indices.data()), 12,
            static_cast<int>(m.grid_points.size() / 3), const_cast<float*>(m.grid_points.data()), 12);
        // The constructor builds the bounding tree, so that work is part of the time.
        btBvhTriangleMeshShape ground(&array, true);
        benchmark::DoNotOptimize(&hull);
        benchmark::DoNotOptimize(&ground);
    }
}
BENCHMARK(BM_BulletBuildsHullAndTriangleShape);
}  // namespace
