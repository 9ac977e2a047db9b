/*
 * Draws avatar items in the forward pass with three techniques that follow one pattern. Init loads
 * the shader and looks up its variables and texture stages, Begin takes the dirt colour and maps
 * from the current terrain, FillBuffer writes the values of one chunk and draws it, and End clears
 * the dirt maps again. Each technique owns an AvatarDirtBinding whose raw pointers refer to the
 * loaded shader, so Init resets them before it loads. Without a shader, FillBuffer returns at once
 * and Begin skips the dirt.
 */
#include "Graphics/gfx/techniques/assets/AvatarAssetTechniques.h"

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/Shader.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

namespace {

using technique_textures::bindOrClear;

// The terrain material whose colour and maps dirty the avatar, and the one whose factor scales it.
constexpr int kDirtMaterial = 1;
constexpr int kDirtFactorMaterial = 0;
// White; the dull technique writes it for each draw, so no tint is taken from the draw parameters.
const Point3D kNoTint(1.0f, 1.0f, 1.0f);

// The bone-matrix texture of texture parameter 7, at the draw's texture priority;
// the stage keeps its texture when the draw has none.
void bindBones(ShaderTextureStage* stage, const EffectParams& params) {
    ManagedTexture2* bones = params.Get(EffectParams::TEXTURE_PARAM_7);
    if (!stage || !bones) return;
    stage->takeTexture(asset_shader::requestTexture(bones, asset_shader::texturePriority(params)));
}

// "ext_material_params" x becomes 1; y, z and w stay as the chunk's set-up wrote them.
void forceFullDirectLight(ShaderVariable<Point4D>* ext) {
    if (!ext || !ext->get()) return;
    Point4D value = *ext->get();
    value.x = 1.0f;
    ext->set(value);
}

// The chunk's own second stream, when it has one.
void drawItem(const GeoChunk* chunk, bool alwaysTwoStreams) {
    if (!chunk) return;
    auto* drawn = const_cast<GeoChunk*>(chunk);
    if (alwaysTwoStreams || chunk->getVertices(1)) {
        drawn->drawMultipleStreams(2);
    } else {
        drawn->draw();
    }
}

// Maps the three choices to a technique name in the shader file: metal, transparent and SK_TEXTURE
// give "MetalSkinningTexTransparentEffect", for instance. Any skinning kind other than SK_TEXTURE
// falls back to the "AvatarAsset" names, so a new kind needs its own branch here.
const char* forwardTechniqueName(bool metal, bool transparent, AssetMetalSwitches::SkinningKind skinning) {
    const bool tex = skinning == AssetMetalSwitches::SK_TEXTURE;
    if (metal) {
        if (transparent) return tex ? "MetalSkinningTexTransparentEffect" : "MetalSkinningAvatarAssetTransparentEffect";
        return tex ? "MetalSkinningTexEffect" : "MetalSkinningAvatarAssetEffect";
    }
    if (transparent) return tex ? "DullSkinningTexTransparentEffect" : "DullSkinningAvatarAssetTransparentEffect";
    return tex ? "DullSkinningTexEffect" : "DullSkinningAvatarAssetEffect";
}

}  // namespace

// The start values mean no dirt: amount, colour and offset are 0 until takeTerrainDirt and
// applyChunk write them. The pointers are to be dropped with reset() before the shader is
// replaced.
void AvatarDirtBinding::create(Shader& shader) {
    amount_ = shader.createVariable<float>("DirtAmount", 0.0f);
    map_ = shader.getTextureStage("dirt_map");
    normal_map_ = shader.getTextureStage("dirt_normal_map");
    colour_ = shader.createVariable<Point4D>("DirtColor", Point4D(0.0f, 0.0f, 0.0f, 0.0f));
    offset_ = shader.createVariable<Point3D>("DirtOffset", Point3D(0.0f, 0.0f, 0.0f));
}

void AvatarDirtBinding::createNoise(Shader& shader) {
    noise_ = shader.getTextureStage("noise_3d_tex");
    // The volume outlives reset(), so a later Init binds it again without loading. After a failed
    // load it is still null, and the next call tries once more and logs again.
    if (!noise_volume_) {
        if (ResourceEngine* resources = ResourceEngine::getInstance()) {
            TextureLoadDesc desc;
            desc.cached = true;
            desc.volume = true;
            // Kept as stored: block compression bands the smooth noise, and a compressed volume is not
            // sampled on every device.
            desc.uncompressed = true;
            desc.mipMaps = false;
            noise_volume_ = resources->loadTexture(kNoiseVolume, desc);
        }
        if (!noise_volume_) {
            LOG_WARNING(Log::GFX, std::string("the avatar dirt noise \"") + kNoiseVolume + "\" could not be loaded");
        }
    }
    // Also reached when the load failed; the stage is then cleared instead of keeping an earlier
    // texture.
    bindOrClear(noise_, noise_volume_);
}

// Drops only the pointers into the shader. noise_volume_ is a counted reference of its own and
// stays for the next createNoise.
void AvatarDirtBinding::reset() {
    amount_ = nullptr;
    colour_ = nullptr;
    offset_ = nullptr;
    map_ = nullptr;
    normal_map_ = nullptr;
    noise_ = nullptr;
}

// Called from Begin, so the terrain is read once per pass and its dirt holds for all chunks drawn
// until End. On an early return the colour keeps its last value, while maps cleared by the
// previous End stay cleared.
void AvatarDirtBinding::takeTerrainDirt() {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    if (!terrain) return;
    ref_ptr<TerrainRenderMaterial> dirt = terrain->getMaterial(kDirtMaterial);
    if (!dirt) return;
    // A terrain without a first material leaves the colour unscaled.
    ref_ptr<TerrainRenderMaterial> first = terrain->getMaterial(kDirtFactorMaterial);
    const float factor = first ? first->color_mult_1_ : 1.0f;
    const float* m = dirt->mult_color_;
    // The factor scales all four components, the fourth included: a factor of 0.5 turns (0.8, 0.6,
    // 0.4, 1) into (0.4, 0.3, 0.2, 0.5).
    if (colour_) colour_->set(Point4D(m[0] * factor, m[1] * factor, m[2] * factor, m[3] * factor));
    bindOrClear(map_, dirt->diffuse_texture_);
    bindOrClear(normal_map_, dirt->normal_texture_);
}

// Writes 0 for an unset parameter rather than skipping it, since the variables are shared by all
// chunks of the pass and a clean item would otherwise show the dirt of the one drawn before.
void AvatarDirtBinding::applyChunk(const EffectParams& params) {
    if (amount_)
        amount_->set(params.IsSet(EffectParams::FLOAT_PARAM_2) ? params.Get(EffectParams::FLOAT_PARAM_2) : 0.0f);
    if (offset_) {
        offset_->set(params.IsSet(EffectParams::POINT3D_PARAM_2) ? params.Get(EffectParams::POINT3D_PARAM_2)
                                                                 : Point3D(0.0f, 0.0f, 0.0f));
    }
}

// Leaves noise_ bound on purpose of order: createNoise binds it only during Init, so clearing it
// here would leave later passes without noise.
void AvatarDirtBinding::clearMaps() {
    if (map_) map_->clearTexture();
    if (normal_map_) normal_map_->clearTexture();
}

// --- dull ---

AssetDullAvatarAssetTechnique::AssetDullAvatarAssetTechnique(bool transparent, SkinningKind skinning)
    : AssetMetalTechnique(false, false, false, false, skinning, false, QS_MEDIUM),
      transparent_(transparent),
      shader_technique_(forwardTechniqueName(false, transparent, skinning)) {
    // stage_ belongs to the base class, so it is assigned in the body and replaces what the base
    // constructor chose.
    stage_ = transparent ? TS_POSTFOG_PARTICLE_STAGE : TS_SKINNED;
}

AssetDullAvatarAssetTechnique::~AssetDullAvatarAssetTechnique() = default;

void AssetDullAvatarAssetTechnique::Init() {
    // Everything that points into the old shader is dropped before loading, so a failed load
    // leaves null pointers behind and not stale ones.
    dirt_.reset();
    tint_colour_ = nullptr;
    bone_stage_ = nullptr;
    cube_map_stage_ = nullptr;
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), shader_technique_, shader_,
                         asset_shader::emptyVertexDescription())) {
        return;
    }
    if (switches_.skinning == SK_TEXTURE) bone_stage_ = shader_->getTextureStage("bone_matrices");
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    // Held in a member as well as bound, and fetched afresh by each Init.
    environment_map_ = asset_family::environmentCubeMap();
    bindOrClear(cube_map_stage_, environment_map_);
    dirt_.create(*shader_);
    tint_colour_ = shader_->createVariable<Point3D>("TintColor", kNoTint);
    dirt_.createNoise(*shader_);
}

void AssetDullAvatarAssetTechnique::Begin() {
    AssetMetalTechnique::Begin();
    // Follows the base Begin and precedes the first FillBuffer, whose commitChanges sends the dirt
    // colour along with the chunk's own values.
    if (shader_) dirt_.takeTerrainDirt();
}

void AssetDullAvatarAssetTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (switches_.skinning == SK_TEXTURE) bindBones(bone_stage_, params);
    // The order matters from here on: the general set-up first, then the direct-light override
    // that edits its result, then dirt and tint, and commitChanges last, because the draw must see
    // all of them.
    applyEffectParams(params, true, true, true, !transparent_);
    forceFullDirectLight(ext_material_params_);
    dirt_.applyChunk(params);
    if (tint_colour_) tint_colour_->set(kNoTint);
    shader_->commitChanges();
    // Dull items go out with two streams whether or not the chunk reports a second one; the metal
    // techniques check first.
    drawItem(chunk, true);
}

void AssetDullAvatarAssetTechnique::End() {
    // Cleared ahead of the base End, so the terrain's maps do not stay bound to the stages after
    // the pass.
    dirt_.clearMaps();
    AssetMetalTechnique::End();
}

// --- metal ---

AssetMetalAvatarAssetTechnique::AssetMetalAvatarAssetTechnique(bool transparent, SkinningKind skinning)
    : AssetMetalTechnique(false, false, false, false, skinning, false, QS_MEDIUM),
      transparent_(transparent),
      shader_technique_(forwardTechniqueName(true, transparent, skinning)) {
    stage_ = transparent ? TS_POSTFOG_PARTICLE_STAGE : TS_SKINNED;
}

AssetMetalAvatarAssetTechnique::~AssetMetalAvatarAssetTechnique() = default;

void AssetMetalAvatarAssetTechnique::Init() {
    dirt_.reset();
    bone_stage_ = nullptr;
    cube_map_stage_ = nullptr;
    // Texture skinning loads the shader with the skinned mesh layout, any other kind with the
    // empty description. The dull technique passes the empty one in both cases.
    const VertexDescription* description = switches_.skinning == SK_TEXTURE ? &avatar_support::skinnedMeshDescription()
                                                                            : asset_shader::emptyVertexDescription();
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), shader_technique_, shader_, description)) return;
    if (switches_.skinning == SK_TEXTURE) bone_stage_ = shader_->getTextureStage("bone_matrices");
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    environment_map_ = asset_family::environmentCubeMap();
    bindOrClear(cube_map_stage_, environment_map_);
    dirt_.create(*shader_);
    dirt_.createNoise(*shader_);
}

void AssetMetalAvatarAssetTechnique::Begin() {
    AssetMetalTechnique::Begin();
    if (shader_) dirt_.takeTerrainDirt();
}

void AssetMetalAvatarAssetTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (switches_.skinning == SK_TEXTURE) bindBones(bone_stage_, params);
    applyEffectParams(params, true, true, true, !transparent_);
    forceFullDirectLight(ext_material_params_);
    dirt_.applyChunk(params);
    shader_->commitChanges();
    // Unlike the dull technique, this draws a chunk without stream 1 through the single-stream
    // path.
    drawItem(chunk, false);
}

void AssetMetalAvatarAssetTechnique::End() {
    dirt_.clearMaps();
    AssetMetalTechnique::End();
}

// --- metal, low quality ---

AssetMetalAvatarAssetLowTechnique::AssetMetalAvatarAssetLowTechnique(bool transparent, SkinningKind skinning)
    : AssetMetalLowTechnique(false, false, false, false, skinning, false), transparent_(transparent) {
    stage_ = transparent ? TS_POSTFOG_PARTICLE_STAGE : TS_SKINNED;
}

AssetMetalAvatarAssetLowTechnique::~AssetMetalAvatarAssetLowTechnique() = default;

void AssetMetalAvatarAssetLowTechnique::Init() {
    dirt_.reset();
    bone_stage_ = nullptr;
    cube_map_stage_ = nullptr;
    if (!initLowAssetShader(AbstractRenderer::getCurrentRenderer(), shader_technique_, shader_,
                            &avatar_support::skinnedMeshDescription())) {
        return;
    }
    // The low shader always skins from the bone texture.
    bone_stage_ = shader_->getTextureStage("bone_matrices");
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    environment_map_ = asset_family::environmentCubeMap();
    bindOrClear(cube_map_stage_, environment_map_);
    dirt_.create(*shader_);
    dirt_.createNoise(*shader_);
}

void AssetMetalAvatarAssetLowTechnique::Begin() {
    AssetMetalLowTechnique::Begin();
    if (shader_) dirt_.takeTerrainDirt();
}

void AssetMetalAvatarAssetLowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // No test of the skinning kind, to match Init, which looks up the bone stage in every case.
    // bindBones copes with a null stage.
    bindBones(bone_stage_, params);
    // Only the first of the four switches is on here, where the medium techniques turn on three
    // and make the fourth depend on transparency.
    applyEffectParams(params, true, false, false, false);
    forceFullDirectLight(ext_material_params_);
    dirt_.applyChunk(params);
    shader_->commitChanges();
    drawItem(chunk, false);
}

void AssetMetalAvatarAssetLowTechnique::End() {
    dirt_.clearMaps();
    AssetMetalLowTechnique::End();
}
