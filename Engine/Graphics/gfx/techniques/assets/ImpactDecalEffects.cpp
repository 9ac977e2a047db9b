/*
 * Draws impact decals by running a sphere through a decal shader, with one technique for plain
 * decals and a derived one for textured decals. Init loads the shader and its variables, Begin
 * sets what all decals of a pass share, FillBuffer sets one decal's values and draws, and End
 * closes the pass. The derived technique changes only the hooks for extra variables, depth source
 * and extra parameters. Two flags guard the sequence: Begin needs a successful Init, and
 * FillBuffer and End need a successful Begin.
 */
#include "Graphics/gfx/techniques/assets/ImpactDecalEffects.h"

#include <cfloat>
#include <cstring>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetTechniqueRecords.h"

namespace {

// Sent for an unset position, side vector or impact normal; it differs from the zeros Init creates
// those variables with.
const Point3D kUnsetVector(1.0f, 1.0f, 1.0f);

matrix_t impactDecalZeroMatrix() {
    matrix_t m;
    std::memset(m.m, 0, sizeof m.m);
    return m;
}

Point3D impactDecalVectorOr(const EffectParams& params, EffectParams::EPoint3DParam which, const Point3D& fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

// Falls back only when the parameter is unset, so an explicit 0 is kept: a radius set to 0 stays
// 0, while an unset one becomes 1.
float impactDecalFloatOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

// The target bound at index 0, or null; the callers check for null.
AbstractRenderTarget* boundTarget() { return RenderTargetXBox::getBoundTarget(0); }

// A texture parameter requested at the highest priority; the stage is
// cleared when the decal has none, so it never shows the previous decal's.
void bindRequested(ShaderTextureStage* stage, ManagedTexture2* texture) {
    if (!stage) return;
    if (texture) {
        stage->takeTexture(texture->requestTexture(FLT_MAX));
    } else {
        stage->clearTexture();
    }
}

}  // namespace

ImpactDecalTechnique::ImpactDecalTechnique(TechniqueStage stage, const char* shaderTechnique)
    : AbstractShaderTechnique(QS_MEDIUM, kPriority, stage), shader_technique_(shaderTechnique) {}

void ImpactDecalTechnique::Init() {
    // Cleared first, so a repeated Init that fails also switches the technique off.
    loaded_ = false;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    if (!initShader(renderer, kEffectFile, shader_technique_, AbstractPrimitives::positionTexcoordLayout())) {
        // Nothing is created and nothing will be drawn with this technique.
        shader_ = ref_ptr<Shader>();
        return;
    }
    // The values given here are only initial ones; Begin and FillBuffer replace them before a
    // decal is drawn.
    model_matrix_ = shader_->createVariable<matrix_t>("ModelMatrix", matrix_t());
    radius_ = shader_->createVariable<float>("Radius", 0.0f);
    alpha_fade_ = shader_->createVariable<float>("AlphaFade", 0.0f);
    viewport_region_ = shader_->createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    inv_view_proj_ = shader_->createVariable<matrix_t>("InvViewProjMatrix", matrix_t());
    local_position_ = shader_->createVariable<Point3D>("LocalPosition", Point3D(0, 0, 0));
    screen_resolution_ = shader_->createVariable<Point4D>("ScreenResolution", Point4D(0, 0, 0, 0));
    depth_stage_ = shader_->getTextureStage("depthtex");
    // Runs after the shader has loaded, because the textured technique creates its own variables
    // on it.
    initExtraVariables();
    // Set last: Begin and FillBuffer use most of the variables above without a null check and rely
    // on this flag.
    loaded_ = true;
}

void ImpactDecalTechnique::Begin() {
    // Cleared up front, so an early return makes the following FillBuffer and End do nothing.
    begun_ = false;
    if (!loaded_) return;
    viewport_region_->set(PostEffectEngine::sh_view_port_region_);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* viewProjection = renderer ? renderer->getViewProjectionMatrix() : nullptr;
    if (mvp_variable_) mvp_variable_->set(viewProjection);
    // The shader gets the inverse to go from screen and depth back to world space. Without a
    // view-projection matrix it gets zeros, which are not inverted since a zero matrix has no
    // inverse.
    matrix_t inverse = viewProjection ? *viewProjection : impactDecalZeroMatrix();
    if (viewProjection) inverse.invert();
    inv_view_proj_->set(inverse);
    const AbstractRenderTarget* target = boundTarget();
    // Width and height go in x and y: a 1280 by 720 target gives (1280, 720, 0, 0), and no target
    // gives all zeros.
    screen_resolution_->set(target ? Point4D(static_cast<float>(target->getDesc().width),
                                             static_cast<float>(target->getDesc().height), 0, 0)
                                   : Point4D(0, 0, 0, 0));
    shader_->begin(false, 0);
    begun_ = true;
}

// Plain decals read the G-buffer's depth texture; the textured technique overrides this to read
// the depth of the bound target.
void ImpactDecalTechnique::bindDepth() {
    if (depth_stage_) depth_stage_->takeTexture(ref_ptr<Texture>(DeferredGBuffer::gbuffer_depth_texture.get()));
}

// The chunk passed in is ignored, since every decal uses the same sphere and differs only in its
// parameters.
void ImpactDecalTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!begun_) return;
    bindDepth();
    const matrix4_array& matrices = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // An unset matrix leaves the previous decal's placement.
    if (matrices.matrices_ && matrices.count_ > 0) model_matrix_->set(matrices.matrices_[0]);
    local_position_->set(impactDecalVectorOr(params, EffectParams::POINT3D_PARAM_0, kUnsetVector));
    radius_->set(impactDecalFloatOr(params, EffectParams::FLOAT_PARAM_3, kDefaultRadius));
    alpha_fade_->set(impactDecalFloatOr(params, EffectParams::FLOAT_PARAM_2, kDefaultFade));
    applyExtraParams(params);
    // Commits the values set since Begin opened the shader, so anything new that a decal needs
    // must be set above this line and before the draw.
    shader_->commitChanges();
    drawSphere();
}

void ImpactDecalTechnique::drawSphere() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!primitives) return;
    // Held for the draw: the batcher may replace its chunk meanwhile.
    ref_ptr<GeoChunk> sphere = primitives->getSphereChunk();
    if (sphere) sphere->draw();
}

// Closes only a shader that Begin opened, and clears the flag so that a second End does nothing.
void ImpactDecalTechnique::End() {
    if (!begun_) return;
    shader_->end();
    begun_ = false;
}

void ImpactDecalTextureTechnique::initExtraVariables() {
    screen_normal_stage_ = shader_->getTextureStage("screen_normal");
    texture_projection_ = shader_->createVariable<matrix_t>("TextureProjectionMatrix", matrix_t());
    color_stage_ = shader_->getTextureStage("color_texture");
    normal_stage_ = shader_->getTextureStage("normal_texture");
    side_vector_ = shader_->createVariable<Point3D>("SideVector", Point3D(0, 0, 0));
    impact_normal_ = shader_->createVariable<Point3D>("ImpactNormal", Point3D(0, 0, 0));
}

// Depth comes from the target bound at index 0, and the screen normals from the current texture of
// the post effect target. A missing target passes an empty reference to its stage.
void ImpactDecalTextureTechnique::bindDepth() {
    AbstractRenderTarget* target = boundTarget();
    if (depth_stage_) {
        depth_stage_->takeTexture(target ? ref_ptr<Texture>(target->getDepthTexture().get()) : ref_ptr<Texture>());
    }
    if (screen_normal_stage_) {
        // This reference keeps the target alive until its texture has been handed to the stage.
        ref_ptr<AbstractRenderTarget> post =
            Effect::tools_ ? Effect::tools_->getPostEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
        screen_normal_stage_->takeTexture(post ? ref_ptr<Texture>(post->getCurrentTexture().get())
                                               : ref_ptr<Texture>());
    }
}

void ImpactDecalTextureTechnique::applyExtraParams(const EffectParams& params) {
    side_vector_->set(impactDecalVectorOr(params, EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, kUnsetVector));
    impact_normal_->set(impactDecalVectorOr(params, EffectParams::POINT3D_PARAM_2, kUnsetVector));
    // The projection travels in the draw command's own record, never as a
    // pointer into the decal list, so playback reads the recorded value.
    const matrix_t* projection = AssetTechniqueRecords::decalProjection(params);
    // A decal without a recorded projection gets zeros, not the previous decal's projection. The
    // model matrix in FillBuffer behaves differently and keeps its last value.
    texture_projection_->set(projection ? *projection : impactDecalZeroMatrix());
    bindRequested(color_stage_, params.Get(EffectParams::TEXTURE_PARAM_0));
    bindRequested(normal_stage_, params.Get(EffectParams::TEXTURE_PARAM_6));
}

namespace {
// Has to agree with the position and texcoord layout that Init loads the shader with.
constexpr uint32_t kDecalComponents = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0;

// One registered instance serves both colour passes.
template <typename T>
void impactDecalAddToColourPasses(Effect& effect, const char* key) {
    asset_shader::addSharedTechnique<T>(effect, key, Effect::TT_FORWARD);
    asset_shader::addSharedTechnique<T>(effect, key, Effect::TT_DEFERRED);
}
}  // namespace

ImpactDecalEffect::ImpactDecalEffect() : Effect(kDecalComponents) {}

void ImpactDecalEffect::DefineTechniques() {
    impactDecalAddToColourPasses<ImpactDecalTechnique>(*this, ImpactDecalTechnique::kKey);
}

ImpactDecalTextureEffect::ImpactDecalTextureEffect() : Effect(kDecalComponents) {}

// Same registration as the untextured effect, but under the textured technique's own key, so the
// two effects do not share an instance.
void ImpactDecalTextureEffect::DefineTechniques() {
    impactDecalAddToColourPasses<ImpactDecalTextureTechnique>(*this, ImpactDecalTextureTechnique::kKey);
}
