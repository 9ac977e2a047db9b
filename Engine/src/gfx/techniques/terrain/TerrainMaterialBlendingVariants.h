// The other forms of the terrain's material blending: the deferred geometry
// pass (and its form for the texture cache's colour job), the texture cache's
// height job, and the lowest quality level, which draws the terrain's whole
// colour texture without materials. Each loads a chain of programs from its
// effect file; the chain stops at the first program that fails to load, and
// without its own program a form draws nothing.
#pragma once

#include <array>

#include "Core/Kernel/Point4D.h"
#include "Core/Kernel/matrix_t.h"
#include "Engine/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

class ShaderTextureStage;

// What the chained forms share: the program slots, the choice of the active
// program, and the chunk inputs every form takes.
class TerrainMaterialBlendingChainTechnique : public TerrainMaterialBlendingTechnique {
public:
    enum Slot {
        SLOT_BASIC,
        SLOT_ONE,
        SLOT_TWO,
        SLOT_THREE,
        SLOT_FOUR,
        SLOT_MASK,
        SLOT_MASK_COLOUR,
        SLOT_OCCLUSION,
        SLOT_DEBUG_TEXTURE,
        SLOT_GRADIENT_BASIC,
        SLOT_GRADIENT_ONE,
        SLOT_GRADIENT_TWO,
        SLOT_GRADIENT_THREE,
        SLOT_GRADIENT_FOUR,
        NUM_SLOTS
    };

    void Begin() override;
    void End() override;

    const ref_ptr<Shader>& getProgram(Slot slot) const { return programs_[slot]; }
    Shader* getActiveProgram() const { return active_.get(); }
    const Point4D* getBatchNodePose() const { return batch_node_pose_ ? batch_node_pose_->get() : nullptr; }
    ShaderTextureStage* getMaterialMapStage() const { return material_map_stage_; }
    ShaderTextureStage* getBasicNormalStage() const { return basic_normal_stage_; }

protected:
    TerrainMaterialBlendingChainTechnique(ETechniqueQualityType quality)
        : TerrainMaterialBlendingTechnique(quality, 10, TS_TERRAIN) {}

    // Drops every program and handle (before a new Init).
    void releasePrograms();
    // Loads `name` of `file` into `slot`; false when it is missing or fails.
    bool loadProgram(const char* file, const char* name, Slot slot);
    // The program for the current map-material count among the slots from
    // `first` (0 to 4 materials), the own program for any other count.
    ref_ptr<Shader> programForCount(Slot first) const;
    // Puts the chunk's placement, its material map and the terrain normal
    // map on the own program.
    void bindChunk(const EffectParams& params);
    // Commits the own program and the active one, then draws the chunk.
    void drawChunk(const GeoChunk* chunk);
    // The program `Begin` chooses; the own program when there is none better.
    virtual ref_ptr<Shader> chooseProgram() { return shader_; }

    std::array<ref_ptr<Shader>, NUM_SLOTS> programs_;
    ref_ptr<Shader> active_;
    bool begun_ = false;
    ShaderVariable<Point4D>* batch_node_pose_ = nullptr;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<matrix4_array>* shadow_matrices_ = nullptr;
    ShaderVariable<bool>* dynamic_shadow_ = nullptr;
    ShaderTextureStage* material_map_stage_ = nullptr;
    ShaderTextureStage* basic_normal_stage_ = nullptr;
};

// The deferred renderer's geometry pass: the blended materials into the
// G-buffer with the shared deferred material id.
class TerrainMaterialBlendingDeferredTechnique : public TerrainMaterialBlendingChainTechnique {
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

    void setGradientUsage(bool on) { gradients_on_ = on; }
    void useMaterialMaskDebugShader(bool on, bool colour) {
        mask_view_ = on;
        mask_colour_ = colour;
    }
    void useOcclusionMapDebugShader(bool on) { occlusion_view_ = on; }
    void useTextureDebugShader(bool on) { debug_texture_view_ = on; }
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
    // The deferred geometry pass's inputs of a chunk, before the draw.
    void bindDeferredChunk(const EffectParams& params);

    ref_ptr<Texture> noise_;
    ShaderVariable<matrix_t>* view_matrix_ = nullptr;
    ShaderVariable<float>* material_id_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderTextureStage* panorama_stage_ = nullptr;
    bool gradients_on_ = false;
    bool mask_view_ = false;
    bool mask_colour_ = false;
    bool occlusion_view_ = false;
    bool debug_texture_view_ = false;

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
class TerrainMaterialBlendingHFTechnique : public TerrainMaterialBlendingChainTechnique {
public:
    static constexpr const char* kKey = "TerrainMaterialBlendingHFTechnique";

    explicit TerrainMaterialBlendingHFTechnique(ETechniqueQualityType quality = QS_MEDIUM)
        : TerrainMaterialBlendingChainTechnique(quality) {}

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}
    // The effect file the running renderer's programs come from.
    static const char* effectFile();

protected:
    ref_ptr<Shader> chooseProgram() override;
};

// The lowest quality: the terrain's colour texture (the cached node's or the
// whole terrain's) under the sun, no materials.
class TerrainMaterialBlendingLowTechnique : public TerrainMaterialBlendingChainTechnique {
public:
    static constexpr const char* kKey = "TerrainMaterialBlendingLowTechnique()";
    static constexpr const char* kProgram = "BasicMaterialLow";

    TerrainMaterialBlendingLowTechnique() : TerrainMaterialBlendingChainTechnique(QS_LOW) {}

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}
    ShaderTextureStage* getPanoramaStage() const { return panorama_stage_; }

private:
    ShaderTextureStage* panorama_stage_ = nullptr;
};
