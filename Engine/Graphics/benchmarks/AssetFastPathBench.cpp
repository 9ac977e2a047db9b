// What the deferred asset technique costs per chunk on the reference device
// (draws recorded and rasterised in memory): 10,000 chunks of one batch on the
// fast path (model matrix straight into its registers), the same number of
// bare constant writes and indexed draws on the device, and 10,000 chunks that
// each open a batch and take the full set-up and commit.
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <d3d9_gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Renderer/ShaderAccess.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/tests/AssetTileRender.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChunks = 10000;
constexpr float kAssetFastPathSpeck = 1e-4f;
constexpr const char* kKey = "AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)";
constexpr const char* kAssetFastPathRecordLimit = "PLATFORM_D3D9_RECORD_LIMIT";

std::string repositoryRoot() { return TARVISK_SOURCE_DIR; }

struct AssetFastPathSetup {
    std::unique_ptr<asset_tiles::TileSession> session;
    AssetDefaultDeferredTechnique* technique = nullptr;
    std::vector<matrix_t> models;
    std::vector<EffectParams> batch;
    std::vector<EffectParams> separate;
    ref_ptr<ManagedTexture2> textures[2];
    asset_tiles::Mesh mesh;

    explicit AssetFastPathSetup(const fs::path& work) {
        // Unless the caller sets a limit, the device keeps (almost) no draw records: they are there for tests to
        // take. It still gathers every
        // drawn vertex, which its rasteriser reads; that part of a draw is in all three figures alike.
        setenv(kAssetFastPathRecordLimit, "0", 0);
        session = std::make_unique<asset_tiles::TileSession>(
            true, work, [] { gfx::Register(new AssetDefaultEffect()); }, repositoryRoot(),
            platform::d3d9::DeviceKind::Reference);
        if (!session->ok()) return;
        technique = dynamic_cast<AssetDefaultDeferredTechnique*>(gfx::GetTechnique(kKey));
        textures[0] = session->solidTexture(Point3D(0.5f, 0.5f, 0.5f));
        textures[1] = session->solidTexture(Point3D(0.2f, 0.4f, 0.6f));
        models.resize(kChunks);
        for (int i = 0; i < kChunks; ++i) models[i].setTrans(Point3D(0.001f * static_cast<float>(i), 0, 0));
        // The reference device draws an unshaded pass's positions as they stand: a box of a ten-thousandth
        // covers no pixel, so what is timed is the technique layer and the recording of the draws.
        mesh = asset_tiles::makeBox(session->graphics()->getRenderer(), kAssetFastPathSpeck);
        for (int i = 0; i < kChunks; ++i) {
            EffectParams same;
            same.Set(EffectParams::TEXTURE_PARAM_0, textures[0].get());
            same.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&models[i], 1});
            batch.push_back(same);
            // Alternating maps: every chunk opens a batch of its own.
            EffectParams own = same;
            own.Set(EffectParams::TEXTURE_PARAM_0, textures[i % 2].get());
            separate.push_back(own);
        }
    }
    bool ok() const { return session && session->ok() && technique && technique->getShader() && mesh; }
};

// Made for each run and torn down at its end with its folder, so that the benchmarks run after these in
// the same process, which start engines and devices of their own, find nothing of this one left.
struct Run {
    fs::path work = fs::temp_directory_path() / ("asset_fast_path_bench_" + std::to_string(getpid()));
    std::unique_ptr<AssetFastPathSetup> setup = std::make_unique<AssetFastPathSetup>(work);
    ~Run() {
        setup.reset();
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }
};

void runChunks(benchmark::State& state, bool separate) {
    Run run;
    AssetFastPathSetup& s = *run.setup;
    if (!s.ok()) {
        state.SkipWithError("no deferred asset technique on the reference device");
        return;
    }
    AbstractRenderer* renderer = s.session->graphics()->getRenderer();
    const GeoChunk* chunk = s.mesh.chunk.get();
    const std::vector<EffectParams>& params = separate ? s.separate : s.batch;
    Effect::setEffectType(Effect::TT_DEFERRED);
    renderer->beginScene();
    for (auto _ : state) {
        s.technique->Begin();
        for (const EffectParams& p : params) s.technique->FillBuffer(chunk, p);
        s.technique->End();
    }
    renderer->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(params.size()));
}

void BM_DeferredFastPath(benchmark::State& state) { runChunks(state, false); }
BENCHMARK(BM_DeferredFastPath)->Unit(benchmark::kMillisecond);

void BM_DeferredFullCommit(benchmark::State& state) { runChunks(state, true); }
BENCHMARK(BM_DeferredFullCommit)->Unit(benchmark::kMillisecond);

// The floor: the constant write (the device's SetVertexShaderConstantF) and the chunk's indexed draw
// (DrawIndexedPrimitive with the stream and index state it needs) alone, in the technique's open pass.
void BM_RawConstantsAndDraws(benchmark::State& state) {
    Run run;
    AssetFastPathSetup& s = *run.setup;
    if (!s.ok()) {
        state.SkipWithError("no deferred asset technique on the reference device");
        return;
    }
    auto* renderer = static_cast<RendererXBox*>(s.session->graphics()->getRenderer());
    IDirect3DDevice9Ex* device = renderer->getDevice();
    const GeoChunk* chunk = s.mesh.chunk.get();
    Effect::setEffectType(Effect::TT_DEFERRED);
    renderer->beginScene();
    for (auto _ : state) {
        s.technique->Begin();
        s.technique->FillBuffer(chunk, s.batch[0]);
        for (int i = 1; i < kChunks; ++i) {
            platform::d3d9::setShaderConstantF(device, false, 0, s.models[i].m, 4);
            const_cast<GeoChunk*>(chunk)->draw();
        }
        s.technique->End();
    }
    renderer->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_RawConstantsAndDraws)->Unit(benchmark::kMillisecond);

}  // namespace
