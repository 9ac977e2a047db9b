/*
 * Draws one animated model into its atlas cell in two steps. prepare queues the mesh's forward
 * draw commands and takes them over into the job's own record; execute later sets up the camera,
 * window and viewport, and plays that record into the cell. Both switch the global effect type for
 * the duration and put it back, and without a model instance or a target neither draws anything.
 */
#include "Korvane/PowerupRenderJob.h"

#include "Asset/ms3d/M3DInstance.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/EffectTools.h"

// The larger of the model's y and z extents decides the window. With aspect 1, y = 1 and z = 2
// give half width 1 and height 2, while y = 3 and z = 2 give height 3 and half width 1.5. The
// aspect must not be 0, as the first branch divides by it.
PowerupRenderJob::Framing PowerupRenderJob::frame(const Point3D& s, const Point3D& p, float aspect) {
    Framing f;
    if (s.y <= s.z) {
        f.halfWidth = s.z * 0.5f;
        f.height = (f.halfWidth * 2.0f) / aspect;
    } else {
        f.height = s.y;
        f.halfWidth = s.y * 0.5f * aspect;
    }
    f.camera = Point3D(p.x + s.x, p.y + f.height * 0.5f, p.z);
    return f;
}

matrix_t PowerupRenderJob::cameraMatrix(const Framing& framing) {
    matrix_t m;
    const Point3D forward(1.0f, 0.0f, 0.0f);
    const Point3D upward(0.0f, 1.0f, 0.0f);
    // Works out as (0, 0, 1): the image's width runs along the model's z axis, which is why frame
    // takes the width from s.z.
    const Point3D sideways(forward.y * upward.z - forward.z * upward.y, forward.z * upward.x - forward.x * upward.z,
                           forward.x * upward.y - forward.y * upward.x);
    m.setSideways(sideways);
    m.setUpward(upward);
    m.setForward(forward);
    m.setTrans(framing.camera);
    return m;
}

PowerupRenderJob::PowerupRenderJob() : recorded_(this) {
    kind_ = KIND_CUSTOM;
    // The cell is cleared by the job itself, never the whole atlas.
    clear_ = false;
    resolve_ = false;
}

void PowerupRenderJob::prepare(AbstractRenderer*) {
    if (!model_ || !model_->getInstance() || !target_) return;
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(Effect::TT_FORWARD);
    // Empties these stages so that the pull below collects this mesh's commands and no leftovers.
    gfx::ClearDrawCommands(kFirstStage, kLastStage);
    // The alpha the mesh writes into its cleared cell is the impostor's coverage, so the mesh is drawn unfaded:
    // the instance sends its morph weight as the fade (float parameter 4), 0 for a plain mesh, which would leave
    // the cell transparent where the mesh was drawn.
    M3DInstance& instance = *model_->getInstance();
    const EffectParams* heldOverlay = instance.getParamsOverlay();
    EffectParams unfaded;
    // Starts from a copy of the overlay in place, so its other parameters still apply.
    if (heldOverlay) unfaded = *heldOverlay;
    unfaded.Set(EffectParams::FLOAT_PARAM_4, 1.0f);
    instance.setParamsOverlay(&unfaded);
    instance.createRenderCommands(0.0f, kFar);
    // The temporary overlay is a local; the instance must not keep its address after this function
    // returns.
    instance.setParamsOverlay(heldOverlay);
    gfx::PullDrawCommands(kFirstStage, kLastStage, recorded_.getStages());
    Effect::setEffectType(before);
}

void PowerupRenderJob::execute(AbstractRenderer* renderer) {
    if (!renderer || !target_ || !model_ || !model_->getInstance()) {
        // Drops the recorded commands even when nothing can be drawn, so they are not played
        // later.
        recorded_.getStages().clear();
        return;
    }
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(Effect::TT_FORWARD);
    // Copied by value, because the getters return pointers and the renderer's matrices are about
    // to be overwritten.
    const matrix_t savedProjection = *renderer->getProjectionMatrix();
    const matrix_t savedCamera = *renderer->getCameraMatrix();

    const RenderTargetDesc& desc = target_->getDesc();
    // The square atlas gives 1; an empty description falls back to 1 too, avoiding a division by
    // zero.
    const float aspect = desc.width ? static_cast<float>(desc.height) / static_cast<float>(desc.width) : 1.0f;
    const Framing framing = frame(model_->getSize(), model_->getInstance()->getPose().getTrans(), aspect);
    const matrix_t camera = cameraMatrix(framing);
    renderer->setCameraMatrix(&camera);
    renderer->loadIdentity();
    renderer->setOrtho(-framing.halfWidth, framing.halfWidth, 0.0f, framing.height, 0.0f, kFar);

    const PowerupRenderModel::AtlasRect& cell = model_->getAtlasRect();
    target_->setViewport(ViewportDesc{cell.u, cell.v, cell.width, cell.height, 0.0f, 1.0f});
    target_->bind(true);
    // Alpha 0 marks the texels the mesh does not cover as transparent in the impostor.
    target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
    recorded_.playStageRange(kFirstStage, kLastStage);
    target_->unbind(true);
    recorded_.getStages().clear();

    if (Effect::tools_) {
        if (ref_ptr<AbstractRenderTarget> scene = Effect::tools_->getEffectRenderTarget())
            scene->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    }
    renderer->setCameraMatrix(&savedCamera);
    renderer->setProjectionMatrix(&savedProjection);
    Effect::setEffectType(before);
}
