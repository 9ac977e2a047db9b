// What refreshing the power-up atlas costs: the 16 impostor models' render
// jobs, each recording its mesh and drawing it into its own cell under its own
// camera, against drawing the same 16 meshes once, directly, into the whole
// atlas target in one pass, each as large as in its cell and where its cell
// lies. Both on the headless GL device, each iteration ending when GL has
// finished, with the game's power-up meshes.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "FileIO/ResourceEngine.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/PowerupManager.h"
#include "Korvane/PowerupRenderJob.h"
#include "Korvane/PowerupRenderModel.h"

namespace {

constexpr int kSize = 256;
const char* const kMeshes[] = {"nitro",         "shield",       "health", "turret_upgrade", "turret_downgrade",
                               "gatling_crate", "rocket_crate", "smoke",  "projection"};

class Atlas {
public:
    Atlas() {
        std::error_code ignored;
        work_ = std::filesystem::temp_directory_path() / ("powerup_atlas_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(work_, ignored);
        failure_ = headless_.start(work_, TARVISK_SOURCE_DIR, kSize, kSize);
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
        if (!failure_.empty()) return;
        GameEngine* engine = headless_.engine();
        engine->addMediaPath(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/");
        // The mesh loader comes with the mesh scene.
        engine->addEntityIfMissing<M3DScene>("M3DScene");
        manager_ = PowerupManager::getOrCreateInstance("the atlas benchmark");
        if (!manager_ || !manager_->getPowerupRenderTarget()) {
            failure_ = "no power-up manager with an atlas target";
            return;
        }
        ResourceEngine* resources = ResourceEngine::getInstance();
        for (int n = 0; n < PowerupRenderModel::kAtlasCells; ++n) {
            const std::string mesh = std::string("assets/powerups/") + kMeshes[n % std::size(kMeshes)] + ".3ds";
            ref_ptr<M3DBase> base = resources ? resources->loadAs<M3DBase>(IO_MEDIA_PREFIX + mesh, true) : nullptr;
            if (!base) {
                failure_ = "the mesh " + mesh + " does not load";
                return;
            }
            ref_ptr<M3DInstance> instance = base->createInstance();
            const PowerupRenderModel::AtlasRect cell = PowerupRenderModel::atlasCell(n);
            ref_ptr<PowerupRenderModel> model(
                new PowerupRenderModel(mesh, instance, cell.u, cell.v, cell.width, cell.height));
            model->setImpostor(true);
            manager_->addPowerupRenderModel(model);
            models_.push_back(model);
        }
        // Each mesh stands where its cell lies in the direct draw's window, so that both ways shade the same
        // pixels: on top of each other the direct draw's depth test would spare it the hidden ones. A job frames
        // its model wherever it stands.
        const PowerupRenderJob::Framing framing =
            PowerupRenderJob::frame(models_.front()->getSize(), Point3D(0.0f, 0.0f, 0.0f), 1.0f);
        for (int n = 0; n < static_cast<int>(models_.size()); ++n) {
            const int column = n % PowerupRenderModel::kAtlasColumns, row = n / PowerupRenderModel::kAtlasColumns;
            const float across = static_cast<float>(2 * column + 1 - PowerupRenderModel::kAtlasColumns);
            matrix_t pose = models_[n]->getInstance()->getPose();
            pose.setTrans(Point3D(0.0f, static_cast<float>(row) * framing.height, across * framing.halfWidth));
            models_[n]->getInstance()->setPose(pose);
        }
        jobs_ = manager_->createModelRenderJobs();
        if (jobs_.size() != models_.size()) failure_ = "not every model got its atlas job";
    }
    ~Atlas() {
        for (PowerupRenderJob* job : jobs_) delete job;
        jobs_.clear();
        if (manager_)
            for (const ref_ptr<PowerupRenderModel>& model : models_) manager_->erasePowerupRenderModel(model);
        models_.clear();
        headless_.end();
        std::error_code ignored;
        std::filesystem::remove_all(work_, ignored);
    }
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    const std::string& failure() const { return failure_; }

    // The atlas as the manager's jobs refresh it.
    void refreshByJobs() {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        renderer->beginScene();
        for (PowerupRenderJob* job : jobs_) {
            job->prepare(renderer);
            job->execute(renderer);
        }
        renderer->endScene(false);
        glFinish();
    }

    // The same meshes drawn once into the whole target under one camera.
    void drawDirectly() {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        renderer->beginScene();
        ref_ptr<AbstractRenderTarget> target = manager_->getPowerupRenderTarget();
        const Effect::TechniqueType before = Effect::getEffectType();
        Effect::setEffectType(Effect::TT_FORWARD);
        gfx::ClearDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage);
        for (const ref_ptr<PowerupRenderModel>& model : models_)
            model->getInstance()->createRenderCommands(0.0f, PowerupRenderJob::kFar);
        const PowerupRenderJob::Framing framing =
            PowerupRenderJob::frame(models_.front()->getSize(), Point3D(0.0f, 0.0f, 0.0f), 1.0f);
        const matrix_t camera = PowerupRenderJob::cameraMatrix(framing);
        renderer->setCameraMatrix(&camera);
        renderer->loadIdentity();
        // A window as many times wider and higher as the atlas has columns: each mesh covers a cell's pixels.
        const float k = static_cast<float>(PowerupRenderModel::kAtlasColumns);
        renderer->setOrtho(-framing.halfWidth * k, framing.halfWidth * k, 0.0f, framing.height * k, 0.0f,
                           PowerupRenderJob::kFar);
        target->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
        target->bind(true);
        target->clear(0.0f, 0.0f, 0.0f, 0.0f);
        gfx::ExecuteDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage, false);
        target->unbind(true);
        gfx::ClearDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage);
        Effect::setEffectType(before);
        renderer->endScene(false);
        glFinish();
    }

    // How many draw commands the 16 meshes make.
    unsigned drawCommands() {
        const Effect::TechniqueType before = Effect::getEffectType();
        Effect::setEffectType(Effect::TT_FORWARD);
        gfx::ClearDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage);
        for (const ref_ptr<PowerupRenderModel>& model : models_)
            model->getInstance()->createRenderCommands(0.0f, PowerupRenderJob::kFar);
        const unsigned n = gfx::CountDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage);
        gfx::ClearDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage);
        Effect::setEffectType(before);
        return n;
    }

private:
    std::filesystem::path work_;
    demo_engine::HeadlessEngine headless_;
    std::string failure_;
    PowerupManager* manager_ = nullptr;
    std::vector<ref_ptr<PowerupRenderModel>> models_;
    std::vector<PowerupRenderJob*> jobs_;
};

void BM_PowerupAtlasByTheJobs(benchmark::State& state) {
    Atlas atlas;
    if (!atlas.failure().empty()) {
        state.SkipWithError(atlas.failure().c_str());
        return;
    }
    for (int i = 0; i < 3; ++i) atlas.refreshByJobs();
    for (auto _ : state) atlas.refreshByJobs();
    state.counters["draw_commands"] = atlas.drawCommands();
}
BENCHMARK(BM_PowerupAtlasByTheJobs)->Unit(benchmark::kMicrosecond);

void BM_PowerupMeshesDrawnDirectly(benchmark::State& state) {
    Atlas atlas;
    if (!atlas.failure().empty()) {
        state.SkipWithError(atlas.failure().c_str());
        return;
    }
    for (int i = 0; i < 3; ++i) atlas.drawDirectly();
    for (auto _ : state) atlas.drawDirectly();
    state.counters["draw_commands"] = atlas.drawCommands();
}
BENCHMARK(BM_PowerupMeshesDrawnDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace
