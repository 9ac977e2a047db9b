/*
 * Draws the sky box between a Begin and an End that share begun_ and the saved camera. Init loads
 * the shader that fits the engine's render mode and looks up its variables. Begin puts a centred
 * camera into the renderer, fills the variables from the current sky box and starts the shader.
 * End stops the shader and gives the renderer its camera back, so the two must be called as a pair
 * around the draw.
 */
#include "Graphics/gfx/techniques/environment/SkyBoxTechnique.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/environment/SkyGeometry.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

SkyBoxTechnique::SkyBoxTechnique() : AbstractShaderTechnique(QS_MEDIUM, kPriority, TS_STAGE_7) {}

const char* SkyBoxTechnique::shaderTechniqueFor(int renderMode) {
    if (renderMode == RENDER_MODE_FORWARD) return "SkyBoxNormal";
    if (renderMode == RENDER_MODE_DEFERRED) return "SkyBoxDeferred";
    return nullptr;
}

// Rotation and scale stay, so the box still turns with the view; only the translation goes. A
// camera at (10, 5, -3) gives a box camera at (0, 0, 0) looking the same way.
matrix_t SkyBoxTechnique::boxCamera(const matrix_t& camera) {
    matrix_t box = camera;
    box.setTrans(0.0f, 0.0f, 0.0f);
    return box;
}

void SkyBoxTechnique::Init() {
    // The pointers are cleared before any early return, because Begin takes a null
    // camera_position_ as the sign that Init did not finish.
    begun_ = false;
    camera_position_ = nullptr;
    sky_gamma_ = nullptr;
    brightness_ = nullptr;
    model_matrix_ = nullptr;
    cube_map_ = nullptr;
    const GraphicsEngine* graphics = GraphicsEngine::current();
    // Without a graphics engine the deferred mode is assumed.
    const int mode = graphics ? graphics->getRenderMode() : RENDER_MODE_DEFERRED;
    const char* technique = shaderTechniqueFor(mode);
    if (!technique) return;
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, technique,
                    sky_geometry::positionColourLayout()))
        return;
    camera_position_ = shader_->createVariable<Point3D>("CameraPosition", Point3D(0.0f, 0.0f, 0.0f));
    sky_gamma_ = shader_->createVariable<float>("SkyGamma", 1.0f);
    brightness_ = shader_->createVariable<Point3D>("BrightnessColor", Point3D(1.0f, 1.0f, 1.0f));
    model_matrix_ = shader_->createVariable<matrix_t>("ModelMatrix", matrix_t());
    cube_map_ = shader_->getTextureStage("cube_map");
    // A starting texture only: Begin replaces it with the current box's own cube map.
    if (cube_map_ && Effect::Tools()) cube_map_->takeTexture(Effect::Tools()->getEnvironmentCubeMap());
}

void SkyBoxTechnique::Begin() {
    begun_ = false;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const Sky::SkyBox* box = Sky::SkyBox::current();
    // Every check comes before the camera is touched, so a return here leaves the renderer as it
    // was and End does nothing.
    if (!shader_ || !camera_position_ || !box || !renderer || !renderer->getCameraMatrix()) return;
    if (cube_map_) cube_map_->takeTexture(box->getCubeMap());
    saved_camera_ = *renderer->getCameraMatrix();
    const matrix_t centred = boxCamera(saved_camera_);
    renderer->setCameraMatrix(&centred);
    // Read after the centred camera is set, as the matrix must belong to that camera and not to
    // the scene's.
    if (mvp_variable_) mvp_variable_->set(renderer->getViewProjectionMatrix());
    camera_position_->set(renderer->getCameraMatrix()->getTrans());
    sky_gamma_->set(box->getSkyGamma());
    brightness_->set(box->getskyBrightnessColor() * box->getSkyBrightnessColorMult());
    model_matrix_->set(box->getModelMatrix());
    shader_->begin(true, 0);
    begun_ = true;
}

void SkyBoxTechnique::End() {
    // Only what Begin did is undone.
    if (!begun_) return;
    begun_ = false;
    shader_->end();
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->setCameraMatrix(&saved_camera_);
}

SkyBoxEffect::SkyBoxEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void SkyBoxEffect::DefineTechniques() {
    for (TechniqueType type : {TT_FORWARD, TT_ENVIRONMENT, TT_DEFERRED})
        offerTechnique<SkyBoxTechnique>(*this, SkyBoxTechnique::kRegistryName, type);
}
