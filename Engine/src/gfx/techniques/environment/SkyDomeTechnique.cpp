/*
 * Draws the sky dome by swapping the renderer's camera for the length of the draw. Init picks a
 * shader technique from the render mode and the bloom switch, Begin installs a camera moved to the
 * dome's centre line, and End puts the saved one back. The begun_ flag ties the last two together,
 * so an End after a refused Begin changes nothing.
 */
#include "Engine/gfx/techniques/environment/SkyDomeTechnique.h"

#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/VertexElement.h"
#include "Engine/GraphicsEngine.h"
#include "Engine/environment/SkyDome.h"
#include "Engine/environment/SkyGeometry.h"
#include "Engine/gfx/techniques/post/OfferTechnique.h"
#include "Engine/gfx/techniques/post/PostViewports.h"

SkyDomeTechnique::SkyDomeTechnique() : AbstractShaderTechnique(QS_LOW, kPriority, TS_SKY) {}

const char* SkyDomeTechnique::shaderTechniqueFor(int renderMode, bool bloom) {
    // In the deferred mode the dome always fills the G-buffer: the fog pass
    // takes the far sky from the finished picture, not from a texture of its own.
    if (renderMode == RENDER_MODE_DEFERRED) return "SkyDomeDeferred";
    if (renderMode == RENDER_MODE_FORWARD) return bloom ? "SkyDomeNormal" : "SkyDomeLow";
    return nullptr;
}

matrix_t SkyDomeTechnique::domeCamera(const matrix_t& camera) {
    matrix_t dome = camera;
    const Point3D at = camera.getTrans();
    // A camera at (120, 35, -40) becomes (0, 35, 0): sideways travel cancels out, climbing does
    // not.
    dome.setTrans(0.0f, at.y, 0.0f);
    return dome;
}

void SkyDomeTechnique::Init() {
    begun_ = false;
    const GraphicsEngine* graphics = GraphicsEngine::current();
    // Without a graphics engine the deferred mode is assumed.
    const int mode = graphics ? graphics->getRenderMode() : RENDER_MODE_DEFERRED;
    const char* technique = shaderTechniqueFor(mode, postchain::useBloomPostEffect());
    if (!technique) return;
    initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, technique, sky_geometry::positionColourLayout());
    if (Sky::SkyDome* dome = Sky::SkyDome::current()) dome->setSkyTexture(ref_ptr<Texture>());
}

void SkyDomeTechnique::Begin() {
    // Cleared first, so that each early return below leaves End with nothing to undo.
    begun_ = false;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!shader_ || !Sky::SkyDome::current() || !renderer || !renderer->getCameraMatrix()) return;
    // Must be copied before setCameraMatrix replaces the camera, as End restores from this copy.
    saved_camera_ = *renderer->getCameraMatrix();
    const matrix_t dome = domeCamera(saved_camera_);
    // Set before the view-projection matrix is read for the shader, which needs the moved camera.
    renderer->setCameraMatrix(&dome);
    // The dome's vertices are already where they are drawn: no world matrix applies.
    if (mvp_variable_) mvp_variable_->set(renderer->getViewProjectionMatrix());
    shader_->begin(true, 0);
    begun_ = true;
}

void SkyDomeTechnique::End() {
    // Only what Begin did is undone.
    if (!begun_) return;
    begun_ = false;
    shader_->end();
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->setCameraMatrix(&saved_camera_);
}

SkyDomeEffect::SkyDomeEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void SkyDomeEffect::DefineTechniques() {
    for (TechniqueType type : {TT_FORWARD, TT_ENVIRONMENT, TT_DEFERRED})
        offerTechnique<SkyDomeTechnique>(*this, SkyDomeTechnique::kRegistryName, type);
}
