/*
 * Draws assets with the terrain's shader files in two families and registers them, next to depth
 * and reflection techniques, in three effects. In both families Init loads shaders and binds their
 * parameters, Begin sets the values of a pass and opens it, FillBuffer sets the values of one
 * chunk and draws it, and End closes the pass. The first family has a single shader named by its
 * option flags; the second loads ten and picks one in Begin from the number of current terrain
 * materials and the gradient switch. Those materials are static state of the terrain's blending
 * technique, so they must be current before Begin runs.
 */
#include "Graphics/gfx/techniques/assets/AssetTerrainTechniques.h"

#include <algorithm>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/StaticLitObject.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetTerrainMaterialDistanceTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

using namespace asset_shader;

namespace {

using technique_textures::bindOrClear;

// The baked light travels in stream 1, beside the mesh's own vertices in stream 0, which is why a
// static draw asks for two streams.
constexpr unsigned kAssetTerrainSecondStream = 1;
constexpr unsigned kAssetTerrainTwoStreams = 2;

// The same kName is offered by several effects, and for the static techniques under two types, so
// the technique is asked for by name instead of being constructed as in the AddTechnique calls. A
// null result leaves the effect without that technique.
template <typename T>
void assetTerrainOfferByName(Effect& effect, const char* name, Effect::TechniqueType type) {
    if (Technique* technique = getOrCreateTechnique<T>(name)) effect.UseTechnique(technique, type);
}

// The environment's ambient colour without its tint, as the terrain itself is lit.
void setPlainAmbient(ShaderVariable<Point4D>* ambient) {
    // Without a variable or an environment nothing is written, and the variable keeps the value it
    // had.
    const Environment* env = Environment::Instance();
    if (!ambient || !env) return;
    const Point3D colour = env->GetAmbientColor();
    ambient->set(Point4D(colour.x, colour.y, colour.z, 1));
}

// Uses only the first matrix of the array, so one FillBuffer call places one instance. A null or
// empty array leaves the variable as it was.
void setModelMatrix(ShaderVariable<matrix_t>* model, const EffectParams& params) {
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    if (model && models.matrices_ && models.count_ > 0) model->set(models.matrices_[0]);
}

// Draws with the instance's baked light as the second stream (unbound when it has none), or with one stream.
void drawChunk(const GeoChunk* chunk, const EffectParams& params, bool staticLight) {
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    // Without static light the second stream is neither read nor changed.
    if (!staticLight) {
        drawn->draw();
        return;
    }
    // VOID_PARAM_0 is untyped and the static_cast is unchecked, so whoever fills it must store a
    // LitObject pointer. The dynamic_cast then sorts out objects that carry no baked light.
    const auto* object = static_cast<const LitObject*>(params.Get(EffectParams::VOID_PARAM_0));
    const auto* lit = object ? dynamic_cast<const StaticLitObject*>(object) : nullptr;
    ref_ptr<VertexBuffer> light = lit ? lit->getStaticLightingBuffer() : ref_ptr<VertexBuffer>();
    // Chunks are shared by every instance of a mesh: the stream is bound for this draw only.
    VertexBuffer* previous = drawn->getVertices(kAssetTerrainSecondStream);
    // The local reference holds the light buffer until the draw is over. An object that is not a
    // StaticLitObject arrives here with a null buffer, and the draw still runs with two streams.
    drawn->setVertices(light.get(), kAssetTerrainSecondStream);
    drawn->drawMultipleStreams(kAssetTerrainTwoStreams);
    drawn->setVertices(previous, kAssetTerrainSecondStream);
}

}  // namespace

// ---- effects ----

void AssetTerrainEffect::DefineTechniques() {
    // This effect and the static one below both offer techniques with and without baked light;
    // each lists first the kind it is made for.
    assetTerrainOfferByName<AssetTerrainTechnique>(*this, AssetTerrainTechnique::kName, TT_FORWARD);
    assetTerrainOfferByName<AssetTerrainNormalTechnique>(*this, AssetTerrainNormalTechnique::kName, TT_FORWARD);
    assetTerrainOfferByName<AssetTerrainStaticTechnique>(*this, AssetTerrainStaticTechnique::kName, TT_FORWARD);
    // The string repeats the constructor call with its arguments, so this form and the (true,
    // false) form used below go by different names. Change the two together.
    AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)", TT_SHADOW_DEPTH);
}

// Unlike AssetTerrainEffect, this one also serves environment passes, with the same two
// baked-light techniques it offers for forward drawing.
void AssetTerrainStaticEffect::DefineTechniques() {
    assetTerrainOfferByName<AssetTerrainStaticTechnique>(*this, AssetTerrainStaticTechnique::kName, TT_FORWARD);
    assetTerrainOfferByName<AssetTerrainNormalStaticTechnique>(*this, AssetTerrainNormalStaticTechnique::kName,
                                                               TT_FORWARD);
    assetTerrainOfferByName<AssetTerrainTechnique>(*this, AssetTerrainTechnique::kName, TT_FORWARD);
    AddTechnique(new AssetDepthTechnique(true, false), "AssetDepthTechnique(true, false)", TT_SHADOW_DEPTH);
    assetTerrainOfferByName<AssetTerrainStaticTechnique>(*this, AssetTerrainStaticTechnique::kName, TT_ENVIRONMENT);
    assetTerrainOfferByName<AssetTerrainNormalStaticTechnique>(*this, AssetTerrainNormalStaticTechnique::kName,
                                                               TT_ENVIRONMENT);
}

void AssetTerrainMaterialStaticEffect::DefineTechniques() {
    assetTerrainOfferByName<AssetTerrainMaterialStaticTechnique>(*this, AssetTerrainMaterialStaticTechnique::kName,
                                                                 TT_FORWARD);
    assetTerrainOfferByName<AssetTerrainMaterialTechnique>(*this, AssetTerrainMaterialTechnique::kName, TT_FORWARD);
    AddTechnique(new AssetDepthTechnique(true, false), "AssetDepthTechnique(true, false)", TT_SHADOW_DEPTH);
    // Environment passes get a class of their own here, built with static light off and clipping
    // on, and looked up by kKey rather than by a kName.
    assetTerrainOfferByName<AssetTerrainMaterialReflectionTechnique>(
        *this, AssetTerrainMaterialReflectionTechnique::kKey, TT_ENVIRONMENT);
}

// ---- blending state ----

bool TerrainMaterialBlendingState::hasCurrentMaterials() {
    return !TerrainMaterialBlendingTechnique::getCurrentMaterials().empty();
}

// Counts the filled slots among the first four. Five slots with the second one null give 3; a set
// of two null slots gives 0 although hasCurrentMaterials is true. Taking the smaller of size and
// limit also keeps the end iterator inside a shorter set.
int TerrainMaterialBlendingState::currentMaterialCount() {
    const auto& materials = TerrainMaterialBlendingTechnique::getCurrentMaterials();
    const size_t used = std::min(materials.size(), static_cast<size_t>(kMaxMaterials));
    return static_cast<int>(std::count_if(materials.begin(), materials.begin() + static_cast<std::ptrdiff_t>(used),
                                          [](const ref_ptr<TerrainRenderMaterial>& m) { return bool(m); }));
}

// ---- terrain assets ----

AssetTerrainTechnique::AssetTerrainTechnique(bool staticLight, bool normal, bool module)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_6),
      static_light_(staticLight),
      normal_(normal),
      module_(module) {}

AssetTerrainTechnique::~AssetTerrainTechnique() = default;

// The tests run from the most specific to the least. Normal mapping wins over module when both are
// set with static light, and module without static light has no effect: (false, false, true) gives
// "TerrainAsset".
const char* AssetTerrainTechnique::shaderTechnique() const {
    if (static_light_ && normal_) return "AssetTerrainNormalStatic";
    if (static_light_ && module_) return "StaticTerrainModule";
    if (static_light_) return "StaticTerrainAsset";
    if (normal_) return "AssetTerrainNormal";
    return "TerrainAsset";
}

void AssetTerrainTechnique::Init() {
    // These pointers belong to the shader of an earlier Init, so they are dropped before the load;
    // after a failed load none of them is left pointing into it.
    asset_normal_stage_ = noise_stage_ = nullptr;
    diffuse_stage_ = normal_stage_ = specular_stage_ = shadow_stage_ = second_shadow_stage_ = nullptr;
    terrain_lighting_stage_ = nullptr;
    if (!loadOwnShader(AbstractRenderer::getCurrentRenderer(), kShaderFile, shaderTechnique(), shader_,
                       emptyVertexDescription(), false)) {
        return;
    }
    bindForward(*shader_,
                {{FP_SHADOW_MAP, "detail_linear_shadow_map"}, FP_TERRAIN_LIGHTING, {FP_NORMAL_MAP, "normal_texture"}});
    // Two normal maps are in play: normal_texture receives the terrain's map in Begin, while
    // asset_normal_texture receives the asset's own in FillBuffer.
    asset_normal_stage_ = shader_->getTextureStage("asset_normal_texture");
    noise_stage_ = shader_->getTextureStage("noise_texture");
    bindForward(*shader_, {FP_DIR_FROM_LIGHT,
                           FP_CAMERA_POSITION,
                           {FP_LIGHT_COLOR, 0.0f},
                           {FP_AMBIENT_COLOR, 0.0f},
                           FP_SHADOW_MATRICES,
                           {FP_MODEL_MATRIX, "AssetModelMatrix"},
                           {FP_TERRAIN_SIZE, 0.0f}});
    // The noise texture is bound once here and not touched again by Begin or FillBuffer. The plain
    // normal is kept as a member because FillBuffer falls back on it for each chunk without a
    // normal texture.
    default_asset_normal_ = technique_textures::loadMediaTexture("the terrain asset texture", kAssetNormalTexture);
    noise_ = technique_textures::loadMediaTexture("the terrain asset texture", kNoiseTexture);
    bindOrClear(asset_normal_stage_, default_asset_normal_);
    bindOrClear(noise_stage_, noise_);
}

void AssetTerrainTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    // Comes after the frame constants, so this colour stands whatever they wrote to the same
    // variable. The terrain's normal map and shadow below depend on the same order.
    setPlainAmbient(ambient_color_);
    AbstractTerrain* terrain = AbstractTerrain::current();
    // With no terrain an empty reference is passed, which clears the stage instead of leaving the
    // map of an earlier pass bound.
    bindOrClear(normal_stage_, terrain ? terrain->getNormalMap() : ref_ptr<Texture>());
    // The terrain's own shadow, not the scene's cascade the frame routine bound.
    EffectTools* tools = Effect::Tools();
    bindOrClear(shadow_stage_, tools ? tools->getJobTerrainShadowMap(0) : ref_ptr<Texture>());
    shader_->begin(false, 0);
}

void AssetTerrainTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    setModelMatrix(model_matrix_, params);
    if (asset_normal_stage_) {
        // Bound anew for every chunk, since the chunk before may have left its own normal texture
        // in the stage.
        ManagedTexture2* normal = params.Get(EffectParams::TEXTURE_PARAM_6);
        bindOrClear(asset_normal_stage_,
                    normal ? requestTexture(normal, texturePriority(params)) : default_asset_normal_);
    }
    // The pass is already open, so the values set above have to be committed before the draw.
    shader_->commitChanges();
    drawChunk(chunk, params, static_light_);
}

void AssetTerrainTechnique::End() {
    if (shader_) shader_->end();
}

// ---- terrain materials ----

namespace {
// By variant: without static light, with it, with static light and module.
const char* const kVariantNames[AssetTerrainMaterialTechnique::kVariants][3] = {
    {"TerrainAssetNormalOne", "TerrainAssetStaticOne", "TerrainModuleStaticOne"},
    {"TerrainAssetNormalTwo", "TerrainAssetStaticTwo", "TerrainModuleStaticTwo"},
    {"TerrainAssetNormalThree", "TerrainAssetStaticThree", "TerrainModuleStaticThree"},
    {"TerrainAssetNormalFour", "TerrainAssetStaticFour", "TerrainModuleStaticFour"},
    {"TerrainAssetNormalBasic", "TerrainAssetStaticBasic", "TerrainModuleStaticBasic"},
    {"TerrainAssetGradientStaticOne", "TerrainAssetGradientStaticOne", "TerrainModuleGradientStaticBasic"},
    {"TerrainAssetGradientStaticTwo", "TerrainAssetGradientStaticTwo", "TerrainModuleGradientStaticTwo"},
    {"TerrainAssetGradientStaticThree", "TerrainAssetGradientStaticThree", "TerrainModuleGradientStaticThree"},
    {"TerrainAssetGradientStaticFour", "TerrainAssetGradientStaticFour", "TerrainModuleGradientStaticFour"},
    {"TerrainAssetGradientStaticBasic", "TerrainAssetGradientStaticBasic", "TerrainModuleGradientStaticBasic"},
};
}  // namespace

AssetTerrainMaterialTechnique::AssetTerrainMaterialTechnique(bool staticLight, bool second, bool module)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_6),
      static_light_(staticLight),
      second_(second),
      module_(module) {}

AssetTerrainMaterialTechnique::~AssetTerrainMaterialTechnique() = default;

// The row is the variant and the column follows the options; module counts only together with
// static light. Variant 1 with static light gives "TerrainAssetStaticTwo", and with module as well
// "TerrainModuleStaticTwo".
const char* AssetTerrainMaterialTechnique::variantTechnique(int variant) const {
    if (variant < 0 || variant >= kVariants) return nullptr;
    const int column = !static_light_ ? 0 : (module_ ? 2 : 1);
    return kVariantNames[variant][column];
}

// Relies on each group of four in Variant being consecutive. Three materials give 0 + 3 - 1 = 2,
// V_THREE, and with gradient 5 + 3 - 1 = 7, V_GRADIENT_THREE. No materials give the basic form of
// either kind; a count below 0 or above 4 gives V_BASIC even with gradient.
AssetTerrainMaterialTechnique::Variant AssetTerrainMaterialTechnique::variantFor(int materials, bool gradient) {
    if (materials < 1 || materials > TerrainMaterialBlendingState::kMaxMaterials) {
        return gradient && materials == 0 ? V_GRADIENT_BASIC : V_BASIC;
    }
    return static_cast<Variant>((gradient ? V_GRADIENT_ONE : V_ONE) + materials - 1);
}

// The basic variant lives in shader_ and its slot in variants_ stays null, so go through this
// method instead of indexing the array. The result is null for a variant that has not been loaded.
Shader* AssetTerrainMaterialTechnique::getVariantShader(int variant) const {
    if (variant < 0 || variant >= kVariants) return nullptr;
    return variant == V_BASIC ? shader_.get() : variants_[static_cast<size_t>(variant)].get();
}

void AssetTerrainMaterialTechnique::Init() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    mvp_variable_ = nullptr;
    chosen_ = nullptr;
    for (auto& variant : variants_) variant = nullptr;
    diffuse_stage_ = normal_stage_ = specular_stage_ = shadow_stage_ = second_shadow_stage_ = nullptr;
    terrain_lighting_stage_ = nullptr;
    // Stops at the first variant that does not load.
    for (int v = 0; v < kVariants; ++v) {
        // The loop index is both the Variant and the row in kVariantNames, so the enum and the
        // table must keep the same order. V_BASIC goes to shader_, which holds the parameters
        // bound below.
        ref_ptr<Shader>& target = v == V_BASIC ? shader_ : variants_[static_cast<size_t>(v)];
        if (initShader(renderer, kShaderFile, variantTechnique(v), target, emptyVertexDescription()) == 0 || !target) {
            target = nullptr;
            return;
        }
    }
    // All ten shaders are loaded once the loop has run through, so shader_ can be used without a
    // test. The variable is created only if the shader has the parameter and is null otherwise.
    if (shader_->hasParameter("ModelViewProjectionMatrix")) {
        mvp_variable_ = shader_->createVariable<matrix_t>("ModelViewProjectionMatrix", matrix_t());
    }
    // Bound on the basic shader alone; the other variants receive these values through the
    // parameters they share with it, which is why FillBuffer commits both.
    bindForward(*shader_, {{FP_SHADOW_MAP, "sh_detail_shadow_map"},
                           {FP_NORMAL_MAP, "normal_texture"},
                           FP_DIR_FROM_LIGHT,
                           {FP_LIGHT_COLOR, 0.0f},
                           {FP_AMBIENT_COLOR, 0.0f},
                           FP_SHADOW_MATRICES,
                           {FP_MODEL_MATRIX, "AssetModelMatrix"},
                           {FP_TERRAIN_SIZE, 0.0f},
                           FP_LOCAL_LIGHTS});
    default_normal_ =
        technique_textures::loadMediaTexture("the terrain asset texture", AssetTerrainTechnique::kAssetNormalTexture);
}

void AssetTerrainMaterialTechnique::Begin() {
    // Cleared first, so that every early return below leaves FillBuffer and End with nothing to do
    // and begin stays paired with end.
    chosen_ = nullptr;
    if (!shader_ || !TerrainMaterialBlendingState::hasCurrentMaterials()) return;
    setFrameConstants();
    setPlainAmbient(ambient_color_);
    // Chosen afresh in each pass, since the material set and the gradient switch can change in
    // between. Two materials with gradient mapping give V_GRADIENT_TWO.
    Shader* variant = getVariantShader(variantFor(TerrainMaterialBlendingState::currentMaterialCount(),
                                                  TerrainMaterialBlendingState::isGradientMapping()));
    if (!variant) return;
    // The variant blends the terrain's current materials with the values the technique keeps on its own shader.
    TerrainMaterialBlendingTechnique::applyCurrentMaterials(*variant);
    // Set only when the pass is certain to open, because End closes whatever chosen_ holds.
    chosen_ = variant;
    chosen_->begin(false, 0);
}

void AssetTerrainMaterialTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !chosen_) return;
    setModelMatrix(model_matrix_, params);
    applyInstanceLights(params);
    // The model matrix and the lights were set on the basic shader, so it commits first. When the
    // basic variant is itself the chosen one, this single commit is enough.
    shader_->commitChanges();
    // The variants are techniques of the own shader's file and share its parameters on the device.
    if (chosen_ != shader_.get()) chosen_->commitChanges();
    drawChunk(chunk, params, static_light_);
}

void AssetTerrainMaterialTechnique::End() {
    if (!shader_ || !chosen_) return;
    chosen_->end();
    // Makes a repeated End do nothing and stops FillBuffer from drawing until the next Begin.
    chosen_ = nullptr;
}
