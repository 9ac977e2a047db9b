/*
 * Draws shield and power-up meshes that sample the last screen colour, with the shield also
 * reading the last screen depth. The shield techniques share one base that loads the shader, sets
 * frame constants and draws, while subclasses supply their own variables and bounce handling
 * through hooks. Begin, FillBuffer and End must agree on who opens the shader: a single pass stays
 * open from Begin to End, whereas several passes are opened and closed around each draw. The
 * power-up technique has one pass and keeps its haze phase in a shader variable between draws.
 */
#include "Graphics/gfx/techniques/assets/AssetShieldPowerupEffects.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/Texture3.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "win32/win32_crt.h"
#include "win32/win32_render_rand.h"

using namespace asset_shader;

namespace {

// Reads the size of the target bound at slot 0 when called, so Begin has to run after the target
// is bound. With none bound the size is (0, 0).
Point2D boundTargetSize() {
    const AbstractRenderTarget* target = RenderTargetXBox::getBoundTarget(0);
    if (!target) return Point2D(0, 0);
    return Point2D(static_cast<float>(target->getDesc().width), static_cast<float>(target->getDesc().height));
}

Point3D assetShieldPowerupVectorOr(const EffectParams& params, EffectParams::EPoint3DParam which,
                                   const Point3D& fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

// Each key's first instance serves both colour passes; the second one built is discarded by AddTechnique.
template <typename T>
void assetShieldPowerupAddToColourPasses(Effect& effect, const char* key) {
    effect.AddTechnique(new T(), key, Effect::TT_FORWARD);
    effect.AddTechnique(new T(), key, Effect::TT_DEFERRED);
}

}  // namespace

// The shader technique's name is kept because Init, not the constructor, loads the shader.
AssetShieldTechniqueBase::AssetShieldTechniqueBase(TechniqueStage stage, const char* shaderTechnique)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage), shader_technique_(shaderTechnique) {}

void AssetShieldTechniqueBase::Init() {
    // The pass count stays the technique's one: FillBuffer runs the shader's passes.
    if (!loadOwnShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, shader_technique_, shader_,
                       AbstractPrimitives::meshVertexLayout(), false)) {
        return;
    }
    bindForward(*shader_, {FP_DIR_FROM_LIGHT, FP_CAMERA_POSITION, FP_LIGHT_COLOR, FP_AMBIENT_COLOR, FP_MATERIAL_PARAMS,
                           FP_EXT_MATERIAL_PARAMS, FP_TERRAIN_SIZE});
    screen_resolution_ = shader_->createVariable("ScreenResolution", Point2D(0, 0));
    bindForward(*shader_, {FP_SHADOW_MATRICES, FP_MODEL_MATRIX, FP_NUM_LOCAL_LIGHTS});
    color1_ = shader_->createVariable("Color1", Point3D(0.4f, 1.0f, 0.5f));
    impact_positions_ = shader_->createVariable("ImpactBouncePosition", Point4D_array());
    linear_depth_params_ = shader_->createVariable("LinearDepthParams", Point2D(kDefaultNear, kDefaultFar));
    // Runs once shader_ is loaded, so a subclass can create its variables here. It is not reached
    // when the load fails.
    initOwnVariables();
    screen_stage_ = shader_->getTextureStage("screentex");
    depth_stage_ = shader_->getTextureStage("depthtex");
    noise_2d_stage_ = shader_->getTextureStage("noise_2d_tex");
    noise_3d_stage_ = shader_->getTextureStage("noise_3d_tex");
    // The base's maps, shadow and terrain lighting stay unbound.
    diffuse_stage_ = normal_stage_ = specular_stage_ = shadow_stage_ = terrain_lighting_stage_ = nullptr;
    second_shadow_stage_ = nullptr;
    // The pattern comes from the subclass, while the volume noise below is the same for every
    // shield technique.
    pattern_ = loadFallbackTexture(patternTexture());
    volume_noise_ = loadFallbackTexture(AssetShieldBounceTechnique::kVolumeNoiseTexture);
    component_mask_ = kComponentMask;
}

// Zero without a shader, which makes drawPasses draw nothing.
int AssetShieldTechniqueBase::shaderPassCount() const { return shader_ ? shader_->getPassCount() : 0; }

// Sets the values that hold for the whole batch. The near and far planes come from the camera of
// the current job's viewport; the defaults stand in when the camera engine, the effect tools or
// the camera is missing.
void AssetShieldTechniqueBase::Begin() {
    if (!shader_) return;
    setFrameConstants();
    screen_resolution_->set(boundTargetSize());
    Point2D planes(kDefaultNear, kDefaultFar);
    EffectTools* tools = Effect::Tools();
    if (CameraEngine* cameras = graphics_host::cameras(); cameras && tools) {
        if (const AbstractCamera* camera = cameras->GetViewportCamera(tools->getCurrentJobIndex()).get()) {
            planes = Point2D(camera->getNearPlane(), camera->getFarPlane());
        }
    }
    linear_depth_params_->set(planes);
    // With several passes the shader stays closed here, since drawPasses opens it once for each
    // pass.
    if (shaderPassCount() == 1) shader_->begin(false, 0);
}

void AssetShieldBounceTechnique::initOwnVariables() {
    percentage_ = shader_->createVariable("Percentage", 0.0f);
    animation_timer_ = shader_->createVariable("AnimationTimer", 0.0f);
}

// Percentage is the complement of the parameter: 0.25 gives 0.75, and an unset parameter gives 1.
// The accumulator is a member, so the animation runs on from draw to draw, and two chunks in a
// frame advance it twice.
void AssetShieldBounceTechnique::applyBounce(const EffectParams& params) {
    percentage_->set(params.IsSet(EffectParams::FLOAT_PARAM_0) ? 1.0f - params.Get(EffectParams::FLOAT_PARAM_0) : 1.0f);
    // Advanced per drawn chunk; wraps through the volume noise's slices.
    animation_accumulator_ += drawnFrame().time_step_ms * kAnimationSpeed;
    // The cast yields null for an empty pointer or a texture that is not a volume. AnimationTimer
    // then keeps its last value.
    const Texture3* volume = dynamic_cast<const Texture3*>(volume_noise_.get());
    if (volume && volume->getDepth() > 0) {
        const float depth = static_cast<float>(volume->getDepth());
        // Keeps the timer in the range from 0 up to but not including 1. With 32 slices, an
        // accumulator of 8 gives 0.25, and one of 33 restarts at 0 without carrying the extra
        // slice over.
        if (animation_accumulator_ >= depth) animation_accumulator_ = 0.0f;
        animation_timer_->set(animation_accumulator_ / depth);
    }
}

// Sets all variables and stages first and draws last, since drawPasses commits them. The colour
// falls back to kDefaultColor when the draw brings none.
void AssetShieldTechniqueBase::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, false, false, false, false);
    const Point3D color = assetShieldPowerupVectorOr(params, EffectParams::POINT3D_PARAM_2,
                                                     Point3D(kDefaultColor[0], kDefaultColor[1], kDefaultColor[2]));
    applyBounce(params);
    // The impacts come as the command's own record; without one the last ones stay.
    if (const AssetTechniqueRecords::ImpactPositions* record = AssetTechniqueRecords::impactPositions(params)) {
        // Copied into a member, so the array handed to the shader variable points at storage that
        // outlives this call and the command's record.
        for (int i = 0; i < AssetTechniqueRecords::kImpactPositions; ++i) impacts_[i] = record->positions[i];
        impact_positions_->set(Point4D_array{impacts_, AssetTechniqueRecords::kImpactPositions});
    }
    color1_->set(color);
    if (noise_2d_stage_) noise_2d_stage_->takeTexture(pattern_);
    // Both screen textures are read from the post effect engine at each draw, so a replaced
    // texture is picked up without another Init.
    if (screen_stage_) screen_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_color_.get()));
    if (depth_stage_) depth_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_depth_.get()));
    if (noise_3d_stage_) noise_3d_stage_->takeTexture(volume_noise_);
    drawPasses(chunk);
}

// Draws the chunk once for each shader pass. A null chunk still runs the begin, commit and end
// calls but draws nothing.
void AssetShieldTechniqueBase::drawPasses(const GeoChunk* chunk) {
    const int passes = shaderPassCount();
    VertexBuffer* vertices = chunk ? chunk->getVertices(0) : nullptr;
    if (passes == 1) {
        // Begin has already opened this pass, and the variables were set after that, so they must
        // be committed before the draw.
        shader_->commitChanges();
        if (vertices) vertices->SetComponentMask(static_cast<int>(component_mask_));
        if (chunk) const_cast<GeoChunk*>(chunk)->draw();
        return;
    }
    for (int i = 0; i < passes; ++i) {
        setPass(static_cast<uint32_t>(i));
        // Each pass gets its own begin and end, and the changes and component mask are applied
        // again inside it.
        shader_->begin(false, i);
        shader_->commitChanges();
        if (vertices) vertices->SetComponentMask(static_cast<int>(component_mask_));
        if (chunk) const_cast<GeoChunk*>(chunk)->draw();
        shader_->end();
    }
}

// Closes only what Begin opened. With several passes drawPasses has already ended each one, so
// another end here would be unmatched.
void AssetShieldTechniqueBase::End() {
    if (shader_ && shaderPassCount() == 1) shader_->end();
}

AssetShieldBounceTechnique::AssetShieldBounceTechnique()
    : AssetShieldTechniqueBase(TS_POSTFOG_PARTICLE_STAGE, "AssetShieldBounceEffect") {}

// The glow takes its loading, frame set-up and drawing from the same base as the bounce; the
// constructors differ in the stage and the shader technique.
AssetShieldGlowTechnique::AssetShieldGlowTechnique() : AssetShieldTechniqueBase(TS_POSTFOG, "AssetShieldGlowEffect") {}

AssetPowerupTechnique::AssetPowerupTechnique() : AssetDefaultTechnique(QS_MEDIUM, kPriority, TS_POSTFOG) {}

// Later methods use most variable handles without testing them, relying on shader_ being null
// whenever this returned early. A variable added here needs its creation before any draw, as the
// others have.
void AssetPowerupTechnique::Init() {
    if (!loadOwnShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, kShaderTechnique, shader_,
                       AbstractPrimitives::meshVertexLayout(), false)) {
        return;
    }
    bindForward(*shader_, {FP_CAMERA_POSITION, FP_MATERIAL_PARAMS, FP_EXT_MATERIAL_PARAMS, FP_TERRAIN_SIZE});
    screen_resolution_ = shader_->createVariable("ScreenResolution", Point2D(0, 0));
    bindForward(*shader_, {FP_SHADOW_MATRICES, FP_MODEL_MATRIX});
    color1_ = shader_->createVariable("Color1", Point3D(0.4f, 1.0f, 0.5f));
    color2_ = shader_->createVariable("Color2", Point3D(1, 1, 1));
    bindForward(*shader_, {{FP_FADE, 0.0f}});
    heat_haze_params_ = shader_->createVariable("HeatHazeParams", Point4D(0, 0, 0, 0));
    tex_size_ = shader_->createVariable("TexSize", Point4D(0, 0, 0, 0));
    viewport_region_ = shader_->createVariable("ViewportRegion", Point4D(0, 0, 0, 0));
    powerup_scale_ = shader_->createVariable("PowerupScale", Point3D(0, 0, 0));
    atlas_cell_ = shader_->createVariable("AtlasCell", Point4D(0, 0, 0, 0));
    impostor_extent_ = shader_->createVariable("ImpostorExtent", Point2D(0, 0));
    screen_stage_ = shader_->getTextureStage("screentex");
    diffuse_stage_ = shader_->getTextureStage("tex");
    // The shader's normal map slot carries the haze texture, which FillBuffer binds through the
    // base's normal_stage_.
    normal_stage_ = shader_->getTextureStage("norm");
    specular_stage_ = shadow_stage_ = second_shadow_stage_ = terrain_lighting_stage_ = nullptr;
    haze_ = loadFallbackTexture(kHazeTexture);
    component_mask_ = kComponentMask;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
}

// The power-up always opens pass 0 here and leaves it open until End, so FillBuffer only commits
// and draws.
void AssetPowerupTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    screen_resolution_->set(boundTargetSize());
    shader_->begin(false, 0);
}

// Moves the haze phase on by a random step. The step is divided by the frame time, so with the
// same random number a 32 ms frame moves it half as far as a 16 ms one. A phase may reach or pass
// 1 and is used for one draw; the next call then returns 0.
float AssetPowerupTechnique::nextHazePhase(float previous, float random01, float frameTimeSmooth) {
    if (previous >= 1.0f) return 0.0f;
    // A frame time of 0 (the first frame, a paused clock) gives no step rather than an endless one.
    if (!(frameTimeSmooth > 0.0f)) return previous;
    // The test above also stops a NaN frame time, because it asks for a value greater than zero
    // and negates the answer.
    return previous + (random01 * kMaxRandomStep / frameTimeSmooth) * kPhaseScale;
}

// Fills every variable from the draw's parameters, with a fallback for most of those left unset,
// and then draws inside the pass Begin opened. Because one technique serves many draws, a value
// skipped here would carry over from the draw before.
void AssetPowerupTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // Only the first matrix of the array is used. With an empty array the model matrix of the
    // previous draw stays in place.
    if (models.matrices_ && models.count_ > 0) model_matrix_->set(models.matrices_[0]);
    if (diffuse_stage_) {
        ManagedTexture2* texture = params.Get(EffectParams::TEXTURE_PARAM_0);
        if (texture) {
            // FLT_MAX is the largest finite float, so no finite priority ranks above this request.
            diffuse_stage_->takeTexture(texture->requestTexture(FLT_MAX));
        } else {
            diffuse_stage_->clearTexture();
        }
    }
    Texture2* screen = PostEffectEngine::last_screen_color_.get();
    if (screen_stage_) screen_stage_->takeTexture(ref_ptr<Texture>(screen));
    if (normal_stage_) normal_stage_->takeTexture(haze_);
    color1_->set(assetShieldPowerupVectorOr(params, EffectParams::POINT3D_PARAM_2, Point3D(0, 0, 0)));
    color2_->set(assetShieldPowerupVectorOr(params, EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 0, 0)));
    fade_amount_->set(0.0f);
    // The phase lives in z of the shader variable itself, so it is read back before being
    // overwritten below. All draws of this technique share it, and each one advances it.
    const Point4D previous = *heat_haze_params_->get();
    // The drawing's own stream: the haze never moves the numbers the game's triggers draw.
    const float random01 = static_cast<float>(crt_render_rand()) / static_cast<float>(CRT_RAND_MAX);
    const float phase = nextHazePhase(previous.z, random01, drawnFrame().smoothed_time_step_ms);
    // x and y hold the screen texture's size, or 0 without one, and z holds the new phase.
    heat_haze_params_->set(Point4D(screen ? static_cast<float>(screen->getWidth()) : 0.0f,
                                   screen ? static_cast<float>(screen->getHeight()) : 0.0f, phase, 1.0f));
    // Without a region the power-up covers the whole target.
    const Point4D* given = AssetTechniqueRecords::viewportRegion(params);
    const Point4D region = given ? *given : Point4D(0, 0, 1, 1);
    viewport_region_->set(region);
    powerup_scale_->set(
        Point3D(params.IsSet(EffectParams::FLOAT_PARAM_3) ? params.Get(EffectParams::FLOAT_PARAM_3) : 0.0f, 0, 0));
    // An impostor's cell: four floats (u, v, width, height) of the atlas; none draws the chunk as a mesh.
    const float* cell = static_cast<const float*>(params.Get(EffectParams::VOID_PARAM_0));
    // A null cell becomes all zeros, which is how the shader tells a mesh from an impostor.
    atlas_cell_->set(cell ? Point4D(cell[0], cell[1], cell[2], cell[3]) : Point4D(0, 0, 0, 0));
    const AssetTechniqueRecords::ImpostorExtent* extent = AssetTechniqueRecords::impostorExtent(params);
    impostor_extent_->set(extent ? Point2D(extent->width, extent->height) : Point2D(0, 0));
    ref_ptr<AbstractRenderTarget> effectTarget =
        Effect::Tools() ? Effect::Tools()->getEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
    // Without an effect target the width is 0, and so are both texture sizes.
    const float width = effectTarget ? static_cast<float>(effectTarget->getDesc().width) : 0.0f;
    // Both sizes scale the target's width.
    tex_size_->set(Point4D(width * region.z, width * region.w, 0, 0));
    shader_->commitChanges();
    if (chunk) const_cast<GeoChunk*>(chunk)->draw();
}

// Closes the pass that Begin opened, so the two calls have to stay paired.
void AssetPowerupTechnique::End() {
    if (shader_) shader_->end();
}

void AssetShieldEffect::DefineTechniques() {
    assetShieldPowerupAddToColourPasses<AssetShieldBounceTechnique>(*this, AssetShieldBounceTechnique::kKey);
}

void AssetShieldGlowEffect::DefineTechniques() {
    assetShieldPowerupAddToColourPasses<AssetShieldGlowTechnique>(*this, AssetShieldGlowTechnique::kKey);
}

void AssetPowerupEffect::DefineTechniques() {
    assetShieldPowerupAddToColourPasses<AssetPowerupTechnique>(*this, AssetPowerupTechnique::kKey);
}
