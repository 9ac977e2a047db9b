/*
 * Draws assets that reflect an environment cube map, through a forward, a low-quality and a
 * deferred technique steered by the same set of switches. The constructor fixes the switches, and
 * they decide the shader's name, the shader variables Init asks for and the way each chunk is
 * drawn. MapMaterialToEffectParams turns a material into effect parameters, which FillBuffer later
 * reads for each draw. Init has to run first, since it fetches the variables and stages the other
 * methods write to; after it come Begin, any number of FillBuffer calls, and End. Chunks are
 * shared between instances, so a baked-light stream is attached for one draw and then taken off
 * again.
 */
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"

#include <algorithm>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/StaticLitObject.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "Graphics/gfx/techniques/assets/AssetVertexColorTechniques.h"

using namespace asset_shader;

namespace {

// A morph chunk carries its target in the second vertex stream; a static-lit draw its instance's baked light.
constexpr unsigned kSecondStream = 1;
// This is a count, not an index: a draw with two streams reads stream 0 and stream 1.
constexpr unsigned kTwoStreams = 2;

// Each constructor calls this twice, once to work out the stage for its base class and once for
// its own member. The order of the three neighbouring bool arguments matters, because the compiler
// would accept them swapped.
AssetMetalSwitches makeSwitches(bool staticLight, bool lod, bool clipping, bool morph,
                                AssetMetalSwitches::SkinningKind skinning, bool vertexColor) {
    AssetMetalSwitches s;
    s.static_light = staticLight;
    s.lod = lod;
    s.clipping = clipping;
    s.morph = morph;
    s.skinning = skinning;
    s.vertex_color = vertexColor;
    return s;
}

// Binds the current environment cube map, or clears the stage without one.
void bindCubeMap(ShaderTextureStage* stage, const ref_ptr<Texture>& map) {
    // A null stage is accepted, so callers can pass on the result of a lookup without testing it.
    if (!stage) return;
    if (map) {
        stage->takeTexture(map);
    } else {
        stage->clearTexture();
    }
}

// The baked lighting of the drawing instance (void parameter 0), empty when it has none.
ref_ptr<VertexBuffer> staticLighting(const EffectParams& params) {
    // The void pointer must have been stored as a LitObject pointer. A static_cast from void does
    // not adjust the address, so storing a pointer to another type of the hierarchy could give a
    // wrong object here. Only the dynamic_cast that follows checks the type, and an object that is
    // not a StaticLitObject gives an empty result.
    const LitObject* object = static_cast<const LitObject*>(params.Get(EffectParams::VOID_PARAM_0));
    const StaticLitObject* lit = object ? dynamic_cast<const StaticLitObject*>(object) : nullptr;
    return lit ? lit->getStaticLightingBuffer() : ref_ptr<VertexBuffer>();
}

// The per-draw steps all three metal techniques share: the morph weight and the bones of either skinning kind.
void applyMorphAndBones(const AssetMetalSwitches& switches, const EffectParams& params,
                        ShaderVariable<float>* morphValue, ShaderTextureStage* boneStage,
                        ShaderVariable<matrix4_array>* boneMatrices) {
    // A draw that sets no weight gets 0, so the weight of the draw before it does not carry over.
    if (switches.morph && morphValue) {
        morphValue->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f));
    }
    if (switches.skinning == AssetMetalSwitches::SK_TEXTURE && boneStage) {
        if (ManagedTexture2* bones = params.Get(EffectParams::TEXTURE_PARAM_7)) {
            boneStage->takeTexture(requestTexture(bones, texturePriority(params)));
        }
    }
    // Both kinds of skinning are tested on their own, but the enum holds one value, so at most one
    // of the two blocks runs.
    if (switches.skinning == AssetMetalSwitches::SK_REGISTER && boneMatrices) {
        matrix4_array bones = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
        if (bones.matrices_ && bones.count_ > 0) {
            // The clamp changes the count in the local copy only. An array of 100 bones uploads
            // its first 82, and one of 40 uploads all 40. Vertices weighted to a bone past the
            // limit would have no matrix of their own in the shader.
            bones.count_ = std::min(bones.count_, AssetMetalSwitches::kMaxRegisterBones);
            boneMatrices->set(bones);
        }
    }
}

// Skips the write when the variable already holds exactly this value. A variable that returns no
// held value is written in any case, and a null variable, which is what a technique without the
// matching switch has, is ignored.
void setIfDifferent(ShaderVariable<float>* variable, float value) {
    if (!variable) return;
    const float* held = variable->get();
    if (!held || *held != value) variable->set(value);
}

// Draws the chunk with the baked lighting as its second stream for this draw only: chunks are shared by every
// instance of a mesh and keep no reference to their streams.
void drawWithSecondStream(GeoChunk* chunk, VertexBuffer* second) {
    // The earlier stream is put back after the draw, because the next instance of the mesh uses
    // the same chunk and must not pick up this one's lighting. The caller has to keep the second
    // buffer alive until this returns. A null buffer is passed on and still drawn as two streams.
    VertexBuffer* previous = chunk->getVertices(kSecondStream);
    chunk->setVertices(second, kSecondStream);
    chunk->drawMultipleStreams(kTwoStreams);
    chunk->setVertices(previous, kSecondStream);
}

// The mask is set on the vertex buffer itself and is not put back afterwards, unlike the second
// stream. It therefore has to be set before the draw that relies on it.
void maskVertices(GeoChunk* chunk, uint32_t mask) {
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(static_cast<int>(mask));
}
}  // namespace

// Skinning wins over clipping: a skinned technique that also clips is still sorted into
// TS_SKINNED.
TechniqueStage AssetMetalSwitches::stage() const {
    if (skinning != SK_NONE) return TS_SKINNED;
    return clipping ? TS_STAGE_7 : TS_STAGE_6;
}

// The tests run from first to last and the first match wins, so their order is part of the result.
// Static light with LOD is the one pair with a name of its own, and it must stay above the two
// single tests. Any other pair takes the name of the earlier switch: morph with vertex colour
// gives MetalMorphEffect.
const char* AssetMetalSwitches::forwardTechnique() const {
    if (static_light && lod) return "MetalStaticLightLODEffect";
    if (static_light) return "MetalStaticLightEffect";
    if (lod) return "MetalLODEffect";
    if (clipping) return "MetalClippingEffect";
    if (morph) return "MetalMorphEffect";
    if (skinning == SK_TEXTURE) return "MetalSkinningTexEffect";
    if (skinning == SK_REGISTER) return "MetalSkinningRegEffect";
    if (vertex_color) return "MetalVCLEffect";
    return "MetalEffect";
}

// Keeps the same order of tests as forwardTechnique, so one set of switches picks matching
// variants at both qualities. A new switch needs a line at the same place in each of the three
// lists.
const char* AssetMetalSwitches::lowTechnique() const {
    if (static_light && lod) return "MetalStaticLightLODLowEffect";
    if (static_light) return "MetalStaticLightLowEffect";
    if (lod) return "MetalLODLowEffect";
    if (clipping) return "MetalClippingLowEffect";
    if (morph) return "MetalMorphLowEffect";
    if (skinning == SK_TEXTURE) return "MetalSkinningTexLowEffect";
    if (skinning == SK_REGISTER) return "MetalSkinningRegLowEffect";
    if (vertex_color) return "MetalVCLLowEffect";
    return "MetalLowEffect";
}

// The second material counts only when no other switch holds: with LOD and a second material the
// result is AssetLodDeferredEffect. The names here follow a less regular pattern than in the other
// two lists, so they cannot be built from those.
const char* AssetMetalSwitches::deferredTechnique(bool secondMaterial) const {
    if (static_light && lod) return "MetalStaticLodDeferredEffect";
    if (static_light) return "MetalStaticDeferredEffect";
    if (lod) return "AssetLodDeferredEffect";
    if (clipping) return "AssetMetalClipDeferredEffect";
    if (morph) return "AssetMetalMorphDeferredEffect";
    if (skinning == SK_TEXTURE) return "AssetSkinningTexDeferredEffect";
    if (skinning == SK_REGISTER) return "AssetSkinningRegDeferredEffect";
    if (vertex_color) return "AssetVCLDeferredEffect";
    return secondMaterial ? "AssetMetalTwoMaterialDeferredEffect" : "AssetMetalDeferredEffect";
}

// Neither pointer is tested here; the three MapMaterialToEffectParams methods do that before
// calling.
void AssetMetalSwitches::mapMaterial(MaterialConfig* material, EffectParams* params) const {
    // Starts at 0 so that a material without this parameter does not pass on an uninitialised
    // amount.
    float cubeMapAmount = 0.0f;
    material->getParam("cubemap_amount", cubeMapAmount);
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(cubeMapAmount, material->getRim(), material->getAmbientSpec()));
    params->setFlag(EffectParams::FLAG_0, material->getBoolStringParam("DisableFaceCulling"));
    params->setFlag(EffectParams::FLAG_1, material->getBoolStringParam("DisableTerrainShadow"));
    // The last two flags come from the technique's switches, not from the material, so the same
    // material gives different parameters under different techniques.
    params->setFlag(EffectParams::FLAG_3, vertex_color);
    params->setFlag(EffectParams::FLAG_4, skinning != SK_NONE);
}

// The base class is constructed before switches_, so the stage cannot be read from the member yet.
// That is why a temporary set of switches is built for it from the same arguments.
AssetMetalTechnique::AssetMetalTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning,
                                         bool vertexColor, ETechniqueQualityType quality)
    : AssetDefaultTechnique(quality, kAssetPriority,
                            makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor).stage()),
      switches_(makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor)) {}

AssetMetalTechnique::~AssetMetalTechnique() = default;

void AssetMetalTechnique::Init() {
    // The pointers are cleared before the shader is requested. If that fails, none of them is left
    // from an earlier Init, and the null tests in the other methods skip them.
    cube_map_stage_ = nullptr;
    morph_value_ = nullptr;
    static_light_factor_ = nullptr;
    bone_matrices_ = nullptr;
    bone_stage_ = nullptr;
    clip_value_ = nullptr;
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), switches_.forwardTechnique(), shader_, nullptr))
        return;
    // Variables are created just for the switches that use them. A pointer that stays null later
    // tells Begin and FillBuffer that there is nothing to set.
    if (switches_.static_light) static_light_factor_ = shader_->createVariable("StaticLightFactor", 1.0f);
    if (switches_.skinning == SK_TEXTURE) bone_stage_ = shader_->getTextureStage("bone_matrices");
    if (switches_.skinning == SK_REGISTER) bone_matrices_ = shader_->createVariable("BoneMatrices", matrix4_array());
    // LOD variants do without the cube map, so its stage stays null and Begin leaves it alone.
    if (!switches_.lod) {
        cube_map_stage_ = shader_->getTextureStage("cube_map");
        environment_map_ = asset_family::environmentCubeMap();
        bindCubeMap(cube_map_stage_, environment_map_);
    }
    if (switches_.morph) morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    if (switches_.clipping) clip_value_ = shader_->createVariable("ClipValue", RenderjobEngine::kNoClipValue);
}

// The environment map is asked for again at each Begin, so a map that was replaced since Init is
// picked up. The reflection's clip value is also read here and then holds for all draws up to End.
void AssetMetalTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    if (!switches_.lod && cube_map_stage_) {
        environment_map_ = asset_family::environmentCubeMap();
        bindCubeMap(cube_map_stage_, environment_map_);
    }
    if (static_light_factor_) static_light_factor_->set(1.0f);
    if (clip_value_) {
        RenderjobEngine* jobs = asset_family::renderjobEngine();
        // Without a render job engine the value falls back to the one that Init started with.
        clip_value_->set(jobs ? jobs->getReflectionClipValue() : RenderjobEngine::kNoClipValue);
    }
    shader_->begin(false, 0);
}

void AssetMetalTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // Two of these options are off for LOD variants, which do not bind the cube map either.
    applyEffectParams(params, true, !switches_.lod, !switches_.lod, true);
    applyMorphAndBones(switches_, params, morph_value_, bone_stage_, bone_matrices_);
    ref_ptr<VertexBuffer> light;
    if (switches_.static_light) {
        light = staticLighting(params);
        // Must come before commitChanges, so that the factor reaches the shader for this draw. An
        // instance with baked lighting gets 1 and one without gets 0, and the variable is written
        // only when that changes from one draw to the next.
        setIfDifferent(static_light_factor_, light ? 1.0f : 0.0f);
    }
    shader_->commitChanges();
    if (!chunk) return;
    // The cast is needed because drawing sets the vertex mask and may swap the second stream, both
    // of which alter the chunk for a moment or longer.
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    maskVertices(drawn, component_mask_);
    // Static light is tested before morph because both want stream 1. When both switches are set,
    // the baked lighting takes it.
    if (switches_.static_light) {
        if (light) {
            drawWithSecondStream(drawn, light.get());
        } else {
            drawn->draw();
        }
    } else if (switches_.morph) {
        drawn->drawMultipleStreams(kTwoStreams);
    } else {
        drawn->draw();
    }
}

// Tests the same pointer as Begin, so a begin is matched by an end and neither runs without a
// shader.
void AssetMetalTechnique::End() {
    if (shader_) shader_->end();
}

void AssetMetalTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    switches_.mapMaterial(material, params);
    // Added on top of the shared mapping; the deferred technique maps material ids instead.
    float backLight = 0.0f;
    material->getParam("back_light_amount", backLight);
    params->Set(EffectParams::FLOAT_PARAM_0, backLight);
}

AssetMetalLowTechnique::AssetMetalLowTechnique(bool staticLight, bool lod, bool clipping, bool morph,
                                               SkinningKind skinning, bool vertexColor)
    : AssetDefaultLowTechnique(QS_LOW, kAssetPriority,
                               makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor).stage()),
      switches_(makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor)) {}

AssetMetalLowTechnique::~AssetMetalLowTechnique() = default;

// Follows the forward Init, but creates no static light factor or clip value, so this technique
// has nothing to switch baked lighting off with for a single draw.
void AssetMetalLowTechnique::Init() {
    cube_map_stage_ = nullptr;
    morph_value_ = nullptr;
    bone_matrices_ = nullptr;
    bone_stage_ = nullptr;
    if (!initLowAssetShader(AbstractRenderer::getCurrentRenderer(), switches_.lowTechnique(), shader_, nullptr)) {
        return;
    }
    if (switches_.skinning == AssetMetalSwitches::SK_TEXTURE) bone_stage_ = shader_->getTextureStage("bone_matrices");
    if (switches_.skinning == AssetMetalSwitches::SK_REGISTER) {
        bone_matrices_ = shader_->createVariable("BoneMatrices", matrix4_array());
    }
    if (!switches_.lod) {
        cube_map_stage_ = shader_->getTextureStage("cube_map");
        environment_map_ = asset_family::environmentCubeMap();
        bindCubeMap(cube_map_stage_, environment_map_);
    }
    if (switches_.morph) morph_value_ = shader_->createVariable("MorphValue", 0.0f);
}

// Refreshes the cube map just as the forward technique does, again before the shader begins.
void AssetMetalLowTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    if (!switches_.lod && cube_map_stage_) {
        environment_map_ = asset_family::environmentCubeMap();
        bindCubeMap(cube_map_stage_, environment_map_);
    }
    shader_->begin(false, 0);
}

void AssetMetalLowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, false, false, false);
    applyMorphAndBones(switches_, params, morph_value_, bone_stage_, bone_matrices_);
    shader_->commitChanges();
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    maskVertices(drawn, component_mask_);
    // The buffer returned by staticLighting is a temporary. It lives until the end of the full
    // statement, so the raw pointer taken from it stays valid for the whole draw call.
    if (switches_.static_light) {
        // Present or not, the baked lighting is the second stream; a missing one leaves it unbound.
        drawWithSecondStream(drawn, staticLighting(params).get());
    } else if (switches_.morph) {
        drawn->drawMultipleStreams(kTwoStreams);
    } else {
        drawn->draw();
    }
}

void AssetMetalLowTechnique::End() {
    if (shader_) shader_->end();
}

void AssetMetalLowTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    switches_.mapMaterial(material, params);
    float backLight = 0.0f;
    material->getParam("back_light_amount", backLight);
    params->Set(EffectParams::FLOAT_PARAM_0, backLight);
}

AssetMetalDeferredTechnique::AssetMetalDeferredTechnique(bool staticLight, bool lod, bool clipping, bool morph,
                                                         SkinningKind skinning, bool vertexColor, bool secondMaterial)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority,
                                    makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor).stage()),
      switches_(makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor)),
      second_material_(secondMaterial) {}

AssetMetalDeferredTechnique::~AssetMetalDeferredTechnique() = default;

// Takes the file and technique name as arguments and returns whether the shader could be set up.
// On false all the pointers cleared at the top are still null.
bool AssetMetalDeferredTechnique::initMetalDeferredShader(const std::string& file, const std::string& technique) {
    bone_matrices_ = nullptr;
    bone_stage_ = nullptr;
    cube_map_stage_ = nullptr;
    old_cube_map_stage_ = nullptr;
    cube_map_fade_ = nullptr;
    static_light_factor_ = nullptr;
    camera_position_ = nullptr;
    second_material_id_ = nullptr;
    morph_value_ = nullptr;
    if (!initDeferredAssetShader(AbstractRenderer::getCurrentRenderer(), file, technique, shader_, nullptr)) {
        return false;
    }
    if (switches_.static_light) static_light_factor_ = shader_->createVariable("StaticLightFactor", 0.0f);
    if (switches_.skinning == SK_TEXTURE) bone_stage_ = shader_->getTextureStage("bone_matrices");
    if (switches_.skinning == SK_REGISTER) bone_matrices_ = shader_->createVariable("BoneMatrices", matrix4_array());
    if (second_material_) second_material_id_ = shader_->createVariable("SecondMaterialId", 1.0f);
    if (switches_.morph) morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    camera_position_ = shader_->createVariable("CameraPosition", Point3D(0, 0, 0));
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    old_cube_map_stage_ = shader_->getTextureStage("old_cube_map");
    EffectTools* tools = Effect::Tools();
    // Only the old map's stage is filled here; the current map is bound in Begin, which runs
    // before any draw.
    bindCubeMap(old_cube_map_stage_, tools ? tools->getNextEnvironmentCubeMap() : ref_ptr<Texture>());
    cube_map_fade_ = shader_->createVariable("CubeMapFadeVal", 1.0f);
    if (switches_.vertex_color) {
        // The vertex-colour shader is tinted by a colour mask; a draw without one keeps its vertex colours.
        if (ShaderTextureStage* mask = shader_->getTextureStage("color_mask")) {
            // The mask is made once and kept, so a second Init reuses it.
            if (!white_mask_) white_mask_ = whiteMaskTexture();
            if (white_mask_) mask->takeTexture(white_mask_);
        }
    }
    return true;
}

void AssetMetalDeferredTechnique::Init() {
    initMetalDeferredShader(kAssetsDeferredFile, switches_.deferredTechnique(second_material_));
}

// With no next cube map, both stages get the current one, so a blend between them has the same
// picture on either side. Without EffectTools both stages are cleared and the fade is set to 1.
void AssetMetalDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    shader_->begin(false, 0);
    if (switches_.static_light && static_light_factor_) static_light_factor_->set(1.0f);
    EffectTools* tools = Effect::Tools();
    const ref_ptr<Texture> current = tools ? tools->getEnvironmentCubeMap() : ref_ptr<Texture>();
    bindCubeMap(cube_map_stage_, current);
    if (old_cube_map_stage_) {
        const ref_ptr<Texture> next = tools ? tools->getNextEnvironmentCubeMap() : ref_ptr<Texture>();
        bindCubeMap(old_cube_map_stage_, next ? next : current);
        if (cube_map_fade_) cube_map_fade_->set(tools ? tools->getEnvironmentBlend() : 1.0f);
    }
    if (camera_position_)
        camera_position_->set(cameraPosition(renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer()));
    // Forgets the last batch, so the first draw after Begin is not taken for a repeat of one from
    // an earlier pass and goes through the full set-up.
    clearBatch();
}

// Decides between the full set-up and the short path that writes only a matrix. With static light,
// an instance that has baked lighting needs the full path because its buffer is its own. One
// without it also does while the factor is above 0: after a draw at 0.7 the first unlit instance
// resets it to 0, and the next unlit one in the same batch can take the short path, unless the
// technique morphs or skins.
bool AssetMetalDeferredTechnique::needsFullUpdate(const GeoChunk* chunk, const EffectParams& params) {
    if (!sameBatch(chunk, params)) return true;
    if (!switches_.static_light) return false;
    if (staticLighting(params)) return true;
    const float* factor = static_light_factor_ ? static_light_factor_->get() : nullptr;
    return (factor && *factor > 0.0f) || switches_.morph || switches_.skinning != SK_NONE;
}

void AssetMetalDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (!needsFullUpdate(chunk, params)) {
        // The material state on the device is this draw's already: only its place differs.
        writeModelMatrix(params);
        if (drawn) drawn->draw();
        return;
    }
    applyEffectParams(params, true, !switches_.lod, !switches_.lod);
    applyMorphAndBones(switches_, params, morph_value_, bone_stage_, bone_matrices_);
    if (second_material_ && second_material_id_) {
        // A draw that names no second material id is treated as emissive.
        second_material_id_->set(
            asset_family::floatOr(params, EffectParams::FLOAT_PARAM_1, deferredMaterialId("EMISSIVE_MATERIAL")));
    }
    if (switches_.static_light) {
        const ref_ptr<VertexBuffer> light = staticLighting(params);
        if (light) {
            // The parameter says how much of the baked light to take away: 0.3 gives a factor of
            // 0.7, and a missing one counts as 0 and gives 1.
            setIfDifferent(static_light_factor_,
                           1.0f - asset_family::floatOr(params, EffectParams::FLOAT_PARAM_3, 0.0f));
            shader_->commitChanges();
            if (drawn) drawWithSecondStream(drawn, light.get());
        } else {
            // Setting 0 here is also what lets needsFullUpdate return false for the following
            // unlit draws of the batch.
            if (static_light_factor_) static_light_factor_->set(0.0f);
            shader_->commitChanges();
            if (drawn) drawn->draw();
        }
        return;
    }
    shader_->commitChanges();
    if (!drawn) return;
    // The second stream is checked first, so a chunk without a morph target is drawn from its
    // single stream. The forward and low techniques draw two streams without this check.
    if (switches_.morph && drawn->getVertices(kSecondStream)) {
        drawn->drawMultipleStreams(kTwoStreams);
    } else {
        drawn->draw();
    }
}

void AssetMetalDeferredTechnique::End() {
    if (shader_) shader_->end();
}

// Writes material ids for the G-buffer where the other two techniques write the back light amount.
void AssetMetalDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    switches_.mapMaterial(material, params);
    asset_family::mapDeferredMaterialIds(*material, *params);
}
