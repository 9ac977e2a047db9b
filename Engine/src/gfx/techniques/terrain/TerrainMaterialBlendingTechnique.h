// The terrain's material blending: draws a terrain chunk with the material set
// made current for it (up to four terrain materials, blended by the weights
// in the chunk's vertex colour). Assets drawn with the terrain's own shader
// rely on the constants this technique leaves on it, so it publishes whether
// the current set has been applied by a draw yet.
#pragma once

#include <vector>

#include "Core/Kernel/Point4D.h"
#include "Core/Renderer/AbstractShaderTechnique.h"
#include "Core/Renderer/Effect.h"
#include "Engine/AbstractTerrain.h"

class ShaderTextureStage;
class VertexDescription;

class TerrainMaterialBlendingTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "TerrainMaterialBlending";
    static constexpr const char* kShaderTechnique = "TerrainMaterialBlend";
    static constexpr int kMaxMaterials = 4;
    // The terrain chunk vertex: position, normal, texture coordinate and the
    // four material weights as normalised bytes (36 bytes).
    static const VertexDescription* chunkVertexLayout();

    TerrainMaterialBlendingTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage);

    // Makes a material set current (at most four are used, empty slots draw
    // nothing of their own); the applied flag goes down until a draw uses it.
    static void setCurrentMaterials(const std::vector<ref_ptr<TerrainRenderMaterial>>& materials);
    static const std::vector<ref_ptr<TerrainRenderMaterial>>& getCurrentMaterials() { return current_materials_; }
    // True once a blending draw has applied the current material set.
    static bool isBlendingApplied() { return blending_applied_; }
    // Forgets the set and lowers the flag (a level is unloaded).
    static void clearCurrentMaterials();
    // Puts the current set on a shader of the blending effect file: its
    // textures, colour multipliers and count.
    static void applyCurrentMaterials(Shader& shader);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

private:
    static inline std::vector<ref_ptr<TerrainRenderMaterial>> current_materials_;
    static inline bool blending_applied_ = false;

    bool begun_ = false;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
};

// The effect the terrain draws its chunks with, in the forward and deferred
// colour passes.
class TerrainMaterialBlendingEffect : public Effect {
public:
    static constexpr const char* kName = "TerrainMaterialBlendingEffect";

    TerrainMaterialBlendingEffect();
    Effect* Clone() override { return new TerrainMaterialBlendingEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
