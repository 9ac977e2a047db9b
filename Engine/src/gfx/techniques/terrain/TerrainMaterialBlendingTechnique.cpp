/*
 * Draws terrain chunks with up to four blended materials. `MapMaterialToEffectParams` reads the
 * materials a configuration names and installs them as the current set; `Begin` then opens the
 * shader, `FillBuffer` puts the set on it and draws a chunk, and `End` closes it. The set, its
 * count and its flags are static, so every instance shares them and a draw uses whichever set was
 * installed last. A failed `Init` or `Begin` turns the later calls of the pass into no-ops.
 */
#include "Engine/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

#include <algorithm>
#include <string>

#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/MaterialConfig.h"
#include "Core/Renderer/GeoChunk.h"
#include "Core/Renderer/Shader.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Core/Renderer/VertexDescription.h"
#include "Core/Renderer/VertexElement.h"
#include "Engine/TerrainMaterialManager.h"
#include "Engine/TerrainRenderMaterial.h"
#include "Engine/TerrainTextureCacheRequests.h"

TerrainMaterialBlendingTechnique::TerrainMaterialBlendingTechnique(ETechniqueQualityType quality, int priority,
                                                                   TechniqueStage stage)
    : AbstractShaderTechnique(quality, priority, stage) {}

void TerrainMaterialBlendingTechnique::setCurrentMaterials(
    const std::vector<ref_ptr<TerrainRenderMaterial>>& materials) {
    // The copied references keep the materials alive for as long as the set is current.
    current_materials_ = materials;
    // The count is the last filled index plus one, not the number of filled slots: {A, null, C}
    // gives 3, so C is still reached. Entries from the fifth on are not counted.
    unsigned count = 0;
    for (size_t i = 0; i < materials.size() && i < static_cast<size_t>(kMaxMaterials); ++i) {
        if (materials[i]) count = static_cast<unsigned>(i + 1);
    }
    num_map_materials_ = count;
    terrain_drawn_ = false;
}

void TerrainMaterialBlendingTechnique::clearCurrentMaterials() {
    // Unlike installing a new set, this also lowers the gradient flag, which `setCurrentMaterials`
    // leaves as it was.
    current_materials_.clear();
    num_map_materials_ = 0;
    use_gradients_ = false;
    terrain_drawn_ = false;
}

Point4D TerrainMaterialBlendingTechnique::materialMapIds() {
    // Positions that are empty or past the end of the set keep 0. Two materials with slot indices
    // 0 and 2 give (0, 2, 0, 0): the position picks the component and the slot index is its value.
    float ids[kMaxMaterials] = {0, 0, 0, 0};
    for (size_t k = 0; k < current_materials_.size() && k < static_cast<size_t>(kMaxMaterials); ++k) {
        if (current_materials_[k]) ids[k] = static_cast<float>(current_materials_[k]->getSlotIndex());
    }
    return Point4D(ids[0], ids[1], ids[2], ids[3]);
}

std::vector<ref_ptr<TerrainRenderMaterial>> TerrainMaterialBlendingTechnique::readMapMaterials(
    const MaterialConfig& config, const TerrainMaterialManager& manager) {
    // The count is stored as a float and capped before the cast, so a huge value cannot overflow
    // the conversion to int. 2.7 gives 2, 0.5 gives 0 and 9 gives 4.
    float wanted = 0.0f;
    config.getParam("num_map_materials", wanted);
    // NaN and negative counts name none.
    const int count = wanted >= 1.0f ? static_cast<int>(std::min(wanted, static_cast<float>(kMaxMaterials))) : 0;
    std::vector<ref_ptr<TerrainRenderMaterial>> materials;
    for (int j = 0; j < count; ++j) {
        const std::string n = std::to_string(j);
        std::string name;
        config.getParam("map_material_" + n, name);
        ref_ptr<TerrainMaterialConfig> found = manager.getTerrainMaterialConfig(name);
        if (!found) {
            // Skipping a name closes the gap in the result. If the second of three names is
            // unknown, the third material lands at position 1 but is still built with its
            // configuration index, j = 2.
            LOG_ERROR(Log::GFX, "map material " + n + " \"" + name + "\" is not a terrain material; it is left out");
            continue;
        }
        // Reads one float parameter of material `n`. The index goes last, so for material 2 the
        // key "map_colmult_1_" becomes "map_colmult_1_2", where the 1 belongs to the parameter and
        // the 2 to the material.
        const auto value = [&](const std::string& key) {
            float v = 0.0f;
            config.getParam(key + n, v);
            return v;
        };
        const std::string colour = "map_mult_col_" + n;
        float r = 0, g = 0, b = 0, a = 0;
        config.getParam(colour + "_r", r);
        config.getParam(colour + "_g", g);
        config.getParam(colour + "_b", b);
        config.getParam(colour + "_a", a);
        materials.push_back(ref_ptr<TerrainRenderMaterial>(
            new TerrainRenderMaterial(found, j, 0.0f, value("map_diffuse_uv_scale_"), value("map_normal_uv_scale_"),
                                      value("map_specular_uv_scale_"), value("map_colmult_1_"), value("map_colmult_2_"),
                                      value("map_scale_"), 1.0f, r, g, b, a)));
    }
    return materials;
}

void TerrainMaterialBlendingTechnique::MapMaterialToEffectParams(MaterialConfig* config, EffectParams* params) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    TerrainMaterialManager* manager = terrain ? terrain->getTerrainMaterialManager() : nullptr;
    // The manager is needed to resolve material names, so without a current terrain the old set
    // and gradient flag stay. `params` is only checked for null; the result goes into the static
    // state.
    if (!config || !params || !manager) return;
    // This tests for the key, not its value: a configuration that gives a count of 0 passes and
    // installs an empty set.
    if (config->getFloatParams().count("num_map_materials") == 0) return;
    setCurrentMaterials(readMapMaterials(*config, *manager));
    use_gradients_ = config->getBoolStringParam("use_gradients");
}

void TerrainMaterialBlendingTechnique::Init() {
    // Cleared first so that an early return leaves it null, which makes `Begin` refuse to start.
    model_matrix_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    if (!initShader(renderer, kEffectFile, kShaderTechnique, chunkVertexLayout())) return;
    model_matrix_ = shader_->createVariable<matrix_t>("ModelMatrix", matrix_t());
    // Names the same four components as `chunkVertexLayout`; `FillBuffer` hands the mask to the
    // chunk's vertex buffer. The two have to change together.
    component_mask_ = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_NORMAL |
                      VertexElement::COMPONENT_TEXCOORD0 | VertexElement::COMPONENT_COLOR;
}

void TerrainMaterialBlendingTechnique::Begin() {
    // Lowered before the checks, so an early return also disables the `FillBuffer` and `End` that
    // follow.
    begun_ = false;
    if (!shader_ || !model_matrix_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getViewProjectionMatrix() : nullptr);
    // The forward colour pass blends the materials itself, so the terrain's
    // texture cache is not wanted there; the terrain frees it at its frame.
    if (Effect::getEffectType() == Effect::TT_FORWARD) {
        TerrainTextureCacheRequests* cache = TerrainTextureCacheRequests::ofCurrentTerrain();
        if (cache && cache->hasTextureCache()) cache->requestTextureCacheRelease();
    }
    shader_->begin(false, 0);
    begun_ = true;
}

void TerrainMaterialBlendingTechnique::applyCurrentMaterials(Shader& shader) {
    int count = 0;
    // All four slots are visited, even for a smaller set, so that textures and colours of an
    // earlier, larger set do not remain on the shader.
    for (int i = 0; i < kMaxMaterials; ++i) {
        const std::string n = std::to_string(i);
        TerrainRenderMaterial* material =
            i < static_cast<int>(current_materials_.size()) ? current_materials_[i].get() : nullptr;
        ShaderTextureStage* stage = shader.getTextureStage("material_tex" + n);
        if (!material) {
            if (stage) stage->clearTexture();
            shader.createVariable<Point4D>("MaterialColor" + n, Point4D(0, 0, 0, 0));
            continue;
        }
        // Counts up to the last filled slot, as `setCurrentMaterials` does; an empty slot in
        // between has a zero colour but is still included.
        count = i + 1;
        if (stage) stage->takeTexture(material->diffuse_texture_);
        const float* m = material->mult_color_;
        // The multiplier scales red, green and blue but not alpha: (0.5, 1, 0.25, 1) with a
        // multiplier of 2 becomes (1, 2, 0.5, 1).
        const float f = material->color_mult_1_;
        shader.createVariable<Point4D>("MaterialColor" + n, Point4D(m[0] * f, m[1] * f, m[2] * f, m[3]));
    }
    shader.createVariable<float>("NumMaterials", static_cast<float>(count));
    shader.createVariable<Point4D>("MaterialMapIds", materialMapIds());
}

void TerrainMaterialBlendingTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_) return;
    const matrix4_array& matrices = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // Only the first matrix is used. With an empty array the model matrix is not written, and the
    // value set before stays.
    if (matrices.matrices_ && matrices.count_ > 0) model_matrix_->set(matrices.matrices_[0]);
    applyCurrentMaterials(*shader_);
    // The commit has to follow the last constant and precede the draw, since the shader is already
    // between begin and end.
    shader_->commitChanges();
    // A null chunk draws nothing, yet the set has been applied and the flag below is still raised.
    if (chunk) {
        if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(component_mask_);
        const_cast<GeoChunk*>(chunk)->draw();
    }
    // The material constants are on the shader now: assets sharing it may draw.
    terrain_drawn_ = true;
}

void TerrainMaterialBlendingTechnique::End() {
    if (!begun_) return;
    shader_->end();
    begun_ = false;
}

const VertexDescription* TerrainMaterialBlendingTechnique::chunkVertexLayout() {
    // The elements are static because the description is given their addresses. Their sizes are 12
    // + 12 + 8 + 4 = 36 bytes.
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3,
                                        0);
    static const VertexElement normal("Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_FLOAT3, 0);
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT2,
                                        0);
    static const VertexElement weights("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_UBYTE4N, 0);
    // The lambda runs once, on the first call; later calls return the same pointer, which callers
    // may keep but do not own.
    static const VertexDescription layout = [] {
        VertexDescription d;
        d.addElement(&position);
        d.addElement(&normal);
        d.addElement(&texCoord);
        d.addElement(&weights);
        return d;
    }();
    return &layout;
}
