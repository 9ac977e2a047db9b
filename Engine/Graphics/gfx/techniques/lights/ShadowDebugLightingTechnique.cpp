/*
 * Fills a set of shader variables from the terrain, the job's tools, the environment, the sun's
 * cascades and the viewport camera, then draws through one of two shaders. Init creates the
 * handles, Begin refreshes the values and opens a shader, FillBuffer binds the G-buffer and draws,
 * and End closes the shader. Begin, FillBuffer and End each ask projectionActive() again, so the
 * cascade switch must hold its value from Begin to End, or one shader would be opened and the
 * other closed. Without a loaded projection shader the full-screen pass is drawn, whatever the
 * switch says.
 */
#include "Graphics/gfx/techniques/lights/ShadowDebugLightingTechnique.h"

#include <algorithm>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyTopAndHorizon.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/lights/FullScreenLightTechniques.h"

namespace {

// Init writes this into TerrainSize, and no method here changes it afterwards.
constexpr float kShadowDebugLightingDefaultTerrainSize = 2048.0f;
constexpr int kShadowDebugLightingJobMatrices = 4;

// Rewraps the raw pointer as the base type that texture stages take; a null stays null.
ref_ptr<Texture> shadowDebugLightingAsTexture(const ref_ptr<Texture2>& t) { return ref_ptr<Texture>(t.get()); }

}  // namespace

ShadowDebugLightingTechnique::~ShadowDebugLightingTechnique() { projection_shader_ = nullptr; }

void ShadowDebugLightingTechnique::Init() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // A projection shader that fails to load is not fatal: the null pointer keeps
    // projectionActive() false, and the code below skips the variables that belong to it.
    if (initShader(renderer, kEffectFile, "ShadowDebugProjection", projection_shader_, sharedVertexDescription()) ==
        0) {
        projection_shader_ = nullptr;
    }
    if (!initDeferredShader(renderer, "ShadowDebug", shader_)) return;
    Shader* s = shader_.get();
    Shader* p = projection_shader_.get();
    terrain_lighting_ = s->getTextureStage("terrain_lighting");
    terrain_size_ = s->createVariable("TerrainSize", kShadowDebugLightingDefaultTerrainSize);
    if (p) model_matrix_ = p->createVariable("ModelMatrix", identity_);
    shadow_matrices_ = s->createVariable("shadow_proj_detail_matrices", matrix4_array());
    detail_shadow_map_ = s->getTextureStage("detail_shadow_map");
    camera_light_color_ = s->createVariable("CameraLightColor", Point3D(0, 0, 0));
    use_light_shadows_ = s->createVariable("UseLightShadows", 0.0f);
    sky_top_ = s->createVariable("SkyTopColor", Point3D(0, 0, 0));
    sky_horizon_ = s->createVariable("SkyHorizonColor", Point3D(0, 0, 0));
    if (p) current_cascade_ = p->createVariable("CurrentCascadeId", 0.0f);
    old_cube_map_ = s->getTextureStage("old_cube_map");
    if (Effect::Tools()) old_cube_map_->takeTexture(Effect::Tools()->getNextEnvironmentCubeMap());
    cube_map_fade_ = s->createVariable("CubeMapFadeVal", 1.0f);
    if (p) {
        // The projection shader is handed the main shader's own stages, so a G-buffer texture put
        // into one of these stages is there for both shaders.
        for (const char* name : {"color_buffer", "depth_buffer", "normal_buffer", "material_buffer"}) {
            p->bindTexture(s->getTextureStage(name));
        }
        projection_mvp_ = p->createVariable("ModelViewProjectionMatrix", identity_);
    }
    linear_depth_ = s->getTextureStage("linear_depth_buffer");
    linear_depth_params_ = s->createVariable("LinearDepthParams", Point4D(0, 0, 0, 0));
}

// The result holds a sphere only for cascades whose camera exists and has a valid frustum. A
// skipped cascade leaves no gap, so positions in the list can be lower than cascade numbers.
// Without cascades or their renderer the list is empty.
std::vector<matrix_t> ShadowDebugLightingTechnique::cascadeSpheres() {
    std::vector<matrix_t> out;
    const CascadedShadowMaps* cascades = CascadedShadowMaps::instance;
    const ref_ptr<CascadedShadowMapRenderer> renderer = cascades ? cascades->getRenderer() : nullptr;
    if (!renderer) return out;
    for (int i = 0; i < renderer->getCascadeCount(); ++i) {
        const ref_ptr<ShadowCascadeCam> camera = renderer->getCamera(i);
        if (!camera || !camera->hasValidFrustum()) continue;
        const Frustum f = camera->getFrustum();
        // The centre is the mean of the eight corners, each weighted 1/8, and the radius reaches
        // the farthest of them. With near corners at x, y = ±1, z = 1 and far corners at ±10, z =
        // 10, the centre lies at z = 5.5 and the radius is the far distance, about 14.8, not the
        // near one of about 4.7.
        Point3D centre(0, 0, 0);
        for (int c = 0; c < 4; ++c)
            centre = centre + (f.getFrustumPointNearPlane(c) + f.getFrustumPointFarPlane(c)) * 0.125f;
        float radius = 0.0f;
        for (int c = 0; c < 4; ++c) {
            radius = std::max(radius, (f.getFrustumPointNearPlane(c) - centre).mag());
            radius = std::max(radius, (f.getFrustumPointFarPlane(c) - centre).mag());
        }
        // The radius on the diagonal scales the unit sphere equally along its axes, and the
        // translation then moves it to the centre.
        matrix_t m;
        m(0, 0) = m(1, 1) = m(2, 2) = radius;
        m.setTrans(centre);
        out.push_back(m);
    }
    return out;
}

// With count 4, index -1 gives 3, 2, 1, 0, index 2 gives just 2, and index 4 gives nothing. No
// result is outside 0 to count - 1, so FillBuffer can index its sphere list without a further
// check.
std::vector<int> ShadowDebugLightingTechnique::cascadeOrder(int count, int index) {
    std::vector<int> order;
    if (index < 0) {
        for (int i = count - 1; i >= 0; --i) order.push_back(i);
    } else if (index < count) {
        order.push_back(index);
    }
    return order;
}

void ShadowDebugLightingTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    updateSharedConstants();
    const EffectTools* tools = Effect::Tools();
    Environment* env = Environment::Instance();
    if (terrain_lighting_) {
        const AbstractTerrain* terrain = AbstractTerrain::current();
        ref_ptr<Texture> normals = terrain ? terrain->getNormalMap() : ref_ptr<Texture>();
        // The terrain's normal map comes first, then the tools' default texture. With neither, a
        // null replaces the texture of the previous pass.
        terrain_lighting_->takeTexture(normals ? normals : (tools ? tools->getDefaultTexture() : ref_ptr<Texture>()));
    }
    if (tools) {
        // The array is a pointer and a count, so the job's matrices must number at least four.
        shadow_matrices_->set(matrix4_array{tools->getJobMatrices(), kShadowDebugLightingJobMatrices});
        if (detail_shadow_map_) detail_shadow_map_->takeTexture(tools->getJobShadowMap(0));
        ref_ptr<Texture> next = tools->getNextEnvironmentCubeMap();
        // The next cube map is preferred even though the stage is named for the old one; the
        // current map stands in when there is no next one.
        if (old_cube_map_) old_cube_map_->takeTexture(next ? next : tools->getEnvironmentCubeMap());
        cube_map_fade_->set(tools->getEnvironmentBlend());
    }
    // Without an environment the three colours keep their last values, which are black until the
    // first one is set.
    if (env) {
        camera_light_color_->set(env->GetCameraLightColor());
        const SkyTopAndHorizon sky = ambientSkyTopAndHorizon(*env);
        sky_horizon_->set(sky.horizon);
        sky_top_->set(sky.top);
    }
    use_light_shadows_->set(SunShadowLookup::current().enabled ? 1.0f : 0.0f);
    // The sun's view: its camera position and looking direction from the light matrix.
    const CascadedShadowMaps* cascades = CascadedShadowMaps::instance;
    const ref_ptr<CascadedShadowMapRenderer> renderer = cascades ? cascades->getRenderer() : nullptr;
    // Cascade 0 stands for the sun. These two values are set after updateSharedConstants so that
    // they replace whatever that call wrote.
    if (const ref_ptr<ShadowCascadeCam> light = renderer ? renderer->getCamera(0) : nullptr) {
        shared_.camera_position->set(light->getPosition());
        shared_.light_direction->set(light->GetCameraMatrix().getForward());
    }
    CameraEngine* cameraEngine = graphics_host::cameras();
    if (cameraEngine && tools) {
        const ref_ptr<AbstractCamera>& camera = cameraEngine->GetViewportCamera(tools->getCurrentJobIndex());
        if (camera) linear_depth_params_->set(Point4D(camera->getNearPlane(), camera->getFarPlane(), 1.0f, 1.0f));
    }
    if (projection_mvp_) {
        // If the renderer has no matrix to offer, the variable keeps the one set before, at first
        // the identity.
        if (AbstractRenderer* r = AbstractRenderer::getCurrentRenderer()) {
            if (r->getWorldViewProjectionMatrix()) projection_mvp_->set(*r->getWorldViewProjectionMatrix());
        }
    }
    (projectionActive() ? projection_shader_.get() : shader_.get())->begin(false, 0);
}

void ShadowDebugLightingTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    assignGBuffer(shared_, true);
    if (linear_depth_)
        linear_depth_->takeTexture(shadowDebugLightingAsTexture(PostEffectEngine::last_screen_linear_depth_));
    AbstractPrimitives* draw = primitives();
    if (!projectionActive()) {
        shader_->commitChanges();
        if (draw) draw->drawRawRect();
        return;
    }
    const std::vector<matrix_t> spheres = cascadeSpheres();
    ref_ptr<GeoChunk> sphere = draw ? draw->getSphereChunk() : ref_ptr<GeoChunk>();
    // The list is rebuilt at each call, so a chosen index past the cascades that are valid now
    // draws nothing.
    for (int i : cascadeOrder(static_cast<int>(spheres.size()), debug_cascade_index_)) {
        // Both handles exist here: Init creates them whenever the projection shader loaded, and
        // projectionActive() has just confirmed that it did.
        current_cascade_->set(static_cast<float>(i));
        model_matrix_->set(spheres[static_cast<size_t>(i)]);
        shader_->commitChanges();
        projection_shader_->commitChanges();
        if (sphere) sphere->draw();
    }
}

// Must close the same shader that Begin opened.
void ShadowDebugLightingTechnique::End() {
    if (!shader_) return;
    (projectionActive() ? projection_shader_.get() : shader_.get())->end();
}
