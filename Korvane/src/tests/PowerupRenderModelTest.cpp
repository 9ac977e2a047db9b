// The shared power-up models: their atlas cells, the atlas camera's framing,
// which models the manager redraws into the atlas each frame, and what a job draws there.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/VertexDescription.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "KorvaneFixture.h"
#include "Korvane/PowerupManager.h"
#include "Korvane/PowerupRenderJob.h"
#include "Korvane/PowerupRenderModel.h"
#include "Scene/FrameClock.h"
#include "TestSupport/TempFolder.h"

namespace {

ref_ptr<PowerupRenderModel> modelAt(const std::string& name, int n, bool impostor) {
    const PowerupRenderModel::AtlasRect c = PowerupRenderModel::atlasCell(n);
    ref_ptr<PowerupRenderModel> m(new PowerupRenderModel(name, nullptr, c.u, c.v, c.width, c.height));
    m->setImpostor(impostor);
    return m;
}

TEST(PowerupRenderModelTest, CellsFillTheFourByFourAtlasRowByRowAndTheSeventeenthFallsBelowIt) {
    struct Case {
        int n;
        float u, v;
        bool inside;
    };
    const Case cases[] = {{0, 0.0f, 0.0f, true},    {3, 0.75f, 0.0f, true},  {5, 0.25f, 0.25f, true},
                          {15, 0.75f, 0.75f, true}, {16, 0.0f, 1.0f, false}, {21, 0.25f, 1.25f, false}};
    for (const Case& c : cases) {
        const PowerupRenderModel::AtlasRect r = PowerupRenderModel::atlasCell(c.n);
        EXPECT_FLOAT_EQ(r.u, c.u) << c.n;
        EXPECT_FLOAT_EQ(r.v, c.v) << c.n;
        EXPECT_FLOAT_EQ(r.width, 0.25f) << c.n;
        EXPECT_FLOAT_EQ(r.height, 0.25f) << c.n;
        EXPECT_EQ(PowerupRenderModel::isInsideAtlas(r), c.inside) << c.n;
    }
}

TEST(PowerupRenderModelTest, AModelWithoutMeshKeepsItsArgumentsAndCountsItsUsers) {
    ref_ptr<PowerupRenderModel> m = modelAt("powerups/nitro.obj", 5, false);
    EXPECT_EQ(m->getName(), "powerups/nitro.obj");
    EXPECT_FLOAT_EQ(m->getAtlasRect().u, 0.25f);
    EXPECT_FLOAT_EQ(m->getAtlasRect().v, 0.25f);
    EXPECT_EQ(m->getSize().x, 0.0f);
    EXPECT_EQ(m->getUsers(), 0);
    m->addUser();
    m->addUser();
    m->removeUser();
    EXPECT_EQ(m->getUsers(), 1);
    // Nothing to animate: no instance, no crash.
    m->playAnimation(0.0, -1, -1, true, false);
    m->update();
    m->setSize(Point3D(2, 2, 2));
    EXPECT_EQ(m->getSize().y, 2.0f);
}

TEST(PowerupRenderJobTest, TheAtlasCameraFramesTheModelFromTheSide) {
    struct Case {
        Point3D size;
        float halfWidth, height;
    };
    const Case cases[] = {{{2, 2, 2}, 1.0f, 2.0f}, {{1, 3, 2}, 1.5f, 3.0f}, {{4, 1, 3}, 1.5f, 3.0f}};
    const Point3D p(10.0f, 1.0f, -4.0f);
    for (const Case& c : cases) {
        const PowerupRenderJob::Framing f = PowerupRenderJob::frame(c.size, p, 1.0f);
        EXPECT_FLOAT_EQ(f.halfWidth, c.halfWidth) << c.size.y;
        EXPECT_FLOAT_EQ(f.height, c.height) << c.size.y;
        EXPECT_FLOAT_EQ(f.camera.x, p.x + c.size.x);
        EXPECT_FLOAT_EQ(f.camera.y, p.y + c.height * 0.5f);
        EXPECT_FLOAT_EQ(f.camera.z, p.z);
    }
    // A mesh at the origin of size (2, 2, 2): the camera sits at (2, 1, 0).
    const PowerupRenderJob::Framing f = PowerupRenderJob::frame(Point3D(2, 2, 2), Point3D(0, 0, 0), 1.0f);
    const matrix_t m = PowerupRenderJob::cameraMatrix(f);
    EXPECT_EQ(m.getTrans().x, 2.0f);
    EXPECT_EQ(m.getTrans().y, 1.0f);
    EXPECT_EQ(m.getTrans().z, 0.0f);
    EXPECT_EQ(m.getForwardFast().x, 1.0f);
    EXPECT_EQ(m.getUpwardFast().y, 1.0f);
    EXPECT_EQ(m.getSidewaysFast().z, 1.0f);
    // A wide target (height / width 0.5) doubles the height of a deep model.
    EXPECT_FLOAT_EQ(PowerupRenderJob::frame(Point3D(1, 1, 2), p, 0.5f).height, 4.0f);
}

TEST(PowerupRenderJobTest, AJobIsACustomPassThatClearsOnlyItsCell) {
    PowerupRenderJob job;
    EXPECT_EQ(job.kind_, SceneRenderJob::KIND_CUSTOM);
    EXPECT_FALSE(job.clear_);
    EXPECT_FALSE(job.getModel());
    // Without a renderer, target or model the job draws nothing.
    job.prepare(nullptr);
    job.execute(nullptr);
}

struct QuadListener : PowerupShotListener {
    bool checkForBulletCollision(AssetBullet*) override { return false; }
    void renderPowerups(const ref_ptr<VertexBuffer>& quad) override {
        ++calls;
        last = quad.get();
    }
    int calls = 0;
    VertexBuffer* last = reinterpret_cast<VertexBuffer*>(1);
};

TEST(PowerupRenderModelManagerTest, OnlyImpostorModelsInsideTheAtlasGetAJob) {
    ref_ptr<PowerupManager> manager(new PowerupManager());
    std::vector<ref_ptr<PowerupRenderModel>> models;
    for (int n = 0; n < 18; ++n) {
        // Every third model is drawn as itself; the seventeenth and eighteenth have no cell.
        models.push_back(modelAt("m" + std::to_string(n), n, n % 3 != 0));
        manager->addPowerupRenderModel(models.back());
    }
    manager->addPowerupRenderModel(ref_ptr<PowerupRenderModel>());
    ASSERT_EQ(manager->getAvailablePowerupRenderModels().size(), 18u);
    std::vector<PowerupRenderJob*> jobs = manager->createModelRenderJobs();
    std::vector<std::string> names;
    for (PowerupRenderJob* job : jobs) {
        names.push_back(job->getModel()->getName());
        delete job;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"m1", "m2", "m4", "m5", "m7", "m8", "m10", "m11", "m13", "m14"}));

    manager->erasePowerupRenderModel(models[1]);
    manager->erasePowerupRenderModel(models[1]);
    ASSERT_EQ(manager->getAvailablePowerupRenderModels().size(), 17u);
    EXPECT_EQ(manager->getAvailablePowerupRenderModels()[1], models[2]);
}

TEST(PowerupRenderModelManagerTest, RenderHandsEveryListenerTheQuad) {
    ref_ptr<PowerupManager> manager(new PowerupManager());
    QuadListener a, b;
    manager->addShotListener(&a);
    manager->addShotListener(&b);
    manager->Render();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    // Without a renderer there is no quad to hand over.
    EXPECT_EQ(a.last, nullptr);
    EXPECT_FALSE(manager->getTextureAtlas());
    EXPECT_FALSE(manager->getPowerupRenderTarget());
}

}  // namespace

namespace {

using PowerupManagerEngineTest = KorvaneEngineTest;

// On a running engine the manager builds the impostor quad and a square atlas as wide as the scene's target.
TEST_F(PowerupManagerEngineTest, InitBuildsTheQuadAndASquareAtlas) {
    startEngine();
    ASSERT_NE(AbstractRenderer::getCurrentRenderer(), nullptr);
    PowerupManager* manager = PowerupManager::getOrCreateInstance("PowerupListener::PowerupListener");
    ASSERT_NE(manager, nullptr);
    const ref_ptr<VertexBuffer>& quad = manager->getQuad();
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->GetNumVertices(), PowerupManager::kQuadVertices);
    EXPECT_EQ(quad->GetPrimitive(), static_cast<unsigned>(VertexBuffer::PRIMITIVE_TRIANGLE_STRIP));
    EXPECT_EQ(quad->GetVertexDescription().getStride(), 40);
    ref_ptr<AbstractRenderTarget> atlas = manager->getPowerupRenderTarget();
    ASSERT_TRUE(atlas);
    ref_ptr<AbstractRenderTarget> scene = Effect::tools_->getEffectRenderTarget();
    ASSERT_TRUE(scene);
    EXPECT_EQ(atlas->getDesc().width, scene->getDesc().width);
    EXPECT_EQ(atlas->getDesc().height, scene->getDesc().width);
    ASSERT_TRUE(manager->getTextureAtlas());
    EXPECT_TRUE(manager->getTextureAtlas()->getTexture());
    // With no impostor model the frame queues no atlas job.
    manager->FrameMove(FrameClock::frame());
    EXPECT_TRUE(manager->createModelRenderJobs().empty());
}

}  // namespace

namespace {

// The game's projection power-up as its job draws it into the atlas on the GL device: the impostor shows the cell
// where the atlas alpha covers it, so the mesh must cover its cell in alpha, and across the cell's width (the
// atlas camera looks along x), not only along a sliver.
TEST(PowerupAtlasCellTest, TheProjectionCoversItsCellInAlphaFacingTheAtlasCamera) {
    constexpr int kSide = 256;
    TempFolder folder("powerup_atlas_cell");
    demo_engine::HeadlessEngine headless;
    const std::string failure =
        headless.start(folder.root() / "work", std::string(TARVISK_TEST_SOURCE_DIR) + "/../..", kSide, kSide);
    if (failure.rfind("no GL device", 0) == 0) GTEST_SKIP() << failure;
    ASSERT_EQ(failure, "");
    headless.engine()->addEntityIfMissing<M3DScene>("M3DScene");
    PowerupManager* manager = PowerupManager::getOrCreateInstance("the atlas cell test");
    ASSERT_NE(manager, nullptr);
    ref_ptr<AbstractRenderTarget> atlas = manager->getPowerupRenderTarget();
    ASSERT_TRUE(atlas);
    ResourceEngine* resources = ResourceEngine::getInstance();
    ASSERT_NE(resources, nullptr);
    ref_ptr<M3DBase> base = resources->loadAs<M3DBase>(IO_MEDIA_PREFIX + "assets/powerups/projection.3ds", true);
    ASSERT_TRUE(base);
    // The cell of the sixth model, framed as the game frames a projection: 2 m each way.
    const PowerupRenderModel::AtlasRect cell = PowerupRenderModel::atlasCell(5);
    ref_ptr<PowerupRenderModel> model(
        new PowerupRenderModel("projection", base->createInstance(), cell.u, cell.v, cell.width, cell.height));
    model->setSize(Point3D(2.0f, 2.0f, 2.0f));
    model->setImpostor(true);
    manager->addPowerupRenderModel(model);
    std::vector<PowerupRenderJob*> jobs = manager->createModelRenderJobs();
    ASSERT_EQ(jobs.size(), 1u);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    renderer->beginScene();
    jobs[0]->prepare(renderer);
    jobs[0]->execute(renderer);
    renderer->endScene(false);
    delete jobs[0];

    const int side = static_cast<int>(atlas->getDesc().width);
    const int x0 = static_cast<int>(cell.u * side), y0 = static_cast<int>(cell.v * side);
    const int w = static_cast<int>(cell.width * side), h = static_cast<int>(cell.height * side);
    IDirect3DSurface9* colour = static_cast<RenderTargetXBox*>(atlas.get())->getColorBuffer(0);
    int covered = 0, left = w, right = -1, outside = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const DWORD c = platform::d3d9::surfacePixel(colour, static_cast<UINT>(x), static_cast<UINT>(y));
            const bool opaque = (c >> 24) >= 128u;
            const bool inCell = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            if (!inCell) {
                outside += c != 0u;
                continue;
            }
            if (!opaque) continue;
            ++covered;
            left = std::min(left, x - x0);
            right = std::max(right, x - x0);
        }
    }
    // The star's bars: 1.4 m across of the 2 m framed, 0.3 m wide; its upright 0.3 m across, 1.4 m high.
    EXPECT_GT(covered, w * h / 8) << "of " << w * h;
    EXPECT_GE(right - left + 1, w * 6 / 10) << "covered columns " << left << " to " << right << " of " << w;
    // The job draws its own cell only.
    EXPECT_EQ(outside, 0);
    manager->erasePowerupRenderModel(model);
}

}  // namespace
