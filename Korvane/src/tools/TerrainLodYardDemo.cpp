// The yard's terrain levels of detail on the GL device, drawn by the deferred
// pipeline through the texture-batch blending effect, so the terrain's
// texture cache bakes a node a frame and the chunks show the bakes. A camera
// flies over the yard for 10 s; every 30 frames a picture is kept with a
// top-down view of the drawn chunks coloured by level under the cache's
// slots, and the log says how many chunks each level has, what the chunk LOD
// terrain over the same heights selects with which morph values, and how the
// cache stands. Before the flight the program cuts a hole into the ground and
// drops five spheres: one falls through the hole, the other four come to rest
// on the ground, where the log gives their height over it. At the end a low
// oblique view looks across the level seams, a hillside view from high up
// across slopes lit by the sun and turned from it, and the terrain's lighting
// map and material ids are written as pictures. The pixels the picture tests look
// at are in the log.
//
// Usage: TerrainLodYardDemo <work folder> [--golden <file>] [--size <width>x<height>]
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FileIO/IOEngine.h"
#include "Renderer/EffectRegistry.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Terrain/ChunkLODTerrain.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainQuadtree.h"
#include "Terrain/TerrainTextureCache.h"
#include "YardFlight.h"

namespace fs = std::filesystem;

namespace {

using demo_output::fixed;
using demo_output::keepFrame;
using demo_output::point;
using demo_output::say;
using yard_flight::DroppedBody;
using yard_flight::kFrames;
using yard_flight::kFrameSeconds;
using yard_flight::kFramesPerPicture;

int g_width = 1280;
int g_height = 720;
constexpr const char* kBatchEffect = "TerrainMaterialBlendingTextureBatchEffect";
// The deferred cache's 100 nodes of two 512 x 512 colour textures with their mips do not fit the stand-in
// adapter's default video memory beside the frame's targets, so the adapter gets what a card for the batch path
// has, unless the caller named a budget.
constexpr const char* kVideoMemory = "2048";

// The flight: a straight line over the yard, this high over the ground, looking ahead and down.
const Point3D kFlightStart(-380.0f, 0.0f, -300.0f);
const Point3D kFlightEnd(300.0f, 0.0f, 340.0f);
constexpr float kFlightHeight = 40.0f;
constexpr float kLookAhead = 160.0f;

// The low oblique view at the end: a few units over the ground, looking far across the yard.
const Point3D kObliqueEye(-420.0f, 0.0f, -20.0f);
const Point3D kObliqueAt(400.0f, 0.0f, 60.0f);
constexpr float kObliqueHeight = 4.0f;
constexpr int kObliqueSettleFrames = 24;

// The hillside view at the end: high over the yard's south-east, looking down to its middle across its ridges.
const Point3D kHillsideEye(200.0f, 0.0f, -200.0f);
const Point3D kHillsideAt(0.0f, 0.0f, 0.0f);
constexpr float kHillsideHeight = 60.0f;
// Its slope probes: the sun's cosine on ground lit by it and on ground turned from it.
constexpr float kLitFacing = 0.85f;
constexpr float kShadedFacing = 0.25f;
// A probe's sight line keeps this far over the ground, except over its last units.
constexpr float kSightClearance = 0.5f;
constexpr float kSightEndSpared = 2.0f;

// The spheres: dropped from this high over the ground; the hole they may fall through is cut this many samples
// across (the collision holes every cell round a sample below 0).
constexpr float kSphereRadius = 1.0f;
constexpr float kDropHeight = 12.0f;
constexpr float kSphereDensity = 500.0f;
constexpr int kHoleSamples = 3;
constexpr float kHoleDepth = -2.0f;
// Where the spheres are looked for: the flattest ground within this many samples of each spot.
constexpr int kSpotSearch = 12;
const float kSphereSpots[5][2] = {
    {-200.0f, -160.0f}, {-80.0f, 120.0f}, {120.0f, -140.0f}, {220.0f, 200.0f}, {-260.0f, 60.0f}};
constexpr int kHoleSphere = 4;

// The top-down view: this many pixels over the square of this side round the yard's centre.
constexpr int kTopDownPixels = 512;
constexpr float kTopDownSide = 2048.0f;

int fail(const std::string& what) {
    say("FAILED: %s", what.c_str());
    return 1;
}

// ---------------------------------------------------------------------------
// Pictures made here.

struct Image {
    int width, height;
    std::vector<unsigned char> rgb;
    Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
    void set(int x, int y, const unsigned char c[3]) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
    bool write(const fs::path& path) const {
        return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
    }
};

// One colour per quadtree level, 0 to 11; the picture tests read the levels back by these.
const unsigned char kLevelColours[12][3] = {{40, 40, 40},  {80, 0, 80},  {0, 0, 160},   {0, 90, 200},
                                            {0, 160, 160}, {0, 160, 60}, {120, 200, 0}, {230, 230, 0},
                                            {250, 150, 0}, {240, 60, 0}, {200, 0, 60},  {255, 160, 200}};
const unsigned char kReadySlot[3] = {255, 255, 255};
const unsigned char kWaitingSlot[3] = {0, 0, 0};
const unsigned char kEyeMark[3] = {255, 0, 255};
// Material ids 0 to 5 of the yard's material file, and none.
const unsigned char kMaterialColours[7][3] = {{90, 90, 90}, {40, 150, 40}, {220, 190, 90}, {130, 130, 140},
                                              {60, 50, 45}, {0, 90, 220},  {255, 0, 0}};

const unsigned char kNoChunk[3] = {16, 16, 16};

struct TopDown {
    TopDown() {
        for (int y = 0; y < kTopDownPixels; ++y)
            for (int x = 0; x < kTopDownPixels; ++x) image.set(x, y, kNoChunk);
    }
    Image image{kTopDownPixels, kTopDownPixels};
    static float scale() { return static_cast<float>(kTopDownPixels) / kTopDownSide; }
    static int px(float x) { return static_cast<int>(std::floor((x + kTopDownSide * 0.5f) * scale())); }
    static int py(float z) { return static_cast<int>(std::floor((z + kTopDownSide * 0.5f) * scale())); }
    void fill(const AABB& box, const unsigned char c[3]) {
        for (int y = py(box.GetMin().z); y < py(box.GetMax().z); ++y)
            for (int x = px(box.GetMin().x); x < px(box.GetMax().x); ++x) image.set(x, y, c);
    }
    void outline(float x0, float z0, float x1, float z1, const unsigned char c[3]) {
        for (int x = px(x0); x <= px(x1); ++x) image.set(x, py(z0), c), image.set(x, py(z1), c);
        for (int y = py(z0); y <= py(z1); ++y) image.set(px(x0), y, c), image.set(px(x1), y, c);
    }
};

// ---------------------------------------------------------------------------

class LodYard {
public:
    explicit LodYard(const fs::path& work) : work_(work) {}
    ~LodYard() {
        spheres_.clear();
        lod_ = nullptr;
        flight_.reset();
        terrain_ = nullptr;
        headless_.reset();
        if (own_budget_) unsetenv(kVideoMemoryVariable);
    }

    int run() {
        if (const int failed = start(); failed != 0) return failed;
        if (const int failed = cutHoleAndDropSpheres(); failed != 0) return failed;
        say("flight from %s to %s, %s over the ground", point(kFlightStart).c_str(), point(kFlightEnd).c_str(),
            fixed(kFlightHeight).c_str());
        if (const std::string failed = flight_->fly(
                work_, "flight", [this](int, float share) { flyTo(share); },
                [this](int frame, const std::string& name) { report(frame, name); });
            !failed.empty())
            return fail(failed);
        reportSpheres();
        if (const int failed = oblique(); failed != 0) return failed;
        if (const int failed = hillside(); failed != 0) return failed;
        if (!writeLightingMap() || !writeMaterialMap()) return fail("the terrain's maps");
        return 0;
    }

private:
    static constexpr const char* kVideoMemoryVariable = "PLATFORM_D3D9_VIDEO_MEMORY_MB";

    int start() {
        own_budget_ = std::getenv(kVideoMemoryVariable) == nullptr;
        if (own_budget_) setenv(kVideoMemoryVariable, kVideoMemory, 1);
        headless_ = std::make_unique<demo_engine::HeadlessEngine>();
        headless_->useDeferredPipeline(true);
        // The game's deferred set goes in before the engine starts: the post chain is built from the effects
        // known at its start.
        Korvane::registerGameDeferredEffects();
        if (const std::string failure = headless_->start(work_, TARVISK_SOURCE_DIR, g_width, g_height);
            !failure.empty())
            return fail(failure);
        GameEngine* engine = headless_->engine();
        GraphicsEngine* graphics = engine->getGraphicsEngine();
        graphics->getPerformanceSettings()->calculateShadows(false);
        graphics->getPerformanceSettings()->setUseTerrainBatchEffect(true);
        if (!gfx::GetEffect(kBatchEffect)) gfx::Register(new TerrainMaterialBlendingTextureBatchEffect());
        engine->addEntityIfMissing<ChunkedTerrain>("ChunkedTerrain");
        terrain_ = dynamic_cast<ChunkedTerrain*>(AbstractTerrain::current_terrain_);
        if (!terrain_) return fail("no terrain entity");
        loadWeather();
        flight_ = std::make_unique<yard_flight::Flight>(engine, terrain_.get(), g_width, g_height);
        camera_ = flight_->camera();
        const std::string media = IO_MEDIA_PREFIX;
        const std::string folder = media + "levels/yard/terrain/";
        if (!terrain_->loadTerrainFromFile(folder + "yard.raw", folder + "yard_panorama.raw",
                                           folder + "yard_occlusion.raw", 4.0f, false, false) ||
            !terrain_->loadMaterialMap(folder + "yard_materials.raw") ||
            !terrain_->setMaterialFile(media + "materials/yard_terrain.mcfg"))
            return fail("the yard's terrain");
        Effect* batch = gfx::GetEffect(kBatchEffect);
        if (!batch) return fail(std::string("no effect ") + kBatchEffect);
        terrain_->setBaseEffect(batch);
        if (!terrain_->getPhysicModel()) return fail("the terrain has no collision");
        // The normals, occlusion and sun shadow of the lighting map, toward the weather's sun, as the environment
        // makes them when its sun moves.
        terrain_->recreateNormalMap();

        // The chunk LOD terrain over the same heights, filled at once, for what it selects along the flight.
        lod_ = new ChunkLODTerrain();
        lod_->enableStreaming(false);
        lod_->setHeightFields(terrain_->getHeightField(), terrain_->getPanoramaHeightField());

        const AbstractHeightField* field = terrain_->getHeightField();
        say("TerrainLodYardDemo at %dx%d: %d frames of %s s, a picture every %d frames, drawn through %s", g_width,
            g_height, kFrames, fixed(kFrameSeconds).c_str(), kFramesPerPicture, kBatchEffect);
        say("  terrain %u x %u samples %s apart, panorama %u x %u, chunk LOD threshold %s", field->getWidth(),
            field->getHeight(), fixed(field->getVertexSpacing()).c_str(),
            terrain_->getPanoramaHeightField()->getWidth(), terrain_->getPanoramaHeightField()->getHeight(),
            fixed(lod_->getThreshold()).c_str());
        return 0;
    }

    static void loadWeather() {
        Environment* environment = Environment::pInstance_;
        if (!environment) return;
        environment->setUpdateWeather(false);
        environment->loadWeatherFile(std::string(IO_MEDIA_PREFIX) + "levels/yard/weather_clear.cfg");
        environment->setGenerateShadowMaps(false);
        environment->setContinuousColorUpdate(false);
        environment->Update(true);
    }

    Point3D onGround(float x, float z, float above) const { return flight_->onGround(x, z, above); }
    void aim(const Point3D& eye, const Point3D& at) { flight_->aim(eye, at); }
    void step() { flight_->step(); }

    void flyTo(float t) {
        const Point3D along = kFlightEnd - kFlightStart;
        Point3D heading = along;
        heading.normalize();
        const Point3D p = kFlightStart + along * t;
        const Point3D ahead = p + heading * kLookAhead;
        eye_ = onGround(p.x, p.z, kFlightHeight);
        aim(eye_, onGround(ahead.x, ahead.z, 0.0f));
    }

    // -----------------------------------------------------------------------
    // The hole and the spheres.

    int cutHoleAndDropSpheres() {
        AbstractHeightField* field = terrain_->getHeightField();
        for (int k = 0; k < 5; ++k) {
            int column = 0, row = 0;
            if (!yard_flight::flattestNear(*terrain_, kSphereSpots[k][0], kSphereSpots[k][1], kSpotSearch, column, row))
                return fail("no place to drop");
            float x = 0.0f, z = 0.0f;
            terrain_->mapToWorld(column, row, x, z);
            if (k == kHoleSphere) {
                // The hole: the samples round the spot lowered below 0, which the collision leaves out.
                for (int dr = -kHoleSamples / 2; dr <= kHoleSamples / 2; ++dr)
                    for (int dc = -kHoleSamples / 2; dc <= kHoleSamples / 2; ++dc)
                        field->setHeightAt(static_cast<uint32_t>(column + dc), static_cast<uint32_t>(row + dr),
                                           kHoleDepth);
                field->update();
                const float reach = field->getVertexSpacing() * static_cast<float>(kHoleSamples);
                terrain_->updateNormalMapsAndChunks(x - reach, z - reach, x + reach, z + reach);
                terrain_->updatePhysicActorFromHeights();
                if (!terrain_->getPhysicModel()) return fail("the collision after the hole");
                lod_->setHeightFields(terrain_->getHeightField(), terrain_->getPanoramaHeightField());
                say("  hole cut at %s: %d x %d samples lowered to %s, the collision made again",
                    point(Point3D(x, 0, z)).c_str(), kHoleSamples, kHoleSamples, fixed(kHoleDepth).c_str());
            }
            const Point3D at = onGround(x, z, kDropHeight);
            ref_ptr<DroppedBody> sphere(new DroppedBody(("sphere " + std::to_string(k)).c_str()));
            if (!sphere->dropSphere(at, kSphereRadius, kSphereDensity)) return fail("sphere " + std::to_string(k));
            spheres_.push_back(sphere);
            drops_.push_back(at);
            say("  sphere %d dropped at %s, radius %s%s", k, point(at).c_str(), fixed(kSphereRadius).c_str(),
                k == kHoleSphere ? ", over the hole" : "");
        }
        return 0;
    }

    // The sphere's lowest point over the ground under its centre.
    float gap(const DroppedBody& sphere) const {
        const Point3D p = sphere.position();
        float ground = 0.0f;
        if (!terrain_->getHeight(p.x, p.z, ground)) ground = 0.0f;
        return p.y - kSphereRadius - ground;
    }

    void reportSpheres() {
        for (size_t k = 0; k < spheres_.size(); ++k) {
            const DroppedBody& s = *spheres_[k];
            const Point3D p = s.position();
            if (static_cast<int>(k) == kHoleSphere) {
                say("  sphere %zu through the hole: at %s, %s below the ground it fell through", k, point(p).c_str(),
                    fixed(drops_[k].y - kDropHeight - p.y).c_str());
                continue;
            }
            const float moved = std::hypot(p.x - drops_[k].x, p.z - drops_[k].z);
            say("  sphere %zu rests at %s, %s over the ground, %s from where it fell, speed %s", k, point(p).c_str(),
                fixed(gap(s)).c_str(), fixed(moved).c_str(), fixed(s.speed()).c_str());
        }
    }

    // -----------------------------------------------------------------------
    // The report of a picture.

    // The main pass's chunks, as the terrain's camera update picks them, by level.
    std::map<int, int> entityChunksByLevel() {
        const Effect::TechniqueType before = Effect::getEffectType();
        Effect::setEffectType(Effect::TT_DEFERRED);
        gfx::ClearDrawCommands();
        terrain_->UpdateFromCamera(camera_);
        gfx::ClearDrawCommands();
        Effect::setEffectType(before);
        std::map<int, int> levels;
        for (uint32_t node : terrain_->getDrawnNodes()) ++levels[nodeLevel(node)];
        return levels;
    }

    void report(int frame, const std::string& name) {
        say("frame %d at %s s: eye %s", frame, fixed(static_cast<float>(frame) * kFrameSeconds).c_str(),
            point(eye_).c_str());
        const std::map<int, int> levels = entityChunksByLevel();
        for (const auto& [level, count] : levels) say("  chunks level %d: %d", level, count);

        lod_->update(camera_, 1.0f);
        std::map<int, std::vector<float>> morphs;
        for (const ChunkSelection& s : lod_->getSelection())
            morphs[nodeLevel(s.node)].push_back(ChunkLODTerrain::morphValue(s.parent_excess));
        for (const auto& [level, values] : morphs) {
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            say("  lod level %d: %zu chunks, morph %s to %s", level, values.size(), fixed(*low).c_str(),
                fixed(*high).c_str());
        }
        say("  lod visible %zu of %zu selected", lod_->getVisibleChunks().size(), lod_->getSelection().size());

        TerrainTextureCache* cache = terrain_->getTextureCache();
        int ready = 0, waiting = 0;
        if (cache && cache->hasCache()) {
            for (const auto* slot = cache->head(); slot; slot = slot->next) {
                if (slot->key < 0) continue;
                ++(slot->value->needs_render ? waiting : ready);
            }
            say("  cache: %zu slots, %d baked, %d waiting, %d open jobs", cache->size(), ready, waiting,
                cache->numOpenJobs());
        } else {
            say("  cache: none");
        }
        for (size_t k = 0; k < spheres_.size(); ++k) {
            const Point3D p = spheres_[k]->position();
            say("  sphere %zu at %s", k, point(p).c_str());
        }
        say("  picture %s.png", name.c_str());
        writeTopDown(name);
    }

    void writeTopDown(const std::string& name) {
        TopDown view;
        for (uint32_t node : terrain_->getDrawnNodes())
            view.fill(nodeBounds(node), kLevelColours[std::min(nodeLevel(node), 11)]);
        if (TerrainTextureCache* cache = terrain_->getTextureCache(); cache && cache->hasCache()) {
            for (const auto* slot = cache->head(); slot; slot = slot->next) {
                if (slot->key < 0) continue;
                const Point4D& r = slot->value->rect;
                view.outline(r.x, r.y, r.x + r.z, r.y + r.w, slot->value->needs_render ? kWaitingSlot : kReadySlot);
            }
        }
        const int ex = TopDown::px(eye_.x), ey = TopDown::py(eye_.z);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) view.image.set(ex + dx, ey + dy, kEyeMark);
        const std::string file = "topdown_" + name.substr(name.size() - 3) + ".png";
        view.image.write(work_ / file);
        say("  top-down %s: eye at %d %d, %s units a pixel", file.c_str(), ex, ey,
            fixed(1.0f / TopDown::scale()).c_str());
    }

    // -----------------------------------------------------------------------
    // The low oblique view, its seams and its slopes.

    std::string pixel(const Point3D& p) const {
        const Point3D s = camera_->projectToScreen(p);
        return fixed(s.x * static_cast<float>(g_width)) + " " + fixed(s.y * static_cast<float>(g_height));
    }

    bool onScreen(const Point3D& p, float margin) const {
        const Point3D s = camera_->projectToScreen(p);
        return s.z > 0.0f && s.z < 1.0f && s.x > margin && s.x < 1.0f - margin && s.y > margin && s.y < 1.0f - margin;
    }

    int oblique() {
        const Point3D eye = onGround(kObliqueEye.x, kObliqueEye.z, kObliqueHeight);
        eye_ = eye;
        aim(eye, onGround(kObliqueAt.x, kObliqueAt.z, 0.0f));
        for (int i = 0; i < kObliqueSettleFrames; ++i) step();
        if (!keepFrame(work_ / "frames", work_ / "oblique.png")) return fail("the oblique picture");
        say("oblique view from %s toward %s", point(eye).c_str(), point(kObliqueAt).c_str());
        const std::map<int, int> levels = entityChunksByLevel();
        for (const auto& [level, count] : levels) say("  chunks level %d: %d", level, count);
        // The horizon: where the farthest ground in view lies on the picture; below it only ground may show.
        float horizon = 0.0f;
        for (float across = -600.0f; across <= 600.0f; across += 100.0f) {
            const Point3D far = onGround(kObliqueAt.x + 800.0f, kObliqueAt.z + across, 0.0f);
            const Point3D s = camera_->projectToScreen(far);
            if (s.z > 0.0f && s.z < 1.0f) horizon = std::max(horizon, s.y);
        }
        say("  horizon at most at %s", fixed(horizon * static_cast<float>(g_height)).c_str());
        // Above the horizon, half way up to the picture's top, in its middle.
        say("  sky at %s %s", fixed(static_cast<float>(g_width) * 0.5f).c_str(),
            fixed(horizon * static_cast<float>(g_height) * 0.5f).c_str());
        reportSeams(horizon + 2.0f / static_cast<float>(g_height));
        say("  picture oblique.png");
        return 0;
    }

    // The hillside view: from high over the yard down across slopes turned to the sun and from it.
    int hillside() {
        const Point3D eye = onGround(kHillsideEye.x, kHillsideEye.z, kHillsideHeight);
        eye_ = eye;
        aim(eye, onGround(kHillsideAt.x, kHillsideAt.z, 0.0f));
        for (int i = 0; i < kObliqueSettleFrames; ++i) step();
        if (!keepFrame(work_ / "frames", work_ / "hillside.png")) return fail("the hillside picture");
        say("hillside view from %s toward %s", point(eye).c_str(), point(kHillsideAt).c_str());
        reportSlopes();
        say("  picture hillside.png");
        return 0;
    }

    // Points on the ground along the edges where chunks of two levels meet, below the horizon.
    void reportSeams(float below) {
        const std::vector<uint32_t>& nodes = terrain_->getDrawnNodes();
        int seams = 0;
        for (uint32_t a : nodes) {
            const AABB box = nodeBounds(a);
            for (uint32_t b : nodes) {
                if (b == a || nodeLevel(b) == nodeLevel(a)) continue;
                const AABB other = nodeBounds(b);
                // The east edge of the one on the west edge of the other, or its north edge on the other's south
                // edge; the seam's probe is the middle of the two edges' common part.
                Point3D edge;
                if (other.GetMin().x == box.GetMax().x && other.GetMin().z < box.GetMax().z &&
                    box.GetMin().z < other.GetMax().z) {
                    const float z0 = std::max(box.GetMin().z, other.GetMin().z);
                    const float z1 = std::min(box.GetMax().z, other.GetMax().z);
                    edge = onGround(box.GetMax().x, (z0 + z1) * 0.5f, 0.0f);
                } else if (other.GetMin().z == box.GetMax().z && other.GetMin().x < box.GetMax().x &&
                           box.GetMin().x < other.GetMax().x) {
                    const float x0 = std::max(box.GetMin().x, other.GetMin().x);
                    const float x1 = std::min(box.GetMax().x, other.GetMax().x);
                    edge = onGround((x0 + x1) * 0.5f, box.GetMax().z, 0.0f);
                } else {
                    continue;
                }
                if (!onScreen(edge, 0.02f) || camera_->projectToScreen(edge).y < below) continue;
                if (seams < 12) say("  seam %d|%d at %s", nodeLevel(a), nodeLevel(b), pixel(edge).c_str());
                ++seams;
            }
        }
        say("  seams below the horizon: %d", seams);
    }

    // Whether the ground hides a point on it from the eye: the sight line is walked a grid cell at a time and
    // must keep clear of the ground by a margin (far off, the drawn chunks of the coarser levels lie off the fine
    // grid), except over its last units, where the point's own slope may rise across it.
    bool inSight(const Point3D& p) const {
        const Point3D along = p - eye_;
        const float length = along.mag_exact();
        const float step = terrain_->getHeightField()->getVertexSpacing();
        for (float d = step; d < length - kSightEndSpared; d += step) {
            const Point3D q = eye_ + along * (d / length);
            float ground = 0.0f;
            if (terrain_->getHeight(q.x, q.z, ground) && ground > q.y - kSightClearance) return false;
        }
        return true;
    }

    // Rock in view facing the sun out of the terrain's shadow, and rock turned from it. One material, so that
    // only the light differs; only points the ground in front leaves in sight, or a probe would look at whatever
    // hides them. The deferred batch pass shades by the sun alone, so the terrain's own shadow only keeps lit
    // probes out of it.
    void reportSlopes() {
        const Environment* environment = Environment::Instance();
        if (!environment) return;
        Point3D toSun = -environment->GetSunLightDirectionDynamic();
        toSun.normalize();
        say("  sun toward %s", point(toSun).c_str());
        int lit = 0, dark = 0;
        for (float z = -300.0f; z <= 300.0f && (lit < 8 || dark < 8); z += 6.0f) {
            for (float x = -400.0f; x <= 400.0f && (lit < 8 || dark < 8); x += 6.0f) {
                const Point3D p = onGround(x, z, 0.0f);
                if (!onScreen(p, 0.05f)) continue;
                const ref_ptr<TerrainRenderMaterial> material = terrain_->getMaterial(p);
                if (!material || material->getMaterialID() != kRockId) continue;
                Point3D n;
                float h = 0.0f;
                if (!terrain_->getHeight(x, z, h, n)) continue;
                uint8_t shadow = 255;
                terrain_->getOcclusionMapValue(x, z, ChunkedTerrain::kShadowByte, shadow);
                const float facing = n.dot(toSun);
                const bool facesTheSun = facing > kLitFacing && shadow == 255 && lit < 8;
                const bool turnedFromIt = !facesTheSun && facing < kShadedFacing && dark < 8;
                if (!(facesTheSun || turnedFromIt) || !inSight(p)) continue;
                if (facesTheSun) {
                    say("  slope lit at %s, facing %s", pixel(p).c_str(), fixed(facing).c_str());
                    ++lit;
                } else {
                    say("  slope shaded at %s, facing %s, shadow %d", pixel(p).c_str(), fixed(facing).c_str(), shadow);
                    ++dark;
                }
            }
        }
    }

    // -----------------------------------------------------------------------
    // The terrain's maps.

    bool writeLightingMap() {
        const std::vector<uint8_t>& data = terrain_->getNormalMapData();
        const int side = static_cast<int>(terrain_->getHeightField()->getWidth()) - 1;
        if (data.size() != static_cast<size_t>(side) * side * ChunkedTerrain::kNormalBytes) return false;
        Point3D toSun = -Environment::Instance()->GetSunLightDirectionStatic();
        toSun.normalize();
        Image image(side, side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const uint8_t* t = &data[(static_cast<size_t>(y) * side + x) * ChunkedTerrain::kNormalBytes];
                const float nz = t[0] / 127.5f - 1.0f, nx = t[2] / 127.5f - 1.0f;
                const float ny = std::sqrt(std::max(0.0f, 1.0f - nx * nx - nz * nz));
                const float sun = std::max(0.0f, nx * toSun.x + ny * toSun.y + nz * toSun.z) * (t[3] / 255.0f);
                const float light = (0.25f + 0.75f * sun) * (t[ChunkedTerrain::kOcclusionByte] / 255.0f);
                const unsigned char c[3] = {static_cast<unsigned char>(light * 255.0f),
                                            static_cast<unsigned char>(light * 255.0f),
                                            static_cast<unsigned char>(t[3])};
                image.set(x, y, c);
            }
        }
        say("lighting map lighting.png: %d x %d cells, grey the sun and ambient light, blue the sun shadow byte", side,
            side);
        return image.write(work_ / "lighting.png");
    }

    bool writeMaterialMap() {
        const AbstractHeightField* field = terrain_->getHeightField();
        const int side = static_cast<int>(field->getWidth()) - 1;
        Image image(side, side);
        std::map<int, int> cells;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                float wx = 0.0f, wz = 0.0f;
                terrain_->mapToWorld(x, y, wx, wz);
                const float s = field->getVertexSpacing() * 0.5f;
                const ref_ptr<TerrainRenderMaterial> m = terrain_->getMaterial(onGround(wx + s, wz + s, 0.0f));
                const int id = m ? m->getMaterialID() : -1;
                ++cells[id];
                image.set(x, y, kMaterialColours[id >= 0 && id < 6 ? id : 6]);
            }
        }
        say("material map material_ids.png: %d x %d cells", side, side);
        for (const auto& [id, count] : cells) say("  material %d: %d cells", id, count);
        return image.write(work_ / "material_ids.png");
    }

    static constexpr int kRockId = 3;

    fs::path work_;
    std::unique_ptr<demo_engine::HeadlessEngine> headless_;
    ref_ptr<ChunkedTerrain> terrain_;
    ref_ptr<ChunkLODTerrain> lod_;
    std::unique_ptr<yard_flight::Flight> flight_;
    AbstractCamera* camera_ = nullptr;
    std::vector<ref_ptr<DroppedBody>> spheres_;
    std::vector<Point3D> drops_;
    Point3D eye_;
    bool own_budget_ = false;
};

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    LodYard yard(work);
    return yard.run();
}

}  // namespace

int main(int argc, char** argv) {
    if (!demo_output::takeSizeOption(argc, argv, g_width, g_height)) return 2;
    return demo_output::runDemo(argc, argv, "TerrainLodYardDemo", 0.01, run);
}
