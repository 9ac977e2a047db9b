// The yard's terrain and ground foliage as the game loads them (the level
// loader on the GL device, the deferred pipeline; the level's objects are left
// out, so that the slab over the yard's middle hides neither the road nor the
// start line): a camera flies for 10 s
// from 400 units over the western hills down to the road and along the south
// straight through its two gates, the last gate of the lap and the start
// line, whose posts the yard's lamp posts mark. Every 30 frames a picture is
// kept and the log says how many chunks the terrain selects and hands to its
// effect in each pass, how the foliage cells stand and how many of their
// vertices are drawn by distance, where a ray from the eye along the view
// meets the ground, and where a box dropped on a hill is. The height, normal
// and material at each gate are logged before the flight, the box's rest
// after it. The log matches a golden file to 1e-4, the box's lines to 1 cm.
//
// Usage: TerrainFlightYardDemo <work folder> [--golden <file>] [--size <width>x<height>]
#include <d3d9_platform.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Intersection.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManager.h"
#include "Physic/demo/GoldenLog.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngine.h"
#include "Scene/Path3DManager.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "Korvane/Korvane.h"
#include "Terrain/ChunkedTerrain.h"
#include "YardFlight.h"

namespace fs = std::filesystem;

namespace {

using demo_output::fixed;
using demo_output::point;
using demo_output::say;
using yard_flight::DroppedBody;
using yard_flight::kFrames;
using yard_flight::kFrameSeconds;
using yard_flight::kFramesPerPicture;

int g_width = 1280;
int g_height = 720;
const char* const kLevel = "levels/yard/yard.cfg";
const char* const kTrack = "levels/yard/track.pth";
const char* const kPostAsset = "assets/yard/lamp_post.xml";
constexpr double kTolerance = 1e-4;
constexpr double kBoxTolerance = 0.01;

// The gates, as the race file places them: at every control point of the loop, bends included, across the road
// where its edges, this far either side of the middle and straight from point to point, meet the gate's line (the
// farther of the edges in and out of the point, and at most twice this far out). The first is the start line.
constexpr float kRoadHalfWidth = 6.0f;
constexpr float kMostHalfWidths = 2.0f;

// The flight along the line through the last gate and the start line: from this far before the last gate, this
// high over the ground, down to this high over the road this far before the gate, then along the road to this far
// past the start line. The camera looks ahead and down to the level of the ground under it, farther ahead the
// higher it is.
constexpr float kFlightBack = 420.0f;
constexpr float kStartHeight = 400.0f;
constexpr float kRoadHeight = 2.5f;
constexpr float kLevelOut = 40.0f;
constexpr float kFlightPast = 8.0f;
constexpr float kLookAhead = 150.0f;
constexpr float kLookAheadPerHeight = 0.5f;

// The box: a metre cube dropped from this high over the flattest ground near a spot on the hills.
const Point3D kBoxHalf(0.5f, 0.5f, 0.5f);
constexpr float kBoxDensity = 300.0f;
constexpr float kBoxDrop = 6.0f;
constexpr float kBoxSpot[2] = {-150.0f, 70.0f};
constexpr int kBoxSearch = 12;

int fail(const std::string& what) {
    say("FAILED: %s", what.c_str());
    return 1;
}

struct Gate {
    int index = 0;
    Point3D centre, forward, first, second;
};

// The control points of the loop in driving order, starting at the second point of the loop.
std::vector<Gate> gatesOf(const Path& loop) {
    const auto flat = [](const Point3D& from, const Point3D& to) {
        Point3D d(to.x - from.x, 0.0f, to.z - from.z);
        d.normalize();
        return d;
    };
    const int n = loop.getNumControlPoints();
    std::vector<Gate> gates;
    for (int k = 0; k < n; ++k) {
        const int i = (k + 1) % n;
        const Point3D& prev = loop.getControlPoint((i + n - 1) % n);
        const Point3D& at = loop.getControlPoint(i);
        const Point3D& next = loop.getControlPoint((i + 1) % n);
        Gate gate;
        gate.index = static_cast<int>(gates.size());
        gate.centre = at;
        gate.forward = flat(prev, next);
        const Point3D across(-gate.forward.z, 0.0f, gate.forward.x);
        const Point3D up(0.0f, 1.0f, 0.0f);
        const float nearest =
            std::min(std::fabs(across.dot(up.cross(flat(prev, at)))), std::fabs(across.dot(up.cross(flat(at, next)))));
        const float halfWidth = kRoadHalfWidth / std::max(nearest, 1.0f / kMostHalfWidths);
        gate.first = at - across * halfWidth;
        gate.second = at + across * halfWidth;
        gates.push_back(gate);
    }
    return gates;
}

float smoothstep(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

class FlightYard {
public:
    explicit FlightYard(const fs::path& work) : work_(work) {}
    ~FlightYard() {
        box_ = nullptr;
        posts_.clear();
        foliage_ = nullptr;
        flight_.reset();
        terrain_ = nullptr;
        headless_.reset();
    }

    int run() {
        if (const int failed = start(); failed != 0) return failed;
        if (const int failed = placeGates(); failed != 0) return failed;
        if (const int failed = dropBox(); failed != 0) return failed;
        say("flight from %s over the ground, %s before gate %d, down to %s over the road %s before it, to %s past "
            "gate %d",
            fixed(kStartHeight).c_str(), fixed(kFlightBack).c_str(), last_.index, fixed(kRoadHeight).c_str(),
            fixed(kLevelOut).c_str(), fixed(kFlightPast).c_str(), start_.index);
        if (const std::string failed = flight_->fly(
                work_, "flight", [this](int frame, float share) { place(frame, share); },
                [this](int frame, const std::string& name) { report(frame, name); });
            !failed.empty())
            return fail(failed);
        reportBoxRest();
        return 0;
    }

private:
    int start() {
        headless_ = std::make_unique<demo_engine::HeadlessEngine>([] { Korvane::unloadLevel(); });
        headless_->useDeferredPipeline(true);
        // The game's deferred set goes in before the engine starts: the post chain is built from the effects known
        // at its start.
        Korvane::registerGameDeferredEffects();
        if (const std::string failure = headless_->start(work_, TARVISK_SOURCE_DIR, g_width, g_height);
            !failure.empty())
            return fail(failure);
        engine_ = headless_->engine();
        // The yard's objects and the gate posts are drawn by the model scene.
        engine_->addEntityIfMissing<M3DScene>("M3DScene");
        Settings level;
        if (!level.load(IO_MEDIA_PREFIX + kLevel)) return fail(std::string("the level file ") + kLevel);
        LevelDescription description;
        Korvane::fillLevelDescription(level, description);
        // The bare ground: the yard's slab would hide the road, the start line and the ground under the gates.
        description.asset_list.clear();
        if (!Korvane::loadLevel(level, description)) return fail("the level load");
        terrain_ = dynamic_cast<ChunkedTerrain*>(AbstractTerrain::current_terrain_);
        if (!terrain_ || !terrain_->getHeightField()) return fail("the level has no chunked terrain");
        if (!terrain_->getPhysicModel()) return fail("the terrain has no collision");
        foliage_ = engine_->getEntityAs<GroundFoliage>("GroundFoliage");
        if (!foliage_ || foliage_->getCellsPerSide() <= 0) return fail("the level has no ground foliage");
        flight_ = std::make_unique<yard_flight::Flight>(engine_, terrain_.get(), g_width, g_height);

        const AbstractHeightField* field = terrain_->getHeightField();
        say("TerrainFlightYardDemo at %dx%d: %d frames of %s s, a picture every %d frames, the level %s", g_width,
            g_height, kFrames, fixed(kFrameSeconds).c_str(), kFramesPerPicture, kLevel);
        say("  terrain %u x %u samples %s apart, panorama %u x %u", field->getWidth(), field->getHeight(),
            fixed(field->getVertexSpacing()).c_str(), terrain_->getPanoramaHeightField()->getWidth(),
            terrain_->getPanoramaHeightField()->getHeight());
        // The file's plants, loaded or not: the cells stream in as the camera comes near.
        long plants = 0;
        for (int i = 0; i < foliage_->getCellsPerSide() * foliage_->getCellsPerSide(); ++i)
            plants += foliage_->getFoliageCell()[i].plant_count_;
        say("  foliage %d x %d cells of %d units, %ld plants, fading from %s over %s", foliage_->getCellsPerSide(),
            foliage_->getCellsPerSide(), foliage_->getCellSize(), plants, fixed(foliage_->getFadeStart()).c_str(),
            fixed(foliage_->getFadeRange()).c_str());
        return 0;
    }

    // The last gate of the lap and the start line, their ground, and a lamp post at each of their posts.
    int placeGates() {
        ref_ptr<Path3DManager> paths(new Path3DManager());
        if (!paths->loadPath3DFile(IO_MEDIA_PREFIX + kTrack)) return fail(std::string("the track ") + kTrack);
        const ref_ptr<Path> loop = paths->getPath("loop");
        if (!loop) return fail("the track has no loop");
        const std::vector<Gate> gates = gatesOf(*loop);
        if (gates.size() < 2) return fail("the loop has fewer than two gates");
        last_ = gates.back();
        start_ = gates.front();
        ref_ptr<AssetEntity> assets = engine_->getEntityAs<AssetEntity>("AssetEntity");
        AssetInstanceScene* scene = assets ? assets->getDefaultInstanceScene() : nullptr;
        if (!scene) return fail("no asset scene");
        if (!assets->getAssetBaseManager()->loadAssetDefinition(IO_MEDIA_PREFIX + kPostAsset, false))
            return fail(std::string("the post ") + kPostAsset);
        say("gates: %zu on the loop", gates.size());
        for (const Gate* gate : {&last_, &start_}) {
            float height = 0.0f;
            Point3D normal;
            if (!terrain_->getHeight(gate->centre.x, gate->centre.z, height, normal))
                return fail("no ground at gate " + std::to_string(gate->index));
            const ref_ptr<TerrainRenderMaterial> material =
                terrain_->getMaterial(Point3D(gate->centre.x, height, gate->centre.z));
            say("  gate %d%s at %s, posts %s and %s", gate->index, gate->index == 0 ? " (the start line)" : "",
                point(Point3D(gate->centre.x, 0.0f, gate->centre.z)).c_str(), point(gate->first).c_str(),
                point(gate->second).c_str());
            say("    ground: height %s, normal %s, material %d", fixed(height).c_str(), point(normal).c_str(),
                material ? material->getMaterialID() : -1);
            for (const Point3D& post : {gate->first, gate->second}) {
                AssetInstanceDesc desc;
                desc.guid_ = "gate-" + std::to_string(gate->index) + "-post-" + std::to_string(posts_.size() % 2);
                desc.pose_.setTrans(flight_->onGround(post.x, post.z, 0.0f));
                ref_ptr<AssetInstance> instance = scene->createAssetInstance(kPostAsset, {}, desc);
                if (!instance) return fail(std::string("no post from ") + kPostAsset);
                posts_.push_back(instance);
            }
        }
        return 0;
    }

    int dropBox() {
        int column = 0, row = 0;
        if (!yard_flight::flattestNear(*terrain_, kBoxSpot[0], kBoxSpot[1], kBoxSearch, column, row))
            return fail("no place for the box");
        float x = 0.0f, z = 0.0f;
        terrain_->mapToWorld(column, row, x, z);
        const Point3D at = flight_->onGround(x, z, kBoxDrop + kBoxHalf.y);
        box_ = new DroppedBody("box");
        if (!box_->dropBox(at, kBoxHalf, kBoxDensity)) return fail("the box");
        say("box dropped at %s, %s over the ground", point(at).c_str(), fixed(kBoxDrop).c_str());
        return 0;
    }

    // The camera at a share of the flight.
    void place(int frame, float share) {
        const Point3D from = last_.centre - direction() * kFlightBack;
        const float length = kFlightBack + flatDistance(last_.centre, start_.centre) + kFlightPast;
        const float along = share * length;
        const Point3D p = from + direction() * along;
        const float descent = smoothstep((kFlightBack - kLevelOut - along) / (kFlightBack - kLevelOut));
        const float above = kRoadHeight + (kStartHeight - kRoadHeight) * descent;
        const Point3D eye = flight_->onGround(p.x, p.z, above);
        // The point looked at lies at the level of the ground under the eye: low over the road the view runs along
        // it to the hills rather than up their sides.
        const Point3D ahead = p + direction() * (kLookAhead + kLookAheadPerHeight * above);
        flight_->aim(eye, Point3D(ahead.x, eye.y - above, ahead.z));
        for (const Gate* gate : {&last_, &start_}) {
            const float gateAlong = kFlightBack + (gate == &start_ ? flatDistance(last_.centre, start_.centre) : 0.0f);
            const float before = (static_cast<float>(frame) - 1.0f) / static_cast<float>(kFrames) * length;
            if (before < gateAlong && along >= gateAlong)
                say("frame %d: through gate %d, %s over the ground", frame, gate->index,
                    fixed(eye.y - flight_->onGround(eye.x, eye.z, 0.0f).y).c_str());
        }
        // The yard's objects and the gate posts come in by the cell streaming round the eye, the streamed foliage
        // cells through the engine's own pump of the memory manager, once a frame.
        if (CellObjectStreamer* streamer = engine_->getCellObjectStreamer()) streamer->Update(eye);
        engine_->getMemoryManager()->update();
    }

    Point3D direction() const {
        Point3D d(start_.centre.x - last_.centre.x, 0.0f, start_.centre.z - last_.centre.z);
        d.normalize();
        return d;
    }
    static float flatDistance(const Point3D& a, const Point3D& b) { return std::hypot(b.x - a.x, b.z - a.z); }

    void report(int frame, const std::string& name) {
        const Point3D& eye = flight_->eye();
        say("frame %d at %s s: eye %s, %s over the ground", frame,
            fixed(static_cast<float>(frame) * kFrameSeconds).c_str(), point(eye).c_str(),
            fixed(eye.y - flight_->onGround(eye.x, eye.z, 0.0f).y).c_str());
        reportChunks();
        reportFoliage();
        reportRay();
        say("box at %s", point(box_->position()).c_str());
        reportGatesOnPicture();
        say("  picture %s.png", name.c_str());
    }

    // The chunks the frame handed to the terrain's effect in its main and other passes, then what the terrain
    // selects and hands over for this camera in each kind of pass.
    void reportChunks() {
        say("  chunks drawn in the frame: main passes %d, other passes %d", ChunkedTerrain::visible_chunk_count_[0],
            ChunkedTerrain::visible_chunk_count_[1]);
        const Effect::TechniqueType before = Effect::getEffectType();
        // The depth passes select as the shadow pass does.
        const std::array<std::pair<Effect::TechniqueType, const char*>, 3> passes = {{
            {Effect::TT_DEFERRED, "deferred"},
            {Effect::TT_SHADOW_DEPTH, "shadow depth"},
            {Effect::TT_ENVIRONMENT, "environment"},
        }};
        for (const auto& [type, passName] : passes) {
            Effect::setEffectType(type);
            gfx::ClearDrawCommands();
            terrain_->UpdateFromCamera(flight_->camera());
            const int handed = ChunkedTerrain::visible_chunk_count_[ChunkedTerrain::isMainPass(type) ? 0 : 1];
            say("  chunks %s pass: %zu selected, %d drawn", passName, terrain_->getDrawnNodes().size(), handed);
            gfx::ClearDrawCommands();
        }
        Effect::setEffectType(before);
    }

    // Every cell by its state; the visible ready cells' vertices and those drawn, by distance from the eye: within
    // the fade's start, in its first half and in its second half.
    void reportFoliage() {
        const int cells = foliage_->getCellsPerSide() * foliage_->getCellsPerSide();
        const FoliageCell* all = foliage_->getFoliageCell();
        std::map<int, int> states;
        for (int i = 0; i < cells; ++i) ++states[all[i].state_];
        say("  foliage cells: %d not loaded, %d loading, %d ready, %d ready unseen; %zu visible",
            states[FoliageCell::NOT_LOADED], states[FoliageCell::LOADING], states[FoliageCell::READY],
            states[FoliageCell::READY_UNSEEN], foliage_->getVisibleCells().size());
        std::map<int32_t, int32_t> drawn;
        int32_t drawnVertices = 0;
        for (const auto& [index, n] : foliage_->collectDraws()) {
            drawn[index] = n;
            drawnVertices += n;
        }
        say("  foliage drawn: %zu cells, %d vertices", drawn.size(), drawnVertices);
        const float fadeStart = foliage_->getFadeStart(), fadeRange = foliage_->getFadeRange();
        const float edges[4] = {0.0f, fadeStart, fadeStart + fadeRange * 0.5f, fadeStart + fadeRange};
        int bandCells[3] = {0, 0, 0};
        long bandVertices[3] = {0, 0, 0}, bandDrawn[3] = {0, 0, 0};
        const Point3D eye = flight_->camera()->getPosition();
        for (int32_t index : foliage_->getVisibleCells()) {
            const FoliageCell& cell = all[index];
            if (cell.state_ != FoliageCell::READY || !cell.vertex_buffer_) continue;
            const float distance = std::sqrt(cell.bounds_.GetCenter().dist2(eye));
            int band = 0;
            while (band < 2 && distance >= edges[band + 1]) ++band;
            ++bandCells[band];
            bandVertices[band] += cell.vertex_buffer_->GetNumVertices();
            const auto it = drawn.find(index);
            if (it != drawn.end()) bandDrawn[band] += it->second;
        }
        for (int band = 0; band < 3; ++band)
            say("  foliage %s to %s: %d cells, %ld of %ld vertices drawn", fixed(edges[band]).c_str(),
                fixed(edges[band + 1]).c_str(), bandCells[band], bandDrawn[band], bandVertices[band]);
    }

    // A ray from the eye along the view: where it meets the terrain's triangles, and the ground's height there.
    void reportRay() {
        Ray ray;
        ray.origin = flight_->eye();
        ray.direction = flight_->at() - flight_->eye();
        ray.direction.normalize();
        Point3D hit;
        if (!terrain_->intersectRay(ray, hit)) {
            say("  ray from the eye toward %s: no hit", point(ray.direction).c_str());
            return;
        }
        float ground = 0.0f;
        const bool onGrid = terrain_->getHeight(hit.x, hit.z, ground);
        say("  ray from the eye toward %s: hits %s after %s, the ground there %s", point(ray.direction).c_str(),
            point(hit).c_str(), fixed(std::sqrt(hit.dist2(ray.origin))).c_str(),
            onGrid ? fixed(ground).c_str() : "none");
    }

    // Where the posts' feet and tops and the road between them lie on the picture, for the gates in view.
    void reportGatesOnPicture() {
        const AbstractCamera* camera = flight_->camera();
        const auto onScreen = [&](const Point3D& p, Point3D& s) {
            s = camera->projectToScreen(p);
            return s.z > 0.0f && s.z < 1.0f && s.x > 0.02f && s.x < 0.98f && s.y > 0.02f && s.y < 0.98f;
        };
        const auto pixel = [](const Point3D& s) {
            return fixed(s.x * static_cast<float>(g_width)) + " " + fixed(s.y * static_cast<float>(g_height));
        };
        for (const Gate* gate : {&last_, &start_}) {
            const Point3D road = flight_->onGround(gate->centre.x, gate->centre.z, 0.0f);
            const Point3D firstFoot = flight_->onGround(gate->first.x, gate->first.z, 0.0f);
            const Point3D secondFoot = flight_->onGround(gate->second.x, gate->second.z, 0.0f);
            Point3D r, a, b;
            if (!onScreen(road, r) || !onScreen(firstFoot, a) || !onScreen(secondFoot, b)) continue;
            say("  gate %d on the picture: road at %s, posts' feet at %s and %s, %s away", gate->index,
                pixel(r).c_str(), pixel(a).c_str(), pixel(b).c_str(),
                fixed(std::sqrt(road.dist2(flight_->eye()))).c_str());
        }
    }

    // The box's lowest corner over the ground under it, the y of its up axis and its speed.
    void reportBoxRest() {
        float lowest = 1e30f;
        for (int k = 0; k < 8; ++k) {
            const Point3D corner = box_->toWorld(Point3D(
                k & 1 ? kBoxHalf.x : -kBoxHalf.x, k & 2 ? kBoxHalf.y : -kBoxHalf.y, k & 4 ? kBoxHalf.z : -kBoxHalf.z));
            lowest = std::min(lowest, corner.y - flight_->onGround(corner.x, corner.z, 0.0f).y);
        }
        Point3D up = box_->toWorld(Point3D(0.0f, 1.0f, 0.0f)) - box_->position();
        say("box rests at %s, lowest corner %s over the ground, up %s, speed %s", point(box_->position()).c_str(),
            fixed(lowest).c_str(), point(up).c_str(), fixed(box_->speed()).c_str());
    }

    fs::path work_;
    std::unique_ptr<demo_engine::HeadlessEngine> headless_;
    GameEngine* engine_ = nullptr;
    ref_ptr<ChunkedTerrain> terrain_;
    ref_ptr<GroundFoliage> foliage_;
    std::unique_ptr<yard_flight::Flight> flight_;
    std::vector<ref_ptr<AssetInstance>> posts_;
    ref_ptr<DroppedBody> box_;
    Gate last_, start_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!demo_output::takeSizeOption(argc, argv, g_width, g_height)) return 2;
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--golden") == 0)) {
        std::fprintf(stderr,
                     "usage: TerrainFlightYardDemo <work folder> [--golden <file>] [--size <width>x<height>]\n");
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path work = fs::absolute(argv[1]);
    const fs::path golden = argc == 4 ? fs::absolute(argv[3]) : fs::path();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    int result = 0;
    {
        FlightYard yard(work);
        result = yard.run();
    }
    if (result != 0 || golden.empty()) return result;
    // The box's lines (led by "box") within a centimetre, every other number within the log's tolerance.
    return golden_log::compareWithGolden(demo_output::out().str(), golden.string(), kTolerance,
                                         [](const std::vector<std::string>& words) {
                                             return !words.empty() && words[0] == "box" ? kBoxTolerance : kTolerance;
                                         });
}
