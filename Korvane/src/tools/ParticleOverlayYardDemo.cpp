// The yard through the game's deferred pipeline on the GL device with the
// particle effects, the ground foliage, an ambient-occlusion field, a painted
// car, a mip chain rebuilt on the device and the game-event overlays. Every
// particle effect gets one scripted batch of sprites of the program's own
// (smoke on the ground and in the air, a glow, a refracting pane among them);
// the foliage is shown as the level plants it, with its fade pulled in to run
// over the view and with its fade range cut to nothing; one crate carries an ambient-occlusion field; two crates painted
// (255, 128, 0) in two instance containers stand for a car; a 1024 x 1024
// texture's mips are drawn on the device and compared with the box-filtered
// level above; each overlay runs a scripted course of 16 ms frames and shows
// once over the yard. The log lists the course's values frame by frame and
// the pixels the pictures are to be looked at.
//
// Usage: ParticleOverlayYardDemo <work folder> [--golden <file>] [--size <width>x<height>]
#include <d3d9.h>
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/AOFScene.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/MemoryManager.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/Texture2XBox.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/tools/ParticleSprites.h"
#include "Graphics/CellObjectStreamer.h"
#include "Graphics/AbstractTerrain.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/CameraShakePostEffects.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/ImpactPostEffects.h"
#include "Graphics/gfx/techniques/post/PowerupVideoPostEffects.h"
#include "Graphics/gfx/techniques/post/RewindPostEffect.h"
#include "Graphics/gfx/techniques/post/UnderWaterPostEffects.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "Korvane/Korvane.h"
#include "LevelFileLoad.h"
#include "Scene/FrameClock.h"
#include "win32/win32_render_rand.h"

namespace fs = std::filesystem;

namespace {

using demo_output::keepFrame;
using demo_output::say;

int g_width = 1280;
int g_height = 720;
constexpr int kSettleFrames = 8;
constexpr float kFieldOfView = 60.0f;
const char* const kLevel = "levels/yard/yard.cfg";

// The view of the particles, the field and the car: from the south, a little above the crates.
const Point3D kEye(0.0f, 2.2f, 9.5f);
const Point3D kTarget(0.0f, 1.0f, 0.0f);
// The view of the foliage: a metre over the grass west of the yard, along the strip of gentle ground between the
// sand round the slab and the rock of the hills' rise, where the level plants its grass; the heights are the
// terrain's.
constexpr float kGrassX = -27.5f;
constexpr float kGrassEyeZ = 24.0f;
constexpr float kGrassEyeHeight = 1.0f;
constexpr float kGrassLookDown = 0.6f;
constexpr float kGrassLookAhead = 24.0f;
// A fade that runs over the grass in view, for the picture of plants thinning with range.
constexpr float kGrassNearFadeStart = 20.0f;
constexpr float kGrassNearFadeRange = 40.0f;

int fail(const std::string& what) {
    say("FAILED: %s", what.c_str());
    return 1;
}

std::string f6(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::fabs(v) < 5e-7 ? 0.0 : v);
    return text;
}

// ---------------------------------------------------------------------------
// Textures of the program's own.

// A texture of w x h texels from a function giving (r, g, b, a) in 0..255.
template <class Fn>
ref_ptr<Texture2XBox> makeTexture(unsigned w, unsigned h, const char* name, Fn texel) {
    ref_ptr<Texture2XBox> t(new Texture2XBox(w, h, Texture::FORMAT_RGBA8, 1, name, Texture::TARGET_2D));
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            int rgba[4];
            texel(x, y, rgba);
            uint8_t* o = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            o[0] = static_cast<uint8_t>(rgba[2]);
            o[1] = static_cast<uint8_t>(rgba[1]);
            o[2] = static_cast<uint8_t>(rgba[0]);
            o[3] = static_cast<uint8_t>(rgba[3]);
        }
    }
    t->setImage(bgra.data(), static_cast<int>(bgra.size()), w, h, static_cast<int>(w * 4), t->getFormat(),
                Texture::DATA_TYPE_DEFAULT, 0);
    return t;
}

// A round puff: opaque in the middle, fading to nothing at the rim.
ref_ptr<Texture2XBox> puffTexture(const char* name, int r, int g, int b) {
    constexpr unsigned kEdge = 64;
    return makeTexture(kEdge, kEdge, name, [&](unsigned x, unsigned y, int* rgba) {
        const float dx = (static_cast<float>(x) + 0.5f) / kEdge * 2.0f - 1.0f;
        const float dy = (static_cast<float>(y) + 0.5f) / kEdge * 2.0f - 1.0f;
        const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
        const float a = std::pow(1.0f - d, 0.6f);
        rgba[0] = r, rgba[1] = g, rgba[2] = b;
        rgba[3] = static_cast<int>(a * 255.0f + 0.5f);
    });
}

// A pane that bends the picture behind it along x by the refraction's full eight pixels.
ref_ptr<Texture2XBox> paneTexture() {
    return makeTexture(16, 16, "demo refraction pane", [](unsigned, unsigned, int* rgba) {
        rgba[0] = 255, rgba[1] = 128, rgba[2] = 128, rgba[3] = 255;
    });
}

// ---------------------------------------------------------------------------
// The particle batches.

using particle_sprites::Sprite;

struct Batch {
    const char* effect;
    const char* role;  // the batches the pictures are checked at; others are "row"
    std::vector<Sprite> sprites;
    ref_ptr<Texture2XBox> texture;
    ref_ptr<VertexBuffer> vertices;
    Technique* technique = nullptr;
};

ref_ptr<VertexBuffer> spriteBuffer(const std::vector<Sprite>& list) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return {};
    return particle_sprites::spriteBuffer(*renderer, list, "demo sprites");
}

// Queues the batches in the view's colour pass, as the particle engine queues its own.
class BatchEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(BatchEntity)
    BatchEntity() : AbstractEntity("demo_particle_batches", static_cast<ERenderStage>(6)) {}
    void Init(const char*) override {}
    void Render() override {
        if (!on_ || Effect::getEffectType() != Effect::TT_DEFERRED) return;
        for (Batch& b : batches_) {
            if (!b.technique || !b.vertices) continue;
            // The full-screen batch covers the view: it is drawn alone.
            if (alone_.empty() ? !checked(b) : alone_ != b.role) continue;
            EffectParams params;
            if (b.texture)
                params.Set(EffectParams::VOID_PARAM_1, static_cast<void*>(static_cast<Texture*>(b.texture.get())));
            b.technique->addDrawCommandLegacyVBParams(b.vertices.get(), 0, static_cast<int>(4 * b.sprites.size()),
                                                      params);
        }
    }
    static bool checked(const Batch& b) { return std::strcmp(b.role, "fullscreen") != 0; }
    std::vector<Batch> batches_;
    bool on_ = false;
    // The role drawn alone; empty for all but those.
    std::string alone_;
};

const float kWhite[4] = {1, 1, 1, 1};

void setColour(Sprite& s, const float (&c)[4]) { std::copy(c, c + 4, s.rgba); }

Sprite sprite(const Point3D& at, float half, const float (&c)[4]) {
    Sprite s{at, half, {}};
    setColour(s, c);
    return s;
}

// One batch per particle effect; the smoke, glow and refraction where the pictures are checked.
std::vector<Batch> scriptedBatches() {
    const float smoke[4] = {0.85f, 0.85f, 0.85f, 1.0f};
    const float glow[4] = {1.0f, 0.8f, 0.4f, 1.0f};
    std::vector<Batch> b;
    b.push_back({"Particle2DEffect", "smoke_low", {sprite(Point3D(-3.0f, 0.1f, 3.0f), 0.9f, smoke)}, {}, {}, nullptr});
    b.push_back({"Particle2DEffect", "smoke_high", {sprite(Point3D(-3.0f, 2.6f, 3.0f), 0.9f, smoke)}, {}, {}, nullptr});
    b.push_back({"ParticleSoftGlowEffect", "glow", {sprite(Point3D(3.0f, 2.0f, 3.0f), 0.35f, glow)}, {}, {}, nullptr});
    b.push_back({"Particle2DRefractedEffect",
                 "refraction",
                 {sprite(Point3D(2.75f, 1.6f, -2.4f), 0.45f, kWhite)},
                 {},
                 {},
                 nullptr});
    // The other effects in a row high over the back of the yard, away from the checked places.
    const char* const others[] = {
        "Particle2DDiffuseEffect", "Particle2DFluidDust",   "Particle2DHardEffect", "Particle2DIlluminationEffect",
        "Particle2DOrthoEffect",   "Particle2DPostEffect",  "Particle2DSharpGlow",  "Particle2DSharpGlowFlareEffect",
        "Particle2DVolumeEffect",  "ParticleEmissiveEffect"};
    b.push_back(
        {"Particle2DFullscreenEffect", "fullscreen", {sprite(Point3D(0.0f, 1.5f, 4.0f), 1.0f, glow)}, {}, {}, nullptr});
    b.push_back({"ParticleDebris", "debris", {sprite(Point3D(0.0f, 1.5f, 4.0f), 0.4f, glow)}, {}, {}, nullptr});
    float x = -5.0f;
    for (const char* name : others) {
        b.push_back({name, "row", {sprite(Point3D(x, 5.2f, -6.0f), 0.3f, glow)}, {}, {}, nullptr});
        x += 1.0f;
    }
    return b;
}

// ---------------------------------------------------------------------------
// Frames and pictures.

struct Frames {
    GameEngine* engine = nullptr;
    GraphicsEngine* graphics = nullptr;
    ref_ptr<AbstractCamera> camera;
    fs::path work;

    void look(const Point3D& eye, const Point3D& target) {
        camera->SetCameraMatrix(deferred_demo::cameraPose(eye, target));
        camera->CalculateFrustumFromProjectionMatrix();
        if (CellObjectStreamer* streamer = engine->getCellObjectStreamer()) streamer->Update(eye);
    }
    void frame() {
        if (PhysicEngine* physics = engine->getPhysicEngine()) {
            physics->Simulate(0.0f, 1);
            physics->FetchResults();
        }
        graphics->FrameMoveNoPhysic(FrameClock::frame());
        // The engine's own pump of the memory manager, once a frame as the game runs it: the foliage cells the
        // view asks for are streamed in by its loaders, which finish only here.
        if (MemoryManager* memory = engine->getMemoryManager()) memory->update();
        graphics->FrameMove(FrameClock::frame());
        graphics->Render(FrameClock::frame());
        graphics->FinishRender();
    }
    // A few frames, the last kept as the named picture.
    bool picture(const char* name, int frames = kSettleFrames) {
        for (int i = 0; i < frames; ++i) frame();
        const fs::path path = work / (std::string(name) + ".png");
        if (!keepFrame(work / "frames", path)) return false;
        say("%s written", path.filename().c_str());
        return true;
    }
    std::string pixel(const Point3D& p) const {
        const Point3D s = camera->projectToScreen(p);
        return demo_output::fixed(s.x * static_cast<float>(g_width)) + " " +
               demo_output::fixed(s.y * static_cast<float>(g_height));
    }
    // The size on the screen of a length at a point, in pixels of the picture's height.
    float pixels(const Point3D& p, float length) const {
        const Point3D a = camera->projectToScreen(p);
        const Point3D b = camera->projectToScreen(p + Point3D(0.0f, length, 0.0f));
        return std::fabs(a.y - b.y) * static_cast<float>(g_height);
    }
};

// ---------------------------------------------------------------------------
// The mip chain.

struct Level {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

Level storedLevel(Texture2XBox* t, int level) {
    Level out;
    out.width = std::max(1u, t->getWidth() >> level);
    out.height = std::max(1u, t->getHeight() >> level);
    IDirect3DDevice9* device = Texture2XBox::dx_dev_;
    IDirect3DSurface9* surface = t->getSurfaceLevel(level);
    IDirect3DSurface9* plain = nullptr;
    if (!device || !surface) return out;
    D3DLOCKED_RECT r{0, nullptr};
    device->CreateOffscreenPlainSurface(out.width, out.height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr);
    if (plain && SUCCEEDED(device->GetRenderTargetData(surface, plain)) &&
        SUCCEEDED(plain->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
        out.bgra.resize(static_cast<size_t>(out.width) * out.height * 4);
        for (unsigned row = 0; row < out.height; ++row) {
            std::memcpy(out.bgra.data() + static_cast<size_t>(row) * out.width * 4,
                        static_cast<uint8_t*>(r.pBits) + static_cast<size_t>(row) * r.Pitch, out.width * 4);
        }
        plain->UnlockRect();
    }
    if (plain) plain->Release();
    surface->Release();
    return out;
}

// The level below, each texel the rounded mean of the four above it.
Level halve(const Level& p) {
    Level out{std::max(1u, p.width / 2), std::max(1u, p.height / 2), {}};
    out.bgra.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (unsigned y = 0; y < out.height; ++y) {
        for (unsigned x = 0; x < out.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                auto at = [&](unsigned px, unsigned py) {
                    return p
                        .bgra[(static_cast<size_t>(std::min(py, p.height - 1)) * p.width + std::min(px, p.width - 1)) *
                                  4 +
                              c];
                };
                const unsigned sum =
                    at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                out.bgra[(static_cast<size_t>(y) * out.width + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
    return out;
}

int largestDifference(const Level& a, const Level& b) {
    if (a.bgra.size() != b.bgra.size() || a.bgra.empty()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.bgra.size(); ++i) most = std::max(most, std::abs(int(a.bgra[i]) - int(b.bgra[i])));
    return most;
}

// Levels 1 to 5 side by side on black, each at its own size.
bool writeLevels(const std::vector<Level>& levels, const fs::path& path) {
    unsigned width = 0, height = 0;
    for (const Level& l : levels) width += l.width, height = std::max(height, l.height);
    if (width == 0) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    unsigned left = 0;
    for (const Level& l : levels) {
        for (unsigned y = 0; y < l.height; ++y) {
            for (unsigned x = 0; x < l.width; ++x) {
                const uint8_t* s = &l.bgra[(static_cast<size_t>(y) * l.width + x) * 4];
                uint8_t* o = &rgb[(static_cast<size_t>(y) * width + left + x) * 3];
                o[0] = s[2], o[1] = s[1], o[2] = s[0];
            }
        }
        left += l.width;
    }
    return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 3, rgb.data(),
                          static_cast<int>(width * 3)) != 0;
}

bool rebuildMips(Frames& frames) {
    constexpr unsigned kEdge = 1024;
    // Rings and stripes of all frequencies: every level differs from its neighbours.
    Level sourceLevel{kEdge, kEdge, std::vector<uint8_t>(static_cast<size_t>(kEdge) * kEdge * 4)};
    ref_ptr<Texture2XBox> source = makeTexture(kEdge, kEdge, "demo mip source", [&](unsigned x, unsigned y, int* c) {
        const float dx = static_cast<float>(x) - 512.0f, dy = static_cast<float>(y) - 512.0f;
        const float ring = std::sin(std::sqrt(dx * dx + dy * dy) * 0.08f) * 0.5f + 0.5f;
        c[0] = static_cast<int>(ring * 255.0f);
        c[1] = static_cast<int>((x ^ y) & 0xFF);
        c[2] = ((x / 16 + y / 16) & 1) ? 230 : 20;
        c[3] = 255;
        uint8_t* o = &sourceLevel.bgra[(static_cast<size_t>(y) * kEdge + x) * 4];
        o[0] = static_cast<uint8_t>(c[2]), o[1] = static_cast<uint8_t>(c[1]), o[2] = static_cast<uint8_t>(c[0]);
        o[3] = static_cast<uint8_t>(c[3]);
    });
    ref_ptr<Texture2XBox> chain(
        new Texture2XBox(kEdge, kEdge, Texture::FORMAT_RGBA8, 11, "demo mip chain", Texture::TARGET_RENDER_COLOR));
    say("mips: %ux%u with %d levels, rebuilt on the device", kEdge, kEdge, chain->getNumMipLevels());
    source->updateMipLevelsOnGpu(ref_ptr<Texture2>(chain.get()));
    frames.frame();
    Level above = storedLevel(chain.get(), 0);
    const Level first = above;
    std::vector<Level> shown;
    for (int level = 1; level <= 5; ++level) {
        Level got = storedLevel(chain.get(), level);
        say("  level %d %ux%u: largest difference from the box-filtered level above %d of 255", level, got.width,
            got.height, largestDifference(got, halve(above)));
        shown.push_back(got);
        above = got;
    }
    say("  level 0 %ux%u: largest difference from the source %d of 255", first.width, first.height,
        largestDifference(first, sourceLevel));
    const fs::path path = frames.work / "mip_levels_1_to_5.png";
    if (!writeLevels(shown, path)) return false;
    say("%s written", path.filename().c_str());
    return true;
}

// ---------------------------------------------------------------------------
// The overlay course: each overlay's values over 16 ms frames, applied as the
// chain applies them (only while it has an impact on viewport 0).

template <class T>
T* technique(const char* name) {
    return dynamic_cast<T*>(gfx::GetTechnique(name));
}

bool applied(const char* effect) {
    auto* e = dynamic_cast<PostEffect*>(gfx::GetEffect(effect));
    return e && e->hasImpact();
}

void resetOverlays() {
    for (int i = 0; i < kFadeViewports; ++i) {
        ImpactCamPostEffect::impact_amount_[i] = 0.0f;
        ImpactRgbShiftPostEffect::impact_amount_[i] = 0.0f;
        CameraShakePostEffect::shake_amount_[i] = 0.0f;
        CameraShakePostEffect::shake_paused_[i] = 0;
        CameraShotPostEffect::shot_amount_[i] = 0.0f;
        CameraShotPostEffect::shot_paused_[i] = 0;
        CameraShotPostEffect::shot_start_[i] = false;
        PowerupPostEffect::powerup_fade_[i] = 0.0f;
        CameraFlashPostEffect::flash_value_[i] = -1.0f;
        UnderWaterPostEffect::underwater_amount_[i] = 0.0f;
    }
    VideoPostEffect::active_ = false;
    RewindPostEffect::rewind_speed_ = 0.0f;
    RewindPostEffect::rewind_paused_ = 0;
}

bool runCourse() {
    auto* cam = technique<ImpactCamPostTechnique>(ImpactCamPostEffect::kTechniqueName);
    auto* rgb = technique<ImpactRgbShiftPostTechnique>(ImpactRgbShiftPostEffect::kTechniqueName);
    auto* shake = technique<CameraShakeTechnique>(CameraShakePostEffect::kTechniqueName);
    auto* shot = technique<CameraShotTechnique>(CameraShotPostEffect::kTechniqueName);
    auto* powerup = technique<PowerupPostTechnique>(PowerupPostEffect::kTechniqueName);
    auto* video = technique<VideoTechnique>(VideoPostEffect::kTechniqueName);
    auto* flash = technique<CameraFlashPostTechnique>(CameraFlashPostEffect::kTechniqueName);
    auto* water = technique<UnderWaterPostTechnique>(UnderWaterPostEffect::kTechniqueName);
    auto* rewind = technique<RewindTechnique>(RewindPostEffect::kTechniqueName);
    if (!cam || !rgb || !shake || !shot || !powerup || !video || !flash || !water || !rewind) return false;
    Effect::Tools()->setCurrentJobIndex(0);
    resetOverlays();
    crt_render_srand(50);
    shake->setTickCount(0, 0);
    rewind->setTickCount(0);
    water->setIntensity(0.95f);
    constexpr float kFrameTime = 16.0f;
    constexpr double kStart = 10.0;
    constexpr int kFrames = 48;
    say("overlay course: %d frames of %.0f ms on viewport 0", kFrames, kFrameTime);
    for (int frame = 0; frame < kFrames; ++frame) {
        const double now = kStart + frame * kFrameTime * 0.001;
        // The script: what the game would write on this frame.
        if (frame == 0) {
            ImpactCamPostEffect::impact_amount_[0] = 2.0f;
            ImpactRgbShiftPostEffect::impact_amount_[0] = 0.6f;
            CameraShakePostEffect::shake_amount_[0] = 0.3f;
            PowerupPostEffect::powerup_fade_[0] = 1.0f;
            CameraFlashPostEffect::flash_hold_[0] = false;
            CameraFlashPostEffect::triggerFlash(0);
            UnderWaterPostEffect::underwater_amount_[0] = 0.3f;
            RewindPostEffect::rewind_speed_ = -2.0f;
        }
        if (frame == 12) CameraShotPostEffect::triggerShot(0, 1.0f);
        if (frame == 20) RewindPostEffect::rewind_paused_ = 1;
        if (frame == 25) RewindPostEffect::rewind_paused_ = 0;
        if (frame == 30) VideoPostEffect::active_ = true;
        if (frame == 40) {
            VideoPostEffect::active_ = false;
            UnderWaterPostEffect::underwater_amount_[0] = 0.0f;
            RewindPostEffect::rewind_speed_ = 0.0f;
        }
        if (applied(ImpactCamPostEffect::kName)) {
            cam->Begin();
            cam->decay(kFrameTime);
        }
        if (applied(ImpactRgbShiftPostEffect::kName)) {
            rgb->Begin();
            rgb->decay(kFrameTime);
        }
        if (applied(CameraShakePostEffect::kName)) {
            shake->begin(now);
            shake->end(now);
        }
        if (applied(CameraShotPostEffect::kName)) {
            shot->begin(now, kFrameTime);
            shot->end(now, kFrameTime);
        }
        if (applied(PowerupPostEffect::kName)) powerup->fade(kFrameTime);
        if (applied(VideoPostEffect::kName)) video->Begin();
        if (applied(CameraFlashPostEffect::kName)) flash->fade(kFrameTime);
        if (applied(UnderWaterPostEffect::kName)) water->Begin();
        if (applied(RewindPostEffect::kName)) rewind->advance(kFrameTime);
        say("frame %d: impact cam %s burst %s, rgb shift %s, shake %s, shot %s fade %s, power-up %s, flash %s", frame,
            f6(ImpactCamPostEffect::impact_amount_[0]).c_str(), f6(cam->getOverbloom()).c_str(),
            f6(ImpactRgbShiftPostEffect::impact_amount_[0]).c_str(),
            f6(CameraShakePostEffect::shake_amount_[0]).c_str(), f6(CameraShotPostEffect::shot_amount_[0]).c_str(),
            f6(shot->getFade(0)).c_str(), f6(PowerupPostEffect::powerup_fade_[0]).c_str(),
            f6(CameraFlashPostEffect::flash_value_[0]).c_str());
        say("  underwater %s intensity %s, rewind tick %s %s %s noise %d, video %s %s",
            f6(UnderWaterPostEffect::underwater_amount_[0]).c_str(), f6(water->getIntensity()).c_str(),
            f6(rewind->getTick().x).c_str(), f6(rewind->getTick().y).c_str(), f6(rewind->getTick().z).c_str(),
            rewind->getNoiseIndex(), VideoPostEffect::active_ ? "on" : "off", f6(video->getChromAberr().x).c_str());
    }
    resetOverlays();
    return true;
}

// ---------------------------------------------------------------------------
// The overlays over the yard, one at a time.

struct OverlayShot {
    const char* picture;
    void (*start)();
};

bool overlayPictures(Frames& frames) {
    auto* shake = technique<CameraShakeTechnique>(CameraShakePostEffect::kTechniqueName);
    auto* water = technique<UnderWaterPostTechnique>(UnderWaterPostEffect::kTechniqueName);
    if (!shake || !water) return false;
    shake->setTickCount(0, 100);
    water->setIntensity(0.6f);
    const OverlayShot shots[] = {
        {"overlay_none", [] {}},
        {"overlay_shake", [] { CameraShakePostEffect::shake_amount_[0] = 8.0f; }},
        {"overlay_impact", [] { ImpactRgbShiftPostEffect::impact_amount_[0] = 0.8f; }},
        {"overlay_rewind", [] { RewindPostEffect::rewind_speed_ = -1.0f; }},
        {"overlay_underwater", [] { UnderWaterPostEffect::underwater_amount_[0] = 1.0f; }},
    };
    for (const OverlayShot& s : shots) {
        resetOverlays();
        // The scene settles first; the overlay is switched on for the kept frame only.
        for (int i = 0; i < kSettleFrames; ++i) frames.frame();
        s.start();
        if (!frames.picture(s.picture, 1)) return false;
    }
    resetOverlays();
    return true;
}

// ---------------------------------------------------------------------------

// The chain's overlays that no chain of the engine names, before the bloom as the impact overlays stand.
bool addOverlaysToChain(PostEffectEngine& post) {
    // Without the bloom's adaptation every picture keeps one exposure, so pictures with and without an effect
    // differ only where the effect draws.
    post.disablePostEffect(BloomPostEffect::kName);
    // A thin haze: the chain's fog pass is where the particles drawn aside join the picture.
    if (PostEffect* fog = post.getPostEffect(FogPostEffect::kName)) {
        fog->getEffectParams().Set(FogPostEffect::kColor, Point3D(0.62f, 0.68f, 0.76f));
        fog->getEffectParams().Set(FogPostEffect::kDensity, 0.012f);
        fog->getEffectParams().Set(FogPostEffect::kStart, 15.0f);
        fog->getEffectParams().Set(FogPostEffect::kMaxAmount, 0.8f);
    }
    const unsigned at = post.getInsertStage(ImpactRgbShiftPostEffect::kName) + 1;
    for (const char* name : {CameraShakePostEffect::kName, RewindPostEffect::kName}) {
        if (post.getInsertStage(name) != 0) continue;
        if (!post.registerPostEffect(name, true, QS_MEDIUM, at)) return false;
    }
    return true;
}

void sayChain(PostEffectEngine& post) {
    say("post chain:");
    for (PostEffect* effect : post.getPostEffects()) {
        if (effect) say("  %s: %s", effect->GetName(), effect->isEnabled() ? "on" : "off");
    }
}

// The mesh instance the level's asset list placed at a point.
ref_ptr<M3DInstance> findInstance(GameEngine& engine, const Point3D& at) {
    ref_ptr<AssetEntity> assets = engine.getEntityAs<AssetEntity>("AssetEntity");
    if (!assets || !assets->getDefaultInstanceScene()) return {};
    std::vector<ref_ptr<AssetInstance>> all;
    assets->getDefaultInstanceScene()->getAllAssets(all);
    for (const ref_ptr<AssetInstance>& asset : all) {
        if (asset->getPose().getTrans().dist2(at) > 0.01f) continue;
        auto* render = dynamic_cast<AssetRenderInstanceM3D*>(asset->getRenderInstance());
        if (render && render->getM3DInstance() && !render->getLodInstances().empty())
            return render->getLodInstances().front();
    }
    return {};
}

matrix_t movedTo(const matrix_t& pose, const Point3D& at) {
    matrix_t moved = pose;
    moved.m[12] = at.x, moved.m[13] = at.y, moved.m[14] = at.z;
    return moved;
}

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    headless.useDeferredPipeline(true);
    Korvane::registerBasicEffects();
    Korvane::registerGameDeferredEffects();
    // The effects the game's deferred set leaves out: the two particle effects reached by name only and the
    // overlays that only the complete set or no set makes.
    gfx::Register(new Particle2DOrthoEffect());
    gfx::Register(new Particle2DPostEffect());
    gfx::Register(new CameraShakePostEffect());
    gfx::Register(new CameraShotPostEffect());
    gfx::Register(new CameraFlashPostEffect());
    gfx::Register(new PowerupPostEffect());
    gfx::Register(new VideoPostEffect());
    gfx::Register(new RewindPostEffect());
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, g_width, g_height); !failure.empty())
        return fail(failure);
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    auto* post = dynamic_cast<PostEffectEngine*>(graphics->getPostEffectEngine());
    if (!post) return fail("no post chain");
    if (!addOverlaysToChain(*post)) return fail("the overlays could not join the chain");
    engine->addEntityIfMissing<M3DScene>("M3DScene");

    if (const std::string failed = level_file::load(kLevel); !failed.empty()) return fail(failed);
    say("level %s at %dx%d", kLevel, g_width, g_height);
    if (Environment* environment = engine->getEnvironment()) {
        Point3D sun(-0.35f, -0.85f, -0.4f);
        sun.normalize();
        environment->SetSunLightDirectionDynamic(sun);
        environment->SetSunLightDirectionStatic(sun);
        environment->SetDiffuseColor(Point3D(0.33f, 0.31f, 0.28f));
        environment->SetAmbientColor(Point3D(0.11f, 0.12f, 0.14f));
    }
    sayChain(*post);

    Frames frames;
    frames.engine = engine;
    frames.graphics = graphics;
    frames.work = work;
    frames.camera = ref_ptr<AbstractCamera>(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    frames.camera->setPerspective(kFieldOfView, static_cast<float>(g_width) / static_cast<float>(g_height), 0.3f,
                                  600.0f);
    engine->getCamera()->SetViewportCamera(0, frames.camera);
    frames.look(kEye, kTarget);

    // The overlays' values first: no frame has run any of them yet.
    if (!runCourse()) return fail("an overlay technique is missing");

    // The particles.
    ref_ptr<BatchEntity> batches(new BatchEntity());
    batches->batches_ = scriptedBatches();
    const ref_ptr<Texture2XBox> smoke = puffTexture("demo smoke", 235, 235, 235);
    const ref_ptr<Texture2XBox> spark = puffTexture("demo spark", 255, 240, 200);
    const ref_ptr<Texture2XBox> pane = paneTexture();
    say("particle batches:");
    for (Batch& b : batches->batches_) {
        Effect* effect = gfx::GetEffect(b.effect);
        b.technique = effect ? effect->getSupportedTechnique(Effect::TT_FORWARD) : nullptr;
        const std::string role = b.role;
        b.texture = role.rfind("smoke", 0) == 0 ? smoke : role == "refraction" ? pane : spark;
        b.vertices = spriteBuffer(b.sprites);
        if (!b.technique) {
            say("  %s: no technique", b.effect);
            continue;
        }
        say("  %s (%s): stage %d, %zu sprite(s)", b.effect, b.role, static_cast<int>(b.technique->getTechniqueStage()),
            b.sprites.size());
    }
    if (!graphics->addEntity(ref_ptr<AbstractEntity>(batches.get()))) return fail("the batch entity");
    for (const Batch& b : batches->batches_) {
        if (std::strcmp(b.role, "row") == 0) continue;
        const Sprite& s = b.sprites.front();
        say("  look %s at %s radius %s", b.role, frames.pixel(s.centre).c_str(),
            demo_output::fixed(frames.pixels(s.centre, s.half)).c_str());
    }
    // The ground under the low smoke, where the sprite meets it.
    say("  look ground_under_smoke at %s", frames.pixel(Point3D(-3.0f, 0.0f, 3.0f)).c_str());
    if (!frames.picture("particles_off")) return fail("the picture without particles");
    batches->on_ = true;
    if (!frames.picture("particles_on")) return fail("the picture of the particles");
    batches->alone_ = "fullscreen";
    if (!frames.picture("particles_fullscreen")) return fail("the picture of the full-screen particles");
    batches->alone_ = "debris";
    if (!frames.picture("particles_debris")) return fail("the picture of the debris");
    batches->on_ = false;

    // The ambient-occlusion field under the crate standing alone.
    const Point3D crateAt(-1.25f, 0.5f, 2.5f);
    ref_ptr<M3DInstance> crate = findInstance(*engine, crateAt);
    if (!crate) return fail("the crate standing alone");
    M3DScene* scene = M3DScene::getInstance();
    AOFScene* fields = scene->getAOFScene();
    if (!frames.picture("ao_off")) return fail("the picture without the field");
    fields->registerAOField(crate, 4096, 2.0f, 1.0f, {});
    say("ambient-occlusion field: %zu on the crate at %s", fields->getNumFields(), demo_output::point(crateAt).c_str());
    // The ground round the crate's foot on the sides the camera sees, the ground just past the field's box
    // (1 from the crate's middle) and ground far from it.
    const struct {
        const char* name;
        Point3D offset;
    } grounds[] = {{"footprint_south", Point3D(0.0f, 0, 0.7f)},
                   {"footprint_south_east", Point3D(0.45f, 0, 0.7f)},
                   {"footprint_east", Point3D(0.7f, 0, 0.0f)},
                   {"past_field", Point3D(0.0f, 0, 1.3f)},
                   {"far_ground", Point3D(-1.75f, 0, 4.0f)}};
    for (const auto& g : grounds) {
        say("  look %s at %s radius 2.0000", g.name,
            frames.pixel(Point3D(crateAt.x + g.offset.x, 0.0f, crateAt.z + g.offset.z)).c_str());
    }
    if (!frames.picture("ao_on")) return fail("the picture of the field");
    fields->unregisterAOField(crate);

    // The car: a body of two crates and a roof crate, in two containers painted alike.
    Effect* body = gfx::GetEffect("AssetVehicleEffect");
    std::vector<ref_ptr<M3DInstanceEffectContainer>> car;
    const Point3D carAt[3] = {Point3D(2.6f, 0.5f, 3.6f), Point3D(3.6f, 0.5f, 3.6f), Point3D(3.1f, 1.5f, 3.6f)};
    for (int part = 0; part < 2; ++part) {
        ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
        for (int k = part == 0 ? 0 : 2; k < (part == 0 ? 2 : 3); ++k) {
            ref_ptr<M3DInstance> inst(new M3DInstance(crate->getBase()));
            inst->setPose(movedTo(crate->getPose(), carAt[k]));
            container->addInstance(inst);
        }
        container->setEffect(body);
        container->setColorSettings(Point3D(255, 128, 0), Point3D(255, 128, 0), Point3D(255, 128, 0));
        scene->addInstanceDynamic(ref_ptr<M3DSceneObject>(container.get()));
        car.push_back(container);
    }
    say("car: %zu containers drawn with %s, colour %s", car.size(), body ? body->GetName() : "no effect",
        demo_output::point(car.front()->getCustomColor(0)).c_str());
    for (const Point3D& p : carAt) say("  look body at %s", frames.pixel(p + Point3D(0.0f, 0.0f, 0.5f)).c_str());
    if (!frames.picture("car")) return fail("the picture of the car");
    for (const auto& container : car) scene->removeInstanceDynamic(ref_ptr<M3DSceneObject>(container.get()));

    // The overlays over the same view.
    if (!overlayPictures(frames)) return fail("the overlay pictures");

    // The foliage, as planted and then with its fade range cut to nothing.
    ref_ptr<GroundFoliage> foliage = engine->getEntityAs<GroundFoliage>("GroundFoliage");
    if (!foliage) return fail("no foliage");
    // Every cell at once; the cells the view asked for while it looked elsewhere come in through the memory
    // manager's pump.
    foliage->streamInAllCells();
    const auto ground = [](float x, float z) {
        float y = 0.0f;
        AbstractTerrain* terrain = AbstractTerrain::current();
        return Point3D(x, terrain && terrain->getHeight(x, z, y) ? y : 0.0f, z);
    };
    const Point3D grassEye = ground(kGrassX, kGrassEyeZ) + Point3D(0.0f, kGrassEyeHeight, 0.0f);
    const Point3D grassTarget =
        ground(kGrassX, kGrassEyeZ - kGrassLookAhead) + Point3D(0.0f, kGrassEyeHeight - kGrassLookDown, 0.0f);
    frames.look(grassEye, grassTarget);
    say("foliage: %d plants, fade from %s over %s, seen from %s", foliage->getNumPlants(),
        demo_output::fixed(foliage->getFadeStart()).c_str(), demo_output::fixed(foliage->getFadeRange()).c_str(),
        demo_output::point(grassEye).c_str());
    // The ground straight ahead at each range, and the height on the screen of a plant of the smaller kind there.
    for (float d : {3.0f, 6.0f, 12.0f, 24.0f, 40.0f}) {
        const Point3D p = ground(kGrassX, kGrassEyeZ - d);
        say("  look grass at range %s: row %s height %s", demo_output::fixed(d).c_str(),
            demo_output::fixed(frames.camera->projectToScreen(p).y * static_cast<float>(g_height)).c_str(),
            demo_output::fixed(frames.pixels(p, 1.0f)).c_str());
    }
    if (!frames.picture("foliage_on")) return fail("the picture of the foliage");
    const float start = foliage->getFadeStart(), range = foliage->getFadeRange();
    // The fade pulled in so that it runs over the view: the cell the eye stands in keeps every plant, the cell
    // beyond the next 24 units keeps only its first share.
    foliage->setLod(kGrassNearFadeStart, kGrassNearFadeRange);
    if (!frames.picture("foliage_near_fade")) return fail("the picture of the near fade");
    say("foliage fade from %s over %s: cells drawn %zu", demo_output::fixed(kGrassNearFadeStart).c_str(),
        demo_output::fixed(kGrassNearFadeRange).c_str(), foliage->collectDraws().size());
    for (const auto& [cell, vertices] : foliage->collectDraws())
        say("  cell %d: %d of %d plants", cell, vertices / 4, foliage->getFoliageCell()[cell].plant_count_);
    foliage->setLod(0.0f, 0.001f);
    if (!frames.picture("foliage_off")) return fail("the picture without foliage");
    foliage->setLod(start, range);

    // The mip chain.
    if (!rebuildMips(frames)) return fail("the mip levels");

    graphics->removeEntity(batches.get());
    batches = nullptr;
    frames.camera = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!demo_output::takeSizeOption(argc, argv, g_width, g_height)) return 2;
    return demo_output::runDemo(argc, argv, "ParticleOverlayYardDemo", 1e-5, run);
}
