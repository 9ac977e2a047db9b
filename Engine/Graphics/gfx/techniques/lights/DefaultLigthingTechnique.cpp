/*
 * Base of the deferred lighting passes: it loads their shaders, keeps the variables they have in
 * common and refreshes these before each pass. loadDeferredShader fills a SharedVariables set for
 * one shader, and updateSharedConstants later writes the target size, environment, camera,
 * matrices and shadow cascades into that set. The plain technique then draws a full-screen
 * rectangle with the directional light shader. Other helpers serve passes that draw light volumes
 * or upload arrays of light records: they bind the G-buffer, copy records into shader registers
 * and choose cull and depth states.
 */
#include "Graphics/gfx/techniques/lights/DefaultLigthingTechnique.h"

#include <algorithm>
#include <cstring>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/VertexDescription.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/ShadowMapEngine.h"

namespace {

// The G-buffer material identifiers, as the geometry pass writes them.
constexpr float kEmissiveMaterial = 0.0f;
// These values reach the shaders as variables in loadDeferredShader, so they must stay equal to
// what the geometry pass writes, or surfaces would be lit as the wrong material.
constexpr float kDiffuseMaterial = 0.2f;
constexpr float kDiffuseTerrainMaterial = 0.6f;
constexpr float kDiffuseMetallicMaterial = 1.0f;
// Used when there is no renderer or it reports a size of zero or less.
constexpr int kDefaultShadowMapResolution = 1024;
// Keeps the pixel sizes finite for a zero resolution.
constexpr float kPixelSizeGuard = 0.001f;
constexpr int kDefaultCascades = 3;
constexpr float kZeroCascades[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const std::vector<float> kNoFloats;
// Determinant of the upper 3x3 part; its sign tells whether the matrix mirrors. A scale of (-1, 1,
// 1) gives -1 and mirrors, while (-1, -1, 1) gives 1 and is only a rotation.
float determinant3(const matrix_t& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// Any other mode, such as no culling, has no opposite and comes back unchanged.
int oppositeCull(int cull) {
    if (cull == kCullClockwise) return kCullCounterClockwise;
    if (cull == kCullCounterClockwise) return kCullClockwise;
    return cull;
}

ref_ptr<Texture> asTexture(const ref_ptr<Texture2>& t) { return ref_ptr<Texture>(t.get()); }

int truncated(float v) {
    // Unset or out-of-range values count as 0: nothing is drawn for them.
    if (!(v > -2147483520.0f && v < 2147483520.0f)) return 0;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -1.5 gives -1. The limits above
    // matter because converting a float that does not fit an int is undefined in C++, and a value
    // that is not a number fails both comparisons.
    return static_cast<int>(v);
}

}  // namespace

// The draw parameters travel as floats in the generic effect slots and are turned back into
// counts, indices and a flag here.
LightDrawParams LightDrawParams::from(const EffectParams& params) {
    LightDrawParams p;
    p.light_first_ = truncated(params.Get(EffectParams::FLOAT_PARAM_0));
    const float shadowed = params.Get(EffectParams::FLOAT_PARAM_1);
    // The unset marker is excluded by name, so a slot nobody filled does not count as shadowed.
    p.light_shadowed_ = shadowed > 0.0f && shadowed != EffectParams::INVALID_FLOAT;
    p.light_aux_ = truncated(params.Get(EffectParams::FLOAT_PARAM_2));
    p.light_count_ = truncated(params.Get(EffectParams::FLOAT_PARAM_3));
    return p;
}

LightArray LightArray::of(DeferredLightRecords::List list) {
    LightArray a;
    const DeferredLightRecords* records = DeferredLightRecords::current();
    // With no records the array keeps its defaults.
    if (!records) return a;
    a.data = records->getData(list);
    // The size is 0 whenever the data is null, so a loop bounded by size does not touch a null
    // pointer. The data still belongs to the records; the array only points at it.
    a.size = a.data ? records->size(list) : 0;
    return a;
}

// The cascades lie side by side in one atlas, so its width is the cascade count times the map size
// and its height is one map.
CascadeConstants CascadeConstants::compute(bool cascaded, const std::vector<float>& offsets,
                                           const std::vector<float>& farPlanes, int s) {
    CascadeConstants c;
    const float size = static_cast<float>(s);
    if (cascaded && !offsets.empty()) {
        const float n = static_cast<float>(offsets.size());
        c.offsets = offsets;
        c.far_planes = farPlanes;
        c.num_cascades = Point2D(n, 1.0f / n);
        // With a size of 1024 and 4 offsets, num_cascades is (4, 0.25) and a pixel is 1 / 4096.001
        // wide and 1 / 1024.001 high.
        c.pixel_size = Point2D(1.0f / (size * n + kPixelSizeGuard), 1.0f / (size + kPixelSizeGuard));
        return c;
    }
    // Without cascades the shader still gets arrays with four entries, all zero, and the pixel
    // size of a three-map atlas: 1 / 3072.001 by 1 / 1024.001 for a size of 1024.
    c.offsets.assign(std::begin(kZeroCascades), std::end(kZeroCascades));
    c.far_planes = c.offsets;
    c.num_cascades = Point2D(static_cast<float>(kDefaultCascades), 0.33333334f);
    c.pixel_size = Point2D(1.0f / (kDefaultCascades * size + kPixelSizeGuard), 1.0f / (size + kPixelSizeGuard));
    return c;
}

DefaultLigthingTechnique::DefaultLigthingTechnique(LightingEffect* owner, TechniqueStage stage)
    : AbstractShaderTechnique(QS_MEDIUM, kPriority, stage), owner_(owner) {
    identity_.identity();
    work_[0] = work_[1] = Point4D(0.0f, 0.0f, 0.0f, 0.0f);
}

DefaultLigthingTechnique::~DefaultLigthingTechnique() {
    owner_ = nullptr;
    shader_ = nullptr;
}

int DefaultLigthingTechnique::shadowMapResolution() {
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const int s = renderer ? renderer->getShadowMapSize() : 0;
    return s > 0 ? s : kDefaultShadowMapResolution;
}

const VertexDescription* DefaultLigthingTechnique::sharedVertexDescription() {
    // The light meshes and the full-screen rectangle all start with a position;
    // the rectangle's texture coordinates follow it.
    return positionTexCoordVertexDescription();
}

AbstractPrimitives* DefaultLigthingTechnique::primitives() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}

// The passes read the G-buffer, so they are offered only in the deferred render mode; with no
// engine the answer is no.
bool DefaultLigthingTechnique::IsSupportedByHardware() {
    const GraphicsEngine* engine = GraphicsEngine::current();
    return engine && engine->getRenderMode() == RENDER_MODE_DEFERRED;
}

// Always fills shared_, replacing the variables of a shader loaded this way before. A technique
// with a second shader needs a separate SharedVariables and loadDeferredShader.
bool DefaultLigthingTechnique::initDeferredShader(AbstractRenderer* renderer, const std::string& technique,
                                                  ref_ptr<Shader>& shader, const VertexDescription* description) {
    return loadDeferredShader(renderer, technique, shader, description, shared_);
}

bool DefaultLigthingTechnique::loadDeferredShader(AbstractRenderer* renderer, const std::string& technique,
                                                  ref_ptr<Shader>& shader, const VertexDescription* description,
                                                  SharedVariables& v) {
    const VertexDescription* layout = description ? description : sharedVertexDescription();
    // Compared by address: the technique's own shader_ goes through the initShader form that sets
    // the member, any other shader through the form that takes it as an argument.
    const bool own = &shader == &shader_;
    if (own) {
        initShader(renderer, kEffectFile, technique, layout);
    } else if (initShader(renderer, kEffectFile, technique, shader, layout) == 0) {
        shader = nullptr;
    }
    if (!shader) return false;
    PostEffectEngine::initPostEffectShaderConstants(shader);
    // Drops the pointers of an earlier load, which belong to another shader's variables.
    v = SharedVariables();
    Shader* s = shader.get();
    v.viewport_region = s->createVariable("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    // A stage may come back null when the effect has no such texture, so users of these five test
    // them first.
    v.color_buffer = s->getTextureStage("color_buffer");
    v.normal_buffer = s->getTextureStage("normal_buffer");
    v.material_buffer = s->getTextureStage("material_buffer");
    v.depth_buffer = s->getTextureStage("depth_buffer");
    v.cube_map = s->getTextureStage("cube_map");
    v.light_color = s->createVariable("LightColor", Point3D(0, 0, 0));
    v.ambient_light_color = s->createVariable("AmbientLightColor", Point3D(0, 0, 0));
    v.light_direction = s->createVariable("LightDirection", Point3D(0, 0, 0));
    v.camera_position = s->createVariable("CameraPosition", Point3D(0, 0, 0));
    v.screen_size = s->createVariable("ScreenSize", Point2D(1280.0f, 720.0f));
    v.inv_view_proj = s->createVariable("InvViewProjMatrix", identity_);
    v.inv_view = s->createVariable("InvViewMatrix", identity_);
    v.diffuse_bright_color = s->createVariable("DiffuseBrightColor", Point3D(0, 0, 0));
    // The material values do not change after loading, so their variables are not kept.
    s->createVariable("EmissiveMaterial", kEmissiveMaterial);
    s->createVariable("DifusseMaterial", kDiffuseMaterial);
    s->createVariable("DiffuseTerrainMaterial", kDiffuseTerrainMaterial);
    s->createVariable("DiffuseMetallicMaterial", kDiffuseMetallicMaterial);
    v.cascade_offsets = s->createVariable("CascadeOffsets", float_array());
    v.cascade_far_planes = s->createVariable("CascadeFarPlanes", float_array());
    v.num_cascades = s->createVariable("NumCascades", Point2D(4.0f, 0.25f));
    v.camera_forward = s->createVariable("CameraForward", Point3D(0, 0, 0));
    const float res = static_cast<float>(shadowMapResolution());
    // Starting values for three cascades; updateSharedConstants replaces them before a pass draws.
    v.shadow_map_pixel_size = s->createVariable("ShadowMapPixelSize", Point2D(1.0f / (3.0f * res), 1.0f / res));
    // Created only for effects that declare the matrix. A null mvp tells updateSharedConstants to
    // skip it.
    v.mvp = s->hasParameter("ModelViewProjectionMatrix") ? s->createVariable("ModelViewProjectionMatrix", identity_)
                                                         : nullptr;
    return true;
}

void DefaultLigthingTechnique::Init() {
    initDeferredShader(AbstractRenderer::getCurrentRenderer(), "DirLight", shader_);
}

void DefaultLigthingTechnique::refreshScreenSize() {
    // With no engine the last known size stays.
    if (const GraphicsEngine* engine = GraphicsEngine::current()) engine->GetScreen(screen_width_, screen_height_);
}

void DefaultLigthingTechnique::updateSharedConstants() {
    if (shader_) updateSharedConstants(shader_.get(), shared_);
}

void DefaultLigthingTechnique::updateSharedConstants(Shader* shader, SharedVariables& v) {
    // viewport_region doubles as the sign that loadDeferredShader filled v. The other variables
    // are used below without a test of their own, so they must be created together with it.
    if (!shader || !v.viewport_region) return;
    // 1 and 2: the screen and the bound target.
    refreshScreenSize();
    // The bound target's size is used, not the screen's, so a pass into a smaller target gets
    // matching coordinates. With nothing bound the variable keeps its last value.
    if (const RenderTargetXBox* bound = RenderTargetXBox::getBoundTarget(0)) {
        v.screen_size->set(
            Point2D(static_cast<float>(bound->getDesc().width), static_cast<float>(bound->getDesc().height)));
    }
    // 3 to 6: viewport, environment colours and the camera.
    v.viewport_region->set(PostEffectEngine::sh_view_port_region_);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (const Environment* env = Environment::Instance()) {
        v.diffuse_bright_color->set(env->GetDiffuseBrightColor());
        // The ambient colour under its tint.
        v.ambient_light_color->set(env->GetAmbientColor() * env->GetAmbientColorTint());
    }
    if (renderer && renderer->getCameraMatrix()) {
        const matrix_t* camera = renderer->getCameraMatrix();
        v.camera_position->set(camera->getTrans());
        v.camera_forward->set(camera->getForward());
    }
    // 7 to 9: matrices and the environment cube map.
    if (renderer && renderer->getWorldViewProjectionMatrix()) {
        const matrix_t wvp = *renderer->getWorldViewProjectionMatrix();
        matrix_t inverse = wvp;
        // Inverted on a copy, as mvp needs the matrix itself. The inverse undoes the world matrix
        // too, so it leads back to world space only while the renderer's world matrix is the
        // identity.
        inverse.invert();
        v.inv_view_proj->set(inverse);
        if (v.mvp) v.mvp->set(wvp);
    }
    if (v.cube_map && Effect::Tools()) v.cube_map->takeTexture(Effect::Tools()->getEnvironmentCubeMap());
    if (renderer && renderer->getViewMatrix()) {
        matrix_t inverse = *renderer->getViewMatrix();
        inverse.invert();
        v.inv_view->set(inverse);
    }
    // 10: the cascades.
    const ShadowMapEngine* shadows = ShadowMapEngine::instance();
    const CascadedShadowMaps* cascades = CascadedShadowMaps::instance;
    // All three conditions are needed: the calls on cascades below are made only when this is
    // true.
    const bool cascaded = shadows && shadows->getShadowMode() == ShadowMapEngine::kCascadedShadowMode && cascades;
    v.cascades = CascadeConstants::compute(cascaded, cascaded ? cascades->getAtlasOffsets() : kNoFloats,
                                           cascaded ? cascades->getSplitDistances() : kNoFloats, shadowMapResolution());
    // These arrays are only pointers into the vectors of v.cascades. The vectors are kept in v
    // rather than in a local so that they outlive this call; the next update replaces them.
    float_array offsets{v.cascades.offsets.data(), static_cast<uint32_t>(v.cascades.offsets.size())};
    float_array planes{v.cascades.far_planes.data(), static_cast<uint32_t>(v.cascades.far_planes.size())};
    v.cascade_offsets->set(offsets);
    v.cascade_far_planes->set(planes);
    v.num_cascades->set(v.cascades.num_cascades);
    v.shadow_map_pixel_size->set(v.cascades.pixel_size);
}

// Without material the third texture's stage is left as it is, for passes that do not read it.
void DefaultLigthingTechnique::assignGBuffer(const SharedVariables& v, bool material) {
    if (v.color_buffer) v.color_buffer->takeTexture(asTexture(DeferredGBuffer::gbuffer_texture_0));
    if (v.normal_buffer) v.normal_buffer->takeTexture(asTexture(DeferredGBuffer::gbuffer_texture_1));
    if (material && v.material_buffer) v.material_buffer->takeTexture(asTexture(DeferredGBuffer::gbuffer_texture_2));
    if (v.depth_buffer) v.depth_buffer->takeTexture(asTexture(DeferredGBuffer::gbuffer_depth_texture));
}

// A null shader gives a null block, which uploadBlock accepts and ignores.
ShaderConstantBlock* DefaultLigthingTechnique::takeBlock(Shader* shader, const char* name, int count,
                                                         int defaultRegister) {
    if (!shader) return nullptr;
    // Known by its own type first, so that the register lookup finds the array parameter.
    if (!shader->lookupVariable(name)) shader->createVariable(name, Point4D_array());
    return shader->getVariable(name, count, defaultRegister, false, true);
}

void DefaultLigthingTechnique::uploadBlock(Shader* shader, ShaderConstantBlock* block, const Point4D* records,
                                           int count) {
    if (!shader || !block || !block->data || block->pixelRegister <= 0 || !records) return;
    // Records beyond the block's size are dropped: 100 records for a block of 64 upload 64. A
    // caller with more must split them into several draws. One record fills one register, and
    // count must not be negative.
    const int n = std::min(count, block->count);
    std::memcpy(block->data, records, static_cast<size_t>(n) * ShaderConstantBlock::kRegisterBytes);
    if (ShaderAccess* access = shader->getAccess()) {
        access->setPixelShaderConstantF(static_cast<unsigned>(block->pixelRegister), block->data,
                                        static_cast<unsigned>(n));
    }
}

// Each mirroring flips the triangles' winding, and two cancel out, so only the sign of the product
// counts. A model scaled by -1 on x under a projection with a negative y scale gives a positive
// sign: not mirrored. For the projection the x and y scales suffice, and a missing matrix counts
// as not mirroring.
bool DefaultLigthingTechnique::mirrorsWinding(const matrix_t& model) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* view = renderer ? renderer->getViewMatrix() : nullptr;
    const matrix_t* projection = renderer ? renderer->getProjectionMatrix() : nullptr;
    float sign = determinant3(model);
    if (view) sign *= determinant3(*view);
    if (projection) sign *= (*projection)(0, 0) * (*projection)(1, 1);
    return sign < 0.0f;
}

// Sets the depth test, cull mode and depth function together, since the right choice of each
// depends on whether the camera is inside the volume. The cull modes are given for an unmirrored
// volume and swapped here when the winding is flipped.
void DefaultLigthingTechnique::setVolumeStates(bool inside, int insideCull, int outsideCull, const matrix_t& model,
                                               bool depthTested) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    // Culling the wrong winding keeps the far faces of a volume seen from outside (a less-or-equal test then
    // drops every surface inside it) and nothing of one seen from inside.
    const bool mirrored = mirrorsWinding(model);
    if (inside) {
        // From inside only the far faces are drawn. A surface behind its pixel's far face lies beyond the light's
        // reach, and the sky behind every face: tested greater-or-equal, no fragment starts on either.
        renderer->setDepthTest(depthTested);
        renderer->setCullMode(mirrored ? oppositeCull(insideCull) : insideCull);
        // With the depth test off, the function takes the same value as for an outside volume, so
        // no reversed comparison is left for later draws.
        renderer->setDepthFunc(depthTested ? 1 : 0);
    } else {
        // An outside volume lies wholly beyond the near plane (the inside flag leaves a margin for it): its near
        // faces are in front of every surface it reaches.
        renderer->setDepthTest(depthTested);
        // For a mirrored model a given clockwise mode becomes counter-clockwise, so the same side
        // of the volume is culled as without the mirroring.
        renderer->setCullMode(mirrored ? oppositeCull(outsideCull) : outsideCull);
        renderer->setDepthFunc(0);
    }
}

void DefaultLigthingTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    // The variables are written before the shader begins, so the pass starts with this frame's
    // values.
    updateSharedConstants();
    shader_->begin(true, 0);
}

void DefaultLigthingTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    // The lit picture so far replaces the G-buffer colour in this stage. The change comes after
    // Begin started the shader, so commitChanges must stand between it and the draw.
    if (shared_.color_buffer) shared_.color_buffer->takeTexture(asTexture(PostEffectEngine::last_screen_color_));
    shader_->commitChanges();
    if (AbstractPrimitives* draw = primitives()) draw->drawRawRect();
}

void DefaultLigthingTechnique::End() {
    if (shader_) shader_->end();
}

// Loads into shader_, so shared_ and the inherited End serve this pass unchanged.
void LightCullingTechnique::Init() {
    initDeferredShader(AbstractRenderer::getCurrentRenderer(), "LightCulling", shader_);
}

// Repeats the base's steps instead of calling it, because the shader is begun with false here and
// with true there. A change to the base's Begin therefore does not reach this pass.
void LightCullingTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    updateSharedConstants();
    shader_->begin(false, 0);
}
