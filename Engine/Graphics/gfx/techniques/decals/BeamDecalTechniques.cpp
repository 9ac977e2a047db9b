#include "Graphics/gfx/techniques/decals/BeamDecalTechniques.h"

namespace {

using P = EffectParams;

}  // namespace

void TerrainDecalRopeTechnique::Init() {
    timer_ = nullptr;
    particles_stage_ = nullptr;
    screen_size_ = nullptr;
    if (!initDecalShader(shader_technique_)) return;
    Shader& s = *shader_;
    timer_ = s.createVariable("timer", time_);
    if (reads_particles_) particles_stage_ = s.getTextureStage("particles");
    screen_size_ = s.createVariable("ScreenSize", Point2D(0, 0));
    initBeam();
}

void TerrainDecalRopeTechnique::Begin() {
    // The frame's time, not the clock's: every pass of a frame animates alike.
    time_ = static_cast<float>(drawnFrame().clock);
    beginDecalPass();
    if (timer_) timer_->set(time_);
}

void TerrainDecalRopeTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !timer_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, normal_fallback_);
    bindScreenReads(particles_stage_, nullptr, nullptr);
    const Point4D size = boundTargetSize();
    screen_size_->set(Point2D(size.x, size.y));
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    alpha_fade_->set(params.Get(P::FLOAT_PARAM_4));
    timer_->set(time_);
    drawChunk(chunk, true);
}

void TerrainDecalTrailBeamTechnique::initBeam() {
    Shader& s = *shader_;
    color0_ = s.createVariable("Color0", Point3D(0, 0, 0));
    color1_ = s.createVariable("Color1", Point3D(0, 0, 0));
    beam_fading_ = s.createVariable("BeamFading", Point3D(0, 0, 0));
}

void TerrainDecalTrailBeamTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !beam_fading_) return;
    color0_->set(params.Get(P::POINT3D_PARAM_0));
    color1_->set(params.Get(P::POINT3D_PARAM_MATERIAL_LIGHTING));
    beam_fading_->set(
        Point3D(params.Get(P::FLOAT_PARAM_2), params.Get(P::FLOAT_PARAM_3), params.Get(P::FLOAT_PARAM_4)));
    TerrainDecalRopeTechnique::FillBuffer(chunk, params);
}
