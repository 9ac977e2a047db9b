// The shadow-map depth techniques of the asset families: rigid, alpha-tested,
// skinned from a bone texture, and crowd members skinned from an animation
// atlas. Per chunk they write the model matrix (and the atlas row) straight
// into constant registers and avoid the variable commit.
#pragma once

#include <string>

#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"

struct ShaderConstantBlock;

// Shared by the depth techniques: loading from "AssetsDepth" and the compile-error answer.
class AssetDepthTechniqueBase : public AbstractShaderTechnique {
public:
    static constexpr float kDefaultDepthBiasOffset = 0.0032f;
    static constexpr float kDefaultDepthBiasWMult = 0.0005f;

    using AbstractShaderTechnique::AbstractShaderTechnique;
    bool onShaderCompileError(const std::string& reason) override;

    ShaderConstantBlock* getModelMatrixRegisters() const { return model_matrix_registers_; }
    ShaderVariable<float>* getDepthBiasOffset() const { return depth_bias_offset_; }
    ShaderVariable<float>* getDepthBiasWMult() const { return depth_bias_w_mult_; }

protected:
    bool loadDepthShader(const std::string& technique);
    void createModelMatrix();
    void createDepthConstants();
    // The depth constants of the current render job.
    void setDepthConstants();
    void setViewProjection();
    // Matrix-array parameter 0's first matrix, straight into the registers.
    void writeModelMatrix(const EffectParams& params);
    void draw(const GeoChunk* chunk);

    ShaderConstantBlock* model_matrix_registers_ = nullptr;
    ShaderVariable<float>* depth_bias_offset_ = nullptr;
    ShaderVariable<float>* depth_bias_w_mult_ = nullptr;
};

class AssetDepthTechnique : public AssetDepthTechniqueBase {
public:
    // The first flag selects "AssetDepth", else the second "AssetVclDepth", else "AssetStaticDepth".
    AssetDepthTechnique(bool first, bool second);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    // Only while the performance settings compute shadows.
    bool IsSupportedByHardware() override;

    const std::string& getShaderTechnique() const { return technique_; }

protected:
    bool first_;
    bool second_;
    std::string technique_;
};

class AssetDepthAlphaTechnique : public AssetDepthTechniqueBase {
public:
    static constexpr const char* kTechniqueName = "AssetAlphaDepth";
    // The only renderer API that offers this technique.
    static constexpr int kSupportedRenderApi = 2;

    AssetDepthAlphaTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override;

protected:
    ShaderTextureStage* alpha_stage_ = nullptr;
};

class AssetDepthSkinningTechnique : public AssetDepthTechniqueBase {
public:
    static constexpr const char* kTechniqueName = "AssetSkinningDepth";

    AssetDepthSkinningTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }

    ShaderTextureStage* getBoneStage() const { return bone_stage_; }

protected:
    void beginSkinningPass();

    ShaderTextureStage* bone_stage_ = nullptr;
};

class AssetDepthSkinningAtlasTechnique : public AssetDepthSkinningTechnique {
public:
    static constexpr const char* kTechniqueName = "AssetSkinningAtlasDepth";

    AssetDepthSkinningAtlasTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderConstantBlock* getAtlasRegisters() const { return atlas_registers_; }
    bool isFirstChunk() const { return first_chunk_; }

    // The atlas row of a crowd member: packed animation and phase as the draw carries them.
    static float atlasRow(float packed, float phase, double clock);
    // The idle row: the fraction of (length x phase + clock) / length; 0 for a zero length.
    static float idleRow(float length, float phase, double clock);

protected:
    void writeAtlas(float phase, float row);

    ShaderConstantBlock* atlas_registers_ = nullptr;
    bool first_chunk_ = true;
};

class AssetDepthSkinningAtlasIdleTechnique : public AssetDepthSkinningAtlasTechnique {
public:
    AssetDepthSkinningAtlasIdleTechnique() = default;

    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};
