/*
 * Feeds the cloud shaders with the view, the sky's light and the scene's depth, and opens and
 * closes the pass the clouds are drawn in. Init loads the effect file and looks up the shader's
 * inputs; Begin then gathers the frame's values into one lighting record and sends them before it
 * opens the pass. FillBuffer binds the cloud texture and commits, but draws nothing itself. A
 * begun flag ties the three calls together: without a successful Begin, FillBuffer and End do
 * nothing. Two static flags, shared by puffs and layers, choose how the scene hides the clouds.
 */
#include "Graphics/gfx/techniques/environment/CloudTechniques.h"

#include <algorithm>
#include <cmath>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

namespace {
// A null matrix gives all zeros, not an identity, so Begin can fill its lighting record without a
// renderer.
matrix_t copyOrZeros(const matrix_t* m) {
    if (m) return *m;
    matrix_t zeros;
    std::fill(std::begin(zeros.m), std::end(zeros.m), 0.0f);
    return zeros;
}
}  // namespace

// Begin turns both flags into shader values and a pass index, so they must be set before it; a
// change between Begin and End does not reach the pass already open.
bool CloudTechnique::sky_by_depth_test_ = false;
bool CloudTechnique::into_own_target_ = false;

CloudTechnique::CloudTechnique(TechniqueStage stage, const char* shaderTechnique, bool puffs)
    : AbstractShaderTechnique(QS_MEDIUM, kPriority, stage), shader_technique_(shaderTechnique), puffs_(puffs) {}

// The light is multiplied as a row vector by the inverse's upper 3 x 3 part, so the view's
// translation has no effect on it. A zero vector is returned as it is, which avoids a division by
// zero.
Point3D CloudTechnique::tangentLightDirection(const matrix_t& modelView, const Point3D& light) {
    matrix_t inverse = modelView;
    inverse.invert();
    Point3D t(light.x * inverse(0, 0) + light.y * inverse(1, 0) + light.z * inverse(2, 0),
              light.x * inverse(0, 1) + light.y * inverse(1, 1) + light.z * inverse(2, 1),
              light.x * inverse(0, 2) + light.y * inverse(1, 2) + light.z * inverse(2, 2));
    const float length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    return length > 0.0f ? t / length : t;
}

// The handles are cleared before the load, so a failed or repeated Init cannot leave pointers to
// an earlier shader's variables. Begin takes a null model-view handle as the sign that nothing was
// bound.
void CloudTechnique::Init() {
    begun_ = false;
    texture_ = nullptr;
    model_view_ = projection_ = nullptr;
    ambient_ = horizon_ = diffuse_ = light_dir_ = tangent_light_dir_ = camera_pos_ = nullptr;
    bad_weather_ = nullptr;
    scene_depth_ = nullptr;
    use_scene_depth_ = nullptr;
    on_far_plane_ = nullptr;
    viewport_region_ = nullptr;
    const bool loaded = initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, shader_technique_,
                                   CloudManager::vertexLayout());
    if (loaded) bindVariables();
}

void CloudTechnique::bindVariables() {
    texture_ = shader_->getTextureStage("Texture0");
    model_view_ = shader_->createVariable<matrix_t>("ModelViewMatrix", lighting_.model_view);
    projection_ = shader_->createVariable<matrix_t>("ProjectionMatrix", lighting_.projection);
    ambient_ = shader_->createVariable<Point3D>("ambient_color", lighting_.ambient_color);
    horizon_ = shader_->createVariable<Point3D>("horizont_color", lighting_.horizont_color);
    diffuse_ = shader_->createVariable<Point3D>("diffuse_color", lighting_.diffuse_color);
    light_dir_ = shader_->createVariable<Point3D>("light_dir", lighting_.light_dir);
    // Layers leave this handle null, which is why Begin tests it before setting it while most
    // others are set without a test.
    if (puffs_) tangent_light_dir_ = shader_->createVariable<Point3D>("tangent_light_dir", lighting_.tangent_light_dir);
    camera_pos_ = shader_->createVariable<Point3D>("camera_pos", lighting_.camera_pos);
    bad_weather_ = shader_->createVariable<float>("bad_weather", lighting_.bad_weather);
    scene_depth_ = shader_->getTextureStage("depthtex");
    use_scene_depth_ = shader_->createVariable<float>("UseSceneDepth", 0.0f);
    on_far_plane_ = shader_->createVariable<float>("OnFarPlane", 0.0f);
    viewport_region_ = shader_->createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
}

void CloudTechnique::Begin() {
    // Cleared first, so that a Begin which returns early also turns the following FillBuffer and
    // End into no-ops.
    begun_ = false;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // The clouds carry no world matrix of their own: their model-view is the view.
    lighting_.model_view = copyOrZeros(renderer ? renderer->getViewMatrix() : nullptr);
    lighting_.projection = copyOrZeros(renderer ? renderer->getProjectionMatrix() : nullptr);
    if (const Environment* environment = Environment::Instance()) {
        RGB_float horizon;
        environment->GetHorizontColor(horizon);
        lighting_.horizont_color = Point3D(horizon.r, horizon.g, horizon.b);
        lighting_.ambient_color = environment->GetAmbientColor();
        lighting_.diffuse_color = environment->GetDiffuseColor();
        // Negated, so the shader gets the direction towards the sun rather than the one its light
        // travels in.
        lighting_.light_dir = environment->GetSunLightDirectionDynamic() * -1.0f;
        lighting_.bad_weather = std::clamp(environment->GetBadWeatherFactor(), 0.0f, 1.0f);
    }
    // Needs the model-view and light direction of this same Begin, so it must come after both are
    // filled in.
    if (puffs_) lighting_.tangent_light_dir = tangentLightDirection(lighting_.model_view, lighting_.light_dir);
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    if (camera) lighting_.camera_pos = camera->getTrans();
    // The lighting record is already filled at this point, so getLighting gives current values
    // even when no shader was loaded.
    if (!shader_ || !model_view_) return;
    model_view_->set(lighting_.model_view);
    projection_->set(lighting_.projection);
    ambient_->set(lighting_.ambient_color);
    horizon_->set(lighting_.horizont_color);
    diffuse_->set(lighting_.diffuse_color);
    light_dir_->set(lighting_.light_dir);
    if (tangent_light_dir_) tangent_light_dir_->set(lighting_.tangent_light_dir);
    camera_pos_->set(lighting_.camera_pos);
    bad_weather_->set(lighting_.bad_weather);
    // Over the finished picture the scene's depth keeps the clouds in the sky: bound, by the depth test; else read
    // in the program. A depth bound for the test is never also read.
    Texture2* depth = sky_by_depth_test_ || into_own_target_ ? nullptr : PostEffectEngine::last_screen_depth_.get();
    if (scene_depth_) {
        if (depth)
            scene_depth_->takeTexture(ref_ptr<Texture>(depth));
        else
            scene_depth_->clearTexture();
    }
    // Reading is switched on only when there is both a depth texture and a stage to hold it. With
    // both static flags false and a depth present, UseSceneDepth is 1 and OnFarPlane 0; with only
    // the depth test flag set they are 0 and 1; with the own target flag set both are 0.
    use_scene_depth_->set(depth && scene_depth_ ? 1.0f : 0.0f);
    on_far_plane_->set(sky_by_depth_test_ && !into_own_target_ ? 1.0f : 0.0f);
    viewport_region_->set(PostEffectEngine::sh_view_port_region_);
    // A target of its own uses pass 1 if the technique has one; with a single pass the index falls
    // back to 0.
    shader_->begin(false, into_own_target_ && shader_->getPassCount() > 1 ? 1 : 0);
    begun_ = true;
}

// Called between Begin and End, before the cloud ranges are drawn. A missing atlas or texture
// clears the stage, so the texture of an earlier draw is not carried over.
void CloudTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!begun_) return;
    if (texture_) {
        ManagedTexture2* atlas = params.Get(EffectParams::TEXTURE_PARAM_0);
        ref_ptr<Texture> texture = atlas ? atlas->requestTexture(1.0f) : ref_ptr<Texture>();
        if (texture)
            texture_->takeTexture(texture);
        else
            texture_->clearTexture();
    }
    // The pass is already open, so the texture change has to be committed before the next draw can
    // use it.
    shader_->commitChanges();
}

void CloudTechnique::End() {
    // Only what Begin did is undone.
    if (!begun_) return;
    begun_ = false;
    shader_->end();
}

CloudEffect::CloudEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void CloudEffect::DefineTechniques() {
    offerTechnique<Cloud2DTechnique>(*this, Cloud2DTechnique::kRegistryName, TT_FORWARD);
}

CloudLayerEffect::CloudLayerEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void CloudLayerEffect::DefineTechniques() {
    offerTechnique<CloudLayerTechnique>(*this, CloudLayerTechnique::kRegistryName, TT_FORWARD);
}
