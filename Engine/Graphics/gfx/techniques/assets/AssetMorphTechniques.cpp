/*
 * Draws meshes that blend towards a morph target held in their second vertex stream, in a forward
 * pass, an outline pass and a shadow depth pass. Two effects register these techniques, and both
 * pair their forward technique with the same depth technique. All of them read the morph weight
 * from FLOAT_PARAM_4, so colour, outline and shadow agree in shape as long as a draw passes the
 * same weight to each. Init creates the shader variables, Begin sets what is common to a pass, and
 * FillBuffer sets the values of one draw, commits them and draws.
 */
#include "Graphics/gfx/techniques/assets/AssetMorphTechniques.h"

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

using namespace asset_shader;

namespace {

using technique_textures::bindOrClear;

// Index of the stream with the morph target; stream 0 holds the base mesh.
constexpr unsigned kAssetMorphSecondStream = 1;
constexpr unsigned kAssetMorphTwoStreams = 2;
// The border's dirt: the colour of terrain material 1 scaled by material 0's factor.
constexpr int kAssetMorphDirtMaterial = 1;
constexpr int kAssetMorphDirtFactorMaterial = 0;
// Depth draws need only the position.
constexpr uint32_t kPositionOnly = 1;

// The shared noise volume, once per technique; logged when it is missing.
ref_ptr<Texture> assetMorphLoadNoiseVolume() {
    // Stays empty when there is no resource engine or the load fails, and both cases end in the
    // same warning. Callers keep the result in a member and load again only while that is empty,
    // so a failed load is tried anew at the next Init.
    ref_ptr<Texture> noise;
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        TextureLoadDesc desc;
        desc.cached = true;
        desc.volume = true;
        // Kept as stored: block compression bands the smooth noise, and a compressed volume is not
        // sampled on every device.
        desc.uncompressed = true;
        desc.mipMaps = false;
        noise = resources->loadTexture(AssetMorphTechnique::kNoiseVolume, desc);
    }
    if (!noise) {
        LOG_WARNING(Log::GFX, std::string("the vehicle noise volume \"") + AssetMorphTechnique::kNoiseVolume +
                                  "\" could not be loaded");
    }
    return noise;
}

// Draws two streams without looking whether the second is there, so callers must pass chunks that
// carry a morph target. A null chunk draws nothing. The mask stays on the vertex buffer after the
// draw.
void maskAndDrawTwoStreams(const GeoChunk* chunk, uint32_t mask) {
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(mask));
    drawn->drawMultipleStreams(kAssetMorphTwoStreams);
}
}  // namespace

// Shared by the morph and the outline technique, which test both pointers before they call it. The
// lighting vector carries dirt, metal and ambient specular in that order: 0.5, 0.2 and 1 arrive as
// (0.5, 0.2, 1). The metal techniques put other values into the same parameter, so parameters
// mapped for one family do not suit the other.
void mapMorphMaterial(MaterialConfig* material, EffectParams* params) {
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(asset_family::materialFloat(*material, "dirt_amount"),
                        asset_family::materialFloat(*material, "metal_sub"), material->getAmbientSpec()));
    params->Set(EffectParams::FLOAT_PARAM_0, asset_family::materialFloat(*material, "back_light_amount"));
}

// A technique that cannot be created is left out, and the other is still registered.
void AssetMorphEffect::DefineTechniques() {
    if (Technique* t = getOrCreateTechnique<AssetMorphTechnique>(AssetMorphTechnique::kKey))
        UseTechnique(t, TT_FORWARD);
    if (Technique* t = getOrCreateTechnique<AssetMorphDepthTechnique>(AssetMorphDepthTechnique::kKey)) {
        UseTechnique(t, TT_SHADOW_DEPTH);
    }
}

void AssetOutlineEffect::DefineTechniques() {
    if (Technique* t = getOrCreateTechnique<AssetOutlineTechnique>(AssetOutlineTechnique::kKey)) {
        UseTechnique(t, TT_FORWARD);
    }
    // Asks for the same key as AssetMorphEffect does, so outlined and plain meshes cast their
    // shadows through the same kind of depth technique.
    if (Technique* t = getOrCreateTechnique<AssetMorphDepthTechnique>(AssetMorphDepthTechnique::kKey)) {
        UseTechnique(t, TT_SHADOW_DEPTH);
    }
}

// --- morph ---

AssetMorphTechnique::AssetMorphTechnique() : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_9) {}

AssetMorphTechnique::~AssetMorphTechnique() = default;

void AssetMorphTechnique::Init() {
    // Cleared first, so that a failed shader set-up leaves no pointer from an earlier Init behind.
    cube_map_stage_ = nullptr;
    noise_stage_ = nullptr;
    morph_value_ = nullptr;
    damage_amount_ = nullptr;
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique, shader_, nullptr)) return;
    morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    damage_amount_ = shader_->createVariable("DamageAmount", 0.0f);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    noise_stage_ = shader_->getTextureStage("noise_3d_tex");
    // The volume outlives the shader: a repeated Init binds the one already loaded instead of
    // reading it again.
    if (!noise_) noise_ = assetMorphLoadNoiseVolume();
    bindOrClear(noise_stage_, noise_);
}

void AssetMorphTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    // Bound at each Begin, since the environment map may have changed since the last pass. The
    // noise never changes and is bound once in Init.
    bindOrClear(cube_map_stage_, asset_family::environmentCubeMap());
    shader_->begin(false, 0);
}

void AssetMorphTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true, true);
    // Morph and damage fall back to 0 when a draw does not set them, so neither is inherited from
    // the previous draw. Both must be set before commitChanges.
    if (morph_value_) morph_value_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f));
    if (damage_amount_) damage_amount_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_2, 0.0f));
    shader_->commitChanges();
    maskAndDrawTwoStreams(chunk, component_mask_);
}

void AssetMorphTechnique::End() {
    if (shader_) shader_->end();
}

void AssetMorphTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    mapMorphMaterial(material, params);
}

// --- morph depth ---

AssetMorphDepthTechnique::AssetMorphDepthTechnique() : AbstractShaderTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_6) {}

AssetMorphDepthTechnique::~AssetMorphDepthTechnique() = default;

void AssetMorphDepthTechnique::Init() {
    matrix_variable_ = nullptr;
    morph_variable_ = nullptr;
    alpha_stage_ = nullptr;
    // Welded copies made before this Init are dropped and are built again when a draw needs them.
    welded_.clear();
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kAssetsDepthFile, shaderTechnique(),
                    emptyVertexDescription()) ||
        !shader_) {
        return;
    }
    // The variables start from the members matrix_ and morph_, which FillBuffer also uses to hold
    // the current values.
    matrix_variable_ = shader_->createVariable("ModelMatrix", matrix_);
    morph_variable_ = shader_->createVariable("MorphValue", morph_);
    component_mask_ = kPositionOnly;
    alpha_stage_ = shader_->getTextureStage("tex");
}

void AssetMorphDepthTechnique::Begin() {
    // Runs even without a shader, so unused copies are let go at the start of each pass in any
    // case.
    welded_.forgetUnused();
    if (shader_) shader_->begin(false, 0);
}

void AssetMorphDepthTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // In this technique the array carries model matrices, and only the first is used; the metal
    // techniques read bones from the same parameter. An empty array leaves matrix_ as it was.
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    if (models.matrices_ && models.count_ > 0) {
        // The model matrix first, then the view-projection (MatrixMultiply applies its second argument first).
        MatrixMultiply(matrix_, viewProjection(AbstractRenderer::getCurrentRenderer()), models.matrices_[0]);
    }
    // Unlike the forward technique, a draw without a weight keeps the last one, because the value
    // lives in a member.
    if (params.IsSet(EffectParams::FLOAT_PARAM_4)) morph_ = params.Get(EffectParams::FLOAT_PARAM_4);
    if (matrix_variable_) matrix_variable_->set(matrix_);
    if (morph_variable_) morph_variable_->set(morph_);
    if (alpha_stage_) {
        if (ManagedTexture2* alpha = params.Get(EffectParams::TEXTURE_PARAM_0)) {
            alpha_stage_->takeTexture(requestTexture(alpha, texturePriority(params)));
        } else {
            // A mesh without an alpha texture clears the stage, so it is not cut out by the
            // texture of the mesh drawn before it.
            alpha_stage_->clearTexture();
        }
    }
    shader_->commitChanges();
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    // There are three ways to draw, tried in this order. A chunk with a morph target draws both
    // streams. One without it is replaced by its welded copy, and if no copy can be had the chunk
    // itself is drawn.
    if (drawn->getVertices(kAssetMorphSecondStream)) {
        drawn->drawMultipleStreams(kAssetMorphTwoStreams);
    } else if (GeoChunk* welded = welded_.copyOf(*chunk)) {
        welded->draw();
    } else {
        drawn->draw();
    }
}

void AssetMorphDepthTechnique::End() {
    if (shader_) shader_->end();
}

// Adds no step of its own: the base Init asks shaderTechnique() which shader to load.
void AssetMorphAlphaDepthTechnique::Init() { AssetMorphDepthTechnique::Init(); }

// --- outline ---

AssetOutlineTechnique::AssetOutlineTechnique() : AssetDefaultTechnique(QS_MEDIUM, kOutlinePriority, TS_STAGE_10) {}

AssetOutlineTechnique::~AssetOutlineTechnique() = default;

void AssetOutlineTechnique::Init() {
    cube_map_stage_ = nullptr;
    terrain_stage_ = nullptr;
    noise_stage_ = nullptr;
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique, shader_, nullptr)) return;
    morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    dirt_amount_ = shader_->createVariable("DirtAmount", 0.0f);
    vibration_amount_ = shader_->createVariable("VibrationAmount", 0.0f);
    animation_matrix_ = shader_->createVariable("AnimationMatrix", matrix_t());
    dirt_color_ = shader_->createVariable("DirtColor", Point4D(0, 0, 0, 0));
    dirt_offset_ = shader_->createVariable("DirtOffset", Point3D(0, 0, 0));
    tint_color_ = shader_->createVariable("TintColor", Point3D(0, 0, 0));
    border_thickness_ = shader_->createVariable("BorderThickness", kBorderThickness);
    // The environment, the terrain's dirt texture and the noise are sampled by the shader: bound, not left empty.
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    terrain_stage_ = shader_->getTextureStage("dirt_map");
    noise_stage_ = shader_->getTextureStage("noise_3d_tex");
    // Loaded separately from the morph technique's volume, as each technique keeps its own
    // reference.
    if (!noise_) noise_ = assetMorphLoadNoiseVolume();
    bindOrClear(noise_stage_, noise_);
}

void AssetOutlineTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    bindOrClear(cube_map_stage_, asset_family::environmentCubeMap());
    // The dirt colour and texture come from the terrain that is current at this Begin. Without a
    // terrain, or without its dirt material, both are left as they are.
    if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) {
        ref_ptr<TerrainRenderMaterial> dirt = terrain->getMaterial(kAssetMorphDirtMaterial);
        ref_ptr<TerrainRenderMaterial> first = terrain->getMaterial(kAssetMorphDirtFactorMaterial);
        if (dirt) {
            // Without material 0 the factor is 1 and the colour stays as it is. With a factor of
            // 0.5, a component of 0.8 becomes 0.4; the fourth component is scaled like the others.
            const float factor = first ? first->color_mult_1_ : 1.0f;
            const float* m = dirt->mult_color_;
            if (dirt_color_) dirt_color_->set(Point4D(m[0] * factor, m[1] * factor, m[2] * factor, m[3] * factor));
            bindOrClear(terrain_stage_, dirt->diffuse_texture_);
        }
    }
    if (tint_color_) {
        tint_color_->set(Point3D(kTint[0], kTint[1], kTint[2]) * asset_family::kColourByteScale);
    }
    if (border_thickness_) border_thickness_->set(kBorderThickness);
    // The pass comes from getPass(), whereas the morph techniques begin with pass 0.
    shader_->begin(false, getPass());
}

// Each value has a fallback for draws that do not set it: 0 for morph, vibration, dirt and offset,
// but 1 for the fade, so a draw that says nothing about fading is not faded to nothing.
// FLOAT_PARAM_2 is the dirt amount here and the damage amount in the morph technique.
void AssetOutlineTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (morph_value_) morph_value_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f));
    if (vibration_amount_) vibration_amount_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_0, 0.0f));
    if (dirt_amount_) dirt_amount_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_2, 0.0f));
    if (dirt_offset_) {
        dirt_offset_->set(asset_family::vectorOr(params, EffectParams::POINT3D_PARAM_2, Point3D(0, 0, 0)));
    }
    if (fade_amount_) fade_amount_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_3, 1.0f));
    applyEffectParams(params, true, true, true, true);
    shader_->commitChanges();
    maskAndDrawTwoStreams(chunk, component_mask_);
}

void AssetOutlineTechnique::End() {
    if (shader_) shader_->end();
}

void AssetOutlineTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    mapMorphMaterial(material, params);
    // Set after the shared mapping and for every material, so this flag tells outline parameters
    // from those of the morph technique, which does not set it here.
    params->setFlag(asset_family::kMaterialColourFlag, true);
}
