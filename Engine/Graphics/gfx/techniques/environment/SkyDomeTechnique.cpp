#include "Graphics/gfx/techniques/environment/SkyDomeTechnique.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Renderer/ViewportDesc.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/environment/SkyGeometry.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

namespace {

const ViewportDesc kWholeTarget{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

// Ten bits a channel where the device draws into them, else eight.
ref_ptr<AbstractRenderTarget> skyFogTarget(AbstractRenderer* renderer) {
    for (Texture::EFormat format : {Texture::FORMAT_RGB10A2, Texture::FORMAT_RGBA8}) {
        ref_ptr<AbstractRenderTarget> target = renderer ? renderer->createRenderTarget() : nullptr;
        if (!target) break;
        RenderTargetDesc desc(SkyDomeTechnique::kSkyFogTargetName);
        desc.has_depth = false;
        desc.num_textures = 2;
        desc.width = desc.height = SkyDomeTechnique::kSkyFogSize;
        desc.target = Texture::TARGET_RENDER_COLOR;
        desc.color_format = format;
        desc.depth_format = Texture::FORMAT_DEPTH32;
        if (target->create(desc)) return target;
    }
    LOG_ERROR(Log::GFX, "the sky fog target could not be created; the sky dome draws straight into the scene");
    return nullptr;
}

}  // namespace

SkyDomeTechnique::SkyDomeTechnique() : AbstractShaderTechnique(QS_LOW, kPriority, TS_SKY) {}

const char* SkyDomeTechnique::shaderTechniqueFor(int renderMode, bool bloom, bool fog) {
    // With the fog on, the deferred dome goes into the sky fog target, a plain
    // colour target, not the G-buffer.
    if (renderMode == RENDER_MODE_DEFERRED) return fog ? "SkyDomeNormal" : "SkyDomeDeferred";
    if (renderMode == RENDER_MODE_FORWARD) return bloom ? "SkyDomeNormal" : "SkyDomeLow";
    return nullptr;
}

matrix_t SkyDomeTechnique::domeCamera(const matrix_t& camera) {
    matrix_t dome = camera;
    const Point3D at = camera.getTrans();
    dome.setTrans(0.0f, at.y, 0.0f);
    return dome;
}

void SkyDomeTechnique::Init() {
    begun_ = false;
    into_sky_fog_ = false;
    scene_target_ = nullptr;
    sky_fog_target_ = nullptr;
    const GraphicsEngine* graphics = GraphicsEngine::current();
    const int mode = graphics ? graphics->getRenderMode() : RENDER_MODE_DEFERRED;
    const char* technique = shaderTechniqueFor(mode, postchain::useBloomPostEffect(), postchain::useFogPostEffect());
    if (Sky::SkyDome* dome = Sky::SkyDome::current()) dome->setSkyTexture(ref_ptr<Texture>());
    if (!technique) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    initShader(renderer, kEffectFile, technique, sky_geometry::positionColourLayout());
    sky_fog_target_ = skyFogTarget(renderer);
}

void SkyDomeTechnique::bindSkyFogTarget() {
    // The scene's target gives up its slot without a resolve: the dome is not drawn into it.
    scene_target_ = postchain::boundDestination();
    if (scene_target_) {
        scene_texture_ = scene_target_->getSlotTexture(0);
        scene_depth_ = scene_target_->isDepthBound();
        scene_target_->unbind(false);
    }
    sky_fog_target_->setCurrentTextureIndex(0);
    sky_fog_target_->bind(false);
    sky_fog_target_->setViewport(kWholeTarget);
    sky_fog_target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
    // The dome lies where the view lies on the screen, so the fog pass reads it at the same place.
    sky_fog_target_->setViewport(Effect::tools_ ? *Effect::tools_->getViewport() : kWholeTarget);
    into_sky_fog_ = true;
}

void SkyDomeTechnique::unbindSkyFogTarget() {
    sky_fog_target_->unbind(true);
    if (scene_target_) {
        if (scene_texture_ >= 0) scene_target_->setCurrentTextureIndex(scene_texture_);
        scene_target_->bind(scene_depth_);
    }
    scene_target_ = nullptr;
    into_sky_fog_ = false;
    if (Sky::SkyDome* dome = Sky::SkyDome::current())
        dome->setSkyTexture(ref_ptr<Texture>(sky_fog_target_->getCurrentTexture().get()));
}

void SkyDomeTechnique::Begin() {
    begun_ = false;
    into_sky_fog_ = false;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!shader_ || !Sky::SkyDome::current() || !renderer || !renderer->getCameraMatrix()) return;
    saved_camera_ = *renderer->getCameraMatrix();
    const matrix_t dome = domeCamera(saved_camera_);
    renderer->setCameraMatrix(&dome);
    // The dome's vertices are already where they are drawn: no world matrix applies.
    if (mvp_variable_) mvp_variable_->set(renderer->getViewProjectionMatrix());
    if (sky_fog_target_ && postchain::useFogPostEffect()) bindSkyFogTarget();
    shader_->begin(true, 0);
    begun_ = true;
}

void SkyDomeTechnique::End() {
    // Only what Begin did is undone.
    if (!begun_) return;
    begun_ = false;
    shader_->end();
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->setCameraMatrix(&saved_camera_);
    // With the fog off the sky texture is left as it was: nothing new went into it.
    if (into_sky_fog_) unbindSkyFogTarget();
}

SkyDomeEffect::SkyDomeEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void SkyDomeEffect::DefineTechniques() {
    for (TechniqueType type : {TT_FORWARD, TT_ENVIRONMENT, TT_DEFERRED})
        offerTechnique<SkyDomeTechnique>(*this, SkyDomeTechnique::kRegistryName, type);
}
