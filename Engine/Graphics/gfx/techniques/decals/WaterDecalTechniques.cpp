/*
 * Draws water decals for both quality levels from one base class. Init() loads the shader and
 * looks up its stages and variables, Begin() runs once per pass to advance the timer and refresh
 * the shared values, and FillBuffer() then binds the frame's textures, sets one decal's parameters
 * and draws its chunk. A null timer_variable_ marks a technique whose shader isn't ready, and both
 * drawing methods test it.
 */
#include "Graphics/gfx/techniques/decals/WaterDecalTechniques.h"

#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Texture2.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

namespace {

using technique_textures::bindOrClear;

using P = EffectParams;

}  // namespace

// Only the pointer to the shader name is kept, so the string must live as long as the technique;
// the two derived classes pass constants.
TerrainDecalWaterTechniqueBase::TerrainDecalWaterTechniqueBase(ETechniqueQualityType quality, TechniqueStage stage,
                                                               const char* shaderTechnique, bool withCausticsAndFoam)
    : AbstractTerrainDecalTechnique(quality, stage),
      shader_technique_(shaderTechnique),
      caustics_and_foam_(withCausticsAndFoam) {
    view_matrix_ = matrix_t();
}

TerrainDecalWaterTechniqueBase::~TerrainDecalWaterTechniqueBase() {
    caustics_ = nullptr;
    foam_ = nullptr;
}

void TerrainDecalWaterTechniqueBase::Init() {
    // Cleared before anything can fail: if the shader doesn't load, the early return leaves
    // timer_variable_ null, and no pointer from an earlier Init() stays in use.
    depth_stage_ = screen_stage_ = particles_stage_ = caustic_stage_ = foam_stage_ = nullptr;
    depth_params_variable_ = water_color_1_ = water_color_2_ = nullptr;
    view_matrix_variable_ = nullptr;
    timer_variable_ = timer_scale_ = depth_scale_ = nullptr;
    screen_resolution_ = nullptr;
    timer_ = kTimerStart;
    if (!initDecalShader(shader_technique_)) return;
    bindOrClear(normal_stage_, normal_fallback_);
    // The low technique skips this, so its textures and their two stages stay null and the
    // bindings at the end of Init() are passed over.
    if (caustics_and_foam_) {
        caustics_ = technique_textures::loadMediaTexture("the water texture", TerrainDecalWaterTechnique::kCaustics);
        foam_ = technique_textures::loadMediaTexture("the water texture", TerrainDecalWaterTechnique::kFoam);
    }
    Shader& s = *shader_;
    depth_stage_ = s.getTextureStage("depthtex");
    screen_stage_ = s.getTextureStage("screentex");
    particles_stage_ = s.getTextureStage("particles");
    if (caustics_and_foam_) {
        caustic_stage_ = s.getTextureStage("caustic");
        foam_stage_ = s.getTextureStage("foam_texture");
    }
    depth_params_variable_ = s.createVariable("linear_depth_params", depth_params_);
    view_matrix_variable_ = s.createVariable("ViewMatrix", view_matrix_);
    timer_scale_ = s.createVariable("TimerScale", 0.0f);
    // So spelled in the shader.
    depth_scale_ = s.createVariable("WatherDepthScale", 0.0f);
    timer_variable_ = s.createVariable("timer", timer_);
    screen_resolution_ = s.createVariable("ScreenResolution", Point4D(0, 0, 0, 0));
    // These two colours are only starting values. FillBuffer() sets both for every decal, and a
    // decal that gives no colour gets black, not these.
    water_color_1_ = s.createVariable("WaterColor1", Point3D(0.0f, 0.084f, 0.0074f));
    water_color_2_ = s.createVariable("WaterColor2", Point3D(0.0f, 0.05f, 0.23f));
    if (caustics_) bindOrClear(caustic_stage_, caustics_);
    if (foam_) bindOrClear(foam_stage_, foam_);
}

// Uses the variables without checking them, so callers must first have tested timer_variable_, as
// Begin() and FillBuffer() do.
void TerrainDecalWaterTechniqueBase::uploadStorage() {
    depth_params_variable_->set(depth_params_);
    view_matrix_variable_->set(view_matrix_);
    timer_variable_->set(timer_);
}

void TerrainDecalWaterTechniqueBase::Begin() {
    // Steps before the shader check, so time moves on even in passes that draw nothing. It counts
    // passes, not seconds: twice the passes per second makes the water move twice as fast.
    timer_ += kTimerStep;
    beginDecalPass();
    if (!shader_ || !timer_variable_) return;
    // Near, far and a scaled time share one vector. After Init() the timer is -512, so the first
    // pass has -511.9 and a third component of about -0.9998; it reaches about 0 after 5120
    // passes.
    depth_params_ = Point3D(kNear, kFar, timer_ * (1.0f / 512.0f));
    // Despite the names view_matrix_ and "ViewMatrix", the value is the current projection.
    view_matrix_ = currentProjection();
    uploadStorage();
}

void TerrainDecalWaterTechniqueBase::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !timer_variable_) return;
    EffectTools* tools = Effect::Tools();
    const ref_ptr<AbstractRenderTarget> effects =
        tools ? tools->getEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
    // Without effect tools or an effect target, a null texture is passed on for the particles.
    bindOrClear(particles_stage_, effects ? ref_ptr<Texture>(effects->getTexture(0).get()) : ref_ptr<Texture>());
    bindOrClear(screen_stage_, ref_ptr<Texture>(PostEffectEngine::last_screen_color_.get()));
    bindOrClear(depth_stage_, ref_ptr<Texture>(PostEffectEngine::last_screen_depth_.get()));
    // Read for each chunk, so the size follows whichever target is bound: 1920 by 1080 gives
    // (1920, 1080, 0, 0), and no target gives zeros.
    const AbstractRenderTarget* target = RenderTargetXBox::getBoundTarget(0);
    screen_resolution_->set(target ? Point4D(static_cast<float>(target->getDesc().width),
                                             static_cast<float>(target->getDesc().height), 0, 0)
                                   : Point4D(0, 0, 0, 0));
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_0, normal_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    alpha_fade_->set(floatOr(params, P::FLOAT_PARAM_4, 1.0f));
    water_color_1_->set(params.IsSet(P::POINT3D_PARAM_MATERIAL_LIGHTING)
                            ? params.Get(P::POINT3D_PARAM_MATERIAL_LIGHTING)
                            : Point3D(0, 0, 0));
    water_color_2_->set(params.IsSet(P::POINT3D_PARAM_2) ? params.Get(P::POINT3D_PARAM_2) : Point3D(0, 0, 0));
    // An unset scale would stretch the waves by the largest float: the water then stands still.
    const float timerScale = floatOr(params, P::FLOAT_PARAM_2, 0.0f);
    // The depth scale falls back to the timer scale, so that must be worked out first. With
    // FLOAT_PARAM_2 at 0.5 and FLOAT_PARAM_3 unset both are 0.5; with neither set both are 0.
    depth_scale_->set(floatOr(params, P::FLOAT_PARAM_3, timerScale));
    timer_scale_->set(timerScale);
    uploadStorage();
    drawChunk(chunk, true);
}

void TerrainDecalWaterEffect::DefineTechniques() {
    // The forward pass is offered both the medium and the low technique; the deferred pass has
    // only the medium one, with no low version to fall back on.
    useTechniqueByKey<TerrainDecalWaterTechnique>("TerrainDecalWaterTechnique", TT_FORWARD);
    useTechniqueByKey<TerrainDecalWaterTechnique>("TerrainDecalWaterTechnique", TT_DEFERRED);
    useTechniqueByKey<TerrainDecalWaterLowTechnique>("TerrainDecalWaterLowTechnique", TT_FORWARD);
}
