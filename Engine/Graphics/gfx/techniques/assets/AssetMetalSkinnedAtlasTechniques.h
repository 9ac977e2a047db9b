// The crowd techniques: metal shading of meshes skinned from animation
// atlases, textures that hold the bone matrices of every frame row by row.
// One constant register tells the shader the row and phase of a draw. The
// individual ones bind each spectator's own atlas; the idle ones share the
// idle atlas, set the material up once a pass and then send only each
// spectator's matrix and register.
#pragma once

#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"

struct ShaderConstantBlock;

// What the four crowd techniques share: the atlas row of a draw and the register uploads.
namespace asset_atlas {
constexpr const char* kForwardTechnique = "MetalSkinningAtlasEffect";
constexpr const char* kDeferredTechnique = "AssetSkinningAtlasDeferredEffect";
constexpr const char* kAtlasSampler = "bone_matrices_linear";
constexpr const char* kAtlasRegisterName = "AtlasConfigRegister";
// The default register of the atlas block when the shader reports none.
constexpr int kAtlasDefaultRegister = 30;
// The idle G-buffer crowd spreads its phases this much wider.
constexpr float kIdleDeferredPhaseScale = 16.0f;

// The row of an individually animated spectator: the decoded frame past the half-texel of its atlas, or the
// clock-driven phase for animation 0 (and for an id without an animation).
float individualRow(const EffectParams& params);
// The idle row at the phase (float parameter 3 times the scale).
float idleRow(const EffectParams& params, float phaseScale);
// The atlas of the draw's animation: its own, else the idle one; null without either.
ManagedTexture2* individualAtlas(const EffectParams& params);
// Uploads a register block to the stages it has registers in.
void uploadBlock(Shader* shader, const ShaderConstantBlock* block);
}  // namespace asset_atlas

class AssetMetalSkinnedAtlasTechnique : public AssetMetalTechnique {
public:
    static constexpr const char* kName = "AssetMetalSkinnedAtlasTechnique";
    AssetMetalSkinnedAtlasTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderConstantBlock* getAtlasRegisters() const { return atlas_registers_; }
    ShaderConstantBlock* getModelMatrixRegisters() const { return model_matrix_registers_; }
    bool isFirstDraw() const { return first_draw_; }

protected:
    explicit AssetMetalSkinnedAtlasTechnique(SkinningKind skinning);

    ShaderConstantBlock* atlas_registers_ = nullptr;
    ShaderConstantBlock* model_matrix_registers_ = nullptr;
    bool first_draw_ = true;
};

class AssetMetalSkinnedAtlasIdleTechnique : public AssetMetalSkinnedAtlasTechnique {
public:
    static constexpr const char* kName = "AssetMetalSkinnedAtlasIdleTechnique";
    // The skinning kind of the idle crowd.
    static constexpr SkinningKind kIdleSkinning = static_cast<SkinningKind>(3);
    AssetMetalSkinnedAtlasIdleTechnique();

    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
};

class AssetMetalSkinnedAtlasDeferredTechnique : public AssetMetalDeferredTechnique {
public:
    static constexpr const char* kName = "AssetMetalSkinnedAtlasDeferredTechnique";
    AssetMetalSkinnedAtlasDeferredTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderConstantBlock* getAtlasRegisters() const { return atlas_registers_; }
    bool isFirstDraw() const { return first_draw_; }

protected:
    explicit AssetMetalSkinnedAtlasDeferredTechnique(SkinningKind skinning);

    ShaderConstantBlock* atlas_registers_ = nullptr;
    ShaderConstantBlock* atlas_model_registers_ = nullptr;
    bool first_draw_ = true;
};

class AssetMetalSkinnedAtlasIdleDeferredTechnique : public AssetMetalSkinnedAtlasDeferredTechnique {
public:
    static constexpr const char* kName = "AssetMetalSkinnedAtlasIdleDeferredTechnique";
    AssetMetalSkinnedAtlasIdleDeferredTechnique();

    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
};
