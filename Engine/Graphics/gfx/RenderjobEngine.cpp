/*
 * Queues extra renders on the scene beside the frame's views and draws them when the scene plays
 * its jobs back. The process methods of RenderjobEngine take the camera and matrices, fill a job
 * object and hand it to addRenderJob. The scene passes then work in two steps: prepare records
 * draw commands under one technique into recorded_, and execute replays them into the target.
 * Texture jobs have only an execute, which runs a single effect command. Run init first: it makes
 * the matrix calculator that planar and top-down requests need, and installs the texture hooks.
 * Passes hand back the reflection matrix, clip value and screenshot flag through the engine.
 */
#include "Graphics/gfx/RenderjobEngine.h"

#include "Kernel/Log.h"
#include "Renderer/EffectTools.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "RendererDX9/Texture2XBox.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/TextureCompressionEffect.h"
#include "Graphics/gfx/techniques/post/TextureMipMapEffect.h"

namespace {

constexpr float kReflectionClear[4] = {0.227f, 0.28f, 0.31f, 0.0f};
// Stages 1 to 3 and 4 to 19 join without a gap, so replaying the two ranges in turn covers all the
// colour stages. Move both inner bounds together, or a stage is skipped or drawn twice.
constexpr int kRenderjobEngineFirstColorStage = 1;
constexpr int kRenderjobEngineLastOpaqueStage = 3;
constexpr int kRenderjobEngineFirstLateStage = 4;
constexpr int kRenderjobEngineLastColorStage = 19;
constexpr Effect::TechniqueType kReflectionTechnique = Effect::TT_ENVIRONMENT;
const ViewportDesc kRenderjobEngineFullViewport{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// These bounds are what prepare clears and pulls for the deferred reflection. The ranges listed in
// its execute must cover the same 5 to 17, otherwise recorded commands are dropped without being
// drawn.
constexpr int kFirstDeferredReflectionStage = 5;
constexpr int kLastDeferredReflectionStage = 17;
// The forward path needs two colour textures because it draws the scene into texture 1 and the
// fogged picture into texture 0.
constexpr int kForwardScreenshotTextures = 2;
constexpr int kDeferredScreenshotTextures = 4;
// The light stages follow directly after the last colour stage, 19, but are replayed separately,
// once the multi-target pass has ended.
constexpr int kRenderjobEngineFirstLightStage = 20;
constexpr int kRenderjobEngineLastLightStage = 22;
constexpr const char* kOrthogonalFog = "PostFogRenderEffect";
// The terrain detail refreshed for a top-down render.
const AABB kOrthogonalDetailBox(Point3D(-2048.0f, -1024.0f, -2048.0f), Point3D(2048.0f, 1024.0f, 2048.0f));

// The order of the arguments sets the sign: swapping a and b gives the opposite vector, which
// would flip the sideways axis of the top-down camera.
Point3D renderjobEngineCross(const Point3D& a, const Point3D& b) {
    return Point3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Gives a target with depth and the asked number of RGBA8 textures, without multisampling. The
// result is null only when the renderer returns no target object; a failed create is logged and
// the object is still returned, so a non-null result does not prove that its textures exist.
ref_ptr<AbstractRenderTarget> renderjobEngineMakeTarget(AbstractRenderer* renderer, const char* name, int width,
                                                        int height, int textures) {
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
    if (!target->create(desc))
        LOG_ERROR(Log::GFX, std::string("the render target \"") + name + "\" could not be created");
    return target;
}

void applyMatrices(AbstractRenderer* renderer, const matrix_t& camera, const matrix_t& projection) {
    renderer->setCameraMatrix(&camera);
    renderer->loadIdentity();
    renderer->setProjectionMatrix(&projection);
}

// Mirrors about y = height: translate by (0, -2h, 0), then scale y by -1.
void applyMirroredMatrices(AbstractRenderer* renderer, const matrix_t& camera, const matrix_t& projection,
                           float height) {
    renderer->setCameraMatrix(&camera);
    renderer->loadIdentity();
    renderer->setProjectionMatrix(&projection);
    // The scale is issued first but acts on a point last, which gives y' = 2h - y. With height 10,
    // a point at y = 13 is moved to -7 and then flipped to 7, as far below the plane as it was
    // above. Swapping the two calls would mirror about another height.
    renderer->scaleLocal(Point3D(1.0f, -1.0f, 1.0f));
    renderer->translateLocal(Point3D(0.0f, -2.0f * height, 0.0f));
}

// The engine the textures' own compression and mip updates queue on.
RenderjobEngine* g_textureJobEngine = nullptr;

// Plain functions are needed because the texture class takes function pointers, so the engine is
// found through the global. With no engine registered the request is dropped silently.
void queueCompression(ref_ptr<Texture2> source, ref_ptr<Texture2> destination, Texture::EFormat format) {
    if (g_textureJobEngine) g_textureJobEngine->processTextureCompression(source, destination, format);
}

void queueMipMapUpdate(ref_ptr<Texture2> source, ref_ptr<Texture2> destination) {
    if (g_textureJobEngine) g_textureJobEngine->processTextureMipMapUpdate(source, destination);
}

// One command without geometry on the effect's forward technique, executed at once.
void runTextureEffect(Effect* effect) {
    // The technique type is shared by all effects, so it is put back afterwards; otherwise
    // whatever is drawn after the texture job would pick the forward technique.
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(Effect::TT_FORWARD);
    // A command that the effect refuses is not executed, and nothing is reported.
    if (effect->addDrawCommand(nullptr, EffectParams())) effect->executeDrawCommands();
    Effect::setEffectType(before);
}

}  // namespace

ReflectionMapDeferredRenderPass::ReflectionMapDeferredRenderPass(GraphicsEngine* graphics)
    : graphics_(graphics), recorded_(this) {
    kind_ = KIND_CUSTOM;
}

void ReflectionMapDeferredRenderPass::prepare(AbstractRenderer*) {
    // Recording touches the entities and the live draw queues: main thread only.
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    // Without a target nothing is recorded, which matches execute: it also draws nothing then.
    if (!scene || !target_) return;
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(Effect::TT_DEFERRED_REFLECTION);
    // The live queues are emptied first so that commands left by another recording do not end up
    // in this job. The technique must already be set at this point, since the scene records under
    // the current one.
    gfx::ClearDrawCommands(kFirstDeferredReflectionStage, kLastDeferredReflectionStage);
    scene->RecordColorScene(RenderjobEngine::kMeshSceneContent, camera_.get());
    gfx::PullDrawCommands(kFirstDeferredReflectionStage, kLastDeferredReflectionStage, recorded_.getStages());
    Effect::setEffectType(before);
}

void ReflectionMapDeferredRenderPass::execute(AbstractRenderer* renderer) {
    // A job that cannot draw still drops its recording, so no commands stay behind in it.
    if (!target_ || !renderer) {
        recorded_.getStages().clear();
        return;
    }
    applyMatrices(renderer, camera_matrix_, projection_);
    target_->setViewport(viewport_);
    target_->bind(true);
    target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
    // The ranges of the deferred reflection techniques, in their order.
    static const int kRanges[][2] = {{5, 10}, {11, 11}, {12, 12}, {13, 17}};
    for (const auto& range : kRanges) recorded_.playStageRange(range[0], range[1]);
    recorded_.getStages().clear();
    // Unlike the other passes, this one does not restore the technique it found; it leaves the
    // deferred technique set for what follows.
    Effect::setEffectType(Effect::TT_DEFERRED);
    target_->unbind(true);
}

OrthogonalSceneRenderPass::OrthogonalSceneRenderPass(RenderjobEngine* engine, GraphicsEngine* graphics)
    : engine_(engine), graphics_(graphics), recorded_(this) {
    kind_ = KIND_CUSTOM;
}

void OrthogonalSceneRenderPass::prepare(AbstractRenderer*) {
    // Recording touches the entities and the live draw queues: main thread only.
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    if (!scene || !target_) return;
    const bool deferred = graphics_->getRenderMode() == RENDER_MODE_DEFERRED;
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(deferred ? Effect::TT_DEFERRED : Effect::TT_FORWARD);
    gfx::ClearDrawCommands(kRenderjobEngineFirstColorStage, kRenderjobEngineLastColorStage);
    scene->RecordColorScene(content_, camera_.get());
    // The deferred mode also takes light stages 20 to 22, which execute replays after the colour
    // stages. In the forward mode the recording ends at stage 19.
    gfx::PullDrawCommands(kRenderjobEngineFirstColorStage,
                          deferred ? kRenderjobEngineLastLightStage : kRenderjobEngineLastColorStage,
                          recorded_.getStages());
    Effect::setEffectType(before);
}

void OrthogonalSceneRenderPass::execute(AbstractRenderer* renderer) {
    if (!target_ || !renderer) {
        recorded_.getStages().clear();
        return;
    }
    // Copied by value, because the next call replaces the renderer's camera matrix and the old one
    // is needed again at the end.
    const matrix_t remembered = *renderer->getCameraMatrix();
    applyMatrices(renderer, camera_matrix_, projection_);
    target_->setViewport(viewport_);
    if (AbstractTerrain::current_terrain_)
        AbstractTerrain::current_terrain_->updateTerrainDetailTexture(kOrthogonalDetailBox);

    const Effect::TechniqueType before = Effect::getEffectType();
    auto* post = graphics_ ? dynamic_cast<PostEffectEngine*>(graphics_->getPostEffectEngine()) : nullptr;
    // The path follows the render mode at the time of drawing, while prepare chose its technique
    // from the mode at recording. Both must agree, or the recorded commands do not suit the target
    // setup. Without a graphics engine the forward path is taken.
    if (!graphics_ || graphics_->getRenderMode() != RENDER_MODE_DEFERRED) {
        target_->setCurrentTextureIndex(1);
        target_->bind(true);
        target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
        Effect::setEffectType(Effect::TT_FORWARD);
        recorded_.playStageRange(kRenderjobEngineFirstColorStage, kRenderjobEngineLastColorStage);
        target_->unbind(true);
        // The scene's depth and colour are published in these statics before the fog effect runs.
        // Texture 1 is the source and texture 0 the destination, so the effect does not write to
        // the colour texture published as its input.
        PostEffectEngine::last_screen_depth_ = target_->getDepthTexture();
        PostEffectEngine::last_screen_color_ = target_->getTexture(1);
        applyMatrices(renderer, camera_matrix_, projection_);
        // The fogged image goes into texture 0.
        target_->setCurrentTextureIndex(0);
        target_->bind(true);
        target_->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        // Without a post effect engine of this type texture 0 stays at its cleared value of zero,
        // and the scene is found only in texture 1.
        if (post) post->renderPostEffect(kOrthogonalFog);
        target_->unbind(true);
    } else {
        // Multi-target output is switched on before the bind, so that the colour stages fill the
        // G-buffer textures.
        target_->setCurrentTextureIndex(0);
        target_->beginMRT();
        target_->bind(true);
        target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
        Effect::setEffectType(Effect::TT_DEFERRED);
        recorded_.playStageRange(kRenderjobEngineFirstColorStage, kRenderjobEngineLastColorStage);
        // Multi-target output ends here while the target stays bound, so the light stages are
        // drawn after the G-buffer is complete.
        target_->endMRT();
        recorded_.playStageRange(kRenderjobEngineFirstLightStage, kRenderjobEngineLastLightStage);
        target_->unbind(true);
        PostEffectEngine::last_screen_depth_ = target_->getDepthTexture();
        PostEffectEngine::last_screen_color_ = target_->getTexture(0);
        applyMatrices(renderer, camera_matrix_, projection_);
    }
    recorded_.getStages().clear();
    Effect::setEffectType(before);
    // Puts back the camera matrix found on entry, paired with this job's projection.
    applyMatrices(renderer, remembered, projection_);
    // Raised last, after the target has been unbound, so code that checks the flag does not take a
    // half-drawn map for a finished one. An early return above leaves the flag as it was.
    engine_->setScreenshotMapAvailable(true);
}

TextureCompressionRenderJob::TextureCompressionRenderJob() {
    kind_ = KIND_CUSTOM;
    // The content value is a bit mask of entity render stages: 16 is 1 << 4, which stands for
    // stage 4.
    content_ = RenderjobEngine::kTextureJobContent;
}

TextureCompressionRenderJob::~TextureCompressionRenderJob() {
    source_texture_ = nullptr;
    destination_texture_ = nullptr;
}

void TextureCompressionRenderJob::execute(AbstractRenderer*) {
    // Looked up once; a rebuilt registry is looked up again.
    static Effect* effect = nullptr;
    static uint32_t generation = 0;
    // The cached pointer belongs to one generation of the registry and must not be used after a
    // rebuild. A failed lookup leaves it null, so each later job tries again.
    if (!effect || generation != gfx::GetRegistryGeneration()) {
        effect = gfx::GetEffect(kEffectName);
        generation = gfx::GetRegistryGeneration();
    }
    if (!effect) {
        LOG_ERROR(Log::GFX, std::string("no \"") + kEffectName + "\" is registered: the texture is not compressed");
        return;
    }
    TextureCompressionEffect::setSourceTexture(source_texture_);
    TextureCompressionEffect::setDestinationTexture(destination_texture_);
    runTextureEffect(effect);
    // The effect holds its textures in static members. Clearing them keeps the effect from
    // referring to this job's textures after the job is done.
    TextureCompressionEffect::setSourceTexture(nullptr);
    TextureCompressionEffect::setDestinationTexture(nullptr);
}

TextureMipMapUpdateRenderJob::TextureMipMapUpdateRenderJob() {
    kind_ = KIND_CUSTOM;
    content_ = RenderjobEngine::kTextureJobContent;
}

TextureMipMapUpdateRenderJob::~TextureMipMapUpdateRenderJob() {
    source_texture_ = nullptr;
    destination_texture_ = nullptr;
}

void TextureMipMapUpdateRenderJob::execute(AbstractRenderer*) {
    // Looked up on each run, so no pointer can outlive a rebuild of the registry.
    Effect* effect = gfx::GetEffect(kEffectName);
    if (!effect) {
        LOG_ERROR(Log::GFX, std::string("no \"") + kEffectName + "\" is registered: the mip levels are not updated");
        return;
    }
    TextureMipMapEffect::setSourceTexture(source_texture_);
    TextureMipMapEffect::setDestinationTexture(destination_texture_);
    runTextureEffect(effect);
    TextureMipMapEffect::setSourceTexture(nullptr);
    TextureMipMapEffect::setDestinationTexture(nullptr);
}

ReflectionMapRenderPass::ReflectionMapRenderPass(RenderjobEngine* engine, GraphicsEngine* graphics)
    : engine_(engine), graphics_(graphics), recorded_(this) {
    kind_ = KIND_CUSTOM;
}

void ReflectionMapRenderPass::prepare(AbstractRenderer*) {
    // Recording touches the entities and the live draw queues: main thread only.
    content_ = RenderjobEngine::kReflectionPassContent;
    // Setting content_ above replaces whatever the job was queued with. The mask 0x54 is 64 + 16 +
    // 4, that is bits 6, 4 and 2, so both ways of queuing a reflection record the same stages.
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    if (!scene) return;
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(kReflectionTechnique);
    gfx::ClearDrawCommands(kRenderjobEngineFirstColorStage, kRenderjobEngineLastColorStage);
    scene->RecordColorScene(content_, camera_.get());
    gfx::PullDrawCommands(kRenderjobEngineFirstColorStage, kRenderjobEngineLastColorStage, recorded_.getStages());
    Effect::setEffectType(before);
}

void ReflectionMapRenderPass::execute(AbstractRenderer* renderer) {
    if (!target_ || !renderer) return;
    applyMirroredMatrices(renderer, camera_matrix_, projection_, reflection_height_);
    // Read back from the renderer after the mirrored matrices are set, so techniques that sample
    // the map project with the transform it is drawn with.
    engine_->setReflectionMatrix(*renderer->getWorldViewProjectionMatrix());
    engine_->setReflectionClipValue(reflection_height_);

    // The first viewport clears the whole map; each further one only its own region.
    if (viewport_index_ == 0) {
        // The job of viewport 0 has to run before those of the other viewports that share the
        // target, because its full clear would wipe regions already drawn. The target is bound
        // again afterwards so that drawing is limited to the job's own viewport.
        target_->setCurrentTextureIndex(0);
        target_->setViewport(kRenderjobEngineFullViewport);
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
    // the replay and set back to CULL_CW after it. Without the swap the front faces would be
    // culled.
    renderer->setCullMode(CULL_CCW);
    Effect::setEffectType(kReflectionTechnique);
    applyMirroredMatrices(renderer, camera_matrix_, projection_, reflection_height_);
    recorded_.playStageRange(kRenderjobEngineFirstColorStage, kRenderjobEngineLastOpaqueStage);
    recorded_.playStageRange(kRenderjobEngineFirstLateStage, kRenderjobEngineLastColorStage);
    recorded_.getStages().clear();
    Effect::setEffectType(before);
    renderer->setCullMode(CULL_CW);
    target_->unbind(true);
    renderer->defaultStates();
    // Techniques read the clip value from the engine, so it has to return to -2000 before other
    // views are drawn; otherwise they would go on clipping at this plane.
    engine_->setReflectionClipValue(RenderjobEngine::kNoClipValue);
    // Releases the job's hold on the target. A second execute would return at the top.
    target_ = nullptr;
}

RenderjobEngine::RenderjobEngine(GraphicsEngine* graphics) : graphics_(graphics) {}

RenderjobEngine::~RenderjobEngine() {
    // The engine that ran init last owns the hooks. An older engine destroyed later must leave
    // them alone, or the newer one would stop receiving texture requests.
    if (g_textureJobEngine != this) return;
    g_textureJobEngine = nullptr;
    Texture2XBox::setRenderJobHooks(nullptr, nullptr);
}

// Can be run again: it drops the present reflection map and makes a new calculator. Without a
// renderer it fails after dropping the map but before touching the hooks.
bool RenderjobEngine::init() {
    reflection_map_ = nullptr;
    AbstractRenderer* renderer = graphics_ ? graphics_->getRenderer() : nullptr;
    if (!renderer) {
        LOG_ERROR(Log::GFX, "the render-job engine has no renderer");
        return false;
    }
    camera_matrix_calculator_ = renderer->createCameraMatrixCalculator();
    g_textureJobEngine = this;
    // The hooks are installed even when no calculator could be made and init returns false;
    // texture jobs need only the scene.
    Texture2XBox::setRenderJobHooks(&queueCompression, &queueMipMapUpdate);
    return camera_matrix_calculator_.get() != nullptr;
}

void RenderjobEngine::createReflectionMap(int width, int height) {
    AbstractRenderer* renderer = graphics_ ? graphics_->getRenderer() : nullptr;
    // Sizes of zero or less are refused before the member is assigned, so an existing map is kept.
    if (!renderer || width <= 0 || height <= 0) {
        LOG_ERROR(Log::GFX,
                  "cannot create a reflection map of " + std::to_string(width) + " x " + std::to_string(height));
        return;
    }
    reflection_map_ = renderjobEngineMakeTarget(renderer, "reflection_target", width, height, 1);
}

void RenderjobEngine::createScreenshotMap(int width, int height) {
    AbstractRenderer* renderer = graphics_ ? graphics_->getRenderer() : nullptr;
    if (!renderer || width <= 0 || height <= 0) {
        LOG_ERROR(Log::GFX, "cannot create the screenshot map \"screenshot_map_a\" of " + std::to_string(width) +
                                " x " + std::to_string(height));
        return;
    }
    // The number of textures is fixed here from the current mode, while OrthogonalSceneRenderPass
    // picks its path when it draws. A change from forward to deferred therefore calls for a new
    // map.
    const bool deferred = graphics_->getRenderMode() == RENDER_MODE_DEFERRED;
    screenshot_map_ = renderjobEngineMakeTarget(renderer, "screenshot_map_a", width, height,
                                                deferred ? kDeferredScreenshotTextures : kForwardScreenshotTextures);
}

matrix_t RenderjobEngine::mirroredWorldViewProjection(CameraMatrixCalculator& calc, const matrix_t& camera,
                                                      const matrix_t& projection, float height) {
    // Same order of calls as applyMirroredMatrices, so the matrix given to the caller equals the
    // one the pass later sets on the renderer. Change both together.
    calc.setCameraMatrix(&camera);
    calc.loadIdentity();
    calc.setProjectionMatrix(projection);
    calc.scaleLocal(Point3D(1.0f, -1.0f, 1.0f));
    calc.translateLocal(Point3D(0.0f, -2.0f * height, 0.0f));
    // Copied before the calculator is reset below, since the pointer refers to a matrix that the
    // calculator goes on changing.
    const matrix_t result = *calc.getWorldViewProjectionMatrix();
    // The calculator is shared by the engine's requests. It is left with the plain camera and
    // projection, so the mirror does not leak into the next user.
    calc.setCameraMatrix(&camera);
    calc.loadIdentity();
    calc.setProjectionMatrix(projection);
    return result;
}

void RenderjobEngine::processReflectionMapRendering(ref_ptr<AbstractRenderTarget> target, float height,
                                                    matrix_t& reflection, const Point3D&, unsigned viewport) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    CameraEngine* cameras = scene ? scene->getCameraEngine() : nullptr;
    // On this and the next early return the caller's reflection matrix is left untouched.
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
    // The caller gets the matrix at once, at queuing time, whereas the engine's own reflection
    // matrix changes only when the job is executed.
    reflection = mirroredWorldViewProjection(*camera_matrix_calculator_, camera, projection, height);

    // The job gets a camera of its own, whose FrameMove does nothing. It keeps the matrices of
    // this moment even if the viewport's camera moves before the job is recorded.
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
    job->viewport_index_ = static_cast<int32_t>(viewport);
    job->viewport_ = graphics_->GetViewport(static_cast<int>(viewport));
    scene->addRenderJob(job, Scene3D::RJS_DEFAULT);
}

void RenderjobEngine::processTextureCompression(ref_ptr<Texture2> source, ref_ptr<Texture2> destination,
                                                Texture::EFormat format) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    if (!scene) {
        LOG_ERROR(Log::GFX, "a texture compression cannot be queued without a scene");
        return;
    }
    // Only queued here: the destination has no new content until the scene has executed the job.
    TextureCompressionRenderJob* job = new TextureCompressionRenderJob();
    job->source_texture_ = source;
    job->destination_texture_ = destination;
    job->requested_format_ = format;
    scene->addRenderJob(job, Scene3D::RJS_DEFAULT);
}

void RenderjobEngine::processTextureMipMapUpdate(ref_ptr<Texture2> source, ref_ptr<Texture2> destination) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    if (!scene) {
        LOG_ERROR(Log::GFX, "a mip-map update cannot be queued without a scene");
        return;
    }
    TextureMipMapUpdateRenderJob* job = new TextureMipMapUpdateRenderJob();
    job->source_texture_ = source;
    job->destination_texture_ = destination;
    scene->addRenderJob(job, Scene3D::RJS_DEFAULT);
}

void RenderjobEngine::processReflectionMapRendering(ref_ptr<AbstractRenderTarget> target, const Point3D& point,
                                                    const Point3D&) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    CameraEngine* cameras = scene ? scene->getCameraEngine() : nullptr;
    EffectTools* tools = Effect::Tools();
    if (!scene || !cameras || !camera_matrix_calculator_) {
        LOG_ERROR(Log::GFX, "a reflection cannot be queued before the render-job engine is set up");
        return;
    }
    // Without effect tools the camera of viewport 0 is used.
    const int job = tools ? tools->getCurrentJobIndex() : 0;
    ref_ptr<AbstractCamera> source = cameras->GetViewportCamera(job);
    if (!source) {
        LOG_ERROR(Log::GFX, "the current render job " + std::to_string(job) + " has no camera to reflect");
        return;
    }
    const matrix_t camera = source->GetCameraMatrix();
    // The projection is not the source camera's but the one last left in the shared calculator, by
    // a mirrored request or by a top-down one.
    const matrix_t projection = *camera_matrix_calculator_->getProjectionMatrix();

    ref_ptr<RenderjobCam> cam(new RenderjobCam());
    cam->SetCameraMatrix(camera);
    cam->SetProjectionMatrix(projection);
    cam->setFOV(source->getFOV());
    cam->CalculateFrustumFromProjectionMatrix();

    ReflectionMapRenderPass* pass = new ReflectionMapRenderPass(this, graphics_);
    pass->target_ = target;
    pass->camera_matrix_ = camera;
    pass->projection_ = projection;
    // Only the height of the point counts, since the plane is horizontal. The viewport fields keep
    // the defaults of SceneRenderJob.
    pass->reflection_height_ = point.y;
    pass->camera_ = ref_ptr<AbstractCamera>(cam.get());
    scene->addRenderJob(pass, Scene3D::RJS_DEFAULT);
}

void RenderjobEngine::processOrthogonalSceneRendering(ref_ptr<AbstractRenderTarget> target, int halfSize) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    if (!scene || !camera_matrix_calculator_) {
        LOG_ERROR(Log::GFX, "an orthogonal render cannot be queued before the render-job engine is set up");
        return;
    }
    // Looks along the negative of its forward row: straight down.
    matrix_t camera;
    // The forward row points up, and the camera looks against it. Upward is therefore the z axis,
    // because it must not be parallel to the viewing direction.
    camera.setForward(Point3D(0.0f, 1.0f, 0.0f));
    camera.setUpward(Point3D(0.0f, 0.0f, 1.0f));
    // With upward (0, 0, 1) and forward (0, 1, 0) the cross product is (-1, 0, 0), so the camera's
    // sideways axis runs along negative x.
    camera.setSideways(renderjobEngineCross(camera.getUpward(), camera.getForward()));
    camera.setTrans(Point3D(0.0f, kOrthogonalHeight, 0.0f));
    const float s = static_cast<float>(halfSize);
    // With halfSize 512 the box is 1024 units wide in both directions. From a height of 2000, the
    // range of 10 to 10000 covers y from 1990 down to -8000. halfSize must be above zero, or the
    // box has no width. The setting stays in the shared calculator afterwards.
    camera_matrix_calculator_->setOrtho(-s, s, -s, s, kOrthogonalNear, kOrthogonalFar);
    const matrix_t projection = *camera_matrix_calculator_->getProjectionMatrix();

    ref_ptr<RenderjobCam> cam(new RenderjobCam());
    cam->SetCameraMatrix(camera);
    cam->SetProjectionMatrix(projection);
    cam->CalculateFrustumFromProjectionMatrix();

    OrthogonalSceneRenderPass* pass = new OrthogonalSceneRenderPass(this, graphics_);
    pass->target_ = target;
    pass->color_index_ = 0;
    pass->viewport_ = kRenderjobEngineFullViewport;
    pass->camera_matrix_ = camera;
    pass->projection_ = projection;
    pass->camera_ = ref_ptr<AbstractCamera>(cam.get());
    pass->viewport_index_ = 0;
    scene->addRenderJob(pass, Scene3D::RJS_DEFAULT);
}

void RenderjobEngine::processDeferredReflectionMap() {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    CameraEngine* cameras = scene ? scene->getCameraEngine() : nullptr;
    if (!scene || !cameras) {
        LOG_ERROR(Log::GFX, "a deferred reflection cannot be queued before the render-job engine is set up");
        return;
    }
    // If the map cannot be made the job is still queued with a null target; its prepare and
    // execute then draw nothing.
    if (!reflection_map_) createReflectionMap(kDeferredReflectionWidth, kDeferredReflectionHeight);
    EffectTools* tools = Effect::Tools();
    const int job = tools ? tools->getCurrentJobIndex() : 0;
    ref_ptr<AbstractCamera> camera = cameras->GetViewportCamera(job);
    if (!camera) {
        LOG_ERROR(Log::GFX, "the current render job " + std::to_string(job) + " has no camera for its reflection");
        return;
    }
    ReflectionMapDeferredRenderPass* pass = new ReflectionMapDeferredRenderPass(graphics_);
    pass->target_ = reflection_map_;
    pass->camera_matrix_ = camera->GetCameraMatrix();
    pass->projection_ = camera->GetProjectionMatrix();
    // This job shares the viewport's own camera instead of a RenderjobCam. The matrices that
    // execute uses are taken now, while prepare records with the camera as it is at that time.
    pass->camera_ = camera;
    pass->viewport_index_ = job;
    pass->viewport_ = graphics_->GetViewport(job);
    scene->addRenderJob(pass, Scene3D::RJS_DEFAULT);
}
