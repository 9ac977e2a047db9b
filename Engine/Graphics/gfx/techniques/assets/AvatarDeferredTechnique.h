// The base of the avatar techniques that fill the G-buffer: it loads a named
// technique of the "AvatarDeferred" effect file, keeps the avatar's colour,
// tone and snow values in shader variables (so a value set by one draw stays
// for the next draw that does not set it), and draws each chunk with the
// avatar's joint buffer as its second vertex stream.
#pragma once

#include <array>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarMaterialBlock.h"

class GeoChunk;
class ShaderTextureStage;

class AvatarDeferredTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "AvatarDeferred";
    static constexpr int kNumSamplers = AvatarMaterialBlock::kNumSamplers;
    // What "MeshType" tells the shader it draws.
    static constexpr int kMeshBody = 0;
    static constexpr int kMeshShinyBody = 1;
    static constexpr int kMeshHead = 2;
    // A mesh type the technique does not fix: taken from the chunk's layout.
    static constexpr int kMeshTypeFromLayout = -1;

    explicit AvatarDeferredTechnique(TechniqueStage stage = TS_STAGE_7);
    ~AvatarDeferredTechnique() override;

    void Begin() override;
    void End() override;
    // Only while the graphics engine renders deferred.
    bool IsSupportedByHardware() override;

    // Loads the technique from the effect file and binds the avatar variables;
    // false (and nothing bound) when the shader cannot be made.
    virtual bool initAvatarShader(const std::string& technique);
    // Per-pass values, from Begin.
    virtual void setFrameParameters();
    // Per-chunk values: mesh type, material colours, textures and their
    // address modes, alpha fade.
    virtual void setMaterialParameters(const GeoChunk* chunk, const EffectParams& params);

    // The mesh type a chunk of this layout draws as when the technique fixes none:
    // normal-mapped (tangent-carrying) parts are the shiny ones.
    static int meshTypeOfLayout(const GeoChunk* chunk);

protected:
    // Forgets every variable and stage of the current shader.
    virtual void resetBindings();
    // The colours of the chunk's colour record (void parameter 1); nothing
    // changes without a record.
    void copyColourRecord(const EffectParams& params);
    // The nine face tones into their variables.
    void copyToneSet(const AvatarToneSet& tones);
    // Commit, component mask, and the two-stream draw.
    void drawChunk(const GeoChunk* chunk);

    ShaderVariable<Point3D>* dir_from_light_ = nullptr;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderVariable<Point3D>* material_params_ = nullptr;
    ShaderVariable<Point3D>* ext_material_params_ = nullptr;
    ShaderVariable<float>* snow_amount_ = nullptr;
    ShaderVariable<Point3D>* snow_tex_shift_ = nullptr;
    ShaderVariable<float>* alpha_fade_ = nullptr;
    ShaderVariable<int>* mesh_type_ = nullptr;
    std::array<ShaderVariable<Point4D>*, 3> custom_colours_{};
    ShaderVariable<Point4D>* transparency_ = nullptr;
    ShaderVariable<Point4D>* reflectivity_ = nullptr;
    // In the order of the tone set's fields.
    std::array<ShaderVariable<Point4D>*, AvatarToneSet::NUM_TONES> tones_{};
    std::array<ShaderTextureStage*, kNumSamplers> samplers_{};
    ShaderVariable<matrix_t>* view_matrix_ = nullptr;
    int fixed_mesh_type_ = kMeshTypeFromLayout;
};
