// What refreshing the power-up atlas costs: the 16 impostor models' render
// jobs, each recording its mesh and drawing it into its own cell under its own
// camera, against drawing the same 16 meshes once, directly, into the whole
// atlas target in one pass, each as large as in its cell and where its cell
// lies. Both on the headless GL device, each iteration ending when GL has
// finished, with the game's power-up meshes. Each reports how many samples it
// shades: the direct draw cuts each mesh to its cell with a scissor rectangle,
// as a job's viewport does, so both shade the same samples.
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
#include "RendererDX9/RendererXBox.h"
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
        directPoses_ = posesForTheDirectDraw();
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
        usePoses(jobPoses_);
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        renderer->beginScene();
        if (counting_) glBeginQuery(GL_SAMPLES_PASSED, counting_);
        for (PowerupRenderJob* job : jobs_) {
            job->prepare(renderer);
            job->execute(renderer);
        }
        if (counting_) glEndQuery(GL_SAMPLES_PASSED);
        renderer->endScene(false);
        glFinish();
    }

    // The same meshes drawn once into the whole target under one camera.
    void drawDirectly() {
        usePoses(directPoses_);
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        renderer->beginScene();
        ref_ptr<AbstractRenderTarget> target = manager_->getPowerupRenderTarget();
        const Effect::TechniqueType before = Effect::getEffectType();
        Effect::setEffectType(Effect::TT_FORWARD);
        setDirectCamera(renderer);
        target->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
        target->bind(true);
        target->clear(0.0f, 0.0f, 0.0f, 0.0f);
        if (counting_) glBeginQuery(GL_SAMPLES_PASSED, counting_);
        // Each mesh cut to its cell, as a job's viewport cuts it: what overhangs is not shaded by either way.
        IDirect3DDevice9Ex* device = static_cast<RendererXBox*>(renderer)->getDevice();
        const RenderTargetDesc& desc = target->getDesc();
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        for (const ref_ptr<PowerupRenderModel>& model : models_) {
            const PowerupRenderModel::AtlasRect& cell = model->getAtlasRect();
            const RECT rect{static_cast<LONG>(cell.u * desc.width + 0.5f),
                            static_cast<LONG>(cell.v * desc.height + 0.5f),
                            static_cast<LONG>((cell.u + cell.width) * desc.width + 0.5f),
                            static_cast<LONG>((cell.v + cell.height) * desc.height + 0.5f)};
            device->SetScissorRect(&rect);
            gfx::ClearDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage);
            model->getInstance()->createRenderCommands(0.0f, PowerupRenderJob::kFar);
            gfx::ExecuteDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage, false);
        }
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        if (counting_) glEndQuery(GL_SAMPLES_PASSED);
        target->unbind(true);
        gfx::ClearDrawCommands(PowerupRenderJob::kFirstStage, PowerupRenderJob::kLastStage);
        Effect::setEffectType(before);
        renderer->endScene(false);
        glFinish();
    }

    // How many samples one refresh by the jobs or one direct draw shades (passes the depth test), counted by GL
    // outside the timed runs.
    unsigned samplesShaded(bool byTheJobs) {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        renderer->beginScene();
        glGenQueries(1, &counting_);
        renderer->endScene(false);
        byTheJobs ? refreshByJobs() : drawDirectly();
        renderer->beginScene();
        GLuint samples = 0;
        glGetQueryObjectuiv(counting_, GL_QUERY_RESULT, &samples);
        glDeleteQueries(1, &counting_);
        counting_ = 0;
        renderer->endScene(false);
        return samples;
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
    void setDirectCamera(AbstractRenderer* renderer) const {
        const PowerupRenderJob::Framing framing =
            PowerupRenderJob::frame(models_.front()->getSize(), Point3D(0.0f, 0.0f, 0.0f), 1.0f);
        const matrix_t camera = PowerupRenderJob::cameraMatrix(framing);
        renderer->setCameraMatrix(&camera);
        renderer->loadIdentity();
        // A window as many times wider and higher as the atlas has columns.
        const float k = static_cast<float>(PowerupRenderModel::kAtlasColumns);
        renderer->setOrtho(-framing.halfWidth * k, framing.halfWidth * k, 0.0f, framing.height * k, 0.0f,
                           PowerupRenderJob::kFar);
    }

    // Each mesh's pose for the direct draw: its job's camera, projection and cell carried into the one camera and
    // window of the direct draw, so that every mesh covers the pixels it covers in its cell whatever its size
    // (world x job's view and projection x cell placement x inverse of the direct view and projection).
    std::vector<matrix_t> posesForTheDirectDraw() {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        const matrix_t savedProjection = *renderer->getProjectionMatrix();
        const matrix_t savedCamera = *renderer->getCameraMatrix();
        setDirectCamera(renderer);
        matrix_t fromDirect;
        MatrixInverse(fromDirect, *renderer->getViewProjectionMatrix());
        std::vector<matrix_t> poses;
        for (const ref_ptr<PowerupRenderModel>& model : models_) {
            const matrix_t pose = model->getInstance()->getPose();
            jobPoses_.push_back(pose);
            const PowerupRenderJob::Framing own = PowerupRenderJob::frame(model->getSize(), pose.getTrans(), 1.0f);
            const matrix_t camera = PowerupRenderJob::cameraMatrix(own);
            renderer->setCameraMatrix(&camera);
            renderer->setOrtho(-own.halfWidth, own.halfWidth, 0.0f, own.height, 0.0f, PowerupRenderJob::kFar);
            // The cell's viewport: the whole target's clip space shrunk to the cell, rows counted from the top.
            const PowerupRenderModel::AtlasRect& cell = model->getAtlasRect();
            matrix_t toCell;
            toCell.m[0] = cell.width;
            toCell.m[5] = cell.height;
            toCell.m[12] = 2.0f * cell.u + cell.width - 1.0f;
            toCell.m[13] = 1.0f - 2.0f * cell.v - cell.height;
            // The right operand of a product acts first on the row vectors.
            poses.push_back(fromDirect * (toCell * (*renderer->getViewProjectionMatrix() * pose)));
        }
        renderer->setCameraMatrix(&savedCamera);
        renderer->setProjectionMatrix(&savedProjection);
        return poses;
    }

    // Set once per way of drawing, outside the timed work.
    void usePoses(const std::vector<matrix_t>& poses) {
        if (posed_ == &poses) return;
        for (size_t n = 0; n < models_.size() && n < poses.size(); ++n) models_[n]->getInstance()->setPose(poses[n]);
        posed_ = &poses;
    }

    std::filesystem::path work_;
    demo_engine::HeadlessEngine headless_;
    std::string failure_;
    PowerupManager* manager_ = nullptr;
    std::vector<ref_ptr<PowerupRenderModel>> models_;
    std::vector<PowerupRenderJob*> jobs_;
    std::vector<matrix_t> jobPoses_, directPoses_;
    const std::vector<matrix_t>* posed_ = nullptr;
    GLuint counting_ = 0;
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
    state.counters["samples"] = atlas.samplesShaded(true);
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
    state.counters["samples"] = atlas.samplesShaded(false);
}
BENCHMARK(BM_PowerupMeshesDrawnDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace
