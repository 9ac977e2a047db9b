// The tree family: trees placed as asset meshes sway in the wind. Six wind
// matrices, rebuilt once a frame from the global wind time, are blended per
// tree by a phase taken from its position and reach the shaders as
// "WindParamsSlow", "WindParamsMid" and "WindParamsFast".
#pragma once

#include <cstdint>

#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

TARVISK_ASSET_EFFECT(AssetTreeEffect)
TARVISK_ASSET_EFFECT(AssetTreeFalloffEffect)

// The wind every tree technique reads: its time and six matrices in three pairs.
class TreeWind {
public:
    enum Matrix { SLOW_A, SLOW_B, MID_A, MID_B, FAST_A, FAST_B, NUM_MATRICES };
    // Below this terrain size the phase is taken over this size.
    static constexpr float kMinTerrainSize = 2048.0f;
    static constexpr float kPhaseOffset = 1000.0f;
    // A draw without a fading value of its own is not faded.
    static constexpr float kDefaultLodFading = 1.0f;

    // Advances the time by the frame time and rebuilds the matrices, once a frame whichever tree technique
    // begins first in it; false on later calls of the same frame.
    static bool advance(uint32_t frame, float frameTimeMs);
    // The matrices at a wind time.
    static void rebuild(float seconds);
    static float time() { return time_; }
    static const matrix_t& matrix(Matrix which) { return matrices_[which]; }
    // The blend of a tree at x over a terrain of the size: 0 to 1.
    static float phase(float x, float terrainSize);
    // Back to the start of the program.
    static void reset();

private:
    static inline float time_ = 0.0f;
    static inline matrix_t matrices_[NUM_MATRICES];
    static inline bool has_frame_ = false;
    static inline uint32_t frame_ = 0;
};

// The three wind variables of a tree shader and their upload for one draw.
struct TreeWindVariables {
    ShaderVariable<matrix_t>* slow = nullptr;
    ShaderVariable<matrix_t>* mid = nullptr;
    ShaderVariable<matrix_t>* fast = nullptr;

    void create(Shader& shader);
    void clear() { slow = mid = fast = nullptr; }
    // The blend for the tree at the translation x of the block's first matrix (1 without one).
    void set(const EffectParams& params);
};

class AssetTreeTechnique : public AssetDefaultTechnique {
public:
    explicit AssetTreeTechnique(bool falloff);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    // The default mapping and flag value 8.
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    bool hasFalloff() const { return falloff_; }

protected:
    bool falloff_;
    TreeWindVariables wind_;
    ShaderVariable<float>* lod_fading_ = nullptr;
};

class AssetTreeLowTechnique : public AssetDefaultLowTechnique {
public:
    explicit AssetTreeLowTechnique(bool falloff);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    bool hasFalloff() const { return falloff_; }

protected:
    bool falloff_;
    TreeWindVariables wind_;
    ShaderVariable<float>* lod_fading_ = nullptr;
};

class AssetTreeDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    AssetTreeDeferredTechnique();
    void Init() override;
};

class AssetTreeDepthTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kName = "AssetTreeDepthTechnique";
    // The depth bias the trees draw with.
    static constexpr float kTreeDepthBias = 0.005f;

    AssetTreeDepthTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    // Only while the performance settings compute shadows.
    bool IsSupportedByHardware() override;

protected:
    ShaderVariable<matrix4_array>* model_matrices_ = nullptr;
    ShaderTextureStage* alpha_stage_ = nullptr;
    TreeWindVariables wind_;
    ShaderVariable<float>* depth_bias_offset_ = nullptr;
    ShaderVariable<float>* depth_bias_w_mult_ = nullptr;
};
