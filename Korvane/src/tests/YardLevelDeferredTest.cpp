// The yard as the game draws it: loaded by the level loader and drawn through the
// game's deferred pipeline on the GL device. The terrain is a scene entity, so its
// chunks reach the G-buffer and the hills beyond the yard's slab show, lit from
// a cleared light accumulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "Physic/PhysicEngine.h"
#include "Graphics/AbstractHeightField.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Korvane/tools/LevelFileLoad.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainQuadtree.h"
#include "TestSupport/TempFolder.h"
#include "d3dximage/PngPicture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kYardLevelDeferredWidth = 96;
constexpr int kYardLevelDeferredHeight = 96;

struct YardLevelDeferredPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The mean colour of the square of side 2 r + 1 around (x, y), each channel 0 to 255.
    Point3D mean(int x, int y, int r) const {
        Point3D sum(0.0f, 0.0f, 0.0f);
        int n = 0;
        for (int j = y - r; j <= y + r; ++j) {
            for (int i = x - r; i <= x + r; ++i) {
                if (i < 0 || j < 0 || i >= width || j >= height) continue;
                const size_t at = (static_cast<size_t>(j) * width + i) * 3;
                sum = sum + Point3D(rgb[at], rgb[at + 1], rgb[at + 2]);
                ++n;
            }
        }
        return n > 0 ? sum * (1.0f / static_cast<float>(n)) : sum;
    }
    // The share of pixels of a pure, glaring colour: one channel near full while another is near none.
    float glaringShare() const {
        size_t glaring = 0;
        const size_t pixels = rgb.size() / 3;
        for (size_t i = 0; i < pixels; ++i) {
            const unsigned char* c = &rgb[3 * i];
            const int high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
            if (high >= 200 && low <= 60) ++glaring;
        }
        return pixels > 0 ? static_cast<float>(glaring) / static_cast<float>(pixels) : 1.0f;
    }
};

// The newest frame the device presented; its files are then cleared for the next one.
YardLevelDeferredPicture takeFrame(const fs::path& frames) {
    YardLevelDeferredPicture picture;
    fs::path newest;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(frames, ec)) {
        if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
            newest = entry.path();
    }
    if (!newest.empty()) {
        d3dximage::PngPicture png = d3dximage::readPng(newest, 3);
        picture.width = png.width;
        picture.height = png.height;
        picture.rgb = std::move(png.pixels);
    }
    for (const auto& entry : fs::directory_iterator(frames, ec)) fs::remove(entry.path(), ec);
    return picture;
}

TEST(YardLevelDeferredTest, TheHillsBeyondTheSlabAreDrawnIntoTheDeferredFrame) {
    TempFolder folder("yarddeferred");
    const fs::path work = fs::path(folder.root()) / "work";
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    headless.useDeferredPipeline(true);
    const std::string failure = headless.start(work, std::string(TARVISK_TEST_SOURCE_DIR) + "/../..",
                                               kYardLevelDeferredWidth, kYardLevelDeferredHeight);
    if (failure.rfind("no GL device", 0) == 0) GTEST_SKIP() << failure;
    ASSERT_EQ(failure, "");
    // The rest of the game's deferred set, beside the frame's and the terrain's effects already there.
    Korvane::registerGameDeferredEffects();
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    ASSERT_EQ(graphics->getRenderMode(), RENDER_MODE_DEFERRED);

    ASSERT_EQ(level_file::load("levels/yard/yard.cfg"), "");
    auto* terrain = dynamic_cast<ChunkedTerrain*>(AbstractTerrain::current_terrain_);
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(terrain->getBaseEffect(), nullptr);
    EXPECT_EQ(terrain->GetRenderStage(), ChunkedTerrain::kRenderStage);

    // The highest sample of the grid, well away from the flat yard.
    const AbstractHeightField& field = *terrain->getHeightField();
    const float spacing = field.getVertexSpacing();
    const float half = static_cast<float>(field.getWidth() - 1) * spacing * 0.5f;
    Point3D top(0.0f, -1.0e9f, 0.0f);
    for (uint32_t r = 8; r + 8 < field.getHeight(); ++r) {
        for (uint32_t c = 8; c + 8 < field.getWidth(); ++c) {
            const float h = field.getHeightAt(c, r);
            if (h > top.y)
                top = Point3D(static_cast<float>(c) * spacing - half, h, static_cast<float>(r) * spacing - half);
        }
    }
    ASSERT_GT(top.y, 30.0f) << "the yard has hills";
    float height = 0.0f;
    ASSERT_TRUE(terrain->getHeight(top.x, top.z, height));
    EXPECT_NEAR(height, top.y, 0.01f);

    // From above and aside, looking down at the hilltop in the middle of the picture.
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(50.0f, 1.0f, 0.5f, 2000.0f);
    engine->getCamera()->SetViewportCamera(0, camera);
    const Point3D eye = top + Point3D(40.0f, 80.0f, 40.0f);
    const auto frame = [&]() {
        camera->SetCameraMatrix(deferred_demo::cameraPose(eye, top));
        camera->CalculateFrustumFromProjectionMatrix();
        world_frame::draw(graphics);
        return takeFrame(work / "frames");
    };
    frame();
    const YardLevelDeferredPicture drawn = frame();
    const int chunks = ChunkedTerrain::visible_chunk_count_[0];
    // The same view with no chunk handed to the terrain effect: what shows where the ground is missing.
    Effect* effect = terrain->getBaseEffect();
    terrain->setBaseEffect(nullptr);
    frame();
    const YardLevelDeferredPicture bare = frame();
    terrain->setBaseEffect(effect);

    EXPECT_GT(chunks, 0) << "the main pass hands the hill's chunks to the terrain effect";
    ASSERT_EQ(drawn.width, kYardLevelDeferredWidth);
    ASSERT_EQ(bare.width, kYardLevelDeferredWidth);
    const Point3D withGround = drawn.mean(kYardLevelDeferredWidth / 2, kYardLevelDeferredHeight / 2, 6);
    const Point3D without = bare.mean(kYardLevelDeferredWidth / 2, kYardLevelDeferredHeight / 2, 6);
    const float difference =
        std::fabs(withGround.x - without.x) + std::fabs(withGround.y - without.y) + std::fabs(withGround.z - without.z);
    EXPECT_GT(difference, 30.0f) << "the hilltop drawn (" << withGround.x << ", " << withGround.y << ", "
                                 << withGround.z << ") against the view without it (" << without.x << ", " << without.y
                                 << ", " << without.z << ")";
    EXPECT_GT(withGround.x + withGround.y + withGround.z, 30.0f) << "the lit ground is not black";
    // Grass and rock under a soft sun: the lights add to a cleared accumulation, not to what the target held.
    EXPECT_LT(drawn.glaringShare(), 0.02f) << "the ground shows stripes of pure colour";
    // Beside the slab the selection reaches the finest chunks: the metric counts the viewport's pixels, not
    // its share of the screen, so the yard keeps its flat ground and the hills their shape.
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(Effect::TT_DEFERRED);
    camera->SetCameraMatrix(deferred_demo::cameraPose(Point3D(-5.0f, 7.0f, 7.0f), Point3D(0.0f, 0.5f, 0.0f)));
    camera->CalculateFrustumFromProjectionMatrix();
    terrain->UpdateFromCamera(camera.get());
    Effect::setEffectType(before);
    int finest = 0;
    for (uint32_t node : terrain->getDrawnNodes()) finest = std::max(finest, nodeLevel(node));
    EXPECT_GE(finest, 6) << "the chunks under the eye are 64 units wide at most";
    camera = nullptr;
}

}  // namespace
