// The G-buffer technique the asset families build on: albedo, normal,
// specular, gloss and the material id into the deferred colour targets.
// Consecutive chunks that share a vertex buffer and a diffuse map skip the
// material set-up and the commit: only their model matrix is written, straight
// into its registers.
#pragma once

#include <string>

#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"

class AbstractRenderer;
class ManagedTexture2;
class VertexBuffer;
class VertexDescription;

class AssetDefaultDeferredTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kTechniqueName = "AssetBasicDeferredEffect";
    static constexpr uint32_t kComponentMask = 0xAA13;

    AssetDefaultDeferredTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage);
    ~AssetDefaultDeferredTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    // Only a deferred engine draws the G-buffer.
    bool IsSupportedByHardware() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;
    bool onShaderCompileError(const std::string& reason) override;

    ShaderTextureStage* getDiffuseStage() const { return diffuse_stage_; }
    ShaderTextureStage* getNormalStage() const { return normal_stage_; }
    ShaderTextureStage* getSpecularStage() const { return specular_stage_; }
    ShaderVariable<Point4D>* getMaterialParams() const { return material_params_; }
    ShaderVariable<Point4D>* getExtMaterialParams() const { return ext_material_params_; }
    ShaderVariable<float>* getMaterialId() const { return material_id_; }
    ShaderVariable<matrix_t>* getModelMatrix() const { return model_matrix_; }
    ShaderConstantBlock* getModelMatrixRegisters() const { return model_matrix_registers_; }

protected:
    // Loads a technique of the given deferred effect file and creates the G-buffer variable set.
    bool initDeferredAssetShader(AbstractRenderer* renderer, const std::string& file, const std::string& technique,
                                 ref_ptr<Shader>& shader, const VertexDescription* description);
    // The same from "AssetsDeferred".
    bool initAssetShader(AbstractRenderer* renderer, const std::string& technique, ref_ptr<Shader>& shader,
                         const VertexDescription* description);
    void loadFallbackTextures();
    // View-projection and the plain diffuse material id.
    void setFrameConstants();
    void applyEffectParams(const EffectParams& params, bool diffuse, bool specular, bool normal);
    // The full set-up of a chunk that starts a batch; families add their own values after the base's.
    virtual void applyChunkParams(const EffectParams& params) { applyEffectParams(params, true, true, true); }
    // The model matrix of matrix-array parameter 0, bound and written to its registers at once.
    void writeModelMatrix(const EffectParams& params);
    // True when the chunk shares the last one's vertex buffer and diffuse map; remembers it otherwise.
    bool sameBatch(const GeoChunk* chunk, const EffectParams& params);
    void clearBatch();

    ShaderTextureStage* diffuse_stage_ = nullptr;
    ShaderTextureStage* normal_stage_ = nullptr;
    ShaderTextureStage* specular_stage_ = nullptr;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderConstantBlock* model_matrix_registers_ = nullptr;
    ShaderVariable<Point4D>* material_params_ = nullptr;
    ShaderVariable<Point4D>* ext_material_params_ = nullptr;
    ShaderVariable<float>* material_id_ = nullptr;
    ref_ptr<Texture> fallback_specular_;
    ref_ptr<Texture> fallback_normal_;
    // The batch memory: compared by address only, never dereferenced.
    const VertexBuffer* last_vertex_buffer_ = nullptr;
    const ManagedTexture2* last_diffuse_ = nullptr;
    bool batch_open_ = false;
};
