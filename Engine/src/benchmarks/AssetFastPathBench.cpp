// What the deferred asset technique costs per chunk on the reference device
// (draws recorded and rasterised in memory): 10,000 chunks of one batch on the
// fast path (model matrix straight into its registers), the same number of
// bare constant writes and indexed draws on the device, and 10,000 chunks that
// each open a batch and take the full set-up and commit.
#include <benchmark/benchmark.h>
#include <d3d9.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Renderer/ShaderAccess.h"
#include "Engine/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Engine/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Engine/tests/AssetTileRender.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChunks = 10000;
constexpr const char* kKey = "AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)";

std::string repositoryRoot() {
    // The benchmark runs from the build tree; the media are in the source tree above it.
    fs::path here = fs::current_path();
    for (fs::path p = here; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        if (fs::exists(p / "Korvane/media/shader/dx9/AssetsDeferred.hlsl_fx")) return p.string();
    }
    return here.string();
}

struct Setup {
    std::unique_ptr<asset_tiles::TileSession> session;
    AssetDefaultDeferredTechnique* technique = nullptr;
    std::vector<matrix_t> models;
    std::vector<EffectParams> batch;
    std::vector<EffectParams> separate;
    ref_ptr<ManagedTexture2> textures[2];

    explicit Setup(const fs::path& work) {
        session = std::make_unique<asset_tiles::TileSession>(
            true, work, [] { gfx::Register(new AssetDefaultEffect()); }, repositoryRoot(),
            platform::d3d9::DeviceKind::Reference);
        if (!session->ok()) return;
        technique = dynamic_cast<AssetDefaultDeferredTechnique*>(gfx::GetTechnique(kKey));
        textures[0] = session->solidTexture(Point3D(0.5f, 0.5f, 0.5f));
        textures[1] = session->solidTexture(Point3D(0.2f, 0.4f, 0.6f));
        models.resize(kChunks);
        for (int i = 0; i < kChunks; ++i) models[i].setTrans(Point3D(0.001f * static_cast<float>(i), 0, 0));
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
    bool ok() const { return session && session->ok() && technique && technique->getShader(); }
};

Setup& setup() {
    static const fs::path work = fs::temp_directory_path() / ("asset_fast_path_bench_" + std::to_string(getpid()));
    static Setup s(work);
    return s;
}

void runChunks(benchmark::State& state, const std::vector<EffectParams>& params) {
    Setup& s = setup();
    if (!s.ok()) {
        state.SkipWithError("no deferred asset technique on the reference device");
        return;
    }
    AbstractRenderer* renderer = s.session->graphics()->getRenderer();
    const GeoChunk* chunk = s.session->chunkOf(asset_tiles::Shape::Box);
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

void BM_DeferredFastPath(benchmark::State& state) { runChunks(state, setup().batch); }
BENCHMARK(BM_DeferredFastPath)->Unit(benchmark::kMillisecond);

void BM_DeferredFullCommit(benchmark::State& state) { runChunks(state, setup().separate); }
BENCHMARK(BM_DeferredFullCommit)->Unit(benchmark::kMillisecond);

// The floor: the constant write and the indexed draw alone, straight on the device, with the
// technique's pass open so the device state is the fast path's.
void BM_RawConstantsAndDraws(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok()) {
        state.SkipWithError("no deferred asset technique on the reference device");
        return;
    }
    auto* renderer = static_cast<RendererXBox*>(s.session->graphics()->getRenderer());
    IDirect3DDevice9Ex* device = renderer->getDevice();
    const GeoChunk* chunk = s.session->chunkOf(asset_tiles::Shape::Box);
    const UINT vertices = static_cast<UINT>(chunk->getVertices(0)->GetNumVertices());
    constexpr UINT kBoxTriangles = 12;
    Effect::setEffectType(Effect::TT_DEFERRED);
    renderer->beginScene();
    for (auto _ : state) {
        s.technique->Begin();
        // One chunk binds the buffers the raw draws then use.
        s.technique->FillBuffer(chunk, s.batch[0]);
        for (int i = 1; i < kChunks; ++i) {
            device->SetVertexShaderConstantF(0, s.models[i].m, 4);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, kBoxTriangles);
        }
        s.technique->End();
    }
    renderer->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_RawConstantsAndDraws)->Unit(benchmark::kMillisecond);

}  // namespace
