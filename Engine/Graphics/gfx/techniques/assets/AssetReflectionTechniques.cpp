/*
 * Binds the Terrain shader for reflective asset chunks and feeds it the current reflection map on
 * each draw. Init loads the shader and looks up its handles once; Begin then sets what holds for a
 * whole batch, FillBuffer sets what differs by draw and issues it, and End closes the pass Begin
 * opened. Material values arrive earlier through MapMaterialToEffectParams, which stores the
 * second colour and the slope in the effect parameters for FillBuffer to read back. Without a
 * shader, Begin, FillBuffer and End do nothing.
 */
#include "Graphics/gfx/techniques/assets/AssetReflectionTechniques.h"

#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

using namespace asset_shader;

namespace {
// Colour 1 of the reflection map's render target holds the mirrored scene.
constexpr int kReflectionTexture = 1;
}  // namespace

void AssetReflectionEffect::DefineTechniques() {
    AddTechnique(new AssetReflectionTechnique(), AssetReflectionTechnique::kKey, TT_FORWARD);
    // The key spells out the constructor arguments, so the two have to change together.
    AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)", TT_SHADOW_DEPTH);
}

AssetReflectionTechnique::AssetReflectionTechnique()
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_ASSET_REFLECTION) {}

AssetReflectionTechnique::~AssetReflectionTechnique() = default;

void AssetReflectionTechnique::Init() {
    if (!loadOwnShader(AbstractRenderer::getCurrentRenderer(), kShaderFile, kShaderTechnique, shader_,
                       emptyVertexDescription())) {
        return;
    }
    // The terrain shader's names, in the base's handles so its frame and draw set-up reach them.
    bindForward(*shader_, {FP_DIR_FROM_LIGHT,
                           {FP_CAMERA_POSITION, "EyePos"},
                           FP_LIGHT_COLOR,
                           FP_AMBIENT_COLOR,
                           FP_MATERIAL_PARAMS,
                           FP_EXT_MATERIAL_PARAMS,
                           FP_TERRAIN_SIZE,
                           FP_SHADOW_MAP,
                           FP_SHADOW_MATRICES,
                           {FP_MODEL_MATRIX, "AssetModelMatrix"},
                           FP_NUM_LOCAL_LIGHTS});
    // This technique binds no terrain lighting texture, so the base's handle is left null.
    terrain_lighting_stage_ = nullptr;
    noise_stage_ = shader_->getTextureStage("noise_texture");
    reflection_stage_ = shader_->getTextureStage("reflection_texture");
    reflection_matrix_ = shader_->createVariable("ModelViewReflectionMatrix", matrix_t());
    clip_value_ = shader_->createVariable("ClipValue", 0.0f);
    color1_ = shader_->createVariable("Color1", Point3D(0, 0, 0));
    color2_ = shader_->createVariable("Color2", Point3D(0, 0, 0));
    slope_ = shader_->createVariable("Slope", kDefaultSlope);
    loadFallbackTextures();
    component_mask_ = kComponentMask;
}

// The clip value and reflection matrix are read from the render jobs on every Begin. Without a job
// engine both variables keep their last values.
void AssetReflectionTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    RenderjobEngine* jobs = asset_family::renderjobEngine();
    if (clip_value_ && jobs) clip_value_->set(jobs->getReflectionClipValue());
    if (reflection_matrix_ && jobs) reflection_matrix_->set(jobs->getReflectionMatrix());
    if (noise_stage_) {
        if (noise_) {
            noise_stage_->takeTexture(noise_);
        } else {
            // noise_ is filled by MapMaterialToEffectParams, not by Init, so it can still be empty
            // here. Clearing the stage keeps a texture from an earlier user out of it.
            noise_stage_->clearTexture();
        }
    }
    shader_->begin(false, 0);
}

void AssetReflectionTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (reflection_stage_) {
        RenderjobEngine* jobs = asset_family::renderjobEngine();
        // The map is fetched anew for each draw and held by reference for the length of this
        // block. A missing engine, target or colour texture ends in the same empty pointer.
        ref_ptr<AbstractRenderTarget> map = jobs ? jobs->getReflectionMap() : ref_ptr<AbstractRenderTarget>();
        ref_ptr<Texture2> mirrored = map ? map->getTexture(kReflectionTexture) : ref_ptr<Texture2>();
        if (mirrored) {
            reflection_stage_->takeTexture(ref_ptr<Texture>(mirrored.get()));
        } else {
            reflection_stage_->clearTexture();
        }
    }
    applyEffectParams(params, false, false, false, true);
    if (color2_) color2_->set(asset_family::vectorOr(params, EffectParams::POINT3D_PARAM_2, Point3D(0, 0, 0)));
    // An unmapped draw gets the documented flat slope, never the unset marker.
    if (slope_) slope_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_4, kDefaultSlope));
    // Comes last, after every variable and stage of this draw has been set.
    commitAndDraw(chunk);
}

void AssetReflectionTechnique::End() {
    if (shader_) shader_->end();
}

// Color2 and Slope travel in the parameters: a material slope of 0.4 is stored in FLOAT_PARAM_4
// and reaches the shader when FillBuffer reads that slot. The slots here and in FillBuffer must
// therefore match. A null material or params leaves everything untouched.
void AssetReflectionTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    const Point3D first = asset_family::checkedMaterialColour(*material, "color_1", asset_family::kColourByteScale);
    const Point3D second = asset_family::checkedMaterialColour(*material, "color_2", asset_family::kColourByteScale);
    const float slope = asset_family::materialFloat(*material, "slope");
    // Init may have failed or not yet run, so the handle is tested before use.
    if (color1_) color1_->set(first);
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, first);
    params->Set(EffectParams::POINT3D_PARAM_2, second);
    params->Set(EffectParams::FLOAT_PARAM_4, slope);
    params->setFlag(asset_family::kMaterialColourFlag, true);
    noise_ = loadFallbackTexture(kNoiseTexture);
}
