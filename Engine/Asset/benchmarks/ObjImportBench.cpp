// The first import of a large OBJ through the mesh resource loader (read,
// build the mesh base, cook the copy) against Assimp importing the same file
// with triangulation only.
#include <benchmark/benchmark.h>

#include <d3d9_platform.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "Kernel/Log.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DCookedCache.h"
#include "Asset/ms3d/M3DFileLoader.h"

namespace {

// A grid of quads split into triangles: 500 x 1000 quads give 1,000,000 triangles.
constexpr int kQuadsX = 500;
constexpr int kQuadsZ = 1000;
const char* const kSource = "media:/grid.obj";

// Owns all that an import needs: a temporary folder with the OBJ, a renderer, the IO engine with
// its mappings, and the loader. The constructor returns early when a step fails and leaves ready_
// false, so the destructor has to cope with a half-built world.
class ObjImportWorld {
public:
    ObjImportWorld() {
        // mkdtemp writes the folder's name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/obj_bench_XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "media");
        std::filesystem::create_directories(folder_ / "pmedia/meshes");
        // The folders come first, since an ofstream does not create missing directories.
        writeGrid(folder_ / "media/grid.obj");
        Log::getInstance().setOutputTargets(0);
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
        renderer_ = std::make_unique<RendererXBox>();
        if (!renderer_->initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                                   false)) {
            return;
        }
        IOEngine::createInstance();
        plain_ = new DefaultIOInterface(IOEngine::getInstance(), 3);
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '/'));
        // media:/grid.obj now leads to the file just written in the temporary folder.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", (folder_ / "media").string() + "/", plain_, '/'));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("pmedia:/", (folder_ / "pmedia").string() + "/", plain_, '/'));
        ready_ = true;
    }
    // The loader and the effects go while the renderer still exists. plain_ is a member, so this
    // object's reference to it lasts until after the engine is deleted.
    ~ObjImportWorld() {
        loader_ = nullptr;
        gfx::Shutdown();
        // There is no engine when the constructor returned before making it.
        if (IOEngine::getInstance()) IOEngine::deleteInstance();
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
        // The error_code form keeps a failed delete from throwing out of the destructor.
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }

    bool ready() const { return ready_; }
    // Assimp opens the file on disk itself, so it needs the real path and not the media:/ name.
    std::string nativeSource() const { return (folder_ / "media/grid.obj").string(); }
    // A first import: no cooked copy yet.
    M3DBase* importFirst() {
        // Without this clearing, later iterations could find the copy cooked by the one before.
        // The clearing is part of the timed work. The result is null when the load gives nothing
        // or something other than a mesh base.
        std::error_code error;
        std::filesystem::remove_all(folder_ / "pmedia/meshes", error);
        std::filesystem::create_directories(folder_ / "pmedia/meshes");
        return dynamic_cast<M3DBase*>(loader_->load(kSource, nullptr));
    }
    // A write time of 0 is taken to mean that there is no cooked copy.
    bool cooked() const { return IOEngine::getInstance()->getLastFileWriteTime(cookedCopyPath(kSource, 1.0f, 0)) != 0; }

private:
    static void writeGrid(const std::filesystem::path& file) {
        std::ofstream out(file);
        char line[96];
        for (int z = 0; z <= kQuadsZ; ++z) {
            for (int x = 0; x <= kQuadsX; ++x) {
                // The heights step through 0 to 0.010 in a fixed pattern, so the file is the same
                // on every run. For x = 2, z = 1, (14 + 3) % 11 = 6 gives 0.006.
                std::snprintf(line, sizeof(line), "v %.4f %.4f %.4f\n", x * 0.01f, ((x * 7 + z * 3) % 11) * 0.001f,
                              z * 0.01f);
                out << line;
            }
        }
        const int row = kQuadsX + 1;
        for (int z = 0; z < kQuadsZ; ++z) {
            for (int x = 0; x < kQuadsX; ++x) {
                // OBJ counts vertices from 1, and a row holds 501 of them. The first quad is "f 1
                // 2 503 502", its corners in order round the edge, and each importer has to split
                // it in two.
                const int a = z * row + x + 1;
                std::snprintf(line, sizeof(line), "f %d %d %d %d\n", a, a + 1, a + row + 1, a + row);
                out << line;
            }
        }
    }

    std::filesystem::path folder_;
    std::unique_ptr<RendererXBox> renderer_;
    ref_ptr<IODirectInterface> plain_;
    // Made before the constructor's body runs, so before there is a renderer or an IO engine.
    ref_ptr<M3DFileLoader> loader_ = new M3DFileLoader();
    bool ready_ = false;
};

// The world is made and torn down around each benchmark, on the main
// thread while its thread-local state is still alive.
class ObjImport : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override { world_ = std::make_unique<ObjImportWorld>(); }
    void TearDown(const benchmark::State&) override { world_.reset(); }

protected:
    std::unique_ptr<ObjImportWorld> world_;
};

BENCHMARK_DEFINE_F(ObjImport, ResourceLoaderFirstImport)(benchmark::State& state) {
    ObjImportWorld& w = *world_;
    if (!w.ready()) {
        state.SkipWithError("no renderer or media folder");
        return;
    }
    for (auto _ : state) {
        ref_ptr<M3DBase> base(w.importFirst());
        // The grid must give 3 * 2 * 500 * 1000 = 3,000,000 indices. The cooked copy is checked as
        // well, so that an import that skipped the cooking is not reported as a fast one.
        if (!base || !base->getIndexBuffer() || base->getIndexBuffer()->GetNumIndices() != 3 * 2 * kQuadsX * kQuadsZ ||
            !w.cooked()) {
            state.SkipWithError("the import did not give the grid and its cooked copy");
            return;
        }
        benchmark::DoNotOptimize(base.get());
    }
    state.counters["triangles"] = 2.0 * kQuadsX * kQuadsZ;
}
BENCHMARK_REGISTER_F(ObjImport, ResourceLoaderFirstImport)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_DEFINE_F(ObjImport, AssimpTriangulateOnly)(benchmark::State& state) {
    ObjImportWorld& w = *world_;
    if (!w.ready()) {
        state.SkipWithError("no media folder");
        return;
    }
    for (auto _ : state) {
        // The importer owns the scene it returns, so a new one each time means that freeing the
        // scene is timed too.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(w.nativeSource(), aiProcess_Triangulate);
        // The file names no groups or materials, so a single mesh of 1,000,000 triangles is
        // expected.
        if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != 2u * kQuadsX * kQuadsZ) {
            state.SkipWithError("Assimp did not read the grid");
            return;
        }
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK_REGISTER_F(ObjImport, AssimpTriangulateOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
