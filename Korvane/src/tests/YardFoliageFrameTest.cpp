// The yard's ground foliage as the game draws it: loaded by the level loader
// and drawn on the GL device, through the game's deferred pipeline and through
// the forward one. Low over the plants round the yard, the cells in view are
// ready and the device draws their cards, and no effect pass is refused.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Kernel/MemoryManager.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "Korvane/Korvane.h"
#include "Korvane/tools/LevelFileLoad.h"
#include "Terrain/ChunkedTerrain.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kYardFoliageFrameSize = 96;

// A draw of the plants' layout: twelve-byte vertices led by four normalised shorts.
bool isPlantDraw(const platform::d3d9::DrawRecord& r) {
    return !r.strides.empty() && r.strides[0] == FoliageInstance::kVertexBytes && !r.declaration.empty() &&
           r.declaration.front().Type == D3DDECLTYPE_SHORT4N && r.declaration.front().Usage == D3DDECLUSAGE_POSITION;
}

class YardFoliageFrameTest : public ::testing::TestWithParam<bool> {};

TEST_P(YardFoliageFrameTest, ThePlantsInViewReachTheDevice) {
    const bool deferred = GetParam();
    TempFolder folder("yardfoliage");
    const fs::path work = fs::path(folder.root()) / "work";
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    headless.useDeferredPipeline(deferred);
    LogCapture log;
    if (deferred) Korvane::registerGameDeferredEffects();
    const std::string failure = headless.start(work, std::string(TARVISK_TEST_SOURCE_DIR) + "/../..",
                                               kYardFoliageFrameSize, kYardFoliageFrameSize);
    if (failure.rfind("no GL device", 0) == 0) GTEST_SKIP() << failure;
    ASSERT_EQ(failure, "");
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    ASSERT_EQ(graphics->getRenderMode(), deferred ? RENDER_MODE_DEFERRED : RENDER_MODE_FORWARD);
    ASSERT_TRUE(graphics->getPerformanceSettings()->renderFoliage());

    ASSERT_EQ(level_file::load("levels/yard/yard.cfg"), "");
    auto* terrain = dynamic_cast<ChunkedTerrain*>(AbstractTerrain::current_terrain_);
    ASSERT_NE(terrain, nullptr);
    ref_ptr<GroundFoliage> foliage = engine->getEntityAs<GroundFoliage>("GroundFoliage");
    ASSERT_TRUE(foliage);
    ASSERT_GT(foliage->getCellsPerSide(), 0) << "the yard's foliage file is loaded";
    foliage->streamInAllCells();

    // Ten units over the ground 150 units out from the yard's middle, looking ahead along the ring of plants.
    const auto onGround = [&](float x, float z, float above) {
        float y = 0.0f;
        if (!terrain->getHeight(x, z, y)) y = 0.0f;
        return Point3D(x, y + above, z);
    };
    const Point3D eye = onGround(0.0f, 150.0f, 10.0f);
    const Point3D ahead = onGround(150.0f * std::sin(0.35f), 150.0f * std::cos(0.35f), 0.0f);
    // The far side of the yard, looking out: none of the cells in front of the first view.
    const Point3D away = onGround(0.0f, -150.0f, 10.0f);
    const Point3D awayAhead = onGround(0.0f, -300.0f, 0.0f);
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(60.0f, 1.0f, 0.5f, 3000.0f);
    engine->getCamera()->SetViewportCamera(0, camera);
    IDirect3DDevice9* device = static_cast<RendererXBox*>(graphics->getRenderer())->getDevice();
    const auto frame = [&](const Point3D& from, const Point3D& to) {
        camera->SetCameraMatrix(deferred_demo::cameraPose(from, to));
        camera->CalculateFrustumFromProjectionMatrix();
        world_frame::draw(graphics);
        // The engine's own pump of the memory manager, once a frame.
        engine->getMemoryManager()->update();
    };
    // The cards of the plants the device drew in one frame of the view.
    const auto drawnCards = [&](const Point3D& from, const Point3D& to) {
        platform::d3d9::takeDrawRecords(device);
        platform::d3d9::keepDrawRecords(device, true);
        frame(from, to);
        const std::vector<platform::d3d9::DrawRecord> records = platform::d3d9::takeDrawRecords(device);
        platform::d3d9::keepDrawRecords(device, false);
        size_t cards = 0;
        for (const auto& r : records) {
            if (isPlantDraw(r)) cards += r.primitiveCount;
        }
        return cards;
    };
    const auto streamedReady = [&]() {
        size_t ready = 0;
        for (const FoliageCell* cell : foliage->getStreamedCells()) ready += cell->state_ == FoliageCell::READY;
        return ready;
    };

    frame(eye, ahead);
    ASSERT_FALSE(foliage->collectDraws().empty()) << "ready cells with plants are in view";
    EXPECT_GT(drawnCards(eye, ahead), 0u) << "the foliage's draws reach the device";

    // Turned away, the first view's cells are dropped; turned back, they are asked for again and streamed in
    // through the frame's own pump of the memory manager within a few frames.
    for (int i = 0; i < 3; ++i) frame(away, awayAhead);
    for (int i = 0; i < 3; ++i) frame(eye, ahead);
    EXPECT_GT(streamedReady(), 0u) << "the cells asked for again are loaded";
    EXPECT_FALSE(foliage->collectDraws().empty());
    EXPECT_GT(drawnCards(eye, ahead), 0u) << "the plants of the cells streamed in again are drawn";
    for (const std::string& text : log.texts()) {
        if (text.find("does not build") != std::string::npos) ADD_FAILURE() << text;
    }
    camera = nullptr;
    foliage = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Pipelines, YardFoliageFrameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Deferred" : "Forward");
                         });

}  // namespace
