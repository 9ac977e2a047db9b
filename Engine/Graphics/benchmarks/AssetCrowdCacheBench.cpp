// What the metal draw cache and the idle crowd cost per instance on the
// reference device (draws recorded), against the bare device calls they come
// down to: 10,000 instances of one metal mesh through the G-buffer metal
// technique's draw cache against as many raw constant writes and indexed
// draws, and an idle crowd of 1,000 spectators against one raw constant write
// and draw each.
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <d3d9_gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Graphics/SpectatorListener.h"
#include "Graphics/gfx/techniques/assets/AssetMetalEffects.h"
#include "Graphics/gfx/techniques/assets/AssetMetalSkinnedAtlasTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"
#include "Graphics/tests/AssetTileRender.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInstances = 10000;
constexpr int kCrowd = 1000;
constexpr float kSpeck = 1e-4f;
constexpr const char* kMetalKey =
    "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_NONE, false, false )";
constexpr const char* kRecordLimit = "PLATFORM_D3D9_RECORD_LIMIT";
// Idle atlas: one frame row a texel row.
constexpr float kIdleFrames = 20.0f;

struct Setup {
    std::unique_ptr<asset_tiles::TileSession> session;
    AssetMetalDeferredTechnique* metal = nullptr;
    AssetMetalSkinnedAtlasIdleDeferredTechnique* crowd = nullptr;
    std::vector<matrix_t> models;
    std::vector<EffectParams> instances;
    std::vector<EffectParams> spectators;
    ref_ptr<ManagedTexture2> texture;
    asset_tiles::Mesh mesh;

    explicit Setup(const fs::path& work) {
        // Without a caller's limit the device keeps no draw records for takers; it still gathers every drawn
        // vertex for its rasteriser, in all figures alike.
        setenv(kRecordLimit, "0", 0);
        session = std::make_unique<asset_tiles::TileSession>(
            true, work,
            [] {
                gfx::Register(new AssetMetalEffect());
                gfx::Register(new AssetMetalSkinnedAtlasIdleEffect());
            },
            TARVISK_SOURCE_DIR, platform::d3d9::DeviceKind::Reference);
        if (!session->ok()) return;
        metal = dynamic_cast<AssetMetalDeferredTechnique*>(gfx::GetTechnique(kMetalKey));
        crowd = dynamic_cast<AssetMetalSkinnedAtlasIdleDeferredTechnique*>(
            gfx::GetTechnique(AssetMetalSkinnedAtlasIdleDeferredTechnique::kName));
        texture = session->solidTexture(Point3D(0.5f, 0.5f, 0.5f));
        TextureAnimation idle;
        idle.texture = session->solidTexture(Point3D(1, 1, 1));
        idle.length = kIdleFrames;
        SpectatorListener::effect_animation_container_ = {idle};
        models.resize(kInstances);
        for (int i = 0; i < kInstances; ++i) models[i].setTrans(Point3D(0.001f * static_cast<float>(i), 0, 0));
        // A box of a ten-thousandth covers no pixel: what is timed is the technique layer and the recording.
        mesh = asset_tiles::makeBox(session->graphics()->getRenderer(), kSpeck);
        for (int i = 0; i < kInstances; ++i) {
            EffectParams p;
            p.Set(EffectParams::TEXTURE_PARAM_0, texture.get());
            p.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&models[i], 1});
            instances.push_back(p);
            if (i < kCrowd) {
                p.Set(EffectParams::FLOAT_PARAM_3, 0.001f * static_cast<float>(i));
                spectators.push_back(p);
            }
        }
    }
    bool ok() const {
        return session && session->ok() && metal && metal->getShader() && crowd && crowd->getShader() && mesh;
    }
};

const fs::path& workFolder() {
    static const fs::path work = fs::temp_directory_path() / ("asset_crowd_cache_bench_" + std::to_string(getpid()));
    return work;
}

void removeWorkFolder() {
    std::error_code ignored;
    fs::remove_all(workFolder(), ignored);
}

// Kept to the end of the process, as the engine it holds is not torn down among the static objects.
Setup& setup() {
    static Setup* s = [] {
        std::atexit(removeWorkFolder);
        return new Setup(workFolder());
    }();
    return *s;
}

void runDraws(benchmark::State& state, Technique* technique, const std::vector<EffectParams>& params) {
    Setup& s = setup();
    if (!s.ok()) {
        state.SkipWithError("no metal or crowd technique on the reference device");
        return;
    }
    AbstractRenderer* renderer = s.session->graphics()->getRenderer();
    const GeoChunk* chunk = s.mesh.chunk.get();
    Effect::setEffectType(Effect::TT_DEFERRED);
    renderer->beginScene();
    for (auto _ : state) {
        technique->Begin();
        for (const EffectParams& p : params) technique->FillBuffer(chunk, p);
        technique->End();
    }
    renderer->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(params.size()));
}

// The floor: after the first full draw, one constant write and one indexed draw per instance.
void runRaw(benchmark::State& state, Technique* technique, int count) {
    Setup& s = setup();
    if (!s.ok()) {
        state.SkipWithError("no metal or crowd technique on the reference device");
        return;
    }
    auto* renderer = static_cast<RendererXBox*>(s.session->graphics()->getRenderer());
    IDirect3DDevice9Ex* device = renderer->getDevice();
    const GeoChunk* chunk = s.mesh.chunk.get();
    Effect::setEffectType(Effect::TT_DEFERRED);
    renderer->beginScene();
    for (auto _ : state) {
        technique->Begin();
        technique->FillBuffer(chunk, s.instances[0]);
        for (int i = 1; i < count; ++i) {
            platform::d3d9::setShaderConstantF(device, false, 0, s.models[i].m, 4);
            const_cast<GeoChunk*>(chunk)->draw();
        }
        technique->End();
    }
    renderer->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_MetalDrawCache(benchmark::State& state) { runDraws(state, setup().metal, setup().instances); }
BENCHMARK(BM_MetalDrawCache)->Unit(benchmark::kMillisecond);

void BM_MetalRawConstantsAndDraws(benchmark::State& state) { runRaw(state, setup().metal, kInstances); }
BENCHMARK(BM_MetalRawConstantsAndDraws)->Unit(benchmark::kMillisecond);

void BM_IdleCrowd(benchmark::State& state) { runDraws(state, setup().crowd, setup().spectators); }
BENCHMARK(BM_IdleCrowd)->Unit(benchmark::kMillisecond);

void BM_IdleCrowdRawConstantsAndDraws(benchmark::State& state) { runRaw(state, setup().crowd, kCrowd); }
BENCHMARK(BM_IdleCrowdRawConstantsAndDraws)->Unit(benchmark::kMillisecond);

}  // namespace
