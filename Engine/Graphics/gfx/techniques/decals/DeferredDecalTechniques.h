// Terrain decals in the deferred pipeline: they write their colour, normal and
// specular into the geometry buffers under the lighting instead of shading
// themselves. One base loads a technique of the deferred decal effect file and
// binds the decal's textures and the terrain's normal map; the kinds differ in
// their shader technique and a few constants.
#pragma once

#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Texture.h"

class ShaderTextureStage;

// Base of the deferred decal kinds. A derived Init must call initDecalShader first; after that
// each pass runs beginDecalPass, then for each decal the bind calls followed by drawChunk, then
// End.
class AbstractTerrainDecalDeferredTechnique : public AbstractShaderTechnique {
public:
    static constexpr int kPriority = 10;
    // One effect file serves all the kinds; the technique name passed to initDecalShader selects
    // the entry within it.
    static constexpr const char* kEffectFile = "TerrainDecalDeferred";

    AbstractTerrainDecalDeferredTechnique(ETechniqueQualityType quality, TechniqueStage stage);
    ~AbstractTerrainDecalDeferredTechnique() override;

    // Closes the pass that beginDecalPass opened, and does nothing if none is open.
    void End() override;
    // Only the deferred pipeline has the buffers these techniques write.
    bool IsSupportedByHardware() override;

    // This and the getters below return null until initDecalShader has succeeded, and again after
    // it fails.
    ShaderVariable<Point4D>* getEyePos() const { return eye_pos_; }
    ShaderVariable<float>* getAlphaFade() const { return alpha_fade_; }
    ShaderVariable<Point3D>* getTangentVec() const { return tangent_vec_; }
    ShaderVariable<bool>* getDecalProjection() const { return decal_projection_; }
    ShaderVariable<float>* getTerrainSize() const { return terrain_size_; }
    ShaderTextureStage* getColorStage() const { return color_stage_; }
    ShaderTextureStage* getNormalStage() const { return normal_stage_; }
    ShaderTextureStage* getSpecularStage() const { return spec_stage_; }

protected:
    // Returns false when there is no renderer or the shader does not load; shader_ is then empty
    // and must not be dereferenced.
    bool initDecalShader(const std::string& technique);
    // Returns without opening a pass when the shader is not loaded, so a derived Begin has to test
    // its own pointers afterwards.
    void beginDecalPass();
    // Binds the fallback when the decal has no usable texture for the given parameter; a null
    // stage is skipped.
    void bindDecalTexture(ShaderTextureStage* stage, const EffectParams& params, EffectParams::ETextureParam which,
                          const ref_ptr<Texture>& fallback) const;
    // The colour and normal textures every kind binds.
    void bindColourAndNormal(const EffectParams& params) const;
    // Commits the variables set so far and then draws, so it must be the last step of a
    // FillBuffer.
    void drawChunk(const GeoChunk* chunk);

    // These variables and stages come from shader_ and are fetched anew by each initDecalShader,
    // so no copy of them should be kept across an Init.
    ShaderVariable<Point4D>* eye_pos_ = nullptr;
    ShaderVariable<float>* alpha_fade_ = nullptr;
    ShaderVariable<Point3D>* tangent_vec_ = nullptr;
    ShaderVariable<bool>* decal_projection_ = nullptr;
    ShaderTextureStage* normal_stage_ = nullptr;
    ShaderTextureStage* color_stage_ = nullptr;
    ShaderTextureStage* spec_stage_ = nullptr;
    ShaderTextureStage* terrain_normal_stage_ = nullptr;
    // Also stands in for a missing colour texture, not just for a missing specular one.
    ref_ptr<Texture> specular_fallback_;
    ref_ptr<Texture> normal_fallback_;
    ShaderVariable<float>* terrain_size_ = nullptr;
};

// The plainest kind: colour, normal and fade, plus the view matrix. The other kinds build on its
// Init and Begin.
class TerrainDecalStandardDeferredTechnique : public AbstractTerrainDecalDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalStandardDeferred";
    explicit TerrainDecalStandardDeferredTechnique(TechniqueStage stage = TS_STAGE_9)
        : TerrainDecalStandardDeferredTechnique(stage, kShaderTechnique) {}
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderVariable<matrix_t>* getViewMatrix() const { return view_matrix_; }

protected:
    // For derived kinds. The name is stored as a bare pointer, so it must outlive the object, as
    // the constexpr literals used here do.
    TerrainDecalStandardDeferredTechnique(TechniqueStage stage, const char* shaderTechnique)
        : AbstractTerrainDecalDeferredTechnique(QS_MEDIUM, stage), shader_technique_(shaderTechnique) {}
    // The kind's own variables, made after the shared ones and before the view matrix.
    virtual void initOwnVariables() {}

    const char* shader_technique_;
    // Created last in Init, which makes it the mark of a completed set-up.
    ShaderVariable<matrix_t>* view_matrix_ = nullptr;
};

// Adds a specular map, a tangent, material parameters and a colour tone for each decal.
class TerrainDecalNormalDeferredTechnique : public TerrainDecalStandardDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalNormalDeferred";
    // Uploaded as the third component of MaterialParams for every decal of this kind and of those
    // derived from it.
    static constexpr float kSpecularPower = 16.0f;
    explicit TerrainDecalNormalDeferredTechnique(TechniqueStage stage)
        : TerrainDecalNormalDeferredTechnique(stage, kShaderTechnique) {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderVariable<Point3D>* getMaterialParams() const { return material_params_; }
    ShaderVariable<Point3D>* getColorTone0() const { return color_tone_; }

protected:
    TerrainDecalNormalDeferredTechnique(TechniqueStage stage, const char* shaderTechnique)
        : TerrainDecalStandardDeferredTechnique(stage, shaderTechnique) {}
    // Called from Init through the virtual call, with shader_ already loaded.
    void initOwnVariables() override;

private:
    // Not cleared by a failed Init; the test of view_matrix_ ahead of it in FillBuffer is what
    // guards its use.
    ShaderVariable<Point3D>* material_params_ = nullptr;
    ShaderVariable<Point3D>* color_tone_ = nullptr;
};

// Differs from its base in the shader technique alone; binding and constants are inherited
// unchanged.
class TerrainDecalNormalOnAssetDeferredTechnique : public TerrainDecalNormalDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalNormalOnAssetDeferred";
    explicit TerrainDecalNormalOnAssetDeferredTechnique(TechniqueStage stage)
        : TerrainDecalNormalDeferredTechnique(stage, kShaderTechnique) {}
};

// Takes the same inputs as the normal kind and leaves the difference for trails to its shader
// technique.
class TerrainDecalTrailDeferredTechnique : public TerrainDecalNormalDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalNormalTrailDeferred";
    explicit TerrainDecalTrailDeferredTechnique(TechniqueStage stage)
        : TerrainDecalNormalDeferredTechnique(stage, kShaderTechnique) {}
};

// Uses the standard FillBuffer, so it binds no specular map and sets no tangent.
class TerrainDecalEmissiveDeferredTechnique : public TerrainDecalStandardDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalNormalEmissive";
    explicit TerrainDecalEmissiveDeferredTechnique(TechniqueStage stage = TS_STAGE_9)
        : TerrainDecalStandardDeferredTechnique(stage, kShaderTechnique) {}
};

// Adds an environment cube map, a tangent and material parameters to the standard kind, but no
// specular map or colour tone.
class TerrainDecalEmissiveReflectionDeferredTechnique : public TerrainDecalStandardDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalNormalEmissiveReflection";
    explicit TerrainDecalEmissiveReflectionDeferredTechnique(TechniqueStage stage = TS_STAGE_9)
        : TerrainDecalStandardDeferredTechnique(stage, kShaderTechnique) {}
    ~TerrainDecalEmissiveReflectionDeferredTechnique() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderVariable<Point3D>* getMaterialParams() const { return material_params_; }

protected:
    void initOwnVariables() override;

private:
    // Run once from Init and again at each Begin.
    void bindCubeMap();

    // Keeps a reference to the cube map bound last, until the next bindCubeMap or the destructor
    // replaces it.
    ref_ptr<Texture> cube_map_;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderVariable<Point3D>* material_params_ = nullptr;
};
