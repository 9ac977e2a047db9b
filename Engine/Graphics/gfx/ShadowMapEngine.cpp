/*
 * Fits the sun's shadow cascades to the viewport cameras and records, as bits of one mask, which
 * render jobs may read their maps in this frame. The cascades exist only after a successful init,
 * and without them no job is marked. The free functions build the matrices that take points to
 * shadow-map lookups.
 */
#include "Graphics/gfx/ShadowMapEngine.h"

#include "Kernel/Log.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"

namespace {
matrix_t makeClipToTexture() {
    matrix_t t;
    // The negative y scale turns the picture over, since v grows downwards: clip y 1 becomes v 0
    // and clip y -1 becomes v 1.
    t(0, 0) = 0.5f;
    t(1, 1) = -0.5f;
    t(2, 2) = 1.0f;
    t(3, 0) = 0.5f;
    t(3, 1) = 0.5f;
    return t;
}

// p · first · second, with row vectors.
matrix_t then(const matrix_t& first, const matrix_t& second) {
    matrix_t out;
    MatrixMultiply(out, second, first);
    return out;
}
}  // namespace

const matrix_t& clipToTextureMatrix() {
    static const matrix_t t = makeClipToTexture();
    return t;
}

void makeTextureSpaceMatrix(matrix_t& out, const matrix_t& a, const matrix_t& b) {
    // The whole product is formed in temporaries before the assignment, so out may be the same
    // matrix as a or b.
    out = then(then(a, b), clipToTextureMatrix());
}

void makeTextureSpaceMatrix(matrix_t& out, const matrix_t& a, const matrix_t& b, const matrix_t& c) {
    out = then(then(then(a, b), c), clipToTextureMatrix());
}

ShadowMapEngine* ShadowMapEngine::instance_ = nullptr;

ShadowMapEngine::ShadowMapEngine(GraphicsEngine* owner) : owner_(owner) { instance_ = this; }

ShadowMapEngine::~ShadowMapEngine() {
    // An engine that a newer one has replaced must leave the newer one's pointer alone.
    if (instance_ == this) instance_ = nullptr;
}

bool ShadowMapEngine::init(AbstractRenderer* renderer, int resolution) {
    renderer_ = renderer;
    cascades_.reset();
    // Stored in cascades_ only once set up, so a failed init leaves it null and the other methods
    // treat null as no shadows.
    auto cascades = std::make_unique<CascadedShadowMaps>();
    if (!cascades->init(renderer, resolution)) {
        LOG_ERROR(Log::GFX, "the sun's shadow maps could not be set up: the frame is drawn without them");
        return false;
    }
    cascades_ = std::move(cascades);
    return true;
}

bool ShadowMapEngine::hasShadowMaps(int jobIndex) const {
    // The range test has to come first, because a shift by a negative or too large count is
    // undefined. With shadowed_jobs_ = 5, jobs 0 and 2 have maps and job 1 has none.
    return jobIndex >= 0 && jobIndex < CascadedShadowMapRenderer::kMaxViewports && ((shadowed_jobs_ >> jobIndex) & 1u);
}

void ShadowMapEngine::renderShadowMaps(Scene3D& scene) {
    // Cleared before the early returns, so a frame that stops at any of them leaves no stale job
    // marked.
    shadowed_jobs_ = 0;
    if (!cascades_ || !owner_) return;
    CameraEngine* cameras = scene.getCameraEngine();
    if (!cameras) return;
    Environment* environment = Environment::Instance();
    if (!environment) {
        if (!warned_no_sun_) LOG_WARNING(Log::GFX, "there is no environment, so no sun: no shadow views are queued");
        warned_no_sun_ = true;
        return;
    }
    VRFrameHook* vr = owner_->getVRManager();
    for (int i = 0; i < GraphicsEngine::kMaxViewports && i < cameras->getNumViewports(); ++i) {
        ref_ptr<AbstractCamera> camera = cameras->GetViewportCamera(i);
        if (!camera || owner_->GetViewport(i).width == 0.0f) continue;
        // Both eyes share the cascades fitted to the first.
        if (vr && vr->isActive()) camera = vr->getEyeCamera(0, camera);
        // Tested again because the head-mounted display may have replaced the camera.
        if (!camera) continue;
        if (cascades_->update(scene, environment->GetSunLightDirectionStatic(), camera.get(), i)) {
            shadowed_jobs_ |= 1u << i;
        }
    }
}

bool ShadowMapEngine::renderShadowMapsForCamera(Scene3D& scene, const Point3D& lightDirection, AbstractCamera* camera,
                                                int jobIndex) {
    if (!cascades_ || !cascades_->update(scene, lightDirection, camera, jobIndex)) return false;
    // Adds to the mask without clearing it; a later renderShadowMaps wipes this bit.
    shadowed_jobs_ |= 1u << jobIndex;
    return true;
}
