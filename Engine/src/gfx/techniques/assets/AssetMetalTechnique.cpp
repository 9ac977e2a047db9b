/*
 * Implements the forward, low-quality and G-buffer metal techniques, which share one
 * AssetMetalSwitches value. The switches pick the render stage at construction, become shader
 * defines in Init() and steer how a material is mapped to effect parameters. Init() has to run
 * before drawing; after that Begin() sets the per-frame values and starts the shader, chunks are
 * drawn with their own parameters, and End() closes it. The environment cube maps come from the
 * shared EffectTools, and the forward technique's clip height comes from the render-job engine
 * while a reflection is drawn.
 */
#include "Engine/gfx/techniques/assets/AssetMetalTechnique.h"

#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectTools.h"
#include "Core/Renderer/MaterialConfig.h"
#include "Core/Renderer/GeoChunk.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Engine/gfx/DeferredLightingEngine.h"
#include "Engine/gfx/RenderjobEngine.h"
#include "Engine/gfx/techniques/assets/AssetFamilySupport.h"

using namespace asset_shader;

namespace {

// A morph chunk carries its target in the second vertex stream.
constexpr unsigned kMorphStreams = 2;
// Lets the constructors below build a temporary set of switches: the base class needs the stage
// before the switches_ member exists, so each constructor calls this twice with the same
// arguments.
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

// A switch that is off is erased instead of being set to 0, so a shader testing whether the name
// is defined sees it as off, and a value left from an earlier call disappears.
void setDefine(std::map<std::string, std::string>& defines, const char* name, bool on) {
    if (on) {
        // assign, not = "1": GCC 12 warns falsely of overlapping copies (-Wrestrict) for that once inlined.
        defines[name].assign(1, '1');
    } else {
        defines.erase(name);
    }
}

// Binds the current environment cube map, or clears the stage without one.
void bindCubeMap(ShaderTextureStage* stage, const ref_ptr<Texture>& map) {
    if (!stage) return;
    if (map) {
        stage->takeTexture(map);
    } else {
        stage->clearTexture();
    }
}

// Empty when there are no effect tools, which makes bindCubeMap() clear the stage instead of
// leaving an old texture bound.
ref_ptr<Texture> currentCubeMap() {
    EffectTools* tools = Effect::Tools();
    return tools ? tools->getEnvironmentCubeMap() : ref_ptr<Texture>();
}
}  // namespace

TechniqueStage AssetMetalSwitches::stage() const {
    if (skinning != SK_NONE) return TS_SKINNED;
    return clipping ? TS_STAGE_7 : TS_STAGE_6;
}

void AssetMetalSwitches::addDefines(std::map<std::string, std::string>& defines) const {
    setDefine(defines, "STATIC_LIGHT", static_light);
    setDefine(defines, "LOD", lod);
    setDefine(defines, "CLIPPING", clipping);
    setDefine(defines, "MORPH", morph);
    // Both defines come from one enum value, so at most one of them is set; SK_NONE removes both.
    setDefine(defines, "SKINNING_REGISTER", skinning == SK_REGISTER);
    setDefine(defines, "SKINNING_TEXTURE", skinning == SK_TEXTURE);
    setDefine(defines, "VERTEX_COLOR", vertex_color);
}

// Dereferences both pointers unchecked; the techniques test them for null before calling.
void AssetMetalSwitches::mapMaterial(MaterialConfig* material, EffectParams* params) const {
    // Stays 0 if getParam() stores nothing, which gives the material no cube map reflection.
    float cubeMapAmount = 0.0f;
    material->getParam("cubemap_amount", cubeMapAmount);
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(cubeMapAmount, material->getRim(), material->getAmbientSpec()));
    params->setFlag(EffectParams::FLAG_0, material->getBoolStringParam("DisableFaceCulling"));
    params->setFlag(EffectParams::FLAG_1, material->getBoolStringParam("DisableTerrainShadow"));
    params->setFlag(EffectParams::FLAG_3, vertex_color);
    params->setFlag(EffectParams::FLAG_4, skinning != SK_NONE);
}

AssetMetalTechnique::AssetMetalTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning,
                                         bool vertexColor, ETechniqueQualityType quality)
    : AssetDefaultTechnique(quality, kAssetPriority,
                            makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor).stage()),
      switches_(makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor)) {}

AssetMetalTechnique::~AssetMetalTechnique() = default;

// The defines must be complete before the shader is loaded, since they choose the variant. On
// failure the metal members are not looked up, and the methods that draw test shader_ before using
// it.
bool AssetMetalTechnique::initMetalShader(const std::string& technique) {
    switches_.addDefines(defines_);
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), technique, shader_, nullptr)) return false;
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    static_light_factor_ = shader_->createVariable("StaticLightFactor", 1.0f);
    bone_matrices_ = shader_->createVariable("bone_matrices", matrix4_array());
    bone_stage_ = shader_->getTextureStage("bone_matrices_tex");
    // Created for clipping variants only; in the others the pointer stays null and Begin() skips
    // the clip value. For example, a technique built with clipping = false never asks the
    // render-job engine for a height.
    if (switches_.clipping) clip_value_ = shader_->createVariable("ClipValue", RenderjobEngine::kNoClipValue);
    return true;
}

void AssetMetalTechnique::Init() { initMetalShader(kTechniqueName); }

void AssetMetalTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    if (!switches_.lod && cube_map_stage_) {
        // The member holds a reference to the bound map, so the texture stays alive at least until
        // the next Begin() replaces it.
        environment_map_ = currentCubeMap();
        bindCubeMap(cube_map_stage_, environment_map_);
    }
    if (static_light_factor_) static_light_factor_->set(1.0f);
    if (clip_value_) {
        // Read on every Begin(), because the height changes between passes:
        // ReflectionMapRenderPass sets it for its replay and then puts kNoClipValue back. Without
        // a render-job engine the same neutral value is used.
        RenderjobEngine* jobs = asset_family::renderjobEngine();
        clip_value_->set(jobs ? jobs->getReflectionClipValue() : RenderjobEngine::kNoClipValue);
    }
    shader_->begin(false, 0);
}

// Only morph variants need their own path, as they draw two vertex streams; the rest go through
// the base class.
void AssetMetalTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!switches_.morph) {
        AssetDefaultTechnique::FillBuffer(chunk, params);
        return;
    }
    if (!shader_) return;
    applyEffectParams(params, true, true, true, true);
    // A chunk without a morph value gets 0, so it does not keep the blend of the chunk before it.
    if (morph_value_) morph_value_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f));
    // The shader has been running since Begin(), so the values set above have to be committed
    // before the draw, and the commit follows the last of them.
    shader_->commitChanges();
    if (!chunk) return;
    // Drawing needs non-const access, and the component mask is written into the chunk's first
    // vertex buffer, so the chunk is modified despite the const parameter.
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    drawn->drawMultipleStreams(kMorphStreams);
}

void AssetMetalTechnique::End() {
    if (shader_) shader_->end();
}

void AssetMetalTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    switches_.mapMaterial(material, params);
    float backLight = 0.0f;
    material->getParam("back_light_amount", backLight);
    // Here FLOAT_PARAM_0 is the back light amount, while the G-buffer technique stores a material
    // id in the same slot. Parameters mapped by one technique therefore do not suit the other.
    params->Set(EffectParams::FLOAT_PARAM_0, backLight);
}

AssetMetalLowTechnique::AssetMetalLowTechnique(bool staticLight, bool lod, bool clipping, bool morph,
                                               SkinningKind skinning, bool vertexColor)
    : AssetDefaultLowTechnique(QS_LOW, kAssetPriority,
                               makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor).stage()),
      switches_(makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor)) {}

AssetMetalLowTechnique::~AssetMetalLowTechnique() = default;

// Looks up only the cube map in addition to the low asset members. The morph, bone, clip and
// static-light variables of the forward technique have no counterpart here.
void AssetMetalLowTechnique::Init() {
    switches_.addDefines(defines_);
    if (!initLowAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr)) return;
    cube_map_stage_ = shader_->getTextureStage("cube_map");
}

void AssetMetalLowTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    if (!switches_.lod) bindCubeMap(cube_map_stage_, currentCubeMap());
    shader_->begin(false, 0);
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

// The second-material choice is kept outside the shared switches: it has no influence on the
// stage, and initMetalDeferredShader() adds its define separately.
AssetMetalDeferredTechnique::AssetMetalDeferredTechnique(bool staticLight, bool lod, bool clipping, bool morph,
                                                         SkinningKind skinning, bool vertexColor, bool secondMaterial)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority,
                                    makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor).stage()),
      switches_(makeSwitches(staticLight, lod, clipping, morph, skinning, vertexColor)),
      second_material_(secondMaterial) {}

AssetMetalDeferredTechnique::~AssetMetalDeferredTechnique() = default;

bool AssetMetalDeferredTechnique::initMetalDeferredShader(const std::string& file, const std::string& technique) {
    switches_.addDefines(defines_);
    setDefine(defines_, "SECOND_MATERIAL", second_material_);
    if (!initDeferredAssetShader(AbstractRenderer::getCurrentRenderer(), file, technique, shader_, nullptr)) {
        return false;
    }
    bone_matrices_ = shader_->createVariable("bone_matrices", matrix4_array());
    bone_stage_ = shader_->getTextureStage("bone_matrices_tex");
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    old_cube_map_stage_ = shader_->getTextureStage("old_cube_map");
    cube_map_fade_ = shader_->createVariable("CubeMapFadeVal", 1.0f);
    static_light_factor_ = shader_->createVariable("StaticLightFactor", 1.0f);
    camera_position_ = shader_->createVariable("CameraPosition", Point3D(0, 0, 0));
    second_material_id_ = shader_->createVariable("SecondMaterialId", diffuseMaterialId());
    return true;
}

void AssetMetalDeferredTechnique::Init() { initMetalDeferredShader(kAssetsDeferredFile, kTechniqueName); }

void AssetMetalDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    shader_->begin(false, 0);
    clearBatch();
    if (static_light_factor_) static_light_factor_->set(1.0f);
    EffectTools* tools = Effect::Tools();
    const ref_ptr<Texture> current = tools ? tools->getEnvironmentCubeMap() : ref_ptr<Texture>();
    const ref_ptr<Texture> next = tools ? tools->getNextEnvironmentCubeMap() : ref_ptr<Texture>();
    bindCubeMap(cube_map_stage_, current);
    // Without a second map there is nothing to blend: the old stage repeats the current one at full weight.
    bindCubeMap(old_cube_map_stage_, next ? next : current);
    // With a second map and a blend of 0.3 the fade is 0.3; without one both stages hold the
    // current map and the fade is 1. If there is no map at all, both stages are cleared and the
    // fade is still 1.
    if (cube_map_fade_) cube_map_fade_->set(next && tools ? tools->getEnvironmentBlend() : 1.0f);
    if (camera_position_)
        camera_position_->set(cameraPosition(renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer()));
}

// The second id is written for every chunk, falling back to the diffuse material, so the id of the
// previous chunk does not carry over.
void AssetMetalDeferredTechnique::applyChunkParams(const EffectParams& params) {
    applyEffectParams(params, true, true, true);
    if (second_material_id_) {
        second_material_id_->set(params.IsSet(EffectParams::FLOAT_PARAM_1) ? params.Get(EffectParams::FLOAT_PARAM_1)
                                                                           : diffuseMaterialId());
    }
}

void AssetMetalDeferredTechnique::End() {
    if (shader_) shader_->end();
}

void AssetMetalDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    switches_.mapMaterial(material, params);
    std::string id;
    material->getParam("MaterialId", id);
    // A material that names no id counts as diffuse; a name is translated by deferredMaterialId().
    // The second id follows the same rule, so after this mapping both slots are set.
    params->Set(EffectParams::FLOAT_PARAM_0, id.empty() ? diffuseMaterialId() : deferredMaterialId(id));
    std::string second;
    material->getParam("SecondMaterialId", second);
    params->Set(EffectParams::FLOAT_PARAM_1, second.empty() ? diffuseMaterialId() : deferredMaterialId(second));
}
