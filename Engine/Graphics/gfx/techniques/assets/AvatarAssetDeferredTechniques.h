// The G-buffer and deferred-reflection techniques of the items avatars wear.
// Every chunk gets the full set-up (no batch fast path) and the metallic
// material id; the metal ones pulse their glow, the reflection ones mirror the
// item in the ground given with the draw (a GroundPoseRecord).
#pragma once

#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarGlowPulse.h"

// What the four share: loading, the bone texture, the full chunk set-up and the two-stream draw.
class AvatarAssetDeferredTechniqueBase : public AssetMetalDeferredTechnique {
public:
    static constexpr const char* kAvatarAssetsDeferredFile = "AvatarAssetsDeferred";
    // The G-buffer id of metallic diffuse materials, which every avatar item writes.
    static constexpr float kMetallicMaterialId = 1.0f;

    AvatarAssetDeferredTechniqueBase(bool transparent, SkinningKind skinning, TechniqueStage stage, const char* file,
                                     const char* shaderTechnique);

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    bool isTransparent() const { return transparent_; }
    const std::string& getEffectFile() const { return effect_file_; }
    const std::string& getShaderTechnique() const { return shader_technique_; }
    ShaderTextureStage* getBoneStage() const { return bone_stage_; }

protected:
    // The family's own members, created after the bone stage in the family's order.
    virtual void createMembers() = 0;
    // The family's own per-chunk values, after the shared set-up and before the material id.
    virtual void applyFamilyParams(const EffectParams& params) = 0;
    // "TrackPosition", "TrackNormal", "TrackHeight" and "ReflectionMatrix" from the ground record.
    void applyGround(const EffectParams& params);

    bool transparent_;
    std::string effect_file_;
    std::string shader_technique_;
    ShaderVariable<Point3D>* tint_colour_ = nullptr;
    ShaderVariable<float>* glow_factor_ = nullptr;
    ShaderVariable<Point3D>* track_normal_ = nullptr;
    ShaderVariable<float>* track_height_ = nullptr;
    ShaderVariable<Point3D>* track_position_ = nullptr;
    ShaderVariable<matrix_t>* reflection_matrix_ = nullptr;
};

class AssetDullAvatarAssetDeferredTechnique : public AvatarAssetDeferredTechniqueBase {
public:
    AssetDullAvatarAssetDeferredTechnique(bool transparent, SkinningKind skinning);
    ShaderVariable<Point3D>* getTintColor() const { return tint_colour_; }

protected:
    void createMembers() override;
    void applyFamilyParams(const EffectParams& params) override;
};

class AssetDullAvatarAssetDeferredReflectionTechnique : public AvatarAssetDeferredTechniqueBase {
public:
    // Creates neither "CameraPosition" nor "cube_map": its Begin sets neither.
    AssetDullAvatarAssetDeferredReflectionTechnique(bool transparent, SkinningKind skinning);

protected:
    void createMembers() override;
    void applyFamilyParams(const EffectParams& params) override;
};

class AssetMetalAvatarAssetDeferredTechnique : public AvatarAssetDeferredTechniqueBase {
public:
    AssetMetalAvatarAssetDeferredTechnique(bool transparent, SkinningKind skinning);
    void Begin() override;

    static AvatarGlowPulse& pulse() { return pulse_; }

protected:
    void createMembers() override;
    void applyFamilyParams(const EffectParams& params) override;

private:
    static inline AvatarGlowPulse pulse_;
    ShaderVariable<Point3D>* glow_fade_in_ = nullptr;
    ShaderVariable<Point3D>* diffuse_bright_ = nullptr;
    ShaderVariable<Point3D>* sky_top_ = nullptr;
    ShaderVariable<Point3D>* sky_horizon_ = nullptr;
};

class AssetMetalAvatarAssetDeferredReflectionTechnique : public AvatarAssetDeferredTechniqueBase {
public:
    AssetMetalAvatarAssetDeferredReflectionTechnique(bool transparent, SkinningKind skinning);

    static AvatarGlowPulse& pulse() { return pulse_; }

protected:
    void createMembers() override;
    void applyFamilyParams(const EffectParams& params) override;

private:
    static inline AvatarGlowPulse pulse_;
};
