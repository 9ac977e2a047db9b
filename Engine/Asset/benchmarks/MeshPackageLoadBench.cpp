// A 20 MB cooked mesh inside a package: read as a raw entry through the IO
// engine against loaded as a mesh base through the resource engine (the
// entry read, the cooked reader and the buffer build). Both report the
// entry's bytes per second; the figure of interest is their ratio. The
// retained-heap setting stays for the rest of the process: for clean figures
// run each argument in a process of its own (--benchmark_filter='/0/', '/1/').
#include <benchmark/benchmark.h>

#include <d3d9_platform.h>

#include <chrono>
#include <cstring>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FileIO/FilePackageIOInterface.h"
#include "FileIO/FilePackager.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"

#include "Asset/ms3d/CookedM3D.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DVertexLayouts.h"

namespace {

constexpr uint32_t kVertices = 400000;  // 44 bytes each
constexpr uint32_t kIndices = 600000;   // 32-bit: more than 65,536 vertices
constexpr const char* kEntry = "media:/meshes/big.m3d";
constexpr int kRetainedHeapBytes = 512 << 20;

struct MeshPackageLoadFixture {
    std::filesystem::path root;
    std::unique_ptr<RendererXBox> renderer;
    ref_ptr<FilePackageIOInterface> packages;
    std::unique_ptr<ResourceEngine> resources;
    uint64_t entry_bytes = 0;
    bool ok = false;

    explicit MeshPackageLoadFixture(bool retainHeap) {
        Log::getInstance().setOutputTargets(0);
        // A game that has run a while keeps its heap mapped; without this every
        // load pays for the kernel handing out and clearing fresh pages again.
        if (retainHeap) {
            mallopt(M_MMAP_THRESHOLD, kRetainedHeapBytes);
            mallopt(M_TRIM_THRESHOLD, kRetainedHeapBytes);
        }
        std::random_device rd;
        root = std::filesystem::temp_directory_path() / ("tarvisk_meshbench_" + std::to_string(rd()));
        std::filesystem::create_directories(root / "loose" / "meshes");
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        platform::d3d9::AdapterConfig config = platform::d3d9::defaultAdapterConfig();
        // Room for the mesh being cooked and one loaded copy at a time.
        config.videoMemoryBytes = 1024u << 20;
        platform::d3d9::setAdapterConfig(config);
        renderer = std::make_unique<RendererXBox>();
        if (!renderer->initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                                  false)) {
            return;
        }
        createPlainIOEngine();

        const std::vector<uint8_t> cooked = cookedMesh();
        const std::filesystem::path loose = root / "loose" / "meshes" / "big.m3d";
        std::ofstream(loose, std::ios::binary)
            .write(reinterpret_cast<const char*>(cooked.data()), static_cast<std::streamsize>(cooked.size()));
        const std::string looseRoot = (root / "loose").string() + "/";
        FilePackager::createPackageFile({loose.string()}, (root / "mesh.package").string(), {{looseRoot, "media:/"}});
        packages = new FilePackageIOInterface(nullptr, 3);
        if (!packages->addPackage((root / "mesh.package").string(), "")) return;
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("media:/", "media:/", packages, '/'));
        resources = std::make_unique<ResourceEngine>();
        resources->addLoader(new M3DFileLoader());
        entry_bytes = cooked.size();
        ok = true;
        // The package stays open for reading; its files need not stay on disk.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    ~MeshPackageLoadFixture() {
        resources.reset();
        packages = nullptr;
        IOEngine::deleteInstance();
        gfx::Shutdown();
        renderer.reset();
        platform::d3d9::clearDeviceKind();
    }

    std::vector<uint8_t> cookedMesh() {
        const VertexDescription& layout = meshVertexDescription();
        ref_ptr<VertexBuffer> vb(renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "bench", false, 2));
        vb->setVertexDescription(&layout);
        vb->Allocate(kVertices);
        auto* bytes = static_cast<uint8_t*>(vb->LockVertices("bench"));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> value(-100.0f, 100.0f);
        for (size_t i = 0; i < static_cast<size_t>(kVertices) * layout.getStride() / 4; ++i) {
            const float f = value(rng);
            std::memcpy(bytes + i * 4, &f, 4);
        }
        vb->UnlockVertices();
        ref_ptr<IndexBuffer> ib(renderer->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_32, 2, "b"));
        ib->Allocate(kIndices);
        auto* indices = static_cast<uint32_t*>(ib->LockIndices());
        for (uint32_t i = 0; i < kIndices; ++i) indices[i] = rng() % kVertices;
        ib->UnlockIndices();
        ref_ptr<M3DBase> base(new M3DBase());
        base->setGeometry(vb, ib);
        M3DMeshDesc a;
        a.name = "Terrain";
        a.first_index = 0;
        a.index_count = kIndices / 2;
        a.bounds = AABB(Point3D(-100, -100, -100), Point3D(100, 100, 100));
        M3DMeshDesc b = a;
        b.name = "Rocks";
        b.first_index = kIndices / 2;
        base->addMesh(a);
        base->addMesh(b);
        base->setBounds(a.bounds);
        ByteWriter writer;
        if (!writeCookedM3D(*base, writer, ~0ull, 0, nullptr)) return {};
        return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    }
};

// Each benchmark makes its own fixture and takes it down before it returns:
// the engines are process-wide and must go while the thread that made them
// still runs. A fixed iteration count keeps it to one set-up per benchmark.
constexpr int kIterations = 30;

// The entry read whole as raw bytes; false, with the benchmark told, when the read fails.
bool readRawEntry(const MeshPackageLoadFixture& f, benchmark::State& state) {
    std::string out;
    if (IOEngine::getInstance()->readEntireFileBlocking(kEntry, out) != IOSTATUS_OK || out.size() != f.entry_bytes) {
        state.SkipWithError("raw read failed");
        return false;
    }
    benchmark::DoNotOptimize(out.data());
    return true;
}

// The entry loaded as a mesh base, bypassing the cache; null, with the
// benchmark told, when the load fails.
ref_ptr<M3DBase> loadMesh(MeshPackageLoadFixture& f, benchmark::State& state) {
    ResourceLoaderParams params;
    params.flags_ = M3DFileLoader::kParamNoCache;
    ref_ptr<M3DBase> base = f.resources->loadAs<M3DBase>(kEntry, false, &params);
    if (!base || !base->isLoaded() || base->getVertexBuffer()->GetNumVertices() != static_cast<int>(kVertices)) {
        state.SkipWithError("mesh load failed");
        return nullptr;
    }
    benchmark::DoNotOptimize(base.get());
    return base;
}

// Released buffers go at the end of a frame; here after every load.
void releaseMesh(MeshPackageLoadFixture& f, ref_ptr<M3DBase>& base) {
    base = nullptr;
    f.renderer->processDeferredDeletes();
}

// Argument 1: the heap is kept mapped between loads (see the fixture).
void BM_PackageEntryRaw(benchmark::State& state) {
    MeshPackageLoadFixture f(state.range(0) != 0);
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    for (auto _ : state) {
        if (!readRawEntry(f, state)) return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.entry_bytes));
}
BENCHMARK(BM_PackageEntryRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_PackageMeshThroughResourceEngine(benchmark::State& state) {
    MeshPackageLoadFixture f(state.range(0) != 0);
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    for (auto _ : state) {
        ref_ptr<M3DBase> base = loadMesh(f, state);
        if (!base) return;
        state.PauseTiming();
        releaseMesh(f, base);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.entry_bytes));
    state.counters["entry_MB"] = static_cast<double>(f.entry_bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PackageMeshThroughResourceEngine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

// Both reads of the entry in one fixture, in turns of a few loads each, so
// that whatever else the machine runs weighs on both alike. The time is the
// mesh load's; "raw_ms" is the raw read's and "speed" the raw read's time
// over the mesh load's (1 is as fast). The mesh's release is not timed.
void BM_PackageMeshAgainstRawInTurns(benchmark::State& state) {
    constexpr int kTurns = 15, kLoadsPerTurn = 4;
    MeshPackageLoadFixture f(state.range(0) != 0);
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double rawSeconds = 0.0, meshSeconds = 0.0;
        for (int turn = 0; turn < kTurns; ++turn) {
            for (int i = 0; i < kLoadsPerTurn; ++i) {
                const auto start = Clock::now();
                if (!readRawEntry(f, state)) return;
                rawSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            }
            for (int i = 0; i < kLoadsPerTurn; ++i) {
                const auto start = Clock::now();
                ref_ptr<M3DBase> base = loadMesh(f, state);
                if (!base) return;
                meshSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                releaseMesh(f, base);
            }
        }
        constexpr double loads = kTurns * kLoadsPerTurn;
        state.SetIterationTime(meshSeconds / loads);
        state.counters["raw_ms"] = rawSeconds * 1e3 / loads;
        state.counters["speed"] = rawSeconds / meshSeconds;
    }
}
BENCHMARK(BM_PackageMeshAgainstRawInTurns)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
