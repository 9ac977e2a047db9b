// The yard's terrain decals on the GL device, drawn once by the forward
// pipeline and once by the deferred one. The yard's ground (its terrain with
// the material map, its decal file, no assets and no plants, so the ground
// shows) gets a road decal along the south side of the track's loop, two skid
// strips behind a car driving a scripted curve across the sand, laid through
// "TerrainDecalDiffuseNormalTrailEffect" and rebuilt as the car moves, and an
// impact scorch from the terrain's dynamic decals every second, each living
// 4 s. The camera stands still; every 30 frames a picture is kept and the log
// says which decals live, how faded each scorch is, how many draws each
// decal technique was handed in the main pass, and where on the picture the
// decals and the ground beside them lie. Every frame is stepped (ageing, skids,
// impacts); only the two frames that end at a picture are drawn, which keeps
// the run short on a software rasteriser. Before the decals come, one picture
// shows the ground alone; at the end two pictures from a camera moved by a
// hair show whether the road stays drawn over the ground.
//
// The deferred pipeline draws the ground through the texture-batch blending
// effect: its terrain texture cache bakes the ground, with the decals the
// deferred pass does not draw (the skids), a node a frame. Each time the skids
// are laid again their ground is marked for baking anew, and before each
// picture the frames needed for the cache to bake every node the view asks
// for, and again every marked one, are drawn.
//
// Usage: TerrainDecalYardDemo <work folder> [--golden <file>] [--size <width>x<height>]
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Technique.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/DecalObject.h"
#include "Graphics/DynamicDecalObject.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Scene/Path3DManager.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/decals/TerrainDecalEffects.h"
#include "Graphics/gfx/techniques/post/TextureMipMapEffect.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainTextureCache.h"

namespace fs = std::filesystem;

namespace {

using demo_output::fixed;
using demo_output::keepFrame;
using demo_output::say;

int g_width = 1280;
int g_height = 720;
constexpr int kFrames = 180;
constexpr int kFramesPerPicture = 30;
constexpr float kFrameSeconds = 1.0f / 30.0f;
constexpr float kFieldOfView = 55.0f;
const char* const kLevel = "levels/yard/yard.cfg";
const char* const kTrack = "levels/yard/track.pth";

// High over the yard's south side, looking north across the road, the sand
// inside the loop and the hills beyond.
const Point3D kEye(0.0f, 15.0f, -27.0f);
const Point3D kAt(0.0f, 0.0f, -1.0f);
// The hair the camera moves by for the last picture.
const Point3D kNudge(0.02f, 0.0f, 0.0f);

// The road decal: a painted strip along the track's south side.
constexpr float kRoadWidth = 8.0f;
// In quarters of the terrain's vertex spacing: a sample every 2 units along the strip.
constexpr float kRoadSampleDistance = 1.0f;
// The track's loop points the road follows, west bend to east bend.
const int kRoadLoopPoints[] = {10, 11, 0, 1, 2, 3};
// How far beside the road's middle the ground probes lie: past its edge and the worn road, on the sand inside
// the loop.
constexpr float kBesideRoad = 8.0f;

// The car: it drives once along a curve across the sand inside the loop;
// each wheel lays a strip.
constexpr float kCarStartX = -8.0f;
constexpr float kCarEndX = 8.0f;
constexpr float kCarMiddleZ = -2.5f;
constexpr float kCarSwing = 2.0f;
constexpr float kWheelOffset = 1.1f;
constexpr float kSkidWidth = 1.2f;
// A sample every half unit along and across the narrow strips.
constexpr float kSkidSampleDistance = 0.5f;
// The strips are laid again over the whole way driven this often.
constexpr int kFramesPerSkid = 10;
// Skid probes lie this far outside the outer strip.
constexpr float kBesideSkid = 2.0f;

// A scorch every second in a row across the sand north of the car's curve.
constexpr int kFramesPerImpact = 30;
constexpr float kImpactLife = 4.0f;
constexpr float kImpactRadius = 1.8f;
constexpr float kImpactZ = 5.0f;
constexpr float kImpactFirstX = -7.5f;
constexpr float kImpactStepX = 3.0f;

// The deferred ground's texture-batch effect and the frames its cache may take: to bake what the still view asks
// for at the start, and to bake again what the skids and the scorches marked before a picture.
constexpr const char* kBatchEffect = "TerrainMaterialBlendingTextureBatchEffect";
constexpr int kCacheFrames = 400;
// The deferred cache's 100 nodes of two 512 x 512 colour textures with their mips do not fit the stand-in
// adapter's default video memory beside the frame's targets, so the adapter gets what a card for the batch path
// has, unless the caller named a budget.
constexpr const char* kVideoMemoryVariable = "PLATFORM_D3D9_VIDEO_MEMORY_MB";
constexpr const char* kVideoMemory = "2048";

int fail(const std::string& what) {
    say("FAILED: %s", what.c_str());
    return 1;
}

// ---------------------------------------------------------------------------
// The decals' textures, drawn here into the work folder's cooked media.

struct Image {
    int width, height;
    std::vector<unsigned char> rgba;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    void set(int x, int y, int r, int g, int b, int a) {
        unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<unsigned char>(std::clamp(r, 0, 255));
        p[1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
        p[2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
        p[3] = static_cast<unsigned char>(std::clamp(a, 0, 255));
    }
    bool write(const fs::path& path) const {
        return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
    }
};

// Small hash noise in 0..1, the same on every run.
float grain(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Along the image's x, across its y: fresh asphalt, darker than the worn road of the ground's material, with
// white edge lines and a dashed yellow middle.
Image roadTexture() {
    Image image(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int n = static_cast<int>(grain(x, y, 1) * 14.0f);
            int r = 14 + n, g = 14 + n, b = 18 + n;
            if ((y >= 5 && y <= 8) || (y >= 55 && y <= 58)) r = g = b = 226;
            if (y >= 30 && y <= 33 && x < 32) r = 222, g = 186, b = 40;
            image.set(x, y, r, g, b, 255);
        }
    }
    return image;
}

// Tyre rubber: dark treads along x, thinning to nothing at the strip's sides.
Image skidTexture() {
    Image image(32, 16);
    for (int y = 0; y < 16; ++y) {
        const float across = std::fabs((static_cast<float>(y) + 0.5f) / 16.0f - 0.5f) * 2.0f;
        const float side = std::clamp((1.0f - across) * 3.0f, 0.0f, 1.0f);
        for (int x = 0; x < 32; ++x) {
            const bool tread = (x / 4) % 2 == 0;
            const int shade = 18 + static_cast<int>(grain(x, y, 2) * 10.0f);
            image.set(x, y, shade, shade - 2, shade - 4, static_cast<int>(side * (tread ? 235.0f : 200.0f)));
        }
    }
    return image;
}

// A burnt patch: black in the middle, brown towards a ragged edge that fades out.
Image scorchTexture() {
    Image image(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / 32.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / 32.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy) * (0.9f + 0.2f * grain(x, y, 3));
            const float alpha = std::clamp((1.0f - r) * 2.5f, 0.0f, 1.0f) * 0.95f;
            const int shade = static_cast<int>(10.0f + 40.0f * std::clamp(r, 0.0f, 1.0f));
            image.set(x, y, shade + 6, shade, shade - 4, static_cast<int>(alpha * 255.0f));
        }
    }
    return image;
}

bool writeTextures(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return roadTexture().write(folder / "road_lines.png") && skidTexture().write(folder / "skid.png") &&
           scorchTexture().write(folder / "scorch.png");
}

// Whole before the first picture, so that no picture depends on when the streaming threads get to it.
void loadNow(ManagedTexture2* texture) {
    if (!texture || texture->getTexture()) return;
    texture->setPermanent(true, ManagedTexture2::kStreamedPriorityEnd);
    texture->loadBlocking();
}

ref_ptr<ManagedTexture2> loadTexture(const std::string& name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return {};
    ManagedTextureLoadDesc desc;
    desc.streamed = false;
    ref_ptr<ManagedTexture2> texture = resources->loadManagedTexture(IO_PMEDIA_PREFIX + "decals/" + name, desc);
    loadNow(texture.get());
    return texture;
}

// ---------------------------------------------------------------------------
// Decals made here.

struct Probe {
    Point3D on;
    Point3D beside;
};

// The middle of row r of a baked grid, and the unit vector across it.
Point3D rowMiddle(const DecalDataDescription& d, int r) {
    Point3D sum(0.0f, 0.0f, 0.0f);
    for (int c = 0; c < d.columns_; ++c) {
        const float* p = &d.positions_[static_cast<size_t>(r * d.columns_ + c) * 3];
        sum += Point3D(p[0], p[1], p[2]);
    }
    return sum * (1.0f / static_cast<float>(d.columns_));
}

Point3D rowAcross(const DecalDataDescription& d, int r) {
    const float* a = &d.positions_[static_cast<size_t>(r * d.columns_) * 3];
    const float* b = &d.positions_[static_cast<size_t>(r * d.columns_ + d.columns_ - 1) * 3];
    Point3D across(b[0] - a[0], 0.0f, b[2] - a[2]);
    if (across.magsquared() > 0.0f) across.normalize();
    return across;
}

Point3D onGround(float x, float z) {
    float y = 0.0f;
    if (AbstractTerrain* terrain = AbstractTerrain::current()) terrain->getHeight(x, z, y);
    return Point3D(x, y, z);
}

// Which way from a point on a strip its ground probe lies.
using BesideDirection = Point3D (*)(const Point3D& middle);

// A strip of the given points draped over the terrain, drawn with the effect;
// probes on its middle at rows spread along it and beside it.
DecalObject* makeStrip(const std::vector<Point3D>& points, float width, float sampleDistance, float repeatAlong,
                       Effect* effect, int effectId, ref_ptr<ManagedTexture2> texture, float besideDistance,
                       BesideDirection besideDirection, int probeCount, std::vector<Probe>* probes) {
    DecalObject* decal = DecalObject::createEmptyDecal();
    DecalDataDescription& d = decal->getDescription();
    d.type_ = DecalDataDescription::DECAL_SPLINE;
    d.alignment_ = 1;
    d.sample_distance_ = sampleDistance;
    d.width_ = width;
    d.edge_fade_ = 0.5f;
    d.fade_steps_ = 1.0f;
    d.texture_repeat_along_ = repeatAlong;
    d.effect_id_ = effectId;
    d.setControlPoints(points.data(), nullptr, nullptr, static_cast<uint32_t>(points.size()));
    if (!d.bakeGeometry() || !decal->buildBuffers(nullptr, nullptr, false)) {
        delete decal;
        return nullptr;
    }
    if (probes) {
        // Rows spread evenly along the strip, the first and the last (faded) ones left out.
        for (int k = 0; k < probeCount; ++k) {
            const int r = std::clamp((d.rows_ - 1) * (2 * k + 1) / (2 * probeCount), 1, std::max(1, d.rows_ - 2));
            const Point3D middle = rowMiddle(d, r);
            Point3D across = rowAcross(d, r);
            if (across.dot(besideDirection(middle)) < 0.0f) across = across * -1.0f;
            const Point3D beside = middle + across * besideDistance;
            probes->push_back({middle, onGround(beside.x, beside.z)});
        }
    }
    d.releaseGeometry();
    if (effect) {
        decal->setEffect(effect);
    } else {
        decal->setEffect(effectId);
    }
    decal->setTexture(0, texture);
    return decal;
}

// The car's curve: z by x.
float carPathZ(float x) {
    const float s = (x - kCarStartX) / (kCarEndX - kCarStartX);
    return kCarMiddleZ + kCarSwing * std::sin(s * 6.2831853f);
}

// Toward the middle of the yard, where the road's inside edge lies.
Point3D towardTheMiddle(const Point3D& p) { return Point3D(-p.x, 0.0f, -p.z); }

// Away from the car's curve, past the wheel's strip.
Point3D awayFromTheCar(const Point3D& p) { return Point3D(0.0f, 0.0f, p.z - carPathZ(p.x)); }

Point3D carAt(float t) {
    const float s = std::clamp(t / (static_cast<float>(kFrames) * kFrameSeconds), 0.0f, 1.0f);
    const float x = kCarStartX + (kCarEndX - kCarStartX) * s;
    return onGround(x, carPathZ(x));
}

// The wheel's way from the start to time t, a point every unit of x.
std::vector<Point3D> wheelWay(float t, float side) {
    std::vector<Point3D> way;
    const float step = 1.0f / (kCarEndX - kCarStartX) * static_cast<float>(kFrames) * kFrameSeconds;
    for (float u = 0.0f;; u += step) {
        const bool last = u >= t;
        const float at = std::min(u, t);
        const Point3D centre = carAt(at);
        const Point3D ahead = carAt(at + 0.01f);
        Point3D heading = ahead - centre;
        heading.y = 0.0f;
        if (heading.magsquared() > 0.0f) heading.normalize();
        const Point3D left(-heading.z, 0.0f, heading.x);
        way.push_back(centre + left * side);
        if (last) break;
    }
    return way;
}

// ---------------------------------------------------------------------------
// What the log reports.

std::string pixel(const AbstractCamera& camera, const Point3D& p) {
    const Point3D s = camera.projectToScreen(p);
    return fixed(s.x * static_cast<float>(g_width)) + " " + fixed(s.y * static_cast<float>(g_height));
}

// Queues the decals the terrain hands its effects in the main pass, as the
// terrain's camera update does, counts each decal technique's queue and
// drops everything queued.
std::map<std::string, unsigned> queuedPerTechnique(AbstractTerrain& terrain, const AbstractCamera& camera,
                                                   Effect::TechniqueType type,
                                                   const std::vector<Effect*>& decalEffects) {
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(type);
    gfx::ClearDrawCommands();
    terrain.UpdateFromCamera(&camera);
    std::map<std::string, unsigned> counts;
    for (Effect* effect : decalEffects) {
        Technique* technique = effect ? effect->getSupportedTechnique(type) : nullptr;
        if (!technique) {
            counts[std::string(effect ? effect->GetName() : "?") + ":none"] += 0;
            continue;
        }
        counts[technique->getRegisteredName()] = technique->numDrawCommands();
    }
    gfx::ClearDrawCommands();
    Effect::setEffectType(before);
    return counts;
}

class Yard {
public:
    Yard(const fs::path& work, bool deferred) : work_(work), deferred_(deferred) {}

    ~Yard() {
        if (own_budget_) unsetenv(kVideoMemoryVariable);
    }

    int run() {
        const char* mode = deferred_ ? "deferred" : "forward";
        if (deferred_) {
            own_budget_ = std::getenv(kVideoMemoryVariable) == nullptr;
            if (own_budget_) setenv(kVideoMemoryVariable, kVideoMemory, 1);
        }
        demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
        headless.useDeferredPipeline(deferred_);
        // Only the decal effects drawn here join the engine's own set.
        gfx::Register(new TerrainDecalDiffuseNormalEffect());
        gfx::Register(new TerrainDecalDiffuseNormalTrailEffect());
        if (const std::string failure = headless.start(work_, TARVISK_SOURCE_DIR, g_width, g_height); !failure.empty())
            return fail(failure);
        engine_ = headless.engine();
        graphics_ = engine_->getGraphicsEngine();
        if (deferred_) {
            graphics_->getPerformanceSettings()->setUseTerrainBatchEffect(true);
            if (!gfx::GetEffect(kBatchEffect)) gfx::Register(new TerrainMaterialBlendingTextureBatchEffect());
            // The cache copies each baked colour into its node's textures with their mip levels.
            if (!gfx::GetEffect(TextureMipMapEffect::kName)) gfx::Register(new TextureMipMapEffect());
        }
        if (!writeTextures(work_ / "pmedia" / "decals")) return fail("the decal textures");

        camera_ = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera_->setPerspective(kFieldOfView, static_cast<float>(g_width) / static_cast<float>(g_height), 0.5f,
                                2000.0f);
        aim(kEye);
        engine_->getCamera()->SetViewportCamera(0, camera_);

        if (const int failed = loadYard(); failed != 0) return failed;
        terrain_ = AbstractTerrain::current();
        if (!terrain_) return fail("no terrain");
        if (deferred_) {
            auto* chunked = dynamic_cast<ChunkedTerrain*>(terrain_);
            Effect* batch = gfx::GetEffect(kBatchEffect);
            if (!chunked || !batch) return fail(std::string("the ground through ") + kBatchEffect);
            chunked->setBaseEffect(batch);
            cache_ = chunked->getTextureCache();
        }
        diffuse_normal_ = gfx::GetEffect(TerrainDecalDiffuseNormalEffect::kName);
        trail_ = gfx::GetEffect(TerrainDecalDiffuseNormalTrailEffect::kName);
        if (!diffuse_normal_ || !trail_) return fail("the decal effects are not registered");
        road_texture_ = loadTexture("road_lines.png");
        skid_texture_ = loadTexture("skid.png");
        scorch_texture_ = loadTexture("scorch.png");
        if (!road_texture_ || !skid_texture_ || !scorch_texture_) return fail("the decal textures do not load");

        say("mode %s at %dx%d, %d frames of %s s, a picture every %d frames", mode, g_width, g_height, kFrames,
            fixed(kFrameSeconds).c_str(), kFramesPerPicture);
        say("  level decals: %d", terrain_->getAlignedDecalScene()->getCount());
        std::list<DecalObject*> levelDecals;
        terrain_->getAlignedDecalScene()->queryVisible(camera_.get(), 1000.0f, levelDecals);
        for (DecalObject* decal : levelDecals)
            for (int slot = 0; slot < DecalObject::kTextureSlots; ++slot) loadNow(decal->getTexture(slot).get());

        // The ground alone first, every level decal switched off.
        setStaticDecalsDrawn(false);
        if (deferred_) {
            if (!settleCache(kCacheFrames)) return fail("the texture cache does not bake the view");
            int baked = 0;
            for (const auto* slot = cache_->head(); slot; slot = slot->next) baked += slot->key >= 0 ? 1 : 0;
            say("  ground through %s, its texture cache of %zu slots baked %d nodes for the view", kBatchEffect,
                cache_->size(), baked);
        }
        drawFrame();
        drawFrame();
        if (!keepFrame(work_ / "frames", work_ / (std::string(mode) + "_ground.png")))
            return fail("the ground picture");
        say("  picture %s_ground.png: the ground without decals", mode);
        reportGroundMaterials();
        setStaticDecalsDrawn(true);
        // The level's decals are baked into the ground anew.
        invalidateCache(AABB(Point3D(-2048.0f, -1000.0f, -2048.0f), Point3D(2048.0f, 1000.0f, 2048.0f)));

        if (const int failed = layRoad(); failed != 0) return failed;

        for (int frame = 0; frame < kFrames; ++frame) {
            const float t = static_cast<float>(frame) * kFrameSeconds;
            if (frame % kFramesPerImpact == 0 && !impact(frame / kFramesPerImpact)) return fail("an impact decal");
            if (frame % kFramesPerSkid == 0 && frame > 0 && !laySkids(t)) return fail("the skid strips");
            const bool kept = (frame + 1) % kFramesPerPicture == 0;
            if ((frame + 2) % kFramesPerPicture == 0 && !settleCache(kCacheFrames))
                return fail("the texture cache does not bake the decals again");
            if (kept || (frame + 2) % kFramesPerPicture == 0) drawFrame();
            if (kept) {
                const std::string name = std::string(mode) + "_" + std::to_string(1000 + frame + 1).substr(1);
                if (!keepFrame(work_ / "frames", work_ / (name + ".png"))) return fail("the picture " + name);
                report(frame + 1, name);
            }
            terrain_->updateDynamicDecals(kFrameSeconds);
            forgetGoneImpacts();
        }

        // Two nearby views of the same still ground: the road must not flicker against it.
        aim(kEye);
        if (!settleCache(kCacheFrames)) return fail("the texture cache does not settle for the still views");
        drawFrame();
        if (!keepFrame(work_ / "frames", work_ / (std::string(mode) + "_still_a.png"))) return fail("still a");
        aim(kEye + kNudge);
        drawFrame();
        if (!keepFrame(work_ / "frames", work_ / (std::string(mode) + "_still_b.png"))) return fail("still b");
        say("  pictures %s_still_a.png and %s_still_b.png: the camera moved by %s", mode, mode,
            fixed(kNudge.x).c_str());
        aim(kEye);

        clearMadeDecals();
        impacts_.clear();
        camera_ = nullptr;
        return 0;
    }

private:
    void aim(const Point3D& eye) {
        camera_->SetCameraMatrix(deferred_demo::cameraPose(eye, kAt + (eye - kEye)));
        camera_->CalculateFrustumFromProjectionMatrix();
    }

    int loadYard() {
        Settings level;
        if (!level.load(IO_MEDIA_PREFIX + kLevel)) return fail(std::string("the level file ") + kLevel);
        LevelDescription description;
        Korvane::fillLevelDescription(level, description);
        // The bare ground: no slab over the yard's middle, no crates, no plants.
        description.asset_list.clear();
        description.foliage.clear();
        if (!Korvane::loadLevel(level, description)) return fail("the level load");
        if (Environment* environment = Environment::pInstance_) {
            environment->getWeatherRythm().setSimulatedTimeOfDay(11.0f);
            environment->Update(true);
        }
        return 0;
    }

    void drawFrame() { world_frame::draw(graphics_); }

    // The ground under a box is baked again by the terrain's texture cache, as the engine's trails ask for theirs.
    void invalidateCache(const AABB& box) {
        if (cache_) terrain_->updateTerrainDetailTexture(box);
    }

    // Whether the last drawn frame found every node it asked the cache for baked, and none of them marked for
    // baking again.
    bool cacheSettled() const {
        if (!cache_ || !cache_->hasCache()) return false;
        if (cache_->numOpenJobs() > 0) return false;
        for (const auto* slot = cache_->head(); slot; slot = slot->next) {
            if (slot->key < 0) continue;
            const TerrainTextureNode* node = slot->value;
            if (node->invalid && node->last_used_frame == cache_->getCurrentFrame()) return false;
        }
        return true;
    }

    // Draws frames until the cache has settled, at most `frames` of them; true at once outside the cache's path.
    // Nothing is stepped in these frames: the decals neither age nor move.
    bool settleCache(int frames) {
        if (!cache_) return true;
        for (int k = 0; k < frames; ++k) {
            drawFrame();
            if (cacheSettled()) return true;
        }
        return false;
    }

    void setStaticDecalsDrawn(bool drawn) {
        std::list<DecalObject*> all;
        terrain_->getAlignedDecalScene()->queryVisible(camera_.get(), 1000.0f, all);
        for (DecalObject* decal : all) decal->setRenderEnabled(drawn);
    }

    // For each of the ground's materials, the point nearest the picture's
    // middle where it alone rules over a patch, clear of every decal laid here.
    void reportGroundMaterials() {
        const struct {
            int id;
            const char* name;
        } kinds[] = {{kGrassId, "grass"}, {kSandId, "sand"}, {kRockId, "rock"}, {kRoadId, "road"}};
        std::list<DecalObject*> decals;
        terrain_->getAlignedDecalScene()->queryVisible(camera_.get(), 1000.0f, decals);
        for (const auto& kind : kinds) {
            bool found = false;
            float best = 1e30f;
            Point3D where;
            for (float z = -60.0f; z <= 200.0f; z += kMaterialScanStep) {
                for (float x = -120.0f; x <= 120.0f; x += kMaterialScanStep) {
                    const Point3D p = onGround(x, z);
                    const Point3D s = camera_->projectToScreen(p);
                    if (s.z <= 0.0f || s.z >= 1.0f || s.x < 0.1f || s.x > 0.9f || s.y < 0.1f || s.y > 0.9f) continue;
                    if (!rulesAround(kind.id, p) || nearMadeDecals(p, decals)) continue;
                    const float d = (s.x - 0.5f) * (s.x - 0.5f) + (s.y - 0.5f) * (s.y - 0.5f);
                    if (d < best) {
                        best = d;
                        where = p;
                        found = true;
                    }
                }
            }
            if (found) {
                say("    ground %s at %s", kind.name, pixel(*camera_, where).c_str());
            } else {
                say("    ground %s out of sight", kind.name);
            }
        }
    }

    int materialAt(float x, float z) const {
        const ref_ptr<TerrainRenderMaterial> material = terrain_->getMaterial(onGround(x, z));
        return material ? material->getMaterialID() : -1;
    }

    bool rulesAround(int id, const Point3D& p) const {
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                if (materialAt(p.x + kMaterialPatch * static_cast<float>(dx),
                               p.z + kMaterialPatch * static_cast<float>(dz)) != id)
                    return false;
        return true;
    }

    // The level's decals, and where the road, the skids and the scorches will lie.
    static bool nearMadeDecals(const Point3D& p, const std::list<DecalObject*>& decals) {
        for (const DecalObject* decal : decals) {
            const AABB& box = decal->getBound();
            if (p.x >= box.GetMin().x - kMaterialPatch && p.x <= box.GetMax().x + kMaterialPatch &&
                p.z >= box.GetMin().z - kMaterialPatch && p.z <= box.GetMax().z + kMaterialPatch)
                return true;
        }
        const bool southSide = p.z < -5.0f && p.z > -25.0f && std::fabs(p.x) < 22.0f;
        const bool inside = std::fabs(p.x) < 12.0f && std::fabs(p.z) < 9.0f;
        return southSide || inside;
    }

    int layRoad() {
        ref_ptr<Path3DManager> paths(new Path3DManager());
        if (!paths->loadPath3DFile(IO_MEDIA_PREFIX + kTrack)) return fail(std::string("the track ") + kTrack);
        const ref_ptr<Path> loop = paths->getPath("loop");
        if (!loop || loop->getNumControlPoints() < 12) return fail("the track's loop");
        std::vector<Point3D> points;
        for (int index : kRoadLoopPoints) {
            const Point3D& p = loop->getControlPoint(index);
            points.push_back(onGround(p.x, p.z));
        }
        float length = 0.0f;
        for (size_t k = 1; k < points.size(); ++k) length += (points[k] - points[k - 1]).mag();
        road_ = makeStrip(points, kRoadWidth, kRoadSampleDistance, length / kRoadWidth, nullptr, kRoadEffectId,
                          road_texture_, kBesideRoad, towardTheMiddle, 6, &road_probes_);
        if (!road_) return fail("the road decal");
        terrain_->getAlignedDecalScene()->insert(road_);
        say("  road decal: %zu loop points, %s units long, %s wide, effect %s", points.size(), fixed(length).c_str(),
            fixed(kRoadWidth).c_str(), road_->getEffect() ? road_->getEffect()->GetName() : "none");
        for (size_t k = 0; k < road_probes_.size(); ++k) {
            say("    probe road %zu at %s beside %s", k, pixel(*camera_, road_probes_[k].on).c_str(),
                pixel(*camera_, road_probes_[k].beside).c_str());
        }
        return 0;
    }

    bool laySkids(float t) {
        for (DecalObject*& skid : skids_) {
            if (!skid) continue;
            invalidateCache(skid->getBound());
            terrain_->getAlignedDecalScene()->remove(skid);
            delete skid;
            skid = nullptr;
        }
        skid_probes_.clear();
        for (int wheel = 0; wheel < 2; ++wheel) {
            const std::vector<Point3D> way = wheelWay(t, wheel == 0 ? kWheelOffset : -kWheelOffset);
            if (way.size() < 4) return true;
            float length = 0.0f;
            for (size_t k = 1; k < way.size(); ++k) length += (way[k] - way[k - 1]).mag();
            skids_[wheel] = makeStrip(way, kSkidWidth, kSkidSampleDistance, length / 1.5f, trail_, kRoadEffectId,
                                      skid_texture_, kBesideSkid, awayFromTheCar, 3, &skid_probes_);
            if (!skids_[wheel]) return false;
            terrain_->getAlignedDecalScene()->insert(skids_[wheel]);
            invalidateCache(skids_[wheel]->getBound());
        }
        return true;
    }

    bool impact(int k) {
        const Point3D centre = onGround(kImpactFirstX + kImpactStepX * static_cast<float>(k), kImpactZ);
        DynamicDecalObject* decal =
            terrain_->addDynamicDecal(centre, kImpactRadius, scorch_texture_, nullptr, diffuse_normal_, kImpactLife);
        if (!decal) return false;
        impacts_.push_back({decal, centre, k});
        return true;
    }

    // A scorch the terrain let go is forgotten at once: its address may be handed to the next scorch made, which
    // would then be counted twice.
    void forgetGoneImpacts() {
        const std::vector<DynamicDecalObject*>& alive = terrain_->getDynamicDecals();
        impacts_.erase(std::remove_if(impacts_.begin(), impacts_.end(),
                                      [&](const Impact& impact) {
                                          return std::find(alive.begin(), alive.end(), impact.decal) == alive.end();
                                      }),
                       impacts_.end());
    }

    void report(int frame, const std::string& name) {
        const Effect::TechniqueType type = deferred_ ? Effect::TT_DEFERRED : Effect::TT_FORWARD;
        const auto queued = queuedPerTechnique(*terrain_, *camera_, type, {diffuse_normal_, trail_});
        say("  frame %d at %s s: %d decals in the ground's scene, %zu scorches alive", frame,
            fixed(static_cast<float>(frame) * kFrameSeconds).c_str(), terrain_->getAlignedDecalScene()->getCount(),
            terrain_->getDynamicDecals().size());
        for (const auto& [technique, count] : queued) say("    queued %s %u", technique.c_str(), count);
        if (cache_) {
            // With the texture cache the decals go to the cache's colour jobs instead, each over one node.
            const AABB saved = *Effect::Tools()->getJobBounds();
            Effect::Tools()->setJobBounds(AABB(Point3D(-64.0f, -100.0f, -64.0f), Point3D(64.0f, 100.0f, 64.0f)));
            const auto baked =
                queuedPerTechnique(*terrain_, *camera_, Effect::TT_TERRAIN_CACHE_0, {diffuse_normal_, trail_});
            Effect::Tools()->setJobBounds(saved);
            for (const auto& [technique, count] : baked) say("    baked %s %u", technique.c_str(), count);
        }
        int skidRows = 0;
        for (DecalObject* skid : skids_) skidRows += skid ? 1 : 0;
        say("    skid strips %d", skidRows);
        for (size_t k = 0; k < skid_probes_.size(); ++k) {
            say("    probe skid %zu at %s beside %s", k, pixel(*camera_, skid_probes_[k].on).c_str(),
                pixel(*camera_, skid_probes_[k].beside).c_str());
        }
        const std::vector<DynamicDecalObject*>& alive = terrain_->getDynamicDecals();
        for (const Impact& impact : impacts_) {
            if (std::find(alive.begin(), alive.end(), impact.decal) == alive.end()) continue;
            const float fade = impact.decal->getChunk()->getEffectParams().Get(EffectParams::FLOAT_PARAM_4);
            say("    scorch %d at %s: life left %s s, fade %s", impact.index, pixel(*camera_, impact.centre).c_str(),
                fixed(impact.decal->getTimeLeft()).c_str(), fixed(fade).c_str());
        }
        say("    picture %s.png", name.c_str());
    }

    void clearMadeDecals() {
        for (DecalObject*& skid : skids_) {
            if (!skid) continue;
            terrain_->getAlignedDecalScene()->remove(skid);
            delete skid;
            skid = nullptr;
        }
        if (road_) {
            terrain_->getAlignedDecalScene()->remove(road_);
            delete road_;
            road_ = nullptr;
        }
    }

    // The road decal's effect id: the diffuse-normal decal.
    static constexpr int kRoadEffectId = 2;
    // The yard's terrain material ids, as its material file numbers them.
    static constexpr int kGrassId = 1;
    static constexpr int kSandId = 2;
    static constexpr int kRockId = 3;
    static constexpr int kRoadId = 4;
    static constexpr float kMaterialScanStep = 2.0f;
    // A material rules at a point when it does this far round it too.
    static constexpr float kMaterialPatch = 2.0f;

    struct Impact {
        DynamicDecalObject* decal;
        Point3D centre;
        int index;
    };

    fs::path work_;
    bool deferred_;
    bool own_budget_ = false;
    // The deferred ground's texture cache; none in the forward pipeline.
    TerrainTextureCache* cache_ = nullptr;
    GameEngine* engine_ = nullptr;
    GraphicsEngine* graphics_ = nullptr;
    AbstractTerrain* terrain_ = nullptr;
    ref_ptr<AbstractCamera> camera_;
    Effect* diffuse_normal_ = nullptr;
    Effect* trail_ = nullptr;
    ref_ptr<ManagedTexture2> road_texture_, skid_texture_, scorch_texture_;
    DecalObject* road_ = nullptr;
    DecalObject* skids_[2] = {nullptr, nullptr};
    std::vector<Probe> road_probes_, skid_probes_;
    std::vector<Impact> impacts_;
};

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    for (const bool deferred : {false, true}) {
        Yard yard(work / (deferred ? "deferred" : "forward"), deferred);
        if (const int failed = yard.run(); failed != 0) return failed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // "--size WxH" may come last; the rest is the demos' usual "<work folder> [--golden <file>]".
    if (!demo_output::takeSizeOption(argc, argv, g_width, g_height)) return 2;
    return demo_output::runDemo(argc, argv, "TerrainDecalYardDemo", 0.01, run);
}
