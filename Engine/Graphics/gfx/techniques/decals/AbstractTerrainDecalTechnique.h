// What every forward terrain decal technique shares: the decal shader loaded
// by technique name from the forward or the deferred decal effect file, the
// light, eye, tangent, fade and projection variables, the terrain normal map,
// four local lights and two fallback textures, and the set-up that starts each
// of their passes.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Texture.h"

class Light;
class ShaderTextureStage;
class VertexDescription;

class AbstractTerrainDecalTechnique : public AbstractShaderTechnique {
public:
    static constexpr int kPriority = 10;
    static constexpr int kLocalLights = 4;
    static constexpr const char* kForwardEffectFile = "TerrainDecal";
    static constexpr const char* kDeferredEffectFile = "TerrainDecalDeferred";
    static constexpr const char* kSpecularFallback = "terrain/plain_specular.png";
    static constexpr const char* kNormalFallback = "terrain/plain_normal.png";
    static constexpr float kDefaultTerrainSize = 2048.0f;
    // Trails lie long and low: their light comes from this elevation above the sun's compass direction.
    static constexpr float kTrailLightElevation = 0.53f;

    AbstractTerrainDecalTechnique(ETechniqueQualityType quality, TechniqueStage stage);
    ~AbstractTerrainDecalTechnique() override;

    void End() override;
    bool IsSupportedByHardware() override { return true; }

    // Sets the local-light slots from the first four lights of the list; "NumLocalLights" is the number of
    // slots filled, so the shader never reads a slot past the fourth. Without a list it is 0 and the slots
    // keep what they held.
    void applyLocalLights(const std::vector<ref_ptr<Light>>* lights);

    // The decal's float, or the fallback when it is unset.
    static float floatOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback);

    ShaderVariable<Point3D>* getDirFromLight() const { return dir_from_light_; }
    ShaderVariable<Point4D>* getEyePos() const { return eye_pos_; }
    ShaderVariable<float>* getAlphaFade() const { return alpha_fade_; }
    ShaderVariable<Point3D>* getLightColor() const { return light_color_; }
    ShaderVariable<Point3D>* getAmbientLightColor() const { return ambient_light_color_; }
    ShaderVariable<Point3D>* getTangentVec() const { return tangent_vec_; }
    ShaderVariable<bool>* getDecalProjection() const { return decal_projection_; }
    ShaderVariable<float>* getTerrainSize() const { return terrain_size_; }
    ShaderVariable<float>* getNumLocalLights() const { return num_local_lights_; }
    ShaderVariable<Point4D>* getLocalLight(int i) const { return local_light_[i]; }
    ShaderVariable<Point3D>* getLocalLightColor(int i) const { return local_light_color_[i]; }
    ShaderTextureStage* getColorStage() const { return color_stage_; }
    ShaderTextureStage* getNormalStage() const { return normal_stage_; }
    ShaderTextureStage* getTerrainNormalStage() const { return terrain_normal_stage_; }
    const ref_ptr<Texture>& getSpecularFallback() const { return specular_fallback_; }
    const ref_ptr<Texture>& getNormalFallback() const { return normal_fallback_; }

protected:
    // Loads the named technique of the decal shader and makes the shared members; false (and nothing made)
    // when the shader does not load.
    bool initDecalShader(const std::string& technique);
    // The per-pass set-up; nothing without a shader.
    void beginDecalPass();
    // Binds the decal's texture, requested with its priority, or the fallback when the decal has none.
    void bindDecalTexture(ShaderTextureStage* stage, const EffectParams& params, EffectParams::ETextureParam which,
                          const ref_ptr<Texture>& fallback) const;
    // Commits the variables and draws the chunk; `positionOnly` restricts its buffer to the position first.
    void drawChunk(const GeoChunk* chunk, bool positionOnly);
    // Turns "DirFromLight" into a trail's light: the sun's compass direction raised to `elevation`, then
    // normalised (each step skipped for a zero vector); both decal textures unbound and the shader committed.
    void beginTrailLight(float elevation);
    // Width and height of the render target bound now; zeros without one.
    static Point4D boundTargetSize();
    // The current renderer's projection; all zeros without a renderer or projection.
    static matrix_t currentProjection();
    // The colour of the scene's particle target, and the last screen colour and depth the post effects keep;
    // a null stage is skipped.
    static void bindScreenReads(ShaderTextureStage* particles, ShaderTextureStage* screen, ShaderTextureStage* depth);

    ShaderVariable<Point3D>* dir_from_light_ = nullptr;
    ShaderVariable<Point4D>* eye_pos_ = nullptr;
    ShaderVariable<float>* alpha_fade_ = nullptr;
    ShaderVariable<Point3D>* light_color_ = nullptr;
    ShaderVariable<Point3D>* ambient_light_color_ = nullptr;
    ShaderVariable<Point3D>* tangent_vec_ = nullptr;
    ShaderVariable<bool>* decal_projection_ = nullptr;
    ShaderTextureStage* normal_stage_ = nullptr;
    ShaderTextureStage* color_stage_ = nullptr;
    ShaderTextureStage* terrain_normal_stage_ = nullptr;
    ShaderTextureStage* detail_shadow_stage_ = nullptr;
    matrix_t detail_shadow_projection_;
    ref_ptr<Texture> specular_fallback_;
    ref_ptr<Texture> normal_fallback_;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<Point4D>* local_light_[kLocalLights] = {};
    ShaderVariable<Point3D>* local_light_color_[kLocalLights] = {};
    ShaderVariable<float>* num_local_lights_ = nullptr;
    const VertexDescription* vertex_description_;

private:
    void releaseMembers();
};
