// What the three anti-aliasing passes cost on the GL device at 1280 x 720, on
// a picture of slanted edges, each run finished by reading one pixel back.
#include <benchmark/benchmark.h>
#include <d3d9_platform.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/ShaderCompilation.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/SMAARunners.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The constructor returns at the first step that fails and leaves the later members null. Callers
// therefore check ready() before frame(), which uses the pointers unchecked.
class SMAAWorld {
public:
    SMAAWorld() {
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> files(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", files, 0));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", files, 0));
        renderer_ = std::make_unique<RendererXBox>();
        if (!renderer_->initialize(kWidth, kHeight, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false,
                                   false, false)) {
            return;
        }
        // Borrowed from the renderer: no reference is released here, and the pointer is of no use
        // once renderer_ is reset.
        device_ = renderer_->getDevice();
        shader_ = createShaderFromFile(renderer_.get(), DefaultPostTechnique::kShaderFolder, "SMAADirectX",
                                       "ColorEdgeDetection", ShaderMacros(), false, nullptr);
        if (!shader_) return;
        runner_ = std::make_unique<SMAADirectX>(device_, kWidth, kHeight, shader_, 2);
        device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &source_,
                               nullptr);
        device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                               &destination_, nullptr);
        if (!source_ || !destination_) return;
        // GetSurfaceLevel adds a reference, which the destructor gives back separately from the
        // texture's own.
        destination_->GetSurfaceLevel(0, &destination_image_);
        // Stripes at 15 degrees: every row has edges to follow.
        IDirect3DSurface9* plain = nullptr;
        // A render target texture in the default pool can't be locked, so the picture is written
        // to a system memory surface and then copied over.
        device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr);
        D3DLOCKED_RECT locked{};
        if (plain && SUCCEEDED(plain->LockRect(&locked, nullptr, 0))) {
            for (int y = 0; y < kHeight; ++y) {
                // Pitch counts bytes and may exceed the 1280 * 4 = 5120 bytes of a row's pixels,
                // so the offset is added to a char pointer before the cast.
                auto* row = reinterpret_cast<DWORD*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
                // A stripe is 24 rows high and about 24 / 0.27 = 89 pixels wide. In row 0, x = 0
                // gives stripe 0, dark; x = 1 gives floor(-0.011) = -1, odd and so light; x = 89
                // gives -2, dark again. A bare cast would round towards zero and merge stripes -1
                // and 0 into one of double width.
                for (int x = 0; x < kWidth; ++x)
                    row[x] = (static_cast<int>(std::floor((y - 0.27f * x) / 24.0f)) & 1) ? 0xFFE0D0C0u : 0xFF202830u;
            }
            plain->UnlockRect();
            IDirect3DSurface9* level = nullptr;
            source_->GetSurfaceLevel(0, &level);
            device_->StretchRect(plain, nullptr, level, nullptr, D3DTEXF_NONE);
            level->Release();
        }
        if (plain) plain->Release();
        // GetRenderTargetData needs a system memory surface of the same size and format as the
        // render target.
        device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readback_, nullptr);
    }
    ~SMAAWorld() {
        // Everything made from the device goes before the renderer that owns it, and the IO engine
        // goes last. The null check covers a constructor that stopped early.
        for (IUnknown* o : std::initializer_list<IUnknown*>{readback_, destination_image_, destination_, source_})
            if (o) o->Release();
        runner_.reset();
        shader_ = nullptr;
        renderer_.reset();
        IOEngine::deleteInstance();
    }
    bool ready() const { return runner_ && runner_->isUsable() && destination_image_ && readback_; }
    void frame() {
        renderer_->beginScene();
        runner_->run(source_, source_, destination_image_, SMAARunner::INPUT_COLOR);
        renderer_->endScene(false);
        // The copy takes in the whole 1280 x 720 target, so that transfer is part of each measured
        // time.
        device_->GetRenderTargetData(destination_image_, readback_);
    }

private:
    std::unique_ptr<RendererXBox> renderer_;
    IDirect3DDevice9* device_ = nullptr;
    ref_ptr<Shader> shader_;
    std::unique_ptr<SMAADirectX> runner_;
    IDirect3DTexture9* source_ = nullptr;
    IDirect3DTexture9* destination_ = nullptr;
    IDirect3DSurface9* destination_image_ = nullptr;
    IDirect3DSurface9* readback_ = nullptr;
};

void BM_SMAAPasses1280x720(benchmark::State& state) {
    SMAAWorld world;
    if (!world.ready()) {
        state.SkipWithError("no GL device or SMAA shader");
        return;
    }
    // One untimed frame keeps first-use work out of the measurement.
    world.frame();
    for (auto _ : state) world.frame();
}
BENCHMARK(BM_SMAAPasses1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
