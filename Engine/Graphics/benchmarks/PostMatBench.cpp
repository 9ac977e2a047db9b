// What the one-entry name cache of the post chain saves over a registry
// lookup, and what the texture cache saves over converting an image again.
#include <benchmark/benchmark.h>
#include <d3d9_platform.h>
#include <d3dx9.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Texture.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"

namespace fs = std::filesystem;

namespace {

// Carries nothing but a name, so a registry can be filled without defining any technique. GetName
// points into name_, so the pointer is good only while the effect lives.
class NamedPostEffect : public PostEffect {
public:
    explicit NamedPostEffect(std::string name) : PostEffect(0), name_(std::move(name)) {}
    Effect* Clone() override { return new NamedPostEffect(name_); }
    const char* GetName() const override { return name_.c_str(); }
    void DefineTechniques() override {}

private:
    std::string name_;
};

// A registry of the size a game has, so that a lookup walks a real tree.
void fillRegistry() {
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count, so the same 200 names are registered again after each shutdown.
    gfx::Shutdown();
    // The names end in 0 to 199, so the 117 asked for below is among them. All share a prefix of
    // 27 characters, which a comparison has to get through before two names differ.
    for (int i = 0; i < 200; ++i) gfx::Register(new NamedPostEffect("SomeGameEffectWithALongName" + std::to_string(i)));
}

void BM_PostEffectLookupCached(benchmark::State& state) {
    fillRegistry();
    PostEffectEngine engine;
    // The engine outlives the loop and the name never changes, so only the first call can find the
    // one-entry cache without it.
    for (auto _ : state) benchmark::DoNotOptimize(engine.getPostEffect("SomeGameEffectWithALongName117"));
    gfx::Shutdown();
}
BENCHMARK(BM_PostEffectLookupCached);

void BM_PostEffectLookupRegistry(benchmark::State& state) {
    fillRegistry();
    for (auto _ : state) benchmark::DoNotOptimize(gfx::GetEffect("SomeGameEffectWithALongName117"));
    gfx::Shutdown();
}
BENCHMARK(BM_PostEffectLookupRegistry);

// A 512 by 512 photograph-like PNG in a media folder of its own, on the
// software device.
class ImageWorld {
public:
    ImageWorld() {
        // The process id gives each running process its own folder, which matters because the
        // destructor removes the whole tree.
        root_ = fs::temp_directory_path() / ("tarvisk_bench_images_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "media");
        fs::create_directories(root_ / "pmedia" / "textures");
        // The kind is chosen before the renderer is initialized, and the destructor clears it so
        // that later benchmarks in this process don't inherit it.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain, 0));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, (root_ / "media").string() + "/", plain, 0));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, (root_ / "pmedia").string() + "/", plain, 0));
        resources_ = new ResourceEngine();
        renderer_ = new RendererXBox();
        renderer_->initialize(64, 64, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false, false,
                              false);
        const std::string png = (root_ / "media" / "photo.png").string();
        std::system(("convert -size 512x512 plasma:fractal -seed 7 -alpha off '" + png + "' 2>/dev/null").c_str());
    }
    ~ImageWorld() {
        // As a member, the loader would otherwise be released after this body, when the resource
        // engine, renderer and IO engine are already gone.
        loader_ = nullptr;
        delete resources_;
        delete renderer_;
        IOEngine::deleteInstance();
        platform::d3d9::clearDeviceKind();
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    ImageLoaderDX& loader() { return *loader_; }
    // Removes the converted copy so that the next load has to start from the PNG. A file that
    // isn't there, as on the first iteration, is no error.
    void dropCache() {
        std::error_code ignored;
        fs::remove(root_ / "pmedia" / "textures" / "photo.png.dds", ignored);
    }

private:
    fs::path root_;
    ResourceEngine* resources_ = nullptr;
    RendererXBox* renderer_ = nullptr;
    // Built by its initializer, thus before the constructor body creates the IO engine and the
    // renderer.
    ref_ptr<ImageLoaderDX> loader_{new ImageLoaderDX()};
};

void BM_ImageLoadConverting(benchmark::State& state) {
    ImageWorld world;
    for (auto _ : state) {
        // The removal sits inside the timed loop, so its small cost counts towards the conversion.
        world.dropCache();
        benchmark::DoNotOptimize(world.loader().loadTexture(IO_MEDIA_PREFIX + "photo.png", TextureLoadDesc()));
    }
}
BENCHMARK(BM_ImageLoadConverting)->Unit(benchmark::kMillisecond);

void BM_ImageLoadFromCache(benchmark::State& state) {
    ImageWorld world;
    // This untimed load does the conversion, which would otherwise fall into the first timed
    // iteration.
    world.loader().loadTexture(IO_MEDIA_PREFIX + "photo.png", TextureLoadDesc());
    for (auto _ : state)
        benchmark::DoNotOptimize(world.loader().loadTexture(IO_MEDIA_PREFIX + "photo.png", TextureLoadDesc()));
}
BENCHMARK(BM_ImageLoadFromCache)->Unit(benchmark::kMillisecond);

}  // namespace
