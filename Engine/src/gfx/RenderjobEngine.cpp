/*
 * Queues planar reflections as render jobs on the scene and creates the targets for reflections
 * and screenshots. A processReflectionMapRendering() call copies the view's matrices into a
 * ReflectionMapRenderPass and adds it to the scene; the pass's prepare() records the scene's draw
 * commands, and execute() replays them mirrored into the target. init() must succeed first, since
 * queueing needs the matrix calculator it creates. While a pass executes, the engine carries the
 * mirror height as its clip value for clipping techniques to read. Both steps switch the shared
 * effect technique type and put it back afterwards.
 */
#include "Engine/gfx/RenderjobEngine.h"

#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectTools.h"
#include "Engine/GraphicsEngine.h"
#include "Engine/Scene3D.h"
#include "Engine/cameras/CameraEngine.h"

namespace {

constexpr float kReflectionClear[4] = {0.227f, 0.28f, 0.31f, 0.0f};
// Stages 1 to 19 are recorded, then replayed as two adjoining ranges, 1 to 3 and 4 to 19. A gap
// between the ranges would leave a stage recorded but not drawn.
constexpr int kFirstColorStage = 1;
constexpr int kLastOpaqueStage = 3;
constexpr int kFirstLateStage = 4;
constexpr int kLastColorStage = 19;
// Selects the techniques that effects register under TT_ENVIRONMENT, as AssetDefaultEffect does
// with its LOD technique.
constexpr Effect::TechniqueType kReflectionTechnique = Effect::TT_ENVIRONMENT;
const ViewportDesc kFullViewport{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

// Mirrors about y = height: translate by (0, -2h, 0), then scale y by -1.
void applyMirroredMatrices(AbstractRenderer* renderer, const matrix_t& camera, const matrix_t& projection,
                           float height) {
    renderer->setCameraMatrix(&camera);
    renderer->loadIdentity();
    renderer->setProjectionMatrix(&projection);
    // With height 2, a point at y = 5 moves to 5 - 4 = 1 and is flipped to -1, which is 2 * 2 - 5,
    // its mirror image. Local transforms reach the point in reverse call order, so the scale is
    // issued before the translation.
    renderer->scaleLocal(Point3D(1.0f, -1.0f, 1.0f));
    renderer->translateLocal(Point3D(0.0f, -2.0f * height, 0.0f));
}

}  // namespace

// execute() dereferences the engine pointer unchecked, so the engine must be non-null and outlive
// the job; a null graphics engine merely means that nothing is recorded.
ReflectionMapRenderPass::ReflectionMapRenderPass(RenderjobEngine* engine, GraphicsEngine* graphics)
    : engine_(engine), graphics_(graphics), recorded_(this) {
    kind_ = KIND_CUSTOM;
}

void ReflectionMapRenderPass::prepare(AbstractRenderer*) {
    // Recording touches the entities and the live draw queues: main thread only.
    content_ = RenderjobEngine::kReflectionPassContent;
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    if (!scene) return;
    // The technique type is shared by all effects, so it is saved here and restored once the
    // recording has been pulled.
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(kReflectionTechnique);
    // Emptying the live queues first keeps commands queued earlier out of the reflection; the pull
    // then collects what this recording added.
    gfx::ClearDrawCommands(kFirstColorStage, kLastColorStage);
    scene->RecordColorScene(content_, camera_.get());
    gfx::PullDrawCommands(kFirstColorStage, kLastColorStage, recorded_.getStages());
    Effect::setEffectType(before);
}

void ReflectionMapRenderPass::execute(AbstractRenderer* renderer) {
    if (!target_ || !renderer) return;
    applyMirroredMatrices(renderer, camera_matrix_, projection_, reflection_height_);
    // The mirrored matrix and the clip height are published before any draw is replayed, because
    // techniques such as AssetMetalTechnique read the height in their Begin().
    engine_->setReflectionMatrix(*renderer->getWorldViewProjectionMatrix());
    engine_->setReflectionClipValue(reflection_height_);

    // The first viewport clears the whole map; each further one only its own region.
    if (viewport_index_ == 0) {
        // When viewports share one map, the job of viewport 0 has to run before the others: this
        // clear covers the full map and would wipe regions already drawn.
        target_->setCurrentTextureIndex(0);
        target_->setViewport(kFullViewport);
        target_->bind(true);
        target_->clear(kReflectionClear[0], kReflectionClear[1], kReflectionClear[2], kReflectionClear[3]);
        target_->unbind(false);
        target_->setViewport(viewport_);
        target_->bind(true);
    } else {
        target_->setViewport(viewport_);
        target_->setCurrentTextureIndex(0);
        target_->bind(true);
        target_->clear(kReflectionClear[0], kReflectionClear[1], kReflectionClear[2], kReflectionClear[3]);
    }

    const Effect::TechniqueType before = Effect::getEffectType();
    // Mirroring one axis reverses the winding of every triangle, so the cull mode is swapped for
    // the replay and set back to CULL_CW after it.
    renderer->setCullMode(CULL_CCW);
    Effect::setEffectType(kReflectionTechnique);
    // Set again after the target has been bound and cleared, so that the replay starts from the
    // mirrored matrices whatever those calls did to the renderer.
    applyMirroredMatrices(renderer, camera_matrix_, projection_, reflection_height_);
    recorded_.playStageRange(kFirstColorStage, kLastOpaqueStage);
    recorded_.playStageRange(kFirstLateStage, kLastColorStage);
    recorded_.getStages().clear();
    Effect::setEffectType(before);
    renderer->setCullMode(CULL_CW);
    target_->unbind(true);
    renderer->defaultStates();
    // Back to the neutral value, so that clipping techniques drawn after this pass do not cut at
    // the mirror height.
    engine_->setReflectionClipValue(RenderjobEngine::kNoClipValue);
    // Drops the pass's reference to the target; another execute() would return at its first check.
    target_ = nullptr;
}

RenderjobEngine::RenderjobEngine(GraphicsEngine* graphics) : graphics_(graphics) {}

RenderjobEngine::~RenderjobEngine() = default;

bool RenderjobEngine::init() {
    reflection_map_ = nullptr;
    AbstractRenderer* renderer = graphics_ ? graphics_->getRenderer() : nullptr;
    if (!renderer) {
        LOG_ERROR(Log::GFX, "the render-job engine has no renderer");
        return false;
    }
    // Both queueing functions refuse to work without this calculator, so failing to create it
    // makes init() fail.
    camera_matrix_calculator_ = renderer->createCameraMatrixCalculator();
    return camera_matrix_calculator_.get() != nullptr;
}

namespace {
// A colour target of the one-off renders: 32-bit ARGB with a 32-bit depth
// buffer, resolved into its textures; empty, logged, when it cannot be made.
ref_ptr<AbstractRenderTarget> makeJobTarget(GraphicsEngine* graphics, const char* name, int width, int height,
                                            int textures) {
    AbstractRenderer* renderer = graphics ? graphics->getRenderer() : nullptr;
    // The signed sizes are checked before the casts below, where a width of -1 would turn into
    // 4294967295.
    if (!renderer || width <= 0 || height <= 0) {
        LOG_ERROR(Log::GFX, std::string("cannot create the render target \"") + name + "\" of " +
                                std::to_string(width) + " x " + std::to_string(height));
        return ref_ptr<AbstractRenderTarget>();
    }
    ref_ptr<AbstractRenderTarget> target = renderer->createRenderTarget();
    if (!target) return target;
    RenderTargetDesc desc(name);
    desc.has_depth = true;
    desc.num_textures = textures;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.resolve = true;
    desc.target = Texture::TARGET_RENDER_COLOR;
    desc.color_format = Texture::FORMAT_RGBA8;
    desc.depth_format = Texture::FORMAT_DEPTH32;
    desc.multisample = 0;
    if (!target->create(desc)) {
        LOG_ERROR(Log::GFX, std::string("the render target \"") + name + "\" could not be created");
    }
    return target;
}
}  // namespace

void RenderjobEngine::createReflectionMap(int width, int height) {
    // The result is assigned even when it is empty, so a call with a zero size releases the
    // previous map and leaves none.
    reflection_map_ = makeJobTarget(graphics_, "reflection_target", width, height, 1);
}

void RenderjobEngine::createScreenshotMap(int width, int height) {
    const bool deferred = graphics_ && graphics_->getRenderMode() == RENDER_MODE_DEFERRED;
    screenshot_map_ = makeJobTarget(graphics_, "screenshot_map_a", width, height,
                                    deferred ? kDeferredScreenshotTextures : kScreenshotTextures);
}

// Does the same mirroring as applyMirroredMatrices(), but on a calculator, so the matrix is
// available at once without touching the renderer's state.
matrix_t RenderjobEngine::mirroredWorldViewProjection(CameraMatrixCalculator& calc, const matrix_t& camera,
                                                      const matrix_t& projection, float height) {
    calc.setCameraMatrix(&camera);
    calc.loadIdentity();
    calc.setProjectionMatrix(projection);
    calc.scaleLocal(Point3D(1.0f, -1.0f, 1.0f));
    calc.translateLocal(Point3D(0.0f, -2.0f * height, 0.0f));
    // Copied by value before the calculator is reset; the reset leaves it with the plain camera
    // and projection rather than the mirrored transform.
    const matrix_t result = *calc.getWorldViewProjectionMatrix();
    calc.setCameraMatrix(&camera);
    calc.loadIdentity();
    calc.setProjectionMatrix(projection);
    return result;
}

// Reflects the viewport of the current effect job about the horizontal plane at point.y; the other
// coordinates of the point are not used.
void RenderjobEngine::processReflectionMapRendering(ref_ptr<AbstractRenderTarget> target, const Point3D& point,
                                                    const Point3D&) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    CameraEngine* cameras = scene ? scene->getCameraEngine() : nullptr;
    if (!scene || !cameras || !camera_matrix_calculator_ || !Effect::Tools()) {
        LOG_ERROR(Log::GFX, "a reflection cannot be queued before the render-job engine is set up");
        return;
    }
    const int viewport = Effect::Tools()->getCurrentJobIndex();
    ref_ptr<AbstractCamera> source = cameras->GetViewportCamera(viewport);
    if (!source) {
        LOG_ERROR(Log::GFX, "viewport " + std::to_string(viewport) + " has no camera to reflect");
        return;
    }
    const matrix_t camera = source->GetCameraMatrix();
    // Read from the shared calculator, whereas the other overload takes the projection from the
    // source camera.
    const matrix_t projection = *camera_matrix_calculator_->getProjectionMatrix();

    // The job gets a camera of its own, built from the matrices and field of view at queueing
    // time. The frustum is derived from the projection, so that has to be set first.
    ref_ptr<RenderjobCam> cam(new RenderjobCam());
    cam->SetCameraMatrix(camera);
    cam->SetProjectionMatrix(projection);
    cam->setFOV(source->getFOV());
    cam->CalculateFrustumFromProjectionMatrix();

    ReflectionMapRenderPass* job = new ReflectionMapRenderPass(this, graphics_);
    job->target_ = target;
    job->camera_matrix_ = camera;
    job->projection_ = projection;
    job->reflection_height_ = point.y;
    job->camera_ = ref_ptr<AbstractCamera>(cam.get());
    scene->addRenderJob(job, Scene3D::RJS_DEFAULT);
}

// Fills in the caller's reflection matrix right away, before the job has run. On either early
// return the matrix is left as it was.
void RenderjobEngine::processReflectionMapRendering(ref_ptr<AbstractRenderTarget> target, float height,
                                                    matrix_t& reflection, const Point3D&, unsigned viewport) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    CameraEngine* cameras = scene ? scene->getCameraEngine() : nullptr;
    if (!scene || !cameras || !camera_matrix_calculator_) {
        LOG_ERROR(Log::GFX, "a reflection cannot be queued before the render-job engine is set up");
        return;
    }
    ref_ptr<AbstractCamera> source = cameras->GetViewportCamera(static_cast<int>(viewport));
    if (!source) {
        LOG_ERROR(Log::GFX, "viewport " + std::to_string(viewport) + " has no camera to reflect");
        return;
    }
    const matrix_t camera = source->GetCameraMatrix();
    const matrix_t projection = source->GetProjectionMatrix();
    reflection = mirroredWorldViewProjection(*camera_matrix_calculator_, camera, projection, height);

    ref_ptr<RenderjobCam> cam(new RenderjobCam());
    cam->SetCameraMatrix(camera);
    cam->SetProjectionMatrix(projection);
    cam->setFOV(source->getFOV());
    cam->CalculateFrustumFromProjectionMatrix();

    ReflectionMapRenderPass* job = new ReflectionMapRenderPass(this, graphics_);
    job->target_ = target;
    job->camera_matrix_ = camera;
    job->projection_ = projection;
    job->reflection_height_ = height;
    job->camera_ = ref_ptr<AbstractCamera>(cam.get());
    job->content_ = kViewportReflectionContent;
    // Index 0 makes execute() clear the whole map; a higher index clears only the region given by
    // the viewport below.
    job->viewport_index_ = static_cast<int32_t>(viewport);
    job->viewport_ = graphics_->GetViewport(static_cast<int>(viewport));
    scene->addRenderJob(job, Scene3D::RJS_DEFAULT);
}
