// The terrain's material blending: draws a terrain chunk with the material set
// made current for it (up to four terrain materials, blended by the weights
// in the chunk's vertex colour). Assets drawn with the terrain's own shader
// rely on the constants this technique leaves on it, so it publishes the
// current set's map-material count, its gradient flag and whether a chunk has
// been drawn with it yet.
#pragma once

#include <vector>

#include "Core/Kernel/Point4D.h"
#include "Core/Renderer/AbstractShaderTechnique.h"
#include "Core/Renderer/Effect.h"
#include "Engine/AbstractTerrain.h"

class MaterialConfig;
class ShaderTextureStage;
class TerrainMaterialManager;
class VertexDescription;

class TerrainMaterialBlendingTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "TerrainMaterialBlending";
    static constexpr const char* kShaderTechnique = "TerrainMaterialBlend";
    static constexpr int kMaxMaterials = 4;
    // The terrain chunk vertex: position, normal, texture coordinate and the
    // four material weights as normalised bytes (36 bytes).
    static const VertexDescription* chunkVertexLayout();

    explicit TerrainMaterialBlendingTechnique(ETechniqueQualityType quality, int priority = 10,
                                              TechniqueStage stage = TS_TERRAIN);

    // The map materials of the set current for the terrain's draws.
    static inline unsigned num_map_materials_ = 0;
    // The gradient flag of the current material configuration.
    static inline bool use_gradients_ = false;
    // Set by every chunk drawn with the current set, cleared by a new set.
    static inline bool terrain_drawn_ = false;

    // Makes a material set current (at most four are used, empty slots draw
    // nothing of their own); `terrain_drawn_` goes down until a draw uses it.
    static void setCurrentMaterials(const std::vector<ref_ptr<TerrainRenderMaterial>>& materials);
    static const std::vector<ref_ptr<TerrainRenderMaterial>>& getCurrentMaterials() { return current_materials_; }
    // True once a blending draw has applied the current material set.
    static bool isBlendingApplied() { return terrain_drawn_; }
    // Forgets the set and lowers the flag (a level is unloaded).
    static void clearCurrentMaterials();
    // "MaterialMapIds": component k is the slot index of the set's material
    // k, 0 where the set has none.
    static Point4D materialMapIds();
    // The map materials a terrain material configuration names
    // ("num_map_materials", at most four, of "map_material_0" ...), looked up
    // in the manager; a name it lacks gives no material and is logged.
    static std::vector<ref_ptr<TerrainRenderMaterial>> readMapMaterials(const MaterialConfig& config,
                                                                        const TerrainMaterialManager& manager);
    // Puts the current set on a shader of the blending effect file: its
    // textures, colour multipliers and count.
    static void applyCurrentMaterials(Shader& shader);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    // Installs the map materials of the current terrain's configuration; a
    // configuration that names no "num_map_materials" leaves the set alone.
    void MapMaterialToEffectParams(MaterialConfig* config, EffectParams* params) override;

private:
    static inline std::vector<ref_ptr<TerrainRenderMaterial>> current_materials_;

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
