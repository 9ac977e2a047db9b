// The yard's terrain as the game draws it, at 1280 x 720 on the headless GL
// device through the game's deferred pipeline and effect set: its heights,
// panorama, occlusion and material maps, material file and clear weather.
// The camera flies a loop over the yard, its ground drawn either by the
// texture-batch blending effect, so the terrain's texture cache bakes a node
// a frame, or by the yard's own blending effect; or it flies a lower loop
// through the yard's ground foliage; or it stands still over 500 standard
// decals on the ground. The sun cascades are off; the plain peer draws none.
//
// A recording lap keeps, pass by pass, every draw of the terrain's chunk,
// plant and decal layouts with the matrices the pass was set up with, so a
// peer can draw the same triangles from the same bytes, and frame by frame
// the sky dome and the sun's mask its fog reads, with the fog's and the
// bloom's settings.
#pragma once

#include <d3d9_platform.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "FileIO/IOEngine.h"
#include "Kernel/MemoryManager.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/RenderProfiler.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "Graphics/DecalObject.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/environment/SkyGeometry.h"
#include "Graphics/environment/SkyTopAndHorizon.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/environment/SunTechnique.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/TextureTexels.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "Korvane/Korvane.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainTextureCache.h"
#include "d3dximage/PngPicture.h"

namespace yard_frame {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFieldOfView = 60.0f;
constexpr float kNear = 0.5f;
constexpr float kFar = 3000.0f;
// The loop: its centre is the yard's, its radius and height above the ground
// in world units, and the frames one lap takes.
constexpr float kLoopRadius = 320.0f;
constexpr float kFlightHeight = 45.0f;
// The foliage's loop, low over the plants round the yard, which fade out 190 units away.
constexpr float kFoliageLoopRadius = 150.0f;
constexpr float kFoliageFlightHeight = 10.0f;
constexpr int kLapFrames = 64;
constexpr int kDecalCount = 500;
constexpr const char* kBatchEffect = "TerrainMaterialBlendingTextureBatchEffect";

// The bytes of the three layouts the peer draws: the terrain chunk's and the decal's, whose positions are three
// floats, and the plant's, whose foot is four normalised shorts.
constexpr UINT kChunkStride = ChunkedTerrain::kChunkVertexBytes;
constexpr UINT kDecalStride = DecalObject::kVertexBytes;
constexpr UINT kPlantStride = FoliageInstance::kVertexBytes;

// One indexed triangle list: the vertices it fetches, in the order of first
// use, each with all the bytes of its stride, and its 16-bit indices.
struct Mesh {
    UINT stride = 0;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint16_t> indices;
};

struct Draw {
    int mesh = 0;
    bool blend = false;
    bool depth_write = true;
};

// The draws of one pass of one frame and what the pass drew them with.
struct Pass {
    int width = 0, height = 0;
    float view_projection[16] = {};
    // The plants spread their cards in view space, so their draws need the two halves.
    float view[16] = {};
    float projection[16] = {};
    std::vector<Draw> draws;
};

// A map material's colour texture (level 0, rows of B, G, R, A) and its colour factor, as the blend reads them.
struct Layer {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    float colour[3] = {1.0f, 1.0f, 1.0f};
};

// The sun and sky the lighting pass lit the ground with, and the camera's light where the weather turns it on.
struct Lighting {
    float to_sun[3] = {0.0f, 1.0f, 0.0f};
    float sun[3] = {};
    float sky_top[3] = {};
    float sky_horizon[3] = {};
    bool camera_light = false;
    float camera_light_colour[3] = {};
};

// A small colour target's texels as the device keeps them: 32 bits each, rows top first, either 8-bit
// A8R8G8B8 or 10-bit A2R10G10B10.
struct SmallTexture {
    unsigned size = 0;
    bool ten_bits = false;
    std::vector<std::uint8_t> texels;
};

// What the post chain of a lap frame reads that no pass the peer draws makes: the sky dome as seen through
// the screen and the sun's mask.
struct PostFrame {
    SmallTexture sky, sun;
};

// The post chain under the dome sky as the yard's frame runs it: the fog (the dome's own, exponential in the
// distance, the sky behind each pixel its colour), the sun's mask added before it, and the bloom's settings.
// Empty `failure` when the recording found the chain in the form the lit peer draws.
struct PostChain {
    std::string failure;
    float near_plane = 0.0f, far_plane = 0.0f;
    // Per unit of view distance past the start.
    float fog_density = 0.0f;
    float fog_start = 0.0f, fog_max = 1.0f;
    bool sun_mask = false;
    float saturation = 0.0f, mult = 1.0f, add = 0.0f, detail_bloom = 1.0f, lens_bloom = 1.0f, fade = 1.0f;
    std::vector<PostFrame> frames;
};

struct Recording {
    std::vector<Mesh> meshes;
    // The current terrain material set in its slot order, and the lights of the last frame.
    std::vector<Layer> layers;
    Lighting lighting;
    // Frame by frame, its passes.
    std::vector<std::vector<Pass>> frames;
    std::uint64_t triangles = 0;
    std::uint64_t draws = 0;
    // Of those, the plants'.
    std::uint64_t plant_draws = 0;
    // Draws of other layouts (full-screen passes, lights), not drawn by the peer.
    std::uint64_t other_draws = 0;
    PostChain post;
};

// Keeps the chunk and decal draws of each pass the scene opens.
class PassRecorder : public ProfilerPassObserver {
public:
    PassRecorder(IDirect3DDevice9* device, AbstractRenderer* renderer, Recording& out)
        : device_(device), renderer_(renderer), out_(out) {}

    void beginFrame() { out_.frames.emplace_back(); }
    void passBegun(int) override {
        // What was drawn before the pass is not the pass's.
        countOthers(platform::d3d9::takeDrawRecords(device_));
        current_ = Pass();
        if (const matrix_t* vp = renderer_->getViewProjectionMatrix())
            std::memcpy(current_.view_projection, vp->m, sizeof current_.view_projection);
        if (const matrix_t* v = renderer_->getViewMatrix()) std::memcpy(current_.view, v->m, sizeof current_.view);
        if (const matrix_t* p = renderer_->getProjectionMatrix())
            std::memcpy(current_.projection, p->m, sizeof current_.projection);
    }
    void passEnded(int) override {
        for (const platform::d3d9::DrawRecord& r : platform::d3d9::takeDrawRecords(device_)) {
            if (!drawnByPeer(r)) {
                ++out_.other_draws;
                continue;
            }
            current_.width = static_cast<int>(r.viewport.Width);
            current_.height = static_cast<int>(r.viewport.Height);
            Draw d;
            d.mesh = meshOf(r);
            if (d.mesh < 0) {
                ++out_.other_draws;
                continue;
            }
            d.blend = r.renderStates[D3DRS_ALPHABLENDENABLE] != 0;
            d.depth_write = r.renderStates[D3DRS_ZWRITEENABLE] != 0;
            current_.draws.push_back(d);
            out_.triangles += r.primitiveCount;
            ++out_.draws;
            if (r.strides[0] == kPlantStride) ++out_.plant_draws;
        }
        if (!current_.draws.empty()) out_.frames.back().push_back(current_);
    }
    void endFrame() { countOthers(platform::d3d9::takeDrawRecords(device_)); }

private:
    void countOthers(const std::vector<platform::d3d9::DrawRecord>& records) { out_.other_draws += records.size(); }

    static bool drawnByPeer(const platform::d3d9::DrawRecord& r) {
        if (!r.indexed || r.primitiveType != D3DPT_TRIANGLELIST || r.strides.empty() || r.declaration.empty())
            return false;
        const D3DVERTEXELEMENT9& first = r.declaration.front();
        const bool floats =
            first.Type == D3DDECLTYPE_FLOAT3 && (r.strides[0] == kChunkStride || r.strides[0] == kDecalStride);
        const bool plant = first.Type == D3DDECLTYPE_SHORT4N && r.strides[0] == kPlantStride;
        return first.Stream == 0 && first.Offset == 0 && first.Usage == D3DDECLUSAGE_POSITION && (floats || plant) &&
               !r.vertices.empty() && r.vertices[0].size() == r.vertexNumbers.size() * r.strides[0];
    }

    // The mesh of the draw's triangles, found again by its bytes when an earlier draw had it.
    int meshOf(const platform::d3d9::DrawRecord& r) {
        const UINT stride = r.strides[0];
        Mesh mesh;
        mesh.stride = stride;
        std::unordered_map<UINT, std::uint16_t> local;
        mesh.indices.reserve(r.vertexNumbers.size());
        for (size_t i = 0; i < r.vertexNumbers.size(); ++i) {
            auto [it, added] = local.emplace(r.vertexNumbers[i], static_cast<std::uint16_t>(local.size()));
            if (added) {
                if (local.size() > 0xffff) return -1;
                const std::uint8_t* v = r.vertices[0].data() + i * stride;
                mesh.vertices.insert(mesh.vertices.end(), v, v + stride);
            }
            mesh.indices.push_back(it->second);
        }
        std::uint64_t hash = 1469598103934665603ull;
        const auto mix = [&hash](const std::uint8_t* p, size_t n) {
            for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
        };
        mix(mesh.vertices.data(), mesh.vertices.size());
        mix(reinterpret_cast<const std::uint8_t*>(mesh.indices.data()), mesh.indices.size() * 2);
        auto found = by_hash_.find(hash);
        if (found != by_hash_.end()) return found->second;
        out_.meshes.push_back(std::move(mesh));
        const int id = static_cast<int>(out_.meshes.size()) - 1;
        by_hash_.emplace(hash, id);
        return id;
    }

    IDirect3DDevice9* device_;
    AbstractRenderer* renderer_;
    Recording& out_;
    Pass current_;
    std::unordered_map<std::uint64_t, int> by_hash_;
};

class YardFrame {
public:
    struct Options {
        bool decals = false;
        // A still camera over the decals, or the loop.
        bool flight = true;
        // The texture-batch blending effect, whose chunks show the cache's bakes, or the yard's own material
        // blending effect.
        bool batch = true;
        // The yard's ground foliage, flown through on the lower loop.
        bool foliage = false;
    };

    explicit YardFrame(const Options& options) : options_(options) {
        char pattern[] = "/tmp/yard_frame_benchXXXXXX";
        if (!mkdtemp(pattern)) {
            failure_ = "no work folder";
            return;
        }
        work_ = pattern;
        // Draws are kept only while a lap is recorded; the limit is read when the device is made.
        setenv(kRecordLimit, "1000000", 1);
        // The deferred texture cache alone holds 100 nodes of two 512 x 512 colour textures and a height
        // texture: more than the stand-in adapter's default video memory, so the adapter gets what a card
        // running the batch path has.
        setenv(kVideoMemory, "2048", 1);
        headless_ = std::make_unique<demo_engine::HeadlessEngine>();
        headless_->useDeferredPipeline(true);
        // The game's deferred set goes in before the engine starts, as the game does: the post chain is built
        // from the effects known at its start.
        Korvane::registerGameDeferredEffects();
        failure_ = headless_->start(work_, TARVISK_SOURCE_DIR, kWidth, kHeight);
        // Presented frames are written only while a capture asks for one.
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
        if (!failure_.empty()) return;
        GameEngine* engine = headless_->engine();
        graphics_ = engine->getGraphicsEngine();
        graphics_->getPerformanceSettings()->calculateShadows(false);
        graphics_->getPerformanceSettings()->setUseTerrainBatchEffect(true);
        if (!gfx::GetEffect(kBatchEffect)) gfx::Register(new TerrainMaterialBlendingTextureBatchEffect());
        engine->addEntityIfMissing<ChunkedTerrain>("ChunkedTerrain");
        terrain_ = dynamic_cast<ChunkedTerrain*>(AbstractTerrain::current_terrain_);
        loadWeather();
        if (!terrain_ || !loadYard()) {
            if (failure_.empty()) failure_ = "the yard's terrain did not load";
            return;
        }
        if (options_.foliage && !loadFoliage(engine)) {
            if (failure_.empty()) failure_ = "the yard's foliage did not load";
            return;
        }
        if (options_.decals && !scatterDecals()) {
            failure_ = "the decals could not be built";
            return;
        }
        camera_ = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera_->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, kNear, kFar);
        engine->getCamera()->SetViewportCamera(0, camera_);
        device_ = static_cast<RendererXBox*>(graphics_->getRenderer())->getDevice();
        ok_ = true;
    }
    ~YardFrame() {
        if (graphics_) graphics_->getScene3D()->setPassObserver(nullptr);
        camera_ = nullptr;
        terrain_ = nullptr;
        headless_.reset();
        unsetenv(kRecordLimit);
        unsetenv(kVideoMemory);
        std::error_code ignored;
        if (!work_.empty()) std::filesystem::remove_all(work_, ignored);
    }
    YardFrame(const YardFrame&) = delete;
    YardFrame& operator=(const YardFrame&) = delete;

    bool ok() const { return ok_; }
    const std::string& failure() const { return failure_; }
    ChunkedTerrain* terrain() const { return terrain_.get(); }
    GraphicsEngine* graphics() const { return graphics_; }
    IDirect3DDevice9* device() const { return device_; }
    int lapFrames() const { return options_.flight ? kLapFrames : 1; }

    // The camera of frame i of the lap.
    matrix_t pose(int i) const {
        constexpr float kTwoPi = 6.28318530718f;
        const float a =
            options_.flight ? kTwoPi * static_cast<float>(i % kLapFrames) / static_cast<float>(kLapFrames) : 0.0f;
        const float radius = options_.foliage ? kFoliageLoopRadius : kLoopRadius;
        const float height = options_.foliage ? kFoliageFlightHeight : kFlightHeight;
        const Point3D eye = onGround(radius * std::sin(a), radius * std::cos(a), height);
        // Ahead along the loop, on the ground.
        const float b = a + 0.35f;
        const Point3D ahead = onGround(radius * std::sin(b), radius * std::cos(b), 0.0f);
        return deferred_demo::cameraPose(eye, ahead);
    }

    // The next frame of the lap, drawn and presented.
    void frame() {
        camera_->SetCameraMatrix(pose(next_));
        camera_->CalculateFrustumFromProjectionMatrix();
        next_ = (next_ + 1) % lapFrames();
        world_frame::draw(graphics_);
        // The plant cells stream in and out as the camera flies; their loads finish on this thread.
        if (options_.foliage) headless_->engine()->getMemoryManager()->update();
    }
    void restartLap() { next_ = 0; }

    // One lap from its first frame, pass by pass.
    Recording record() {
        Recording out;
        restartLap();
        PassRecorder recorder(device_, graphics_->getRenderer(), out);
        platform::d3d9::takeDrawRecords(device_);
        platform::d3d9::keepDrawRecords(device_, true);
        graphics_->getScene3D()->setPassObserver(&recorder);
        for (int i = 0; i < lapFrames(); ++i) {
            recorder.beginFrame();
            frame();
            recorder.endFrame();
            out.post.frames.push_back(postFrame(out.post));
        }
        graphics_->getScene3D()->setPassObserver(nullptr);
        platform::d3d9::keepDrawRecords(device_, false);
        platform::d3d9::takeDrawRecords(device_);
        restartLap();
        recordLayers(out);
        recordLighting(out.lighting);
        recordPostChain(out.post);
        return out;
    }

    // The next frame's light accumulation (the lit scene before the post chain) and its presented picture, as
    // 8-bit RGBA, top row first; either empty when it cannot be read.
    struct Captured {
        std::vector<std::uint8_t> lit, picture;
    };
    Captured captureLitAndPicture() {
        Captured captured;
        // The lit scene is read after the frame: the accumulation must keep it, so this frame copies it.
        const bool traded = DeferredLightingEngine::trade_lit_picture_;
        DeferredLightingEngine::trade_lit_picture_ = false;
        captured.picture = captureFrame();
        captured.lit = accumulation();
        DeferredLightingEngine::trade_lit_picture_ = traded;
        return captured;
    }

    // The cache's baking jobs still open after the last frame.
    int openCacheJobs() const {
        TerrainTextureCache* cache = terrain_ ? terrain_->getTextureCache() : nullptr;
        return cache && cache->hasCache() ? cache->numOpenJobs() : 0;
    }

    // The next frame presented and read back as 8-bit RGBA, top row first; empty when none was written.
    std::vector<std::uint8_t> captureFrame() {
        std::vector<std::uint8_t> rgba;
        const std::filesystem::path frames = std::filesystem::path(work_) / "capture";
        std::error_code ignored;
        std::filesystem::remove_all(frames, ignored);
        if (!std::filesystem::create_directories(frames, ignored)) return rgba;
        setenv("PLATFORM_D3D9_FRAMES_DIR", frames.c_str(), 1);
        frame();
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
        std::filesystem::path newest;
        for (const auto& entry : std::filesystem::directory_iterator(frames, ignored)) {
            if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
                newest = entry.path();
        }
        if (newest.empty()) return rgba;
        d3dximage::PngPicture picture = d3dximage::readPng(newest, 4);
        if (picture.width == kWidth && picture.height == kHeight) rgba = std::move(picture.pixels);
        return rgba;
    }

private:
    // The light accumulation target as it is now, as 8-bit RGBA, top row first; empty when it cannot be read.
    std::vector<std::uint8_t> accumulation() {
        std::vector<std::uint8_t> rgba;
        ref_ptr<AbstractRenderTarget> target = graphics_->getRenderer()->getSceneRenderTarget();
        ref_ptr<Texture2> accumulation =
            target ? target->getTexture(DeferredLightingEngine::kAccumulationIndex) : ref_ptr<Texture2>();
        texturetexels::Image image;
        if (!accumulation || !texturetexels::readLevel(accumulation.get(), 0, image) ||
            image.width != static_cast<unsigned>(kWidth) || image.height != static_cast<unsigned>(kHeight))
            return rgba;
        rgba.resize(image.bgra.size());
        for (size_t i = 0; i + 3 < image.bgra.size(); i += 4) {
            rgba[i] = image.bgra[i + 2];
            rgba[i + 1] = image.bgra[i + 1];
            rgba[i + 2] = image.bgra[i];
            rgba[i + 3] = image.bgra[i + 3];
        }
        return rgba;
    }

    // A render target's texels read back from the device; empty when it is not a 32-bit colour target.
    static SmallTexture readSmallTarget(Texture* texture) {
        SmallTexture out;
        auto* native = dynamic_cast<Texture2XBox*>(texture);
        IDirect3DDevice9* device = Texture2XBox::dx_dev_;
        if (!native || !device || native->getWidth() != native->getHeight()) return out;
        const D3DFORMAT format = Texture2XBox::getD3DFormat(native->getFormat());
        if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_A2R10G10B10) return out;
        const unsigned size = native->getWidth();
        IDirect3DSurface9* surface = native->getSurfaceLevel(0);
        IDirect3DSurface9* plain = nullptr;
        if (surface &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(size, size, format, D3DPOOL_SYSTEMMEM, &plain, nullptr)) &&
            plain && SUCCEEDED(device->GetRenderTargetData(surface, plain))) {
            D3DLOCKED_RECT locked{0, nullptr};
            if (SUCCEEDED(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY)) && locked.pBits) {
                out.size = size;
                out.ten_bits = format == D3DFMT_A2R10G10B10;
                out.texels.resize(static_cast<size_t>(size) * size * 4);
                for (unsigned r = 0; r < size; ++r)
                    std::memcpy(out.texels.data() + static_cast<size_t>(r) * size * 4,
                                static_cast<const std::uint8_t*>(locked.pBits) + static_cast<size_t>(r) * locked.Pitch,
                                static_cast<size_t>(size) * 4);
                plain->UnlockRect();
            }
        }
        if (plain) plain->Release();
        if (surface) surface->Release();
        return out;
    }

    // The sky and the sun's mask the frame just drawn left for its fog.
    static PostFrame postFrame(PostChain& post) {
        PostFrame f;
        const Sky::SkyDome* dome = Sky::SkyDome::current();
        if (dome) f.sky = readSmallTarget(dome->getSkyTextureRef().get());
        if (SunTechnique::sun_mask_texture_) f.sun = readSmallTarget(SunTechnique::sun_mask_texture_.get());
        if (f.sky.texels.empty() && post.failure.empty()) post.failure = "the dome's sky texture could not be read";
        return f;
    }

    // The fog and bloom values of the lap, as the fog and bloom passes take them under the dome.
    static void recordPostChain(PostChain& post) {
        FogPostTechnique::FogValues fog;
        if (!FogPostTechnique::fogValues(EffectParams(), fog) || !fog.sky.valid() || !fog.sky_colour ||
            fog.ground != 0.0f || fog.end > fog.start) {
            post.failure = "the yard's fog is not the dome's own";
            return;
        }
        if (!BloomPostEffect::process_luminance_ || BloomPostEffect::render_fully_blurred_) {
            post.failure = "the bloom does not measure the luminance of a sharp picture";
            return;
        }
        post.near_plane = kNear;
        post.far_plane = kFar;
        post.fog_density = fog.density / kFar;
        post.fog_start = fog.start;
        post.fog_max = fog.max_amount;
        post.sun_mask = SunTechnique::sun_mask_texture_.valid() && sky_geometry::sunWillShow();
        post.saturation = BloomPostEffect::sh_light_saturate_;
        post.mult = BloomPostEffect::sh_light_adjustment_mult_;
        post.add = BloomPostEffect::sh_light_adjustment_add_;
        post.detail_bloom = BloomPostEffect::sh_detail_bloom_amount_;
        post.lens_bloom = BloomPostEffect::sh_lens_bloom_amount_;
        post.fade = std::clamp(CamShutDownPostEffect::shutdown_value_[0], 0.0f, 1.0f);
        if (post.sun_mask) {
            for (const PostFrame& f : post.frames)
                if (f.sun.texels.empty()) post.failure = "the sun's mask could not be read";
        }
    }

    static void recordLayers(Recording& out) {
        for (const ref_ptr<TerrainRenderMaterial>& material : TerrainMaterialBlendingTechnique::getCurrentMaterials()) {
            Layer layer;
            if (material) {
                Texture2* texture = dynamic_cast<Texture2*>(material->getDiffuseTexture().get());
                texturetexels::Image image;
                if (texture && texturetexels::readLevel(texture, 0, image)) {
                    layer.width = image.width;
                    layer.height = image.height;
                    layer.bgra = std::move(image.bgra);
                }
                const float* m = material->getMultColor();
                for (int c = 0; c < 3; ++c) layer.colour[c] = m[c] * material->getColorMult1();
            }
            out.layers.push_back(std::move(layer));
        }
    }

    static void copy3(const Point3D& p, float out[3]) {
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
    }

    static void recordLighting(Lighting& out) {
        if (const DeferredLightingEngine* lights = DeferredLightingEngine::current()) {
            if (const DirectionalLight* sun = lights->getSunLight()) {
                copy3(sun->getPosition(), out.to_sun);
                copy3(sun->getColorIntensity(), out.sun);
            }
        }
        if (const Environment* environment = Environment::Instance()) {
            const SkyTopAndHorizon sky = ambientSkyTopAndHorizon(*environment);
            copy3(sky.top, out.sky_top);
            copy3(sky.horizon, out.sky_horizon);
            out.camera_light = environment->getDeferredCameraLightEnabled();
            copy3(environment->GetCameraLightColor(), out.camera_light_colour);
        }
    }

    static constexpr const char* kRecordLimit = "PLATFORM_D3D9_RECORD_LIMIT";
    static constexpr const char* kVideoMemory = "PLATFORM_D3D9_VIDEO_MEMORY_MB";
    // The still view is the loop's first; the decals lie in a square of this side on the ground it looks over
    // (the middle of the yard is the slab's, whose holes the terrain does not draw), each this many units across.
    static inline const Point3D kDecalFieldCentre{60.0f, 0.0f, 250.0f};
    static constexpr float kDecalField = 240.0f;
    static constexpr float kDecalSize = 6.0f;

    Point3D onGround(float x, float z, float above) const {
        float y = 0.0f;
        if (!terrain_->getHeight(x, z, y)) y = 0.0f;
        return Point3D(x, y + above, z);
    }

    // The yard's clear weather, as the level loader applies it: fixed, without shadow maps.
    static void loadWeather() {
        Environment* environment = Environment::pInstance_;
        if (!environment) return;
        environment->setUpdateWeather(false);
        environment->loadWeatherFile(std::string(IO_MEDIA_PREFIX) + "levels/yard/weather_clear.cfg");
        environment->setGenerateShadowMaps(false);
        environment->setContinuousColorUpdate(false);
        environment->Update(true);
    }

    bool loadYard() {
        const std::string media = IO_MEDIA_PREFIX;
        const std::string folder = media + "levels/yard/terrain/";
        if (!terrain_->loadTerrainFromFile(folder + "yard.raw", folder + "yard_panorama.raw",
                                           folder + "yard_occlusion.raw", 4.0f, false, true) ||
            !terrain_->loadMaterialMap(folder + "yard_materials.raw") ||
            !terrain_->setMaterialFile(media + "materials/yard_terrain.mcfg")) {
            return false;
        }
        if (!options_.batch) return terrain_->getBaseEffect() != nullptr;
        Effect* batch = gfx::GetEffect(kBatchEffect);
        if (!batch) {
            failure_ = std::string("no effect ") + kBatchEffect;
            return false;
        }
        terrain_->setBaseEffect(batch);
        return true;
    }

    // The foliage as the level loader loads it, every cell read at once before the laps.
    bool loadFoliage(GameEngine* engine) {
        engine->addEntityIfMissing<GroundFoliage>("GroundFoliage");
        ref_ptr<GroundFoliage> foliage = engine->getEntityAs<GroundFoliage>("GroundFoliage");
        if (!foliage ||
            !foliage->loadFoliageFromFile(std::string(IO_MEDIA_PREFIX) + "levels/yard/terrain/yard_foliage.bin"))
            return false;
        foliage->streamInAllCells();
        return true;
    }

    // A grid of quads over the field, draped over the ground, with the standard decal effect.
    bool scatterDecals() {
        constexpr int kPerRow = 25;
        static_assert(kDecalCount % kPerRow == 0);
        const float step = kDecalField / kPerRow;
        for (int i = 0; i < kDecalCount; ++i) {
            const float x = kDecalFieldCentre.x - kDecalField * 0.5f + step * (static_cast<float>(i % kPerRow) + 0.5f);
            const float z = kDecalFieldCentre.z - kDecalField * 0.5f + step * (static_cast<float>(i / kPerRow) + 0.5f);
            const Point3D centre = onGround(x, z, 0.0f);
            DecalObject* decal = DecalObject::createEmptyDecal();
            DecalDataDescription& d = decal->getDescription();
            d.type_ = DecalDataDescription::DECAL_QUAD;
            d.alignment_ = 1;
            d.effect_id_ = 0;
            const float h = kDecalSize * 0.5f;
            d.control_points_ = {{centre.x - h, centre.y, centre.z - h, 1.0f},
                                 {centre.x + h, centre.y, centre.z - h, 1.0f},
                                 {centre.x - h, centre.y, centre.z + h, 1.0f},
                                 {centre.x + h, centre.y, centre.z + h, 1.0f}};
            if (!d.bakeGeometry() || !decal->buildBuffers(nullptr, nullptr, false)) {
                delete decal;
                return false;
            }
            d.releaseGeometry();
            decal->updateFromDesc();
            if (!decal->getEffect()) {
                delete decal;
                return false;
            }
            terrain_->getAlignedDecalScene()->insert(decal);
        }
        return true;
    }

    Options options_;
    std::string work_;
    std::string failure_;
    std::unique_ptr<demo_engine::HeadlessEngine> headless_;
    GraphicsEngine* graphics_ = nullptr;
    ref_ptr<ChunkedTerrain> terrain_;
    ref_ptr<AbstractCamera> camera_;
    IDirect3DDevice9* device_ = nullptr;
    int next_ = 0;
    bool ok_ = false;
};

}  // namespace yard_frame
