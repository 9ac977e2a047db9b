/*
 * Winds a tape look over the picture from two static controls, the speed and the pause switch.
 * FillBuffer first calls advance, which turns those controls and the frame time into the tick, the
 * parameters and a noise frame index, and then uploads them, assigns the textures and draws the
 * rectangle. Init must have loaded the shader and textures beforehand; without the shader the
 * state still advances but nothing is drawn.
 */
#include "Graphics/gfx/techniques/post/RewindPostEffect.h"

#include <cmath>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/OverlaySupport.h"

float RewindPostEffect::rewind_speed_ = 0.0f;
int32_t RewindPostEffect::rewind_paused_ = 0;

namespace {
// The highest tick sent while winding: the count runs from 0 to 511, and a count of 512 is put
// back to 0 at the start of the next advance.
constexpr unsigned kTickWrap = 511;
constexpr const char* kNoiseTextures[RewindTechnique::kNoiseFrames] = {
    "terrain/vhs_noise1.png", "terrain/vhs_noise2.png", "terrain/vhs_noise3.png", "terrain/vhs_noise4.png"};
}  // namespace

RewindPostEffect::RewindPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void RewindPostEffect::DefineTechniques() { offerTechnique<RewindTechnique>(*this, kTechniqueName, TT_FORWARD); }

// A NaN speed is not 0 either.
bool RewindPostEffect::hasImpact() const { return !(rewind_speed_ == 0.0f) || rewind_paused_ != 0; }

RewindTechnique::RewindTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void RewindTechnique::Init() {
    loadShader();
    offset_texture_ = overlay_support::loadTexture("terrain/noise.jpg");
    perlin_texture_ = overlay_support::loadTexture("terrain/perlin.png");
    // A new load replaces the frames rather than piling more behind them.
    vhs_noise_textures_.clear();
    for (const char* name : kNoiseTextures) vhs_noise_textures_.push_back(overlay_support::loadTexture(name));
}

void RewindTechnique::loadShader() {
    // Handles from the previous shader are cleared first, so a failed load leaves none of them
    // behind.
    screen_tex_ = offset_tex_ = perlin_tex_ = vhs_noise_tex_ = nullptr;
    tick_variable_ = params_variable_ = nullptr;
    rewind_shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!rewind_shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(rewind_shader_);
    screen_tex_ = rewind_shader_->getTextureStage("rewindscreentex");
    offset_tex_ = rewind_shader_->getTextureStage("offsettex");
    perlin_tex_ = rewind_shader_->getTextureStage("perlintex");
    vhs_noise_tex_ = rewind_shader_->getTextureStage("vhsnoisetex");
    // Starts from the current tick, so loading the shader again does not restart the winding.
    tick_variable_ = rewind_shader_->createVariable<Point4D>("RewindTick", rewind_tick_);
    params_variable_ = rewind_shader_->createVariable<Point4D>("RewindParams", rewind_params_);
}

void RewindTechnique::advance(float frameTime) {
    if (tick_count_ > kTickWrap) tick_count_ = 0;
    rewind_tick_.x = static_cast<float>(tick_count_);
    // The early return skips the increment, so the same tick is sent in every paused frame. The y
    // and w components, the random parameter and the noise frame keep their last values.
    if (RewindPostEffect::rewind_paused_ != 0) {
        rewind_tick_.z = 0.1f;
        return;
    }
    // A newly written speed shows its direction for one frame; from then on
    // only its size. The caller's value stays as the caller wrote it.
    const float written = RewindPostEffect::rewind_speed_;
    // Writing -2 gives y = 1 and z = 2 in the first frame, then y = 0 and z = 2 while the value
    // stays the same. A NaN never equals itself and so is always fresh, but it is not below 0, so
    // y stays 0.
    const bool fresh = !(written == last_written_);
    last_written_ = written;
    rewind_tick_.y = fresh && written < 0.0f ? 1.0f : 0.0f;
    speed_ = std::fabs(written);
    rewind_tick_.z = speed_;
    // A frame of 16 ms gives 0.16.
    rewind_tick_.w = frameTime * 0.01f;
    ++tick_count_;
    rewind_params_.z = static_cast<float>(overlay_support::random()) / 32768.0f;
    noise_index_ = overlay_support::random() % kNoiseFrames;
}

void RewindTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // Runs before the shader test, so the tick moves on even when nothing can be drawn.
    advance(fadeFrameTime());
    if (!rewind_shader_) return;
    tick_variable_->set(rewind_tick_);
    params_variable_->set(rewind_params_);
    rewind_shader_->begin(false, 0);
    if (offset_tex_) offset_tex_->setTexture(offset_texture_);
    if (perlin_tex_) perlin_tex_->setTexture(perlin_texture_);
    // The index starts at 1 before any advance, and the list is empty until Init, so the range is
    // tested here.
    if (vhs_noise_tex_ && noise_index_ >= 0 && noise_index_ < static_cast<int>(vhs_noise_textures_.size())) {
        vhs_noise_tex_->setTexture(vhs_noise_textures_[static_cast<size_t>(noise_index_)]);
    }
    auto* region = dynamic_cast<ShaderVariable<Point4D>*>(rewind_shader_->lookupVariable("ViewportRegion"));
    // Passes the part of the screen the chain is drawing now; a shader without this variable is
    // left alone.
    if (region) region->set(PostEffectEngine::sh_view_port_region_);
    overlay_support::drawRect(*rewind_shader_, screen_tex_);
    rewind_shader_->end();
}
