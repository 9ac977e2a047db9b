#include "GUI/ScaleformBackgroundPostEffect.h"

#include <algorithm>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"
#include "GUI/ScaleformModule.h"

ScaleformBackgroundPostEffect::ScaleformBackgroundPostEffect()
    : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void ScaleformBackgroundPostEffect::DefineTechniques() {
    offerTechnique<ScaleformBackgroundPostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool ScaleformBackgroundPostEffect::hasImpact() const {
    ScaleformModule* movies = ScaleformModule::getInstance();
    return movies && movies->hasBackgroundMovies();
}

ScaleformBackgroundPostTechnique::ScaleformBackgroundPostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

ScaleformBackgroundPostTechnique::~ScaleformBackgroundPostTechnique() { background_target_ = nullptr; }

// Unlike the base, the shared post constants are not registered: only the viewport region is bound. The pass
// has an effect file of its own: the common one has no sampler stage left.
void ScaleformBackgroundPostTechnique::loadShader() {
    screen_tex_ = nullptr;
    background_tex_ = nullptr;
    depth_tex_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique, kBackgroundEffectFile);
    if (!shader_) return;
    screen_tex_ = shader_->getTextureStage("screentex");
    depth_tex_ = shader_->getTextureStage("depthtex");
    background_tex_ = shader_->getTextureStage("screentex_2");
}

void ScaleformBackgroundPostTechnique::Init() {
    shader_ = nullptr;
    loadShader();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    background_target_ = renderer ? renderer->createRenderTarget() : ref_ptr<AbstractRenderTarget>();
    if (!background_target_) return;
    RenderTargetDesc desc(kTargetName);
    desc.has_depth = true;
    desc.num_textures = 1;
    desc.width = static_cast<uint32_t>(std::max(renderer->getScreenWidth(), 1));
    desc.height = static_cast<uint32_t>(std::max(renderer->getScreenHeight(), 1));
    desc.multisample = 0;
    // Ten bits a colour where the device renders to them, else eight; a target that could not be made at all
    // leaves the pass drawing the screen alone, logged.
    for (Texture::EFormat format : {Texture::FORMAT_RGB10A2, Texture::FORMAT_RGBA8}) {
        desc.color_format = format;
        if (background_target_->create(desc)) return;
    }
    LOG_ERROR(Log::GFX, "the HUD background target could not be created");
}

void ScaleformBackgroundPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    const bool haveTarget = background_target_ && background_target_->isCreated();
    if (haveTarget) {
        // Only one target is bound at a time: the main one is put aside unresolved and bound again after.
        ref_ptr<AbstractRenderTarget> previous(postchain::boundDestination());
        if (previous) previous->unbind(false);
        background_target_->bind(true);
        background_target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
        if (ScaleformModule* movies = ScaleformModule::getInstance()) movies->drawBackgroundMovies();
        background_target_->unbind(true);
        if (previous) previous->bind(true);
    }
    ref_ptr<Texture2> background = haveTarget ? background_target_->getTexture(0) : ref_ptr<Texture2>();
    postchain::drawPass(*shader_, [&] {
        postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
        postchain::assign(background_tex_, background.get());
        postchain::assign(depth_tex_, PostEffectEngine::last_screen_depth_.get());
    });
}
