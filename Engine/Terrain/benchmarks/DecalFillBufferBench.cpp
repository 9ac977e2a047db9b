// The standard decal technique's FillBuffer on the reference device, for 500
// quad decals in one pass, against the raw device calls a decal amounts to:
// its stream and indices, one upload of vertex constants (the reference
// device's form of SetVertexShaderConstantF, which its effects call) and the
// indexed draw with the arguments the technique's own draws had (taken from
// the device's draw records). Both run inside the same Begin and End, so the program, states
// and pixels are the same; the device must count the same draws on both
// sides, else neither is timed.
#include <benchmark/benchmark.h>

#include <d3d9_platform.h>
#include <d3d9_shading.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "Kernel/Log.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/GeoChunk.h"
#include "RendererDX9/IndexBufferSXBox.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/VertexBufferSXBox.h"
#include "Graphics/DecalObject.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/techniques/decals/BasicDecalTechniques.h"

namespace {

constexpr int kDecals = 500;
constexpr int kPerRow = 25;
constexpr float kDecalSize = 6.0f;
constexpr float kSpacing = 8.0f;
constexpr int kTargetSide = 64;
// Constant registers the decal shader does not read: the raw side's upload changes no pixel.
constexpr UINT kUnreadRegister = 240;
constexpr UINT kUploadedRegisters = 2;

// The device methods a decal's draw may call, counted per decal for the report.
const char* const kCountedCalls[] = {"SetTexture", "SetSamplerState",      "SetRenderState",      "SetStreamSource",
                                     "SetIndices", "SetVertexDeclaration", "DrawIndexedPrimitive"};

// The reference device, the forward decal shader loaded by the technique and 500 decals with their buffers.
class DecalPass {
public:
    DecalPass() {
        Log::getInstance().setOutputTargets(0);
        char pattern[] = "/tmp/decal_fill_benchXXXXXX";
        if (!mkdtemp(pattern)) return;
        folder_ = pattern;
        gfx::Shutdown();
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_FORWARD);
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(IOEngine::getInstance(), 3));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", plain, '/'));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", folder_ + "/", plain, '/'));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/", plain, '/'));
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
        renderer_ = std::make_unique<RendererXBox>();
        if (!renderer_->initialize(kTargetSide, kTargetSide, nullptr, false, 256,
                                   AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false))
            return;
        device_ = renderer_->getDevice();
        // Straight down on the decals' field, which fills the view.
        const float extent = kSpacing * kPerRow;
        matrix_t view;
        view.set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, extent * 0.5f + 2.0f, 1);
        renderer_->resetView();
        renderer_->setViewMatrix(view);
        renderer_->setPerspective(90.0f, 1.0f, 1.0f, extent * 2.0f);
        technique_ = std::make_unique<TerrainDecalStandardTechnique>();
        technique_->Init();
        if (!technique_->getShader()) return;
        for (int i = 0; i < kDecals; ++i) {
            const float x = (static_cast<float>(i % kPerRow) - kPerRow * 0.5f) * kSpacing;
            const float z = (static_cast<float>(i / kPerRow) - kPerRow * 0.5f) * kSpacing;
            DecalObject* decal = DecalObject::createEmptyDecal();
            DecalDataDescription& d = decal->getDescription();
            d.type_ = DecalDataDescription::DECAL_QUAD;
            d.alignment_ = 2;
            const float h = kDecalSize * 0.5f;
            d.control_points_ = {
                {x - h, 0, z - h, 1}, {x + h, 0, z - h, 1}, {x - h, 0, z + h, 1}, {x + h, 0, z + h, 1}};
            decals_.emplace_back(decal);
            if (!d.bakeGeometry() || !decal->buildBuffers(nullptr, nullptr, false)) return;
            d.releaseGeometry();
        }
        ok_ = recordRawDraws();
    }
    ~DecalPass() {
        if (declaration_) declaration_->Release();
        decals_.clear();
        technique_.reset();
        gfx::Shutdown();
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
        IOEngine::deleteInstance();
        graphics_.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    DecalPass(const DecalPass&) = delete;
    DecalPass& operator=(const DecalPass&) = delete;

    bool ok() const { return ok_; }
    IDirect3DDevice9* device() const { return device_; }

    void engine() {
        renderer_->beginScene();
        technique_->Begin();
        for (const auto& decal : decals_) {
            const GeoChunk* chunk = decal->getChunk().get();
            technique_->FillBuffer(chunk, chunk->getEffectParams());
        }
        technique_->End();
        renderer_->endScene(false);
    }

    void raw() {
        renderer_->beginScene();
        technique_->Begin();
        device_->SetVertexDeclaration(declaration_);
        for (size_t i = 0; i < decals_.size(); ++i) {
            const Raw& r = raw_[i];
            device_->SetStreamSource(0, r.vertices, 0, DecalObject::kVertexBytes);
            device_->SetIndices(r.indices);
            platform::d3d9::setReferenceConstantsF(device_, false, kUnreadRegister, r.constants, kUploadedRegisters);
            device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.record.baseVertexIndex, r.record.minVertexIndex,
                                          r.record.numVertices, r.record.startIndex, r.record.primitiveCount);
        }
        technique_->End();
        renderer_->endScene(false);
    }

    // The device calls of one engine pass, per decal, by method.
    std::vector<std::pair<std::string, double>> callsPerDecal() {
        platform::d3d9::resetCallCounts(device_);
        engine();
        std::vector<std::pair<std::string, double>> out;
        for (const char* name : kCountedCalls) {
            out.emplace_back(name, static_cast<double>(platform::d3d9::callCount(device_, name)) / kDecals);
        }
        return out;
    }

private:
    struct Raw {
        IDirect3DVertexBuffer9* vertices = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        platform::d3d9::DrawRecord record;
        float constants[4 * kUploadedRegisters] = {};
    };

    // One engine pass, whose draws give the raw side its arguments and declaration.
    bool recordRawDraws() {
        platform::d3d9::takeDrawRecords(device_);
        engine();
        const std::vector<platform::d3d9::DrawRecord> records = platform::d3d9::takeDrawRecords(device_);
        if (records.size() != decals_.size()) return false;
        for (size_t i = 0; i < decals_.size(); ++i) {
            Raw r;
            r.vertices = static_cast<VertexBufferSXBox*>(decals_[i]->getVertexBuffer().get())->getCurrentDeviceBuffer();
            r.indices = static_cast<IndexBufferSXBox*>(decals_[i]->getIndexBuffer().get())->getDeviceBuffer();
            r.record = records[i];
            r.record.vertices.clear();
            r.constants[0] = static_cast<float>(i);
            if (!r.vertices || !r.indices) return false;
            raw_.push_back(std::move(r));
        }
        std::vector<D3DVERTEXELEMENT9> elements = records.front().declaration;
        elements.push_back(D3DDECL_END());
        return SUCCEEDED(device_->CreateVertexDeclaration(elements.data(), &declaration_));
    }

    std::string folder_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<RendererXBox> renderer_;
    IDirect3DDevice9* device_ = nullptr;
    std::unique_ptr<TerrainDecalStandardTechnique> technique_;
    struct DeleteDecal {
        void operator()(DecalObject* d) const { delete d; }
    };
    std::vector<std::unique_ptr<DecalObject, DeleteDecal>> decals_;
    std::vector<Raw> raw_;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    bool ok_ = false;
};

DecalPass& decalPass() {
    static DecalPass pass;
    return pass;
}

// Both sides must make the device draw every decal once.
std::string drawDisagreement(DecalPass& pass) {
    const UINT before = platform::d3d9::drawCount(pass.device());
    pass.engine();
    const UINT engine = platform::d3d9::drawCount(pass.device()) - before;
    pass.raw();
    const UINT raw = platform::d3d9::drawCount(pass.device()) - before - engine;
    if (engine == kDecals && raw == kDecals) return {};
    return "the engine made " + std::to_string(engine) + " draws and the raw calls " + std::to_string(raw) + " for " +
           std::to_string(kDecals) + " decals";
}

// The pass both sides time, once it started and both draw the same decals; else null, the benchmark skipped with
// the reason.
DecalPass* readyPass(benchmark::State& state) {
    DecalPass& pass = decalPass();
    if (!pass.ok()) {
        state.SkipWithError("the decal pass could not start on the reference device");
        return nullptr;
    }
    if (const std::string why = drawDisagreement(pass); !why.empty()) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    return &pass;
}

void BM_DecalFillBufferEngine(benchmark::State& state) {
    DecalPass* ready = readyPass(state);
    if (ready == nullptr) return;
    DecalPass& pass = *ready;
    for (auto _ : state) pass.engine();
    for (const auto& [name, perDecal] : pass.callsPerDecal()) state.counters[name] = perDecal;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDecals);
}
BENCHMARK(BM_DecalFillBufferEngine)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DecalRawDeviceCalls(benchmark::State& state) {
    DecalPass* ready = readyPass(state);
    if (ready == nullptr) return;
    DecalPass& pass = *ready;
    for (auto _ : state) pass.raw();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDecals);
}
BENCHMARK(BM_DecalRawDeviceCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
