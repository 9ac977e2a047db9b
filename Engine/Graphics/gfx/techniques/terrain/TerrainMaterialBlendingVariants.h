// The other forms of the terrain's material blending: the deferred geometry
// pass (and its form for the texture cache's colour job), the texture cache's
// height job, and the lowest quality level, which draws the terrain's whole
// colour texture without materials. Each loads a chain of programs from its
// effect file; the chain stops at the first program that fails to load, and
// without its own program a form draws nothing.
#pragma once

#include <array>

#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

class ShaderTextureStage;

// The deferred renderer's geometry pass: the blended materials into the
// G-buffer with the shared deferred material id.
class TerrainMaterialBlendingDeferredTechnique : public TerrainMaterialBlendingTechnique {
public:
    static constexpr const char* kKey = "TerrainMaterialBlendingDeferredTechnique";
    static constexpr const char* kEffectFile = "TerrainMaterialBlendingDeferred";
    static constexpr const char* kNoiseTexture = "terrain/perlin.png";
    // The material id every deferred object without its own writes.
    static constexpr float kDeferredMaterialId = 0.2f;

    explicit TerrainMaterialBlendingDeferredTechnique(ETechniqueQualityType quality = QS_MEDIUM);

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    // Only while the graphics engine runs the deferred renderer.
    bool IsSupportedByHardware() override;
    // Loads the gradient programs into their slots, stopping at the first
    // that fails; a failure leaves the other programs usable.
    virtual bool loadGradientShaders();

    const ref_ptr<Texture>& getNoiseTexture() const { return noise_; }
    const float* getMaterialId() const { return material_id_ ? material_id_->get() : nullptr; }

protected:
    // The program names of the chain, in loading order.
    struct ProgramNames {
        const char* counts[4];  // one to four map materials
        const char* basic;
        const char* mask;
        const char* mask_colour;
        const char* occlusion;
        const char* debug_texture;
        // Loaded within the chain (its failure ends Init) when set; else by `loadGradientShaders`.
        const char* chained_gradients[5];
    };
    virtual const ProgramNames& programNames() const;
    ref_ptr<Shader> chooseProgram() override;
    // No light, eye, clip value or shadow map in the geometry pass.
    void setPassConstants() override {}
    // The deferred geometry pass's inputs of a chunk, before the draw.
    void bindDeferredChunk(const EffectParams& params);
    // The picked layers' textures and colours on the active program, as applyPickedMaterials puts them.
    void bindPickedLayers(const int picks[kMaxMaterials], int layers) override;

    ref_ptr<Texture> noise_;
    ShaderVariable<matrix_t>* view_matrix_ = nullptr;
    ShaderVariable<float>* material_id_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderTextureStage* panorama_stage_ = nullptr;

private:
    bool loadChain();
};

// The texture cache's colour job under the deferred renderer: the deferred
// form with gradient programs of its own.
class TerrainMaterialBlendingDeferredBatchTechnique : public TerrainMaterialBlendingDeferredTechnique {
public:
    static constexpr const char* kKey = "TerrainMaterialBlendingDeferredBatchTechnique";
    explicit TerrainMaterialBlendingDeferredBatchTechnique(ETechniqueQualityType quality = QS_MEDIUM)
        : TerrainMaterialBlendingDeferredTechnique(quality) {}
    bool loadGradientShaders() override;
};

// The texture cache's height job: one program per map-material count, the
// chunk placed by its node's rectangle and nothing else set.
class TerrainMaterialBlendingHFTechnique : public TerrainMaterialBlendingTechnique {
public:
    static constexpr const char* kKey = "TerrainMaterialBlendingHFTechnique";

    explicit TerrainMaterialBlendingHFTechnique(ETechniqueQualityType quality = QS_MEDIUM)
        : TerrainMaterialBlendingTechnique(quality, 10, TS_TERRAIN) {}

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}
    bool blendsChunkLayers() const override { return false; }
    // The effect file the running renderer's programs come from.
    static const char* effectFile();

protected:
    ref_ptr<Shader> chooseProgram() override;
    void setPassConstants() override {}
};

// The lowest quality: the terrain's colour texture (the cached node's or the
// whole terrain's) under the sun, no materials.
class TerrainMaterialBlendingLowTechnique : public TerrainMaterialBlendingTechnique {
public:
    static constexpr const char* kKey = "TerrainMaterialBlendingLowTechnique()";
    static constexpr const char* kProgram = "BasicMaterialLow";

    TerrainMaterialBlendingLowTechnique() : TerrainMaterialBlendingTechnique(QS_LOW, 10, TS_TERRAIN) {}

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}
    bool blendsChunkLayers() const override { return false; }
    ShaderTextureStage* getPanoramaStage() const { return panorama_stage_; }

protected:
    ref_ptr<Shader> chooseProgram() override { return shader_; }
    void setPassConstants() override {}

private:
    ShaderTextureStage* panorama_stage_ = nullptr;
};
