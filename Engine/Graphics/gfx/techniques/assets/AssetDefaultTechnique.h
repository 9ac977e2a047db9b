// The forward technique almost every asset family builds on: the sun, the
// ambient light, up to four local lights, the sun's shadow map and the
// terrain's lighting, with the material's maps and parameters per chunk.
// Families load their own shader technique through initAssetShader and keep
// the frame and per-chunk set-up of this class.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"

class AbstractRenderer;
class VertexDescription;

class AssetDefaultTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kTechniqueName = "BasicEffect";
    // Position, TexCoord set 0, Normal, BLENDWEIGHT, MatrixIndex, Tangent and Binormal.
    static constexpr uint32_t kComponentMask = 0xAA13;
    static constexpr float kDefaultTerrainSize = 2048.0f;

    AssetDefaultTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage);
    ~AssetDefaultTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;
    bool onShaderCompileError(const std::string& reason) override;

    // Read by tests and families.
    ShaderTextureStage* getDiffuseStage() const { return diffuse_stage_; }
    ShaderTextureStage* getNormalStage() const { return normal_stage_; }
    ShaderTextureStage* getSpecularStage() const { return specular_stage_; }
    ShaderVariable<Point4D>* getMaterialParams() const { return material_params_; }
    ShaderVariable<Point4D>* getExtMaterialParams() const { return ext_material_params_; }
    ShaderVariable<float>* getNumLocalLights() const { return num_local_lights_; }
    ShaderVariable<Point4D>* getLocalLight(int i) const { return local_lights_[i]; }
    ShaderVariable<Point3D>* getLocalLightColor(int i) const { return local_light_colors_[i]; }
    ShaderVariable<float>* getFadeAmount() const { return fade_amount_; }
    ShaderVariable<matrix_t>* getModelMatrix() const { return model_matrix_; }
    const ref_ptr<Texture>& getFallbackSpecular() const { return fallback_specular_; }
    const ref_ptr<Texture>& getFallbackNormal() const { return fallback_normal_; }

protected:
    // One parameter of the forward set and the handle of this class it is bound to.
    enum ForwardParam {
        FP_DIR_FROM_LIGHT,
        FP_CAMERA_POSITION,
        FP_LIGHT_COLOR,
        FP_AMBIENT_COLOR,
        FP_MATERIAL_PARAMS,
        FP_EXT_MATERIAL_PARAMS,
        // The count of local lights alone.
        FP_NUM_LOCAL_LIGHTS,
        // The count, then the four lights, then their colours.
        FP_LOCAL_LIGHTS,
        FP_TERRAIN_SIZE,
        FP_DIFFUSE_MAP,
        FP_NORMAL_MAP,
        FP_SPECULAR_MAP,
        FP_SHADOW_MAP,
        FP_TERRAIN_LIGHTING,
        FP_FADE,
        FP_SHADOW_MATRICES,
        FP_MODEL_MATRIX,
    };
    struct ForwardBinding {
        // Under its usual name, with its usual first value; a bare parameter stands for this in a list.
        ForwardBinding(ForwardParam p) : param(p) {}
        // Under the shader's own name.
        ForwardBinding(ForwardParam p, const char* shaderName) : param(p), name(shaderName) {}
        // With another first value: every component of a light colour, the terrain size or the fade.
        ForwardBinding(ForwardParam p, float value) : param(p), initial(value) {}

        ForwardParam param;
        const char* name = nullptr;
        std::optional<float> initial;
    };

    // Loads the technique of the effect file and binds the view-projection matrix where the shader has one;
    // false, with the shader cleared, when it does not load. The pass count becomes the shader's unless the
    // technique keeps its own.
    bool loadOwnShader(AbstractRenderer* renderer, const std::string& file, const std::string& technique,
                       ref_ptr<Shader>& shader, const VertexDescription* description, bool countPasses = true);
    // Binds the parameters of the shader to their handles, in the order given; the other handles are left as they
    // were.
    void bindForward(Shader& shader, std::initializer_list<ForwardBinding> bindings);
    // Loads a technique of "Assets" and creates the full variable set; false without a shader.
    bool initAssetShader(AbstractRenderer* renderer, const std::string& technique, ref_ptr<Shader>& shader,
                         const VertexDescription* description);
    // Loads the two plain textures the maps fall back to.
    void loadFallbackTextures();
    // The values of a frame: sun, ambient, camera, shadow map, terrain lighting and size, view-projection.
    void setFrameConstants();
    // The values of one chunk; each switch turns a group on.
    void applyEffectParams(const EffectParams& params, bool diffuse, bool specular, bool normal, bool lights);
    // Uploads the local lights of the lit object in void parameter 0 (forward colour pass only).
    void applyLocalLights(const EffectParams& params);
    // The same in every pass, for the techniques whose other passes light by them too.
    void applyInstanceLights(const EffectParams& params);
    // Commit, mask and draw: the end of every forward FillBuffer.
    void commitAndDraw(const GeoChunk* chunk);

    ShaderTextureStage* diffuse_stage_ = nullptr;
    ShaderTextureStage* normal_stage_ = nullptr;
    ShaderTextureStage* specular_stage_ = nullptr;
    ShaderTextureStage* shadow_stage_ = nullptr;
    // Created by the families that read the second cascade.
    ShaderTextureStage* second_shadow_stage_ = nullptr;
    ShaderTextureStage* terrain_lighting_stage_ = nullptr;
    ShaderVariable<matrix4_array>* shadow_proj_matrices_ = nullptr;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<Point4D>* light_color_ = nullptr;
    ShaderVariable<Point4D>* ambient_color_ = nullptr;
    ShaderVariable<Point3D>* dir_from_light_ = nullptr;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderVariable<Point4D>* material_params_ = nullptr;
    ShaderVariable<Point4D>* ext_material_params_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<Point4D>* local_lights_[asset_shader::kMaxLocalLights] = {};
    ShaderVariable<Point3D>* local_light_colors_[asset_shader::kMaxLocalLights] = {};
    ShaderVariable<float>* num_local_lights_ = nullptr;
    ShaderVariable<float>* fade_amount_ = nullptr;
    ref_ptr<Texture> fallback_specular_;
    ref_ptr<Texture> fallback_normal_;
};
