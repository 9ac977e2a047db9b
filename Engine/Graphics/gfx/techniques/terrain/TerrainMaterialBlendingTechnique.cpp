/*
 * Draws terrain chunks by blending up to four map materials over a set of basic ones. A material
 * set is made current for the whole process and marked with a generation number; each technique
 * copies it into its own slots when it sees that the number has moved. Init loads the programs and
 * looks up their variables and stages, and without it the passes do nothing. In a pass, Begin sets
 * the shared constants and picks a program, FillBuffer runs once per chunk and may switch to a
 * smaller program, and End restores the stages that the chunks rebound.
 */
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/MaterialManager.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/TerrainTextureCacheRequests.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

namespace {

using technique_textures::bindOrClear;

// The first three are what a slot holds while no material fills it: the reset methods write them
// and installMaterials overwrites the slots it fills.
constexpr float kDefaultTexScale = 100.0f;
constexpr float kDefaultGlossiness = 8.0f;
constexpr float kDefaultHeightMapScale = 0.5f;
// Starting value of the shader variable only; setPassConstants replaces it with gradient_scale_ in
// every pass.
constexpr float kDefaultGradientUvScale = 0.01f;
const Point3D kTerrainMaterialBlendingLocalLightColours[TerrainMaterialBlendingTechnique::kLocalLights] = {
    Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1), Point3D(0, 0, 1)};

// A managed texture of the chunk's parameters at the priority the chunk asks for; cleared when absent.
void terrainMaterialBlendingBindManaged(ShaderTextureStage* stage, const EffectParams& params,
                                        EffectParams::ETextureParam which) {
    ManagedTexture2* managed = params.Get(which);
    bindOrClear(stage, managed ? managed->requestTexture(params.Get(EffectParams::FLOAT_PARAM_5)) : ref_ptr<Texture>());
}

// Stages stay null until createForwardVariables has run, and also where a feature is not in use,
// so the check lives here and not at each call.
void clearStage(ShaderTextureStage* stage) {
    if (stage) stage->clearTexture();
}

PerformanceSettings* terrainMaterialBlendingPerformanceSettings() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics ? graphics->getPerformanceSettings() : nullptr;
}

// The result starts at 0, so a key for which getParam writes nothing reads as zero. For
// num_map_materials that means an empty map list.
float configValue(const MaterialConfig& config, const std::string& key) {
    float v = 0.0f;
    config.getParam(key, v);
    return v;
}

// A count of materials as a configuration gives it: NaN and negatives name none, fractions are cut.
int materialCount(float wanted, int most) {
    // With most = 4, a wanted 2.7 gives 2, 0.5 gives 0 and 1e20 gives 4. The limit is applied
    // while the value is still a float because converting a float beyond the range of int is
    // undefined; NaN fails the comparison and gives 0.
    return wanted >= 1.0f ? static_cast<int>(std::min(wanted, static_cast<float>(most))) : 0;
}

}  // namespace

// The slots get defined values here because Init binds and uploads them even when no material set
// has been installed.
TerrainMaterialBlendingTechnique::TerrainMaterialBlendingTechnique(ETechniqueQualityType quality, int priority,
                                                                   TechniqueStage stage)
    : AbstractShaderTechnique(quality, priority, stage) {
    resetMapSlots();
    resetBasicSlots();
}

// ---- the process-wide set ----

void TerrainMaterialBlendingTechnique::setCurrentMaterials(
    const std::vector<ref_ptr<TerrainRenderMaterial>>& materials) {
    // The count is one past the last material present, not the number of materials: a list of {a,
    // null, c} counts 3, so that slot 2 is still reached. Entries from kMaxMaterials on stay in
    // the list but are not counted.
    current_materials_ = materials;
    unsigned count = 0;
    for (size_t i = 0; i < materials.size() && i < static_cast<size_t>(kMaxMaterials); ++i) {
        if (materials[i]) count = static_cast<unsigned>(i + 1);
    }
    num_map_materials_ = count;
    terrain_drawn_ = false;
    // Techniques are not told about the new set. Each compares this number with its
    // installed_generation_ in syncCurrentMaterials and copies the set when they differ, so any
    // change of the list has to raise it.
    ++current_generation_;
}

// Raising the generation here makes the techniques install the empty list at their next sync,
// which also lets go of the textures their slots held.
void TerrainMaterialBlendingTechnique::clearCurrentMaterials() {
    current_materials_.clear();
    num_map_materials_ = 0;
    use_gradients_ = false;
    terrain_drawn_ = false;
    ++current_generation_;
}

// Packs the slot index of each material into one vector, in list order. A place without a material
// reads 0, the same as a material whose index is 0, so the count has to be used along with it.
Point4D TerrainMaterialBlendingTechnique::materialMapIds() {
    float ids[kMaxMaterials] = {0, 0, 0, 0};
    for (size_t k = 0; k < current_materials_.size() && k < static_cast<size_t>(kMaxMaterials); ++k) {
        if (current_materials_[k]) ids[k] = static_cast<float>(current_materials_[k]->getSlotIndex());
    }
    return Point4D(ids[0], ids[1], ids[2], ids[3]);
}

std::vector<ref_ptr<TerrainRenderMaterial>> TerrainMaterialBlendingTechnique::readMapMaterials(
    const MaterialConfig& config, const TerrainMaterialManager& manager) {
    const int count = materialCount(configValue(config, "num_map_materials"), kMaxMaterials);
    std::vector<ref_ptr<TerrainRenderMaterial>> materials;
    for (int j = 0; j < count; ++j) {
        const std::string n = std::to_string(j);
        std::string name;
        config.getParam("map_material_" + n, name);
        ref_ptr<TerrainMaterialConfig> found = manager.getTerrainMaterialConfig(name);
        // An unknown name closes the gap in the list: with three configured materials and number 1
        // unknown, the list holds two, and number 2 stands at position 1.
        if (!found) {
            LOG_ERROR(Log::GFX, "map material " + n + " \"" + name + "\" is not a terrain material; it is left out");
            continue;
        }
        const auto value = [&](const std::string& key) { return configValue(config, key + n); };
        const std::string colour = "map_mult_col_" + n;
        // The material is given j, the number its keys carry, and not its position in the list;
        // the two differ once an entry has been left out. The fixed 0 and 1 stand where
        // readBasicMaterials passes a slope and a slope scale, which map materials have no keys
        // for.
        materials.push_back(ref_ptr<TerrainRenderMaterial>(new TerrainRenderMaterial(
            found, j, 0.0f, value("map_diffuse_uv_scale_"), value("map_normal_uv_scale_"),
            value("map_specular_uv_scale_"), value("map_colmult_1_"), value("map_colmult_2_"), value("map_scale_"),
            1.0f, configValue(config, colour + "_r"), configValue(config, colour + "_g"),
            configValue(config, colour + "_b"), configValue(config, colour + "_a"))));
    }
    return materials;
}

std::vector<ref_ptr<TerrainRenderMaterial>> TerrainMaterialBlendingTechnique::readBasicMaterials(
    const MaterialConfig& config, const TerrainMaterialManager& manager) {
    std::vector<ref_ptr<TerrainRenderMaterial>> materials;
    for (int i = 0; i < kBasicMaterials; ++i) {
        const std::string n = std::to_string(i);
        std::string name;
        config.getParam("basic_material_" + n, name);
        // All basic numbers are tried, since the configuration gives no count for them. An empty
        // name is an unused slot and is passed over quietly, while a name the manager does not
        // know is logged.
        if (name.empty()) continue;
        ref_ptr<TerrainMaterialConfig> found = manager.getTerrainMaterialConfig(name);
        if (!found) {
            LOG_ERROR(Log::GFX, "basic material " + n + " \"" + name + "\" is not a terrain material; it is left out");
            continue;
        }
        const auto value = [&](const std::string& key) { return configValue(config, key + n); };
        const std::string colour = "basic_mult_col_" + n;
        // The number i travels with the material because the list closes up over unused slots;
        // installMaterials puts the material back into its own slot by that index.
        materials.push_back(ref_ptr<TerrainRenderMaterial>(new TerrainRenderMaterial(
            found, i, value("basic_slope_"), value("basic_diffuse_uv_scale_"), value("basic_normal_uv_scale_"),
            value("basic_specular_uv_scale_"), value("basic_colmult_1_"), value("basic_colmult_2_"), 1.0f,
            value("basic_slope_scale_"), configValue(config, colour + "_r"), configValue(config, colour + "_g"),
            configValue(config, colour + "_b"), configValue(config, colour + "_a"))));
    }
    return materials;
}

namespace {

// "MaterialPicks": the set's layer each of the program's slots reads.
Point4D materialPicks(const int picks[TerrainMaterialBlendingTechnique::kMaxMaterials]) {
    return Point4D(static_cast<float>(picks[0]), static_cast<float>(picks[1]), static_cast<float>(picks[2]),
                   static_cast<float>(picks[3]));
}

}  // namespace

void TerrainMaterialBlendingTechnique::applyCurrentMaterials(Shader& shader) {
    // Each slot draws the layer of its own number. Asking for all slots is fine with a shorter
    // list, since pickedMaterial returns null for the missing ones and they are cleared.
    const int identity[kMaxMaterials] = {0, 1, 2, 3};
    applyMaterialSlots(shader, identity, kMaxMaterials);
}

// Packs the layers a chunk uses into the lowest slots, keeping their order. With used = 0b1010 and
// count = 4 the picks become {1, 3, 0, 0} and the result is 2. Bits at or above count are ignored,
// and places that are not picked hold 0, so each entry is a valid array index.
int TerrainMaterialBlendingTechnique::pickLayers(uint32_t used, unsigned count, int picks[kMaxMaterials]) {
    for (int j = 0; j < kMaxMaterials; ++j) picks[j] = 0;
    const int layers = static_cast<int>(std::min(count, static_cast<unsigned>(kMaxMaterials)));
    int picked = 0;
    for (int k = 0; k < layers; ++k) {
        if (used & (1u << k)) picks[picked++] = k;
    }
    // A mask that names no usable layer still gives one layer, the first, so the chunk has
    // something to draw with: used = 0b1000 with count = 3 returns 1 and picks layer 0. Only an
    // empty set returns 0.
    return layers == 0 ? 0 : std::max(picked, 1);
}

void TerrainMaterialBlendingTechnique::applyPickedMaterials(Shader& shader, const int picks[kMaxMaterials],
                                                            int layers) {
    applyMaterialSlots(shader, picks, layers);
    shader.createVariable<Point4D>("MaterialPicks", materialPicks(picks));
}

namespace {

constexpr int kPickedSlots = TerrainMaterialBlendingTechnique::kMaxMaterials;
const std::string kMaterialStages[kPickedSlots] = {"diffuse_texture_0", "diffuse_texture_1", "diffuse_texture_2",
                                                   "diffuse_texture_3"};
const std::string kMaterialColours[kPickedSlots] = {"MaterialColor0", "MaterialColor1", "MaterialColor2",
                                                    "MaterialColor3"};

// One past the last material set, as the programs count them.
int usedMaterialCount(const std::vector<ref_ptr<TerrainRenderMaterial>>& materials) {
    int count = 0;
    for (int i = 0; i < kPickedSlots && i < static_cast<int>(materials.size()); ++i) {
        if (materials[i]) count = i + 1;
    }
    return count;
}

// The material slot `j` draws with, or null where it draws none.
TerrainRenderMaterial* pickedMaterial(const std::vector<ref_ptr<TerrainRenderMaterial>>& materials,
                                      const int picks[kPickedSlots], int j, int layers) {
    // The pick is read before j is compared with layers, so the caller has to fill all the entries
    // of picks and not just the first few. pickLayers does so.
    const int k = picks[j];
    return j < layers && k >= 0 && k < static_cast<int>(materials.size()) ? materials[k].get() : nullptr;
}

// The multiplier scales the three colour channels and leaves the fourth as it is: a colour of
// (0.5, 0.5, 0.5, 1) with a multiplier of 2 gives (1, 1, 1, 1). installMaterials scales all four,
// so the two results are not interchangeable.
Point4D layerColour(const TerrainRenderMaterial& material) {
    const float* m = material.mult_color_;
    const float f = material.color_mult_1_;
    return Point4D(m[0] * f, m[1] * f, m[2] * f, m[3]);
}

}  // namespace

// Each slot is written on every call, either with a material or with no texture and a zero colour.
// Skipping the empty ones would leave the texture of an earlier draw in place.
void TerrainMaterialBlendingTechnique::applyMaterialSlots(Shader& shader, const int picks[kMaxMaterials], int layers) {
    for (int j = 0; j < kMaxMaterials; ++j) {
        TerrainRenderMaterial* material = pickedMaterial(current_materials_, picks, j, layers);
        ShaderTextureStage* stage = shader.getTextureStage(kMaterialStages[j]);
        if (!material) {
            if (stage) stage->clearTexture();
            shader.createVariable<Point4D>(kMaterialColours[j], Point4D(0, 0, 0, 0));
            continue;
        }
        if (stage) stage->takeTexture(material->diffuse_texture_);
        shader.createVariable<Point4D>(kMaterialColours[j], layerColour(*material));
    }
    // The count and the ids describe the whole current set, not the picked layers, so they stay
    // the same however few layers a chunk uses.
    shader.createVariable<float>("NumMaterials", static_cast<float>(usedMaterialCount(current_materials_)));
    shader.createVariable<Point4D>("MaterialMapIds", materialMapIds());
}

namespace {

// The programs of one effect file share its parameters, so a value another program set since may stand in a
// variable's place: every value is set again.
template <typename T>
void setSlot(ShaderVariable<T>* variable, const T& value) {
    // The pointer is null where the program has no such variable or has it with another type, and
    // the value is then skipped.
    if (variable) variable->set(value);
}

}  // namespace

// Does the work of applyPickedMaterials without looking names up at each draw: the stages and
// variables of a program are remembered under its address after its first run. The remembered
// pointers are plain ones, so releasePrograms has to empty the list. What is set here must stay in
// step with applyMaterialSlots, or the first run of a program would differ from later ones.
void TerrainMaterialBlendingTechnique::applyPickedSlots(Shader& program, const int picks[kMaxMaterials], int layers) {
    auto found = std::find_if(picked_slots_.begin(), picked_slots_.end(),
                              [&program](const PickedSlots& slots) { return slots.program == &program; });
    if (found == picked_slots_.end()) {
        // The first run of the program names everything once, as applyPickedMaterials does at every call.
        applyPickedMaterials(program, picks, layers);
        PickedSlots slots;
        slots.program = &program;
        for (int j = 0; j < kMaxMaterials; ++j) {
            slots.stages[j] = program.getTextureStage(kMaterialStages[j]);
            // The lookup comes after applyPickedMaterials because that call creates the variables.
            // The cast gives null for a variable of another type, which setSlot accepts.
            slots.colours[j] = dynamic_cast<ShaderVariable<Point4D>*>(program.lookupVariable(kMaterialColours[j]));
        }
        slots.count = dynamic_cast<ShaderVariable<float>*>(program.lookupVariable("NumMaterials"));
        slots.ids = dynamic_cast<ShaderVariable<Point4D>*>(program.lookupVariable("MaterialMapIds"));
        slots.picks = dynamic_cast<ShaderVariable<Point4D>*>(program.lookupVariable("MaterialPicks"));
        picked_slots_.push_back(slots);
        return;
    }
    const PickedSlots& slots = *found;
    for (int j = 0; j < kMaxMaterials; ++j) {
        TerrainRenderMaterial* material = pickedMaterial(current_materials_, picks, j, layers);
        if (!material) {
            clearStage(slots.stages[j]);
            setSlot(slots.colours[j], Point4D(0, 0, 0, 0));
            continue;
        }
        if (slots.stages[j]) slots.stages[j]->takeTexture(material->diffuse_texture_);
        setSlot(slots.colours[j], layerColour(*material));
    }
    setSlot(slots.count, static_cast<float>(usedMaterialCount(current_materials_)));
    setSlot(slots.ids, materialMapIds());
    setSlot(slots.picks, materialPicks(picks));
}

// ---- the technique's own material slots ----

void TerrainMaterialBlendingTechnique::resetMapSlots() {
    // The arrays are rewritten in place and must stay where they are: the bindings made in
    // createForwardVariables hold pointers to them. The mip levels also go back to 0, so
    // caclulateMipLOD has to run again after a set is installed if other levels are wanted.
    for (int k = 0; k < kMaxMaterials; ++k) {
        map_.colours[k] = Point4D(0, 0, 0, 0);
        map_.diffuse_scales[k] = map_.spec_scales[k] = map_.normal_scales[k] = kDefaultTexScale;
        map_.diffuse_mips[k] = map_.normal_mips[k] = 0.0f;
        map_.colour_mult2[k] = 0.0f;
        map_.map_scales[k] = 1.0f;
        map_.normal_map_scales[k] = map_.spec_map_scales[k] = 1.0f;
        map_.glossiness[k] = kDefaultGlossiness;
        map_.height_map_scales[k] = kDefaultHeightMapScale;
        map_.height_map_offsets[k] = 0.0f;
        for (auto& textures : map_textures_) textures[k] = nullptr;
    }
}

void TerrainMaterialBlendingTechnique::resetBasicSlots() {
    // Basic slots carry a slope and a slope scale in place of the map scale and mip levels of the
    // map slots; the other defaults are the same in both.
    for (int s = 0; s < kBasicMaterials; ++s) {
        basic_.colours[s] = Point4D(0, 0, 0, 0);
        basic_.slopes[s] = 0.0f;
        basic_.slope_scales[s] = 1.0f;
        basic_.diffuse_scales[s] = basic_.normal_scales[s] = basic_.spec_scales[s] = kDefaultTexScale;
        basic_.colour_mult2[s] = 0.0f;
        basic_.normal_map_scales[s] = basic_.spec_map_scales[s] = 1.0f;
        basic_.glossiness[s] = kDefaultGlossiness;
        basic_.height_map_scales[s] = kDefaultHeightMapScale;
        basic_.height_map_offsets[s] = 0.0f;
        for (auto& textures : basic_textures_) textures[s] = nullptr;
    }
}

void TerrainMaterialBlendingTechnique::setCurrentMaterials(const std::vector<ref_ptr<TerrainRenderMaterial>>& basic,
                                                           const std::vector<ref_ptr<TerrainRenderMaterial>>& map,
                                                           float slopeNormalScale) {
    // The map list becomes the set everyone draws with.
    setCurrentMaterials(map);
    // The set is made current first, which raises the generation, and then installed, which
    // records that number. The next syncCurrentMaterials finds the two equal and does not install
    // the same set a second time.
    installMaterials(basic, map, slopeNormalScale);
}

void TerrainMaterialBlendingTechnique::installMaterials(const std::vector<ref_ptr<TerrainRenderMaterial>>& basic,
                                                        const std::vector<ref_ptr<TerrainRenderMaterial>>& map,
                                                        float slopeNormalScale) {
    // The basic list and the slope scale are kept so that syncCurrentMaterials can install a new
    // map list together with them.
    basic_list_ = basic;
    slope_normal_scale_ = slopeNormalScale;
    installed_generation_ = current_generation_;
    // The slots are reset before they are filled, so a null entry or a shorter list leaves
    // defaults behind and not the values of the previous set.
    resetMapSlots();
    for (size_t k = 0; k < map.size() && k < static_cast<size_t>(kMaxMaterials); ++k) {
        const TerrainRenderMaterial* m = map[k].get();
        if (!m) continue;
        map_.diffuse_scales[k] = m->diffuse_uv_scale_;
        map_.normal_scales[k] = m->normal_uv_scale_;
        map_.spec_scales[k] = m->specular_uv_scale_;
        map_.colour_mult2[k] = m->color_mult_2_;
        map_.map_scales[k] = m->map_scale_;
        const float f = m->color_mult_1_;
        map_.colours[k] =
            Point4D(m->mult_color_[0] * f, m->mult_color_[1] * f, m->mult_color_[2] * f, m->mult_color_[3] * f);
        // A material made without a configuration still carries the textures its maker gave it.
        map_textures_[0][k] = m->diffuse_texture_;
        // The first index is the kind of texture: 0 diffuse, 1 normal, 2 specular. For the map
        // layers bindMaterialStages binds the first two kinds, and the specular view in
        // chooseProgram uses all three.
        map_textures_[1][k] = m->normal_texture_;
        map_textures_[2][k] = m->spec_texture_;
        // Without a configuration the slot keeps the defaults of the reset above. The normal map
        // and height map scales are raised to kMinMapScale when they are smaller; the specular
        // scale and the glossiness are taken as they come.
        if (const TerrainMaterialConfig* c = m->config_.get()) {
            map_.normal_map_scales[k] = std::max(c->getNormalmapScale(), kMinMapScale);
            map_.spec_map_scales[k] = c->getSpecmapScale();
            map_.glossiness[k] = c->getGlossiness();
            map_.height_map_scales[k] = std::max(c->getHeightMapScale(), kMinMapScale);
            map_.height_map_offsets[k] = c->getHeightMapOffset();
        }
    }
    resetBasicSlots();
    for (const ref_ptr<TerrainRenderMaterial>& material : basic) {
        const TerrainRenderMaterial* m = material.get();
        // Basic materials are placed by their slot index and not by their position in the list.
        // The index comes from whoever made the material, so it is checked against the arrays
        // before it is used to write into them; a material that fails is passed over.
        if (!m || m->slot_index_ < 0 || m->slot_index_ >= kBasicMaterials ||
            m->slot_index_ >= static_cast<int32_t>(basic.size())) {
            continue;
        }
        const int s = m->slot_index_;
        basic_.slopes[s] = m->slope_;
        basic_.slope_scales[s] = m->slope_scale_;
        basic_.diffuse_scales[s] = m->diffuse_uv_scale_;
        basic_.normal_scales[s] = m->normal_uv_scale_;
        basic_.spec_scales[s] = m->specular_uv_scale_;
        basic_.colour_mult2[s] = m->color_mult_2_;
        const float f = m->color_mult_1_;
        basic_.colours[s] =
            Point4D(m->mult_color_[0] * f, m->mult_color_[1] * f, m->mult_color_[2] * f, m->mult_color_[3] * f);
        basic_textures_[0][s] = m->diffuse_texture_;
        basic_textures_[1][s] = m->normal_texture_;
        basic_textures_[2][s] = m->spec_texture_;
        if (const TerrainMaterialConfig* c = m->config_.get()) {
            basic_.normal_map_scales[s] = std::max(c->getNormalmapScale(), kMinMapScale);
            basic_.spec_map_scales[s] = c->getSpecmapScale();
            basic_.glossiness[s] = c->getGlossiness();
            basic_.height_map_scales[s] = std::max(c->getHeightMapScale(), kMinMapScale);
            basic_.height_map_offsets[s] = c->getHeightMapOffset();
        }
    }
    // Before Init there is no shader, and the set stays in the member arrays only. Init binds and
    // uploads them once the programs are loaded.
    if (!shader_) return;
    bindMaterialStages();
    uploadMaterialArrays();
    // The count comes from the shared set and not from the map argument. That holds because both
    // callers pass the list that is current at that moment.
    if (num_materials_) num_materials_->set(static_cast<float>(num_map_materials_));
    if (slope_normal_scale_variable_) slope_normal_scale_variable_->set(slopeNormalScale);
    if (material_map_ids_) material_map_ids_->set(materialMapIds());
    // This chain has no noise and no panorama stage to bind.
    for (ShaderTextureStage* stage : {basic_normal_stage_, material_map_stage_, gradient_stage_, test_spec_stage_,
                                      test_nrm_stage_, test_diff_stage_}) {
        clearStage(stage);
    }
}

// Cheap to call at each Begin: nothing happens while the generations match. When the terrain has
// replaced the set, say from generation 4 to 5, the slots are refilled and 5 is recorded.
void TerrainMaterialBlendingTechnique::syncCurrentMaterials() {
    if (installed_generation_ == current_generation_) return;
    // The set was made current by the terrain itself: it is installed as the map list, the basic list kept.
    const std::vector<ref_ptr<TerrainRenderMaterial>> map = current_materials_;
    // A copy, because installMaterials assigns to basic_list_ while it still reads its basic
    // argument; passing the member itself would make the two the same object.
    const std::vector<ref_ptr<TerrainRenderMaterial>> basic = basic_list_;
    installMaterials(basic, map, slope_normal_scale_);
}

// Puts the textures back in set order, layer k in stage k. End relies on this to undo the
// rearranging done by bindPickedLayers.
void TerrainMaterialBlendingTechnique::bindMaterialStages() {
    for (int k = 0; k < kMaxMaterials; ++k) {
        bindOrClear(diffuse_stages_[k], map_textures_[0][k]);
        bindOrClear(normal_stages_[k], map_textures_[1][k]);
    }
    for (int t = 0; t < 3; ++t) {
        for (int s = 0; s < kBasicMaterials; ++s) bindOrClear(basic_stages_[t][s], basic_textures_[t][s]);
    }
}

// Each binding points at an array inside map_ or basic_, so an upload sends whatever those arrays
// hold now. The two mip arrays are not in these lists; FillBuffer sends them.
void TerrainMaterialBlendingTechnique::uploadMaterialArrays() {
    for (const FloatArrayBinding& b : basic_arrays_) {
        if (b.variable) b.variable->set(float_array{b.data, b.count});
    }
    for (const FloatArrayBinding& b : map_arrays_) {
        if (b.variable) b.variable->set(float_array{b.data, b.count});
    }
    if (basic_colours_) basic_colours_->set(Point4D_array{basic_.colours, kBasicMaterials});
    if (map_colours_) map_colours_->set(Point4D_array{map_.colours, kMaxMaterials});
}

// Clears the stages together with the slots behind them, so a later bindMaterialStages cannot
// bring old textures back. The debug texture's stage is left alone, which keeps that texture bound
// when the terrain gets a new configuration.
void TerrainMaterialBlendingTechnique::resetShaderVariables() {
    for (int k = 0; k < kMaxMaterials; ++k) {
        clearStage(diffuse_stages_[k]);
        clearStage(normal_stages_[k]);
    }
    for (auto& stages : basic_stages_) {
        for (ShaderTextureStage* stage : stages) clearStage(stage);
    }
    for (ShaderTextureStage* stage : {basic_normal_stage_, material_map_stage_, gradient_stage_, test_spec_stage_,
                                      test_nrm_stage_, test_diff_stage_}) {
        clearStage(stage);
    }
    resetMapSlots();
    resetBasicSlots();
}

// Turns a terrain configuration into the current set of the whole process. It needs a current
// terrain with a material manager and returns without touching anything otherwise. The params
// argument is only tested for null; the results go into the technique and the shared set.
void TerrainMaterialBlendingTechnique::MapMaterialToEffectParams(MaterialConfig* config, EffectParams* params) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    TerrainMaterialManager* manager = terrain ? terrain->getTerrainMaterialManager() : nullptr;
    if (!config || !params || !manager) return;
    // Other effects' materials reach the terrain's effect too; only a terrain configuration replaces the set.
    if (config->getFloatParams().count("num_map_materials") == 0) return;
    resetShaderVariables();
    const std::vector<ref_ptr<TerrainRenderMaterial>> basic = readBasicMaterials(*config, *manager);
    const std::vector<ref_ptr<TerrainRenderMaterial>> map = readMapMaterials(*config, *manager);
    const float slopeNormalScale = configValue(*config, "slope_normal_scale");
    const bool gradients = config->getBoolStringParam("use_gradients");
    if (gradients) {
        std::string name;
        config->getParam("gradient_texture", name);
        ref_ptr<Texture> texture;
        ResourceEngine* resources = ResourceEngine::getInstance();
        // The name comes from a material file: it must stay inside the media roots.
        if (!TerrainRenderMaterial::isMediaTextureName(name)) {
            LOG_ERROR(Log::GFX, "the gradient texture \"" + name + "\" is not a media texture name; none is used");
        } else if (resources) {
            texture = resources->loadTexture(std::string(IO_MEDIA_PREFIX) + name, TextureLoadDesc());
        }
        const float start = configValue(*config, "gradient_start_height");
        const float mult = configValue(*config, "gradient_mult_val");
        // The value under gradient_uv_scale is used as the height where the gradient ends. A start
        // of 10 and an end of 60 give a span of 50 and a scale of 0.02, which maps the height
        // range onto 0 to 1.
        const float span = configValue(*config, "gradient_uv_scale") - start;
        // Equal heights would divide by zero: the tint then keeps one texel row over every height.
        const float scale = span != 0.0f && std::isfinite(span) ? 1.0f / span : 0.0f;
        if (span == 0.0f) LOG_WARNING(Log::GFX, "the gradient starts and ends at one height; it stays flat");
        setGradientSettings(texture, start, mult, scale);
    } else {
        // Turning gradients off also drops the texture reference, so setPassConstants clears the
        // stage at the next pass.
        setGradientSettings(ref_ptr<Texture>(), 0.0f, 1.0f, 1.0f);
    }
    // chooseProgram looks at gradients_on_ to pick the gradient programs; use_gradients_ goes with
    // the current set and is reset by clearCurrentMaterials.
    gradients_on_ = gradients;
    use_gradients_ = gradients;
    setCurrentMaterials(basic, map, slopeNormalScale);
    clearStage(material_map_stage_);
    clearStage(basic_normal_stage_);
    // The shader is null when a configuration arrives before Init, and there is then nothing to
    // commit.
    if (shader_) shader_->commitChanges();
}

// Only stores the values. setPassConstants sends them with each pass, so this can be called before
// the programs are loaded and shows from the next Begin.
void TerrainMaterialBlendingTechnique::setGradientSettings(ref_ptr<Texture> texture, float startHeight,
                                                           float multiplier, float scale) {
    gradient_texture_ = texture;
    gradient_start_ = startHeight;
    gradient_mult_ = multiplier;
    gradient_scale_ = scale;
}

// The texture is kept as well as bound, because Init gets new stages and has to bind it again.
void TerrainMaterialBlendingTechnique::setDebugTexture(ref_ptr<Texture> texture) {
    debug_texture_ = texture;
    bindOrClear(debug_diff_stage_, debug_texture_);
}

void TerrainMaterialBlendingTechnique::useMaterialMaskDebugShader(bool on, int maskId, bool colour) {
    mask_view_ = on;
    if (!mask_id_) return;
    mask_id_->set(static_cast<float>(maskId));
    mask_colour_ = colour;
}

void TerrainMaterialBlendingTechnique::useSpecMapDebugShader(bool on, int maskId) {
    spec_view_ = on;
    // The specular view has no variable of its own. It shares the mask program's id, and
    // chooseProgram reads that back to find the layer whose textures it shows.
    if (mask_id_) mask_id_->set(static_cast<float>(maskId));
}

void TerrainMaterialBlendingTechnique::useOcclusionMapDebugShader(bool on, bool colour) {
    occlusion_view_ = on;
    (void)colour;
}

// Works out a mip level for the diffuse and normal texture of each map layer from its texture
// scale, width and the view scale. The results stay in map_ until FillBuffer sends them with the
// next chunk.
void TerrainMaterialBlendingTechnique::caclulateMipLOD(float viewScale) {
    const auto level = [&](float texScale, const ref_ptr<Texture>& texture, float& out) {
        const auto* texture2 = dynamic_cast<const Texture2*>(texture.get());
        // A missing texture, or one that is not a Texture2, has no width to work from, so the
        // level keeps the value it had.
        if (!texture2) return;
        float c =
            texScale * static_cast<float>(texture2->getWidth()) / kMipReferenceWidth * viewScale / kMipReferenceView;
        int halvings = 0;
        // A bound on the halvings keeps a huge or non-finite scale from spinning.
        while (c > kMipTexelLimit && halvings < 32) {
            // The level is the number of halvings that bring the value down to the limit. Starting
            // at 5 times the limit it goes to 2.5, 1.25 and 0.625 times, which gives level 3. An
            // infinite value stops at 32, and NaN gives 0 because the comparison fails at once.
            c *= 0.5f;
            ++halvings;
        }
        out = static_cast<float>(halvings);
    };
    for (int k = 0; k < kMaxMaterials; ++k) {
        level(map_.diffuse_scales[k], map_textures_[0][k], map_.diffuse_mips[k]);
        level(map_.normal_scales[k], map_textures_[1][k], map_.normal_mips[k]);
    }
}

// ---- the program chain ----

const TerrainMaterialBlendingTechnique::ForwardProgramNames& TerrainMaterialBlendingTechnique::forwardProgramNames()
    const {
    // The order inside each group matters, since loadForwardChain turns the position into a slot:
    // counts[k] goes to SLOT_ONE + k, and the gradient group starts with its basic program. A null
    // name among the sun-only ones is passed over.
    static const ForwardProgramNames names{
        {"OneMaterial", "TwoMaterial", "ThreeMaterial", "FourMaterial"},
        "BasicMaterial",
        "ShowMaterialMaskLayer",
        "ShowMaterialMaskLayerColor",
        "ShowOcclusionMap",
        "ShowOcclusionMapColor",
        "TestSpecularMapShader",
        "ShowDebugTex",
        {"GradientMultiMaterialBasic", "GradientMultiMaterialOne", "GradientMultiMaterialTwo",
         "GradientMultiMaterialThree", "GradientMultiMaterialFour"},
        {"OneMaterialSunOnly", "TwoMaterialSunOnly", "ThreeMaterialSunOnly", "FourMaterialSunOnly"}};
    return names;
}

// Drops the programs together with all the pointers that were obtained from them. A variable or
// stage left behind would point into a program that may be gone. Clearing begun_ makes FillBuffer
// and End do nothing until the next successful Begin.
void TerrainMaterialBlendingTechnique::releasePrograms() {
    picked_slots_.clear();
    for (auto& program : programs_) program = nullptr;
    for (auto& program : sun_only_) program = nullptr;
    active_ = nullptr;
    shader_ = nullptr;
    mvp_variable_ = nullptr;
    begun_ = false;
    batch_node_pose_ = nullptr;
    model_matrix_ = nullptr;
    terrain_size_ = nullptr;
    shadow_matrices_ = nullptr;
    dynamic_shadow_ = nullptr;
    material_map_stage_ = nullptr;
    basic_normal_stage_ = nullptr;
    // createForwardVariables appends to these two lists, so they have to be empty before it runs
    // again, or each array would be uploaded twice.
    basic_arrays_.clear();
    map_arrays_.clear();
    diffuse_mip_array_ = normal_mip_array_ = nullptr;
    map_colours_ = basic_colours_ = nullptr;
    dir_from_light_ = light_colour_ = ambient_colour_ = nullptr;
    eye_pos_ = nullptr;
    num_materials_ = slope_normal_scale_variable_ = nullptr;
    material_map_ids_ = nullptr;
    gradient_start_variable_ = gradient_mult_variable_ = gradient_scale_variable_ = nullptr;
    num_local_lights_ = clip_value_ = mask_id_ = nullptr;
    for (int i = 0; i < kLocalLights; ++i) {
        local_light_[i] = nullptr;
        local_light_colour_[i] = nullptr;
    }
    shadow_stage_ = gradient_stage_ = nullptr;
    for (int k = 0; k < kMaxMaterials; ++k) diffuse_stages_[k] = normal_stages_[k] = nullptr;
    for (auto& stages : basic_stages_) {
        for (ShaderTextureStage*& stage : stages) stage = nullptr;
    }
    test_spec_stage_ = test_diff_stage_ = test_nrm_stage_ = debug_diff_stage_ = nullptr;
}

// The slot is written only after the load has succeeded, so a program in programs_ is a loaded one
// and a null entry means there is none.
bool TerrainMaterialBlendingTechnique::loadProgram(const char* file, const char* name, Slot slot) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return false;
    ref_ptr<Shader> program;
    if (initShader(renderer, file, name, program, chunkVertexLayout()) <= 0) {
        LOG_ERROR(Log::GFX, std::string("the terrain program \"") + name + "\" of \"" + file +
                                "\" could not be loaded; the programs after it are left out");
        return false;
    }
    programs_[slot] = program;
    return true;
}

// Relies on the slots of a family standing in a row: the basic program first, then one to four
// materials. A count of 3 from SLOT_GRADIENT_BASIC gives the program "GradientMultiMaterialThree",
// and a count of 0 gives the basic one. A slot without a program falls back to shader_.
ref_ptr<Shader> TerrainMaterialBlendingTechnique::programForCount(Slot first) const {
    if (num_map_materials_ > 4) return shader_;
    const ref_ptr<Shader>& program = programs_[first + static_cast<int>(num_map_materials_)];
    return program ? program : shader_;
}

// Loads the programs that must be there and stops at the first failure, which makes Init leave the
// technique without a shader. The sun-only programs are the exception: losing one is logged and
// the loading goes on.
bool TerrainMaterialBlendingTechnique::loadForwardChain() {
    const ForwardProgramNames& names = forwardProgramNames();
    for (int k = 0; k < kMaxMaterials; ++k) {
        if (!loadProgram(kEffectFile, names.counts[k], static_cast<Slot>(SLOT_ONE + k))) return false;
    }
    const std::pair<const char*, Slot> views[] = {{names.basic, SLOT_BASIC},
                                                  {names.mask, SLOT_MASK},
                                                  {names.mask_colour, SLOT_MASK_COLOUR},
                                                  {names.occlusion, SLOT_OCCLUSION},
                                                  {names.occlusion_colour, SLOT_OCCLUSION_COLOUR},
                                                  {names.test, SLOT_TEST},
                                                  {names.debug_texture, SLOT_DEBUG_TEXTURE}};
    for (const auto& [name, slot] : views) {
        if (!loadProgram(kEffectFile, name, slot)) return false;
    }
    for (int k = 0; k < 5; ++k) {
        if (!loadProgram(kEffectFile, names.gradients[k], static_cast<Slot>(SLOT_GRADIENT_BASIC + k))) return false;
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Without them every chunk is drawn by the programs with the local lights, as the same picture.
    for (int k = 0; k < kMaxMaterials && renderer; ++k) {
        if (!names.sun_only[k]) continue;
        if (initShader(renderer, kEffectFile, names.sun_only[k], sun_only_[k], chunkVertexLayout()) <= 0) {
            LOG_ERROR(Log::GFX, std::string("the terrain program \"") + names.sun_only[k] + "\" of \"" + kEffectFile +
                                    "\" could not be loaded; its chunks keep the local lights");
            // useChunkLayers tests this pointer before it switches, so a null here keeps the
            // chunks of that count on the program with local lights.
            sun_only_[k] = nullptr;
        }
    }
    // This form of initShader names no target and loads the basic program as shader_, which the
    // variables are then created on. It comes last, so shader_ is set only after the required
    // programs have loaded.
    return renderer && initShader(renderer, kEffectFile, names.basic, chunkVertexLayout());
}

// Needs shader_ to be loaded. The variables are created on this one program but reach the others
// as well, because the programs of an effect file share its parameters; that is why the passes set
// them here while another program draws.
void TerrainMaterialBlendingTechnique::createForwardVariables() {
    Shader& s = *shader_;
    basic_normal_stage_ = s.getTextureStage("basic_normal_texture");
    dir_from_light_ = s.createVariable("DirFromLight", Point3D(0, 0, 0));
    eye_pos_ = s.createVariable("EyePos", Point4D(0, 0, 0, 0));
    light_colour_ = s.createVariable("LightColor", Point3D(0, 0, 0));
    ambient_colour_ = s.createVariable("AmbientLightColor", Point3D(0, 0, 0));
    terrain_size_ = s.createVariable("TerrainSize", 0.0f);
    dynamic_shadow_ = s.createVariable("CalculateDynamicShadow", true);
    const PerformanceSettings* settings = terrainMaterialBlendingPerformanceSettings();
    // The stage is looked up only when shadows are calculated and the batch effect is off.
    // Otherwise it stays null and setPassConstants skips the shadow map. The settings are read
    // here alone, so changing them takes effect at the next Init.
    if (settings && settings->calculateShadows() && !settings->useTerrainBatchEffect()) {
        shadow_stage_ = s.getTextureStage("detail_linear_shadow_map");
    }
    shadow_matrices_ = s.createVariable("DetailShadowProjMatrices", matrix4_array());
    s.createVariable("ShadowSplitValues", Point3D(0, 16, 64));
    batch_node_pose_ = s.createVariable("BatchNodePose", Point4D(0, 0, 0, 0));
    map_colours_ = s.createVariable("MapMaterialColors", Point4D_array());
    basic_colours_ = s.createVariable("BasicMaterialColors", Point4D_array());
    // Ties a shader array to its storage in map_ by pointer; no value is sent yet.
    // uploadMaterialArrays walks the bindings later, so a new per-layer value needs one line here,
    // a default in resetMapSlots and a line in installMaterials.
    const auto mapArray = [&](const char* name, float* data) {
        map_arrays_.push_back({s.createVariable(name, float_array()), data, kMaxMaterials});
    };
    mapArray("MapDiffuseTexScales", map_.diffuse_scales);
    mapArray("MapNormalTexScales", map_.normal_scales);
    mapArray("MapSpecTexScales", map_.spec_scales);
    // The mip arrays are kept as members outside the binding list because they are sent with each
    // chunk and not when a set is installed.
    diffuse_mip_array_ = s.createVariable("MapDiffuseTexMip", float_array());
    normal_mip_array_ = s.createVariable("MapNormalTexMip", float_array());
    mapArray("MapColorMult2", map_.colour_mult2);
    mapArray("MapScale", map_.map_scales);
    mapArray("MapNormalMapScale", map_.normal_map_scales);
    mapArray("MapGlossiness", map_.glossiness);
    mapArray("MapSpecMapScale", map_.spec_map_scales);
    mapArray("MapHeightMapScale", map_.height_map_scales);
    mapArray("MapHeightMapOffset", map_.height_map_offsets);
    const auto basicArray = [&](const char* name, float* data) {
        basic_arrays_.push_back({s.createVariable(name, float_array()), data, kBasicMaterials});
    };
    basicArray("BasicMaterialSlopes", basic_.slopes);
    basicArray("BasicMaterialSlopeScales", basic_.slope_scales);
    basicArray("BasicDiffuseTexScales", basic_.diffuse_scales);
    basicArray("BasicNormalTexScales", basic_.normal_scales);
    basicArray("BasicSpecTexScales", basic_.spec_scales);
    basicArray("BasicColorMult2", basic_.colour_mult2);
    basicArray("BasicNormalMapScale", basic_.normal_map_scales);
    basicArray("BasicSpecMapScale", basic_.spec_map_scales);
    basicArray("BasicGlossiness", basic_.glossiness);
    basicArray("BasicHeightMapScales", basic_.height_map_scales);
    basicArray("BasicHeightMapOffset", basic_.height_map_offsets);
    num_materials_ = s.createVariable("NumMaterials", 0.0f);
    slope_normal_scale_variable_ = s.createVariable("SlopeNormalScale", 0.0f);
    material_map_ids_ = s.createVariable("MaterialMapIds", Point4D(0, 0, 0, 0));
    gradient_stage_ = s.getTextureStage("gradient_texture");
    gradient_start_variable_ = s.createVariable("GradientStartHeight", 0.0f);
    gradient_mult_variable_ = s.createVariable("GradientMultValue", 0.0f);
    gradient_scale_variable_ = s.createVariable("GradientUVScale", kDefaultGradientUvScale);
    for (int k = 0; k < kMaxMaterials; ++k) {
        // The normal stages have no underscore before the number, unlike the diffuse and basic
        // ones, so the names cannot be built from one pattern.
        diffuse_stages_[k] = s.getTextureStage("diffuse_texture_" + std::to_string(k));
        normal_stages_[k] = s.getTextureStage("normal_texture" + std::to_string(k));
    }
    // These stages belong to the test and debug programs and are asked of them, not of shader_.
    // The two programs use the same stage name, test_diff_texture, and each has its own pointer
    // here.
    if (Shader* test = programs_[SLOT_TEST].get()) {
        test_spec_stage_ = test->getTextureStage("test_spec_texture");
        test_diff_stage_ = test->getTextureStage("test_diff_texture");
        test_nrm_stage_ = test->getTextureStage("test_nrm_texture");
    }
    if (Shader* debug = programs_[SLOT_DEBUG_TEXTURE].get())
        debug_diff_stage_ = debug->getTextureStage("test_diff_texture");
    // The order of the kinds has to match the first index of basic_textures_, since
    // bindMaterialStages pairs the two by number.
    const char* const kinds[3] = {"basic_diffuse_texture_", "basic_normal_texture_", "basic_spec_texture_"};
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < kBasicMaterials; ++i) {
            basic_stages_[t][i] = s.getTextureStage(kinds[t] + std::to_string(i));
        }
    }
    material_map_stage_ = s.getTextureStage("material_map_texture");
    model_matrix_ = s.createVariable("ModelMatrix", matrix_t());
    num_local_lights_ = s.createVariable("NumLocalLights", 0.0f);
    for (int i = 0; i < kLocalLights; ++i) {
        local_light_[i] = s.createVariable("LocalLight" + std::to_string(i), Point4D(0, 0, 0, 1));
    }
    for (int i = 0; i < kLocalLights; ++i) {
        local_light_colour_[i] =
            s.createVariable("LocalLight" + std::to_string(i) + "Color", kTerrainMaterialBlendingLocalLightColours[i]);
    }
    clip_value_ = s.createVariable("ClipValue", 0.0f);
    if (Shader* mask = programs_[SLOT_MASK].get()) mask_id_ = mask->createVariable("material_mask_id", 0.0f);
}

// May run more than once. Old programs are released first, then the chain is loaded, the variables
// are created and the materials are put on them. When loading fails shader_ is null, and Begin
// then returns at once.
void TerrainMaterialBlendingTechnique::Init() {
    releasePrograms();
    if (!loadForwardChain()) {
        shader_ = nullptr;
        return;
    }
    // These are the four components that chunkVertexLayout describes. drawChunk hands the mask to
    // the vertex buffer, so the two have to change together.
    component_mask_ = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_NORMAL |
                      VertexElement::COMPONENT_TEXCOORD0 | VertexElement::COMPONENT_COLOR;
    createForwardVariables();
    bindOrClear(debug_diff_stage_, debug_texture_);
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    GraphicsEngine* graphics = GraphicsEngine::current();
    MaterialManager* materials = graphics ? graphics->getMaterialManager() : nullptr;
    const std::string name = terrain ? terrain->getMaterialName() : std::string();
    ref_ptr<MaterialConfig> config =
        materials && !name.empty() ? materials->getMaterial(name) : ref_ptr<MaterialConfig>();
    if (config) {
        EffectParams fresh;
        // When this installs a set, it also records the generation, and the sync that follows
        // finds nothing left to do.
        MapMaterialToEffectParams(config.get(), &fresh);
    }
    // The set the terrain made current before this technique was loaded.
    syncCurrentMaterials();
    // Bound and uploaded again even when the sync did nothing: a set installed before the shader
    // existed is so far only in the member arrays, and its generation already counts as installed.
    bindMaterialStages();
    uploadMaterialArrays();
    shader_->commitChanges();
}

// Sets what is the same for all chunks of a pass. Begin calls it before it chooses the program.
void TerrainMaterialBlendingTechnique::setPassConstants() {
    EffectTools* tools = Effect::Tools();
    if (shadow_stage_) bindOrClear(shadow_stage_, tools ? tools->getJobTerrainShadowMap(0) : ref_ptr<Texture>());
    if (const Environment* environment = Environment::Instance()) {
        const Point3D sun = environment->GetSunLightDirectionDynamic();
        // The shader takes the direction away from the light, so the sign is turned: a sun
        // direction of (0, 1, 0) is sent as (0, -1, 0).
        if (dir_from_light_) dir_from_light_->set(Point3D(-sun.x, -sun.y, -sun.z));
        if (light_colour_) light_colour_->set(environment->GetDiffuseColor());
        if (ambient_colour_) ambient_colour_->set(environment->GetAmbientColor());
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    // Without a renderer or camera the eye is taken to be at the origin.
    const Point3D eye = camera ? camera->getTrans() : Point3D(0, 0, 0);
    if (eye_pos_) eye_pos_->set(Point4D(eye.x, eye.y, eye.z, 1.0f));
    GraphicsEngine* graphics = GraphicsEngine::current();
    const auto* jobs = graphics ? dynamic_cast<const RenderjobEngine*>(graphics->getRenderjobEngine()) : nullptr;
    if (clip_value_ && jobs) clip_value_->set(jobs->getReflectionClipValue());
    if (Effect::getEffectType() == Effect::TT_FORWARD) {
        if (CloudEntity* clouds = CloudEntity::current()) clouds->RenderPostFog();
        // Begin sets the same variable to false for the other passes. Both sides are needed,
        // because the value stays on the shader from one pass to the next.
        if (dynamic_shadow_) dynamic_shadow_->set(true);
        // The forward colour pass blends the materials itself, so the terrain's texture cache is not wanted
        // there; the terrain frees it at its frame.
        TerrainTextureCacheRequests* cache = TerrainTextureCacheRequests::ofCurrentTerrain();
        if (cache && cache->hasTextureCache()) cache->requestTextureCacheRelease();
    }
    if (gradient_stage_) bindOrClear(gradient_stage_, gradient_texture_);
    if (gradient_start_variable_) gradient_start_variable_->set(gradient_start_);
    if (gradient_mult_variable_) gradient_mult_variable_->set(gradient_mult_);
    if (gradient_scale_variable_) gradient_scale_variable_->set(gradient_scale_);
}

// Picks the program for the pass. The views are tried in a fixed order: debug texture, occlusion,
// mask, specular, then gradients. A view whose program is missing falls through to the next, and
// the end of the chain is the plain program for the current material count.
ref_ptr<Shader> TerrainMaterialBlendingTechnique::chooseProgram() {
    const bool anyView = debug_texture_view_ || occlusion_view_ || mask_view_ || spec_view_ || gradients_on_;
    if (!anyView) return programForCount(SLOT_BASIC);
    if (debug_texture_view_ && programs_[SLOT_DEBUG_TEXTURE]) return programs_[SLOT_DEBUG_TEXTURE];
    if (occlusion_view_ && programs_[SLOT_OCCLUSION]) return programs_[SLOT_OCCLUSION];
    if (mask_view_) {
        clearStage(basic_normal_stage_);
        const ref_ptr<Shader>& mask = programs_[mask_colour_ ? SLOT_MASK_COLOUR : SLOT_MASK];
        if (mask) {
            // The mask id was set on a variable of the SLOT_MASK program, and the change is
            // committed before the program is handed out.
            mask->commitChanges();
            return mask;
        }
    }
    if (spec_view_ && programs_[SLOT_TEST]) {
        clearStage(basic_normal_stage_);
        const float* id = mask_id_ ? mask_id_->get() : nullptr;
        // An id outside the map layers, or none at all, gives no layer to show and leaves the
        // three test stages as they were. With an id of 2 they get the specular, diffuse and
        // normal textures of layer 2.
        const int m = id ? static_cast<int>(*id) : -1;
        if (m >= 0 && m < kMaxMaterials) {
            bindOrClear(test_spec_stage_, map_textures_[2][m]);
            bindOrClear(test_diff_stage_, map_textures_[0][m]);
            bindOrClear(test_nrm_stage_, map_textures_[1][m]);
        }
        if (programs_[SLOT_MASK]) programs_[SLOT_MASK]->commitChanges();
        return programs_[SLOT_TEST];
    }
    if (gradients_on_) return programForCount(SLOT_GRADIENT_BASIC);
    return programForCount(SLOT_BASIC);
}

void TerrainMaterialBlendingTechnique::Begin() {
    // Cleared first, so when there is no shader the FillBuffer and End calls of this pass do
    // nothing.
    begun_ = false;
    if (!shader_) return;
    // Done before anything is bound or chosen, so the stages and arrays already hold the set whose
    // count chooseProgram uses.
    syncCurrentMaterials();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (terrain_size_) terrain_size_->set(AbstractTerrain::terrain_world_size_);
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    if (shadow_matrices_) {
        EffectTools* tools = Effect::Tools();
        const matrix_t* matrices = tools ? tools->getJobMatrices() : nullptr;
        // Without matrices the array is sent with a count of 0, so that nothing is read through
        // the null pointer.
        shadow_matrices_->set(matrix4_array{matrices, matrices ? static_cast<uint32_t>(kShadowMatrices) : 0u});
    }
    // Only the forward colour pass casts the moving objects' shadows on the ground.
    if (dynamic_shadow_ && Effect::getEffectType() != Effect::TT_FORWARD) dynamic_shadow_->set(false);
    setPassConstants();
    active_ = chooseProgram();
    if (!active_) active_ = shader_;
    // Only a count program of the family the set's count chose (never the basic one) has its layers picked.
    layered_base_ = -1;
    const int count = static_cast<int>(num_map_materials_);
    // With two materials and gradients on, the active program is the one at SLOT_GRADIENT_BASIC +
    // 2 and that family becomes the base. A debug view matches neither family, the base stays -1,
    // and useChunkLayers leaves the program alone for the whole pass.
    for (const Slot base : {SLOT_BASIC, SLOT_GRADIENT_BASIC}) {
        if (count >= 1 && count <= kMaxMaterials && active_ == programs_[base + count]) layered_base_ = base;
    }
    active_->begin(false, 0);
    begun_ = true;
}

// Moves the chunk to a program that blends just the layers it uses. In a set of four, a chunk that
// uses layers 1 and 3 gets the picks {1, 3, 0, 0} and the two-material program of the family
// chosen in Begin. The result is false when the pass draws with a program that has no layers to
// pick.
bool TerrainMaterialBlendingTechnique::useChunkLayers(const EffectParams& params, bool localLights) {
    if (layered_base_ < 0 || !active_) return false;
    int picks[kMaxMaterials] = {0, 1, 2, 3};
    int layers = static_cast<int>(num_map_materials_);
    // A chunk without a layer record is drawn with the full set in its own order. The same happens
    // when the smaller program is not there.
    if (const ChunkLayers* chunk = params.getRecord<ChunkLayers>()) {
        int chosen[kMaxMaterials];
        const int count = pickLayers(chunk->used, num_map_materials_, chosen);
        if (count > 0 && programs_[layered_base_ + count]) {
            std::copy(chosen, chosen + kMaxMaterials, picks);
            layers = count;
        }
    }
    ref_ptr<Shader> program = programs_[layered_base_ + layers];
    // The sun-only programs stand in for the plain family alone, so a gradient chunk keeps its
    // program even when no light reaches it. The array starts at one material, hence layers - 1.
    if (!localLights && layered_base_ == SLOT_BASIC && layers >= 1 && sun_only_[layers - 1])
        program = sun_only_[layers - 1];
    if (program && program != active_) {
        // The running program has to be ended before the next one begins. active_ is moved in
        // between, so End and the next chunk work on the program that is really running; chunks
        // that need the same program cause no switch.
        active_->end();
        active_ = program;
        active_->begin(false, 0);
    }
    bindPickedLayers(picks, layers);
    return true;
}

// With picks {1, 3, 0, 0} and two layers, stage 0 gets layer 1 and stage 1 gets layer 3, while
// stages 2 and 3 get back their own layers. The normal textures and the material arrays stay in
// set order.
void TerrainMaterialBlendingTechnique::bindPickedLayers(const int picks[kMaxMaterials], int layers) {
    for (int j = 0; j < kMaxMaterials; ++j)
        bindOrClear(diffuse_stages_[j], map_textures_[0][j < layers ? picks[j] : j]);
    // Tells End that the diffuse stages are no longer in set order.
    restore_stages_ = true;
    active_->createVariable<Point4D>("MaterialPicks", materialPicks(picks));
}

void TerrainMaterialBlendingTechnique::applyLocalLights(const std::vector<ref_ptr<Light>>* lights) {
    LightListCache::uploadLocalLights(lights, num_local_lights_, local_light_, local_light_colour_, kLocalLights);
}

void TerrainMaterialBlendingTechnique::bindChunk(const EffectParams& params) {
    const matrix4_array& matrices = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    if (model_matrix_ && matrices.matrices_ && matrices.count_ > 0) model_matrix_->set(matrices.matrices_[0]);
    terrainMaterialBlendingBindManaged(material_map_stage_, params, EffectParams::TEXTURE_PARAM_1);
    if (basic_normal_stage_) {
        // The parameter is an untyped pointer and the cast checks nothing, so whoever fills it has
        // to store a Texture pointer.
        auto* normals = static_cast<Texture*>(params.Get(EffectParams::VOID_PARAM_1));
        bindOrClear(basic_normal_stage_, ref_ptr<Texture>(normals));
    }
    if (batch_node_pose_) {
        // The point is packed: x and y are the chunk's corner along world x and z, and z is its
        // width. The float beside it is the depth. lightsReachingChunk reads the same four values,
        // so both have to agree on the layout.
        const Point3D& origin = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
        batch_node_pose_->set(Point4D(origin.x, origin.y, origin.z, params.Get(EffectParams::FLOAT_PARAM_3)));
    }
}

void TerrainMaterialBlendingTechnique::drawChunk(const GeoChunk* chunk) {
    // The values were set through variables of shader_, so its changes are committed first and
    // then those of the program that draws, if it is another one. Both have to happen before the
    // draw call.
    shader_->commitChanges();
    if (active_ != shader_) active_->commitChanges();
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(component_mask_);
    const_cast<GeoChunk*>(chunk)->draw();
}

// Leaves out the lights that cannot touch the chunk, so that more chunks can use the sun-only
// programs. The result points to chunk_lights_, which the next call overwrites; a null list gives
// null back.
const std::vector<ref_ptr<Light>>* TerrainMaterialBlendingTechnique::lightsReachingChunk(
    const EffectParams& params, const std::vector<ref_ptr<Light>>* lights) {
    if (!lights) return nullptr;
    const Point3D& corner = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    const float depth = params.Get(EffectParams::FLOAT_PARAM_3);
    const float width = corner.z;
    chunk_lights_.clear();
    // Only the first kLocalLights entries are looked at. A light further down the list does not
    // move up when an earlier one is left out.
    const size_t lit = std::min<size_t>(kLocalLights, lights->size());
    for (size_t i = 0; i < lit; ++i) {
        const Light* light = (*lights)[i].get();
        if (!light) continue;
        // The programs light a point within the light's far distance only, and nothing at a distance of 0 or less.
        const Point3D& p = light->getPosition();
        const float reach = light->getFarDistance();
        // Without a real width and depth there is nothing to test against, and every light that is
        // present is kept.
        const bool rectangle = width > 0.0f && depth > 0.0f;
        // Compares the square around the light with the chunk's rectangle, touching edges
        // included. For a chunk from x = 0 to 32 and a light at x = 40, a reach of 10 passes
        // because 30 is below 32, and a reach of 5 fails at 35. Near a corner the square can pass
        // where the circle would not, which costs a little work but loses no light.
        const bool reaches =
            !rectangle || (reach > 0.0f && p.x + reach >= corner.x && p.x - reach <= corner.x + width &&
                           p.z + reach >= corner.y && p.z - reach <= corner.y + depth);
        if (reaches) chunk_lights_.push_back((*lights)[i]);
    }
    return &chunk_lights_;
}

void TerrainMaterialBlendingTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !chunk) return;
    bindChunk(params);
    // The lights are found before the layers are chosen, since an empty list is what allows a
    // sun-only program.
    const std::vector<ref_ptr<Light>>* lights = lightsReachingChunk(params, LightListCache::getTerrainCacheJobLights());
    useChunkLayers(params, lights && !lights->empty());
    applyLocalLights(lights);
    if (diffuse_mip_array_) diffuse_mip_array_->set(float_array{map_.diffuse_mips, kMaxMaterials});
    if (normal_mip_array_) normal_mip_array_->set(float_array{map_.normal_mips, kMaxMaterials});
    drawChunk(chunk);
    // The material constants are on the shader now: assets sharing it may draw.
    terrain_drawn_ = true;
}

void TerrainMaterialBlendingTechnique::End() {
    if (!begun_) return;
    // Runs only if a chunk rebound the diffuse stages, and before the program is ended.
    if (restore_stages_) {
        // The assets drawn with the terrain's effect read its materials in their own slots.
        bindMaterialStages();
        shader_->commitChanges();
        restore_stages_ = false;
    }
    // Ends the program that the last chunk left running, which need not be the one Begin started.
    active_->end();
    begun_ = false;
}

// Built once and shared by all the programs. The elements are static too, because the description
// is given their addresses and the returned pointer is used long after this call.
const VertexDescription* TerrainMaterialBlendingTechnique::chunkVertexLayout() {
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3,
                                        0);
    static const VertexElement normal("Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_FLOAT3, 0);
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT2,
                                        0);
    // The four bytes of the vertex colour are normalised, so 255 arrives in the shader as 1.0.
    static const VertexElement weights("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_UBYTE4N, 0);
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
