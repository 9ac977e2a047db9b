/*
 * Sets up the shaders that draw ground foliage, one technique for colour and one for shadow depth,
 * and registers both with the foliage effect. Init loads the program and looks up its variables,
 * Begin fills in what holds for a whole pass (matrices, light, camera, terrain maps), and
 * FillBuffer sets what changes per cell. FillBuffer issues no draw itself; it only prepares the
 * shader for the queued vertex range. Values missing from the renderer, environment or parameters
 * fall back to zeros, to those of the last pass or to cleared textures, so the passes also run
 * without them.
 */
#include "Graphics/gfx/techniques/terrain/FoliageTechnique.h"

#include <cmath>
#include <cstring>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

namespace {

constexpr const char* kEffectFile = "Foliage";
constexpr const char* kDeferredEffectFile = "FoliageDeferred";
// Passed along with the bare pointer from getJobMatrices, so it must not exceed the number of
// matrices behind that pointer.
constexpr int kJobShadowMatrices = 4;

// A null matrix becomes all zeros, not the identity. The result is a copy, so it stays valid when
// the renderer's own matrix changes.
matrix_t copyOrZeros(const matrix_t* m) {
    if (m) return *m;
    matrix_t zeros;
    std::memset(zeros.m, 0, sizeof zeros.m);
    return zeros;
}

// Without a graphics engine the answer is false, which makes Init choose the forward program.
bool deferredRendering() {
    const GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

// The foliage techniques exist only while the preset renders foliage.
bool presetRendersFoliage() {
    // Foliage counts as wanted when there is no engine or no settings to ask; only settings that
    // say no turn it off.
    const GraphicsEngine* graphics = GraphicsEngine::current();
    const PerformanceSettings* settings = graphics ? graphics->getPerformanceSettings() : nullptr;
    return !settings || settings->renderFoliage();
}

// An unset parameter reads as 0, so a draw that gives no counts has zero vertices rendered and
// none to fade.
float floatOrZero(const EffectParams& params, EffectParams::EFloatParam which) {
    return params.IsSet(which) ? params.Get(which) : 0.0f;
}

// The parameter is an untyped pointer and the cast checks nothing, so whoever queues the draw must
// store a Texture there. Without one the stage is cleared, so that the atlas of an earlier cell
// does not stay bound.
void bindOrClear(ShaderTextureStage* stage, const EffectParams& params) {
    if (!stage) return;
    if (auto* texture = static_cast<Texture*>(params.Get(EffectParams::VOID_PARAM_1))) {
        stage->assignTexture(texture);
    } else {
        stage->clearTexture();
    }
}

// Elements 12 to 14 hold the translation of the camera matrix. Callers pass their last position as
// the fallback, so without a camera matrix the position stays where it was.
Point3D cameraTranslation(AbstractRenderer* renderer, const Point3D& fallback) {
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    return camera ? Point3D(camera->m[12], camera->m[13], camera->m[14]) : fallback;
}

}  // namespace

// The elements are static because the description is given their addresses, and they must live as
// long as it does. Four shorts and four bytes make 8 + 4 = 12 bytes a vertex, which the foliage
// vertex data must match.
const VertexDescription& foliageVertexDescription() {
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_SHORT4N,
                                        0);
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0,
                                        VertexElement::FORMAT_UBYTE4N, 0);
    static const VertexDescription description = [] {
        VertexDescription d;
        d.addElement(&position);
        d.addElement(&texCoord);
        return d;
    }();
    return description;
}

// ---- colour ------------------------------------------------------------------

FoliageTechnique::FoliageTechnique() : AbstractShaderTechnique(QS_MEDIUM, kPriority, kStage) {}

bool FoliageTechnique::IsSupportedByHardware() { return presetRendersFoliage(); }

// The render mode is read here and chooses both the effect file and the technique name, so a
// change of mode reaches the program only through another Init.
void FoliageTechnique::Init() {
    const bool deferred = deferredRendering();
    // Holds a reference to the current shader across initShader, so it is still alive if the new
    // load fails and it has to be put back.
    const ref_ptr<Shader> earlier = shader_;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const bool loaded = initShader(renderer, deferred ? kDeferredEffectFile : kEffectFile,
                                   deferred ? "Foliage2DDeferred" : "Foliage2D", &foliageVertexDescription());
    // A failed reload keeps the shader of the earlier load.
    if (!loaded && earlier) {
        shader_ = earlier;
        // The pass count has to belong to the restored shader, not to the load that failed.
        num_passes_ = static_cast<uint32_t>(shader_->getPassCount());
    }
    // With no shader at all, Begin, FillBuffer and End return at once and drawsQueuedRanges
    // answers false.
    if (!shader_) return;
    texture0_ = shader_->getTextureStage("Texture0");
    // The variables start from the members rather than constants, so a reload carries on with the
    // light, camera and matrices of the last pass.
    ambient_variable_ = shader_->createVariable("ambient_color", ambient_color_);
    horizon_variable_ = shader_->createVariable("horizont_color", horizon_color_);
    diffuse_variable_ = shader_->createVariable("diffuse_color", diffuse_color_);
    light_variable_ = shader_->createVariable("light_dir", light_direction_);
    tangent_light_variable_ = shader_->createVariable("tangent_light_dir", tangent_light_direction_);
    camera_variable_ = shader_->createVariable("camera_pos", camera_position_);
    model_view_variable_ = shader_->createVariable("ModelViewMatrix", model_view_);
    projection_variable_ = shader_->createVariable("ProjectionMatrix", projection_);
    terrain_lighting_ = shader_->getTextureStage("terrain_lighting");
    detail_shadow_map_ = shader_->getTextureStage("detail_shadow_map");
    // The deferred program gets no shadow matrices; Begin tests this pointer before filling them.
    shadow_matrices_ = deferred ? nullptr : shader_->createVariable("shadow_proj_detail_matrices", matrix4_array());
    vertices_rendered_ = shader_->createVariable("NumVerticesRendered", 0.0f);
    vertices_to_fade_ = shader_->createVariable("NumVerticesToFade", 0.0f);
    terrain_size_ = shader_->createVariable("TerrainSize", 0.0f);
    time_ = shader_->createVariable("Time", 0.0f);
    // Taken from the description, so the mask follows any change to the vertex layout.
    component_mask_ = static_cast<uint32_t>(foliageVertexDescription().getComponentMask());
}

void FoliageTechnique::Begin() {
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Matrices.
    model_view_ = copyOrZeros(renderer ? renderer->getWorldViewMatrix() : nullptr);
    projection_ = copyOrZeros(renderer ? renderer->getProjectionMatrix() : nullptr);
    model_view_variable_->set(model_view_);
    projection_variable_->set(projection_);
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    // What is set below this call comes after the shader has begun and relies on the commitChanges
    // in FillBuffer to reach the draw.
    shader_->begin(false, 0);
    // The environment's own light: an override of the particle colours is not the foliage's.
    if (const Environment* environment = Environment::Instance()) {
        // Without an environment these members keep the values of the last pass, which are zero
        // until one has been read.
        diffuse_color_ = environment->GetDiffuseColor();
        ambient_color_ = environment->GetAmbientColor();
        RGB_float horizon;
        environment->GetHorizontColor(horizon);
        horizon_color_ = Point3D(horizon.r, horizon.g, horizon.b);
        // The sun's direction is reversed before use: (0, -1, 0) becomes (0, 1, 0). Both light_dir
        // and the tangent light are derived from this reversed vector.
        light_direction_ = environment->GetSunLightDirectionDynamic() * -1.0f;
    }
    // The light in the model-view's own frame.
    tangent_light_direction_ = lightInModelViewFrame(model_view_, light_direction_, tangent_light_direction_);
    camera_position_ = cameraTranslation(renderer, camera_position_);
    ambient_variable_->set(ambient_color_);
    diffuse_variable_->set(diffuse_color_);
    horizon_variable_->set(horizon_color_);
    light_variable_->set(light_direction_);
    tangent_light_variable_->set(tangent_light_direction_);
    camera_variable_->set(camera_position_);
    // The terrain's maps.
    EffectTools* tools = Effect::Tools();
    // Without tools the stage takes a null texture, which replaces the map of the previous pass.
    if (detail_shadow_map_) detail_shadow_map_->takeTexture(tools ? tools->getJobTerrainShadowMap(0) : nullptr);
    if (terrain_lighting_) {
        // The terrain's own normal map comes first, then the default texture of the tools; with
        // neither, the stage is given null.
        ref_ptr<Texture> normals;
        if (AbstractTerrain::current_terrain_) normals = AbstractTerrain::current_terrain_->getNormalMap();
        if (!normals && tools) normals = tools->getDefaultTexture();
        terrain_lighting_->takeTexture(normals);
    }
    terrain_size_->set(AbstractTerrain::terrain_world_size_);
    if (shadow_matrices_ && tools) shadow_matrices_->set(matrix4_array{tools->getJobMatrices(), kJobShadowMatrices});
    time_->set(static_cast<float>(drawnFrame().clock));
}

// Only the parameters are read, since the chunk is not drawn here. With float parameters 2, 3 and
// 4 at 600, 1000 and 1, the fade runs over 0.2 * 1000 = 200 vertices and the rendered count
// becomes 600 * 1.5 = 900.
void FoliageTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    vertices_to_fade_->set(kFadeShare * floatOrZero(params, EffectParams::FLOAT_PARAM_3));
    float rendered = floatOrZero(params, EffectParams::FLOAT_PARAM_2);
    // The raise touches the rendered count alone; the fade count above stays as it is. An unset
    // parameter 4 reads as 0 and leaves the count unraised.
    if (floatOrZero(params, EffectParams::FLOAT_PARAM_4) >= 1.0f) rendered *= kRaisedCount;
    vertices_rendered_->set(rendered);
    bindOrClear(texture0_, params);
    // Sends the counts and the atlas before the queued range is drawn; without it the cell could
    // be drawn with the state of the one before.
    shader_->commitChanges();
}

void FoliageTechnique::End() {
    if (shader_) shader_->end();
}

// ---- shadow ------------------------------------------------------------------

FoliageShadowTechnique::FoliageShadowTechnique() : AbstractShaderTechnique(QS_MEDIUM, 30, TS_STAGE_5) {}

// Follows the same preset switch as the colour technique, so foliage does not cast shadows while
// its cards are turned off.
bool FoliageShadowTechnique::IsSupportedByHardware() { return presetRendersFoliage(); }

// Loads from the forward effect file in both render modes, as the shadow depth pass has no
// deferred variant here.
void FoliageShadowTechnique::Init() {
    texture0_ = nullptr;
    camera_variable_ = nullptr;
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, "Foliage2DShadow",
                    &foliageVertexDescription()) ||
        !shader_) {
        return;
    }
    texture0_ = shader_->getTextureStage("Texture0");
    camera_variable_ = shader_->createVariable("camera_pos", camera_position_);
    component_mask_ = static_cast<uint32_t>(foliageVertexDescription().getComponentMask());
}

// The combined matrix is set before the shader begins, while the camera position follows it and is
// sent by the commit in FillBuffer.
void FoliageShadowTechnique::Begin() {
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    shader_->begin(false, 0);
    camera_position_ = cameraTranslation(renderer, camera_position_);
    camera_variable_->set(camera_position_);
}

// Only the atlas is used. The vertex counts are not read, so the count-based fade and raise of the
// colour technique have no counterpart in the shadow.
void FoliageShadowTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindOrClear(texture0_, params);
    shader_->commitChanges();
}

void FoliageShadowTechnique::End() {
    if (shader_) shader_->end();
}

// ---- effect ------------------------------------------------------------------

FoliageEffect::FoliageEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

// The colour technique is offered under one name for both forward and deferred drawing; its Init
// then picks the program from the engine's render mode, not from the type given here.
void FoliageEffect::DefineTechniques() {
    offerTechnique<FoliageTechnique>(*this, "FoliageTechnique", TT_FORWARD);
    offerTechnique<FoliageTechnique>(*this, "FoliageTechnique", TT_DEFERRED);
    offerTechnique<FoliageShadowTechnique>(*this, "FoliageShadowTechnique", TT_SHADOW_DEPTH);
}
