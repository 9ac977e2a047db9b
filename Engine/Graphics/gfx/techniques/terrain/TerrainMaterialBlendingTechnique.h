// The terrain's material blending: draws the terrain chunks of the forward
// colour pass (and, under the forward renderer, of the texture cache's colour
// job) with a chain of programs of one effect file: one per number of map
// materials, the basic program, the debug views and the gradient forms. The
// chain stops at the first program that fails to load; without its own
// program the technique draws nothing. The installed materials live in the
// technique's own arrays, which the array variables point at.
//
// Assets drawn with the terrain's own shader rely on the constants this
// technique leaves on it, so it publishes the current set's map-material
// count, its gradient flag and whether a chunk has been drawn with it yet.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/ShaderAccess.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/Light.h"

class MaterialConfig;
class ShaderTextureStage;
class TerrainMaterialManager;
class VertexDescription;

class TerrainMaterialBlendingTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "TerrainMaterialBlending";
    static constexpr const char* kKey = "TerrainMaterialBlendingTechnique(QS_MEDIUM)";
    static constexpr int kMaxMaterials = 4;
    static constexpr int kBasicMaterials = 2;
    static constexpr int kLocalLights = 4;
    static constexpr int kShadowMatrices = 4;
    // Scales below this would flatten a material's normal or height map to nothing.
    static constexpr float kMinMapScale = 0.001f;
    // The texel width a texture's uv scale is measured against, and the screen size of the view scale.
    static constexpr float kMipReferenceWidth = 2048.0f;
    static constexpr float kMipReferenceView = 512.0f;
    // A mip level is taken while a texel would cover more than this many pixels.
    static constexpr float kMipTexelLimit = 1.5f;
    // The terrain chunk vertex: position, normal, texture coordinate and the
    // four material weights as normalised bytes (36 bytes).
    static const VertexDescription* chunkVertexLayout();

    enum Slot {
        SLOT_BASIC,
        SLOT_ONE,
        SLOT_TWO,
        SLOT_THREE,
        SLOT_FOUR,
        SLOT_MASK,
        SLOT_MASK_COLOUR,
        SLOT_OCCLUSION,
        SLOT_OCCLUSION_COLOUR,
        SLOT_TEST,
        SLOT_DEBUG_TEXTURE,
        SLOT_GRADIENT_BASIC,
        SLOT_GRADIENT_ONE,
        SLOT_GRADIENT_TWO,
        SLOT_GRADIENT_THREE,
        SLOT_GRADIENT_FOUR,
        NUM_SLOTS
    };

    // The factors of the installed materials, as the array variables upload them.
    struct BasicMaterialData {
        Point4D colours[kBasicMaterials];
        float slopes[kBasicMaterials];
        float slope_scales[kBasicMaterials];
        float diffuse_scales[kBasicMaterials];
        float normal_scales[kBasicMaterials];
        float spec_scales[kBasicMaterials];
        float colour_mult2[kBasicMaterials];
        float normal_map_scales[kBasicMaterials];
        float spec_map_scales[kBasicMaterials];
        float glossiness[kBasicMaterials];
        float height_map_scales[kBasicMaterials];
        float height_map_offsets[kBasicMaterials];
    };
    struct MapMaterialData {
        Point4D colours[kMaxMaterials];
        float diffuse_scales[kMaxMaterials];
        float spec_scales[kMaxMaterials];
        float normal_scales[kMaxMaterials];
        float diffuse_mips[kMaxMaterials];
        float normal_mips[kMaxMaterials];
        float colour_mult2[kMaxMaterials];
        float map_scales[kMaxMaterials];
        float normal_map_scales[kMaxMaterials];
        float glossiness[kMaxMaterials];
        float spec_map_scales[kMaxMaterials];
        float height_map_scales[kMaxMaterials];
        float height_map_offsets[kMaxMaterials];
    };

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
    // A technique installs the set into its arrays at its next pass.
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
    // The basic materials ("basic_material_0" and "_1") likewise.
    static std::vector<ref_ptr<TerrainRenderMaterial>> readBasicMaterials(const MaterialConfig& config,
                                                                          const TerrainMaterialManager& manager);
    // Puts the current set on a shader of the blending effect file: its
    // textures, colour multipliers and count.
    static void applyCurrentMaterials(Shader& shader);

    // The map-material layers a chunk weighs above zero at any of its vertices (bit k for layer k), which the
    // terrain sets on each chunk's parameters. A layer without weight over a whole chunk adds nothing to its
    // blend, so the deferred programs of a fixed layer count draw the chunk with the others only.
    struct ChunkLayers {
        uint32_t used = 0;
    };
    // The layers below `count` that `used` names, in their order, into `picks` (the rest 0); their number. A chunk
    // that weighs none of them blends to black with any one layer, so it gets layer 0 alone. 0 when `count` is 0.
    static int pickLayers(uint32_t used, unsigned count, int picks[kMaxMaterials]);
    // Whether the technique draws a chunk by the layers its record names, so that a chunk split by the layers of
    // its triangles is drawn the cheaper for it; the forms without the materials' blend draw it whole.
    virtual bool blendsChunkLayers() const { return true; }
    // As applyCurrentMaterials, with slot j holding the current set's material picks[j] for j below `layers`, the
    // other slots empty, and "MaterialPicks" naming the picked layers.
    static void applyPickedMaterials(Shader& shader, const int picks[kMaxMaterials], int layers);

    // Installs the two lists into the technique's slots and arrays and makes
    // the map list the current set; at most two basic and four map materials.
    void setCurrentMaterials(const std::vector<ref_ptr<TerrainRenderMaterial>>& basic,
                             const std::vector<ref_ptr<TerrainRenderMaterial>>& map, float slopeNormalScale);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    // Installs the materials of the current terrain's configuration; a
    // configuration that names no "num_map_materials" leaves the set alone.
    void MapMaterialToEffectParams(MaterialConfig* config, EffectParams* params) override;

    // The texture and values the gradient programs read: the start height,
    // the strength and the uv scale over the height.
    void setGradientSettings(ref_ptr<Texture> texture, float startHeight, float multiplier, float scale);
    void setGradientUsage(bool on) { gradients_on_ = on; }
    // The texture the debug-texture view shows.
    virtual void setDebugTexture(ref_ptr<Texture> texture);
    void useMaterialMaskDebugShader(bool on, int maskId, bool colour);
    void useSpecMapDebugShader(bool on, int maskId);
    // The colour flag is kept for the caller; the occlusion view draws the plain program.
    void useOcclusionMapDebugShader(bool on, bool colour);
    void useTextureDebugShader(bool on) { debug_texture_view_ = on; }

    const ref_ptr<Shader>& getProgram(Slot slot) const { return programs_[slot]; }
    Shader* getActiveProgram() const { return active_.get(); }
    const Point4D* getBatchNodePose() const { return batch_node_pose_ ? batch_node_pose_->get() : nullptr; }
    ShaderTextureStage* getMaterialMapStage() const { return material_map_stage_; }
    ShaderTextureStage* getBasicNormalStage() const { return basic_normal_stage_; }
    const BasicMaterialData& getBasicMaterialData() const { return basic_; }
    const MapMaterialData& getMapMaterialData() const { return map_; }
    const ref_ptr<Texture>& getGradientTexture() const { return gradient_texture_; }
    float getGradientStartHeight() const { return gradient_start_; }
    float getGradientMultiplier() const { return gradient_mult_; }
    float getGradientScale() const { return gradient_scale_; }

protected:
    // The program names of the forward chain, in loading order after the counts.
    struct ForwardProgramNames {
        const char* counts[kMaxMaterials];  // one to four map materials
        const char* basic;
        const char* mask;
        const char* mask_colour;
        const char* occlusion;
        const char* occlusion_colour;
        const char* test;
        const char* debug_texture;
        const char* gradients[5];  // basic, then one to four map materials
        // The counts again without the local lights, for the chunks none reaches; null where the family has none.
        const char* sun_only[kMaxMaterials];
    };
    virtual const ForwardProgramNames& forwardProgramNames() const;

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
    // The constants of the pass beyond the shared ones (terrain size,
    // projection, job matrices, dynamic shadows); the forward pass's lights,
    // eye, clip value and shadow map here.
    virtual void setPassConstants();
    // The program `Begin` chooses; the own program when there is none better.
    virtual ref_ptr<Shader> chooseProgram();
    // The mip levels of the map textures for a view scale; nothing calls it in a frame, so the levels stay 0.
    void caclulateMipLOD(float viewScale);
    // Clears every stage the technique binds and puts the material slots back to their defaults.
    void resetShaderVariables();
    // Sets the local-light slots from the first four lights; "NumLocalLights" is the number of slots filled.
    // Without a list it is 0 and the slots keep what they held.
    void applyLocalLights(const std::vector<ref_ptr<Light>>* lights);
    // Under a count program of the pass's family (layered_base_), the chunk is drawn by the program of its own
    // layer count (ChunkLayers) with its layers picked; false, nothing done, under any other program.
    // With `localLights` false the count program without the local lights draws it, where the family has one.
    bool useChunkLayers(const EffectParams& params, bool localLights = true);
    // Of the first four lights of `lights` (those the programs light a chunk with), the ones whose reach meets
    // the chunk's rectangle in x and z (EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING and FLOAT_PARAM_3), into
    // chunk_lights_; all four when the chunk gives no rectangle. A light left out lights no point of the chunk.
    const std::vector<ref_ptr<Light>>* lightsReachingChunk(const EffectParams& params,
                                                           const std::vector<ref_ptr<Light>>* lights);
    // Puts the picked layers' materials in the active program's first slots (the forward chain's diffuse
    // stages; its colour and scale arrays are read through "MaterialPicks").
    virtual void bindPickedLayers(const int picks[kMaxMaterials], int layers);
    // As applyPickedMaterials on one of the technique's programs, whose stages and variables are looked up by name
    // at its first draw only: a chunk's runs each draw with picks of their own, and each lookup goes through the
    // effect's parameters.
    void applyPickedSlots(Shader& program, const int picks[kMaxMaterials], int layers);

    std::array<ref_ptr<Shader>, NUM_SLOTS> programs_;
    // One to four map materials without the local lights (ForwardProgramNames::sun_only); empty where not loaded.
    std::array<ref_ptr<Shader>, kMaxMaterials> sun_only_;
    std::vector<ref_ptr<Light>> chunk_lights_;
    // The first slot of the program family whose count programs the pass draws with; -1 under any other program.
    int layered_base_ = -1;
    // Whether a chunk of the pass moved the diffuse stages off the set's own slots.
    bool restore_stages_ = false;
    ref_ptr<Shader> active_;
    bool begun_ = false;
    ShaderVariable<Point4D>* batch_node_pose_ = nullptr;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<matrix4_array>* shadow_matrices_ = nullptr;
    ShaderVariable<bool>* dynamic_shadow_ = nullptr;
    ShaderTextureStage* material_map_stage_ = nullptr;
    ShaderTextureStage* basic_normal_stage_ = nullptr;
    bool gradients_on_ = false;
    bool mask_view_ = false;
    bool mask_colour_ = false;
    bool spec_view_ = false;
    bool occlusion_view_ = false;
    bool occlusion_colour_ = false;
    bool debug_texture_view_ = false;

private:
    // Slot j of the shader holds the current set's material picks[j] for j below `layers`, the others empty.
    static void applyMaterialSlots(Shader& shader, const int picks[kMaxMaterials], int layers);
    // What applyMaterialSlots and "MaterialPicks" name on one program, found at its first run.
    struct PickedSlots {
        const Shader* program = nullptr;
        ShaderTextureStage* stages[kMaxMaterials] = {};
        ShaderVariable<Point4D>* colours[kMaxMaterials] = {};
        ShaderVariable<float>* count = nullptr;
        ShaderVariable<Point4D>* ids = nullptr;
        ShaderVariable<Point4D>* picks = nullptr;
    };
    std::vector<PickedSlots> picked_slots_;
    struct FloatArrayBinding {
        ShaderVariable<float_array>* variable;
        float* data;
        uint32_t count;
    };
    bool loadForwardChain();
    void createForwardVariables();
    void uploadMaterialArrays();
    void bindMaterialStages();
    // Fills the slots, arrays and stages from the lists; the process-wide set stays as it is.
    void installMaterials(const std::vector<ref_ptr<TerrainRenderMaterial>>& basic,
                          const std::vector<ref_ptr<TerrainRenderMaterial>>& map, float slopeNormalScale);
    // Brings the arrays up to the current set when it was changed by the static form.
    void syncCurrentMaterials();
    void resetMapSlots();
    void resetBasicSlots();

    static inline std::vector<ref_ptr<TerrainRenderMaterial>> current_materials_;
    // Counts the changes of the current set; a technique installs it when its own count differs.
    static inline uint64_t current_generation_ = 0;

    uint64_t installed_generation_ = 0;
    std::vector<ref_ptr<TerrainRenderMaterial>> basic_list_;
    float slope_normal_scale_ = 0.0f;
    BasicMaterialData basic_{};
    MapMaterialData map_{};
    ref_ptr<Texture> basic_textures_[3][kBasicMaterials];  // diffuse, normal, specular
    ref_ptr<Texture> map_textures_[3][kMaxMaterials];
    ref_ptr<Texture> debug_texture_;
    ref_ptr<Texture> gradient_texture_;
    float gradient_start_ = 0.0f;
    float gradient_mult_ = 1.0f;
    float gradient_scale_ = 1.0f;

    std::vector<FloatArrayBinding> basic_arrays_;
    std::vector<FloatArrayBinding> map_arrays_;
    ShaderVariable<float_array>* diffuse_mip_array_ = nullptr;
    ShaderVariable<float_array>* normal_mip_array_ = nullptr;
    ShaderVariable<Point4D_array>* map_colours_ = nullptr;
    ShaderVariable<Point4D_array>* basic_colours_ = nullptr;
    ShaderVariable<Point3D>* dir_from_light_ = nullptr;
    ShaderVariable<Point4D>* eye_pos_ = nullptr;
    ShaderVariable<Point3D>* light_colour_ = nullptr;
    ShaderVariable<Point3D>* ambient_colour_ = nullptr;
    ShaderVariable<float>* num_materials_ = nullptr;
    ShaderVariable<float>* slope_normal_scale_variable_ = nullptr;
    ShaderVariable<Point4D>* material_map_ids_ = nullptr;
    ShaderVariable<float>* gradient_start_variable_ = nullptr;
    ShaderVariable<float>* gradient_mult_variable_ = nullptr;
    ShaderVariable<float>* gradient_scale_variable_ = nullptr;
    ShaderVariable<float>* num_local_lights_ = nullptr;
    ShaderVariable<Point4D>* local_light_[kLocalLights] = {};
    ShaderVariable<Point3D>* local_light_colour_[kLocalLights] = {};
    ShaderVariable<float>* clip_value_ = nullptr;
    ShaderVariable<float>* mask_id_ = nullptr;
    ShaderTextureStage* shadow_stage_ = nullptr;
    ShaderTextureStage* gradient_stage_ = nullptr;
    ShaderTextureStage* diffuse_stages_[kMaxMaterials] = {};
    ShaderTextureStage* normal_stages_[kMaxMaterials] = {};
    ShaderTextureStage* basic_stages_[3][kBasicMaterials] = {};
    ShaderTextureStage* test_spec_stage_ = nullptr;
    ShaderTextureStage* test_diff_stage_ = nullptr;
    ShaderTextureStage* test_nrm_stage_ = nullptr;
    ShaderTextureStage* debug_diff_stage_ = nullptr;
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
