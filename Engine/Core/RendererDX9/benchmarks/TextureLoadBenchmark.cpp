// Streaming in a large compressed texture from a package: the re-loader reads
// the cooked file and its builder makes the device texture, as the memory
// manager's threads do it for a managed texture.
#include <benchmark/benchmark.h>

#include <d3dx9.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FileIO/FilePackageIOInterface.h"
#include "FileIO/FilePackager.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/RawTextureReLoader.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Texture2.h"
#include "Renderer/TextureStreamedBuilder.h"

namespace {

// A 2048 edge halves eleven times before it reaches 1, which gives 12 levels. The benchmark loop
// checks for that count as a literal 12, so the two must change together.
constexpr UINT kEdge = 2048;
const char* const kCookedName = "pmedia:/textures/big.png.dds";

// A renderer, and a package holding one cooked 2048 x 2048 DXT5 texture with
// its whole chain of levels, mounted under "pmedia:/".
struct TextureLoadFixture {
    std::filesystem::path root;
    RendererXBox* renderer = nullptr;
    ref_ptr<FilePackageIOInterface> packages;
    // Stays false when the constructor returns early. The constructor still completes in that
    // case, so the destructor runs and clears up whatever was made.
    bool ready = false;

    TextureLoadFixture() {
        std::random_device rd;
        // The random suffix keeps the folders of separate runs apart.
        root = std::filesystem::temp_directory_path() / ("tarvisk_texbench_" + std::to_string(rd()));
        std::filesystem::create_directories(root / "loose" / "textures");
        renderer = new RendererXBox();
        if (!renderer->initialize(64, 64, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false, false,
                                  false)) {
            return;
        }
        createPlainIOEngine();
        const std::string loose = (root / "loose").string() + "/";
        const std::string file = loose + "textures/big.png.dds";
        if (!writeTexture(file)) return;
        const std::string package = (root / "textures.package").string();
        // The mapping swaps the loose folder's prefix for "pmedia:/", so the file is packed under
        // the path that kCookedName asks for. The prefix ends in a slash, which leaves
        // "textures/big.png.dds" as the remainder.
        if (!FilePackager::createPackageFile({file}, package, {{loose, "pmedia:/"}})) return;
        // With the loose copy gone, the package holds the only copy of the cooked file.
        std::filesystem::remove(file);
        packages = new FilePackageIOInterface(nullptr, 3);
        if (!packages->addPackage(package, "")) return;
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", "pmedia:/", packages, '/'));
        ready = true;
    }
    ~TextureLoadFixture() {
        // The fixture's package reference goes first, then the IO engine, then the renderer. The
        // folder comes last because the package file lies in it, and the error_code overload keeps
        // a failed removal from throwing out of the destructor.
        packages = nullptr;
        if (IOEngine::getInstance()) IOEngine::deleteInstance();
        delete renderer;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Random blocks are valid DXT5 data; the file is what the stand-in's
    // D3DX writes for such a texture.
    bool writeTexture(const std::string& file) {
        IDirect3DTexture9* t = nullptr;
        // Zero levels asks for the whole chain down to 1 x 1, and the dynamic usage makes a
        // default-pool texture lockable.
        if (FAILED(renderer->getDevice()->CreateTexture(kEdge, kEdge, 0, D3DUSAGE_DYNAMIC, D3DFMT_DXT5, D3DPOOL_DEFAULT,
                                                        &t, nullptr))) {
            return false;
        }
        // The fixed seed gives every run the same texels.
        std::mt19937 rng(7);
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc{};
            t->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT r{};
            t->LockRect(level, &r, nullptr, 0);
            // DXT5 stores 4 x 4 blocks of 16 bytes, and both sizes round up to whole blocks. Level
            // 0 has 512 rows of 8192 bytes, while the 1 x 1 level still takes one full block.
            const UINT rows = (desc.Height + 3) / 4;
            for (UINT row = 0; row < rows; ++row) {
                // Rows are stepped by the pitch, which may be larger than the bytes written.
                auto* at = static_cast<uint8_t*>(r.pBits) + static_cast<size_t>(row) * r.Pitch;
                const UINT bytes = ((desc.Width + 3) / 4) * 16;
                for (UINT i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(rng());
            }
            t->UnlockRect(level);
        }
        const bool saved = SUCCEEDED(D3DXSaveTextureToFileA(file.c_str(), D3DXIFF_DDS, t, nullptr));
        t->Release();
        return saved;
    }
};

void BM_StreamInDXT5FromPackage(benchmark::State& state) {
    TextureLoadFixture f;
    if (!f.ready) {
        state.SkipWithError("fixture could not be made");
        return;
    }
    RawTextureReLoader reLoader(kCookedName, false);
    for (auto _ : state) {
        // Each iteration needs a new builder, and the short-circuit keeps the order: prepare, then
        // fill, then finish below.
        std::unique_ptr<TextureStreamedBuilder> builder(reLoader.createStreamedBuilder(4096));
        if (!builder || !builder->prepare() || !builder->fill()) {
            state.SkipWithError("no builder");
            return;
        }
        ref_ptr<Texture> texture = builder->finish();
        auto* t2 = dynamic_cast<Texture2*>(texture.get());
        if (!t2 || t2->getWidth() != kEdge || t2->getNumMipLevels() != 12) {
            state.SkipWithError("texture not as stored");
            return;
        }
        // The loop lets go of its texture before the next pass, so its references don't pile up.
        // This falls inside the timed part, as do the checks above.
        builder->release();
        texture = nullptr;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_StreamInDXT5FromPackage)->Unit(benchmark::kMillisecond);

}  // namespace
