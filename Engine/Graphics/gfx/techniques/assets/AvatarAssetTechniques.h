// The forward techniques of the items avatars wear: the metal asset shading,
// skinned from a bone-matrix texture, with the avatar dirt (a colour and maps
// taken from the current terrain's second material, an amount and offset per
// draw, and a noise volume that breaks the dirt up).
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"

class Shader;
class ShaderTextureStage;

// The dirt members every forward avatar item technique adds.
class AvatarDirtBinding {
public:
    static constexpr const char* kNoiseVolume = "terrain/perlinnoise3d.dds";

    // "DirtAmount", "dirt_map", "dirt_normal_map", "DirtColor", "DirtOffset".
    void create(Shader& shader);
    // "noise_3d_tex", bound to the noise volume (loaded once per binding).
    void createNoise(Shader& shader);
    void reset();
    // The current terrain's second material, coloured by the first one's factor;
    // the values stay as they were without a terrain or a second material.
    void takeTerrainDirt();
    // "DirtAmount" = float parameter 2, "DirtOffset" = Point3D parameter 2; 0 when unset.
    void applyChunk(const EffectParams& params);
    void clearMaps();

    ShaderVariable<float>* amount_ = nullptr;
    ShaderVariable<Point4D>* colour_ = nullptr;
    ShaderVariable<Point3D>* offset_ = nullptr;
    ShaderTextureStage* map_ = nullptr;
    ShaderTextureStage* normal_map_ = nullptr;
    ShaderTextureStage* noise_ = nullptr;
    ref_ptr<Texture> noise_volume_;
};

class AssetDullAvatarAssetTechnique : public AssetMetalTechnique {
public:
    AssetDullAvatarAssetTechnique(bool transparent, SkinningKind skinning);
    ~AssetDullAvatarAssetTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    bool isTransparent() const { return transparent_; }
    const std::string& getShaderTechnique() const { return shader_technique_; }
    const AvatarDirtBinding& getDirt() const { return dirt_; }
    ShaderVariable<Point3D>* getTintColor() const { return tint_colour_; }
    ShaderTextureStage* getBoneStage() const { return bone_stage_; }

private:
    bool transparent_;
    std::string shader_technique_;
    AvatarDirtBinding dirt_;
    ShaderVariable<Point3D>* tint_colour_ = nullptr;
};

class AssetMetalAvatarAssetTechnique : public AssetMetalTechnique {
public:
    AssetMetalAvatarAssetTechnique(bool transparent, SkinningKind skinning);
    ~AssetMetalAvatarAssetTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }

    bool isTransparent() const { return transparent_; }
    const std::string& getShaderTechnique() const { return shader_technique_; }
    const AvatarDirtBinding& getDirt() const { return dirt_; }
    ShaderTextureStage* getBoneStage() const { return bone_stage_; }

private:
    bool transparent_;
    std::string shader_technique_;
    AvatarDirtBinding dirt_;
};

class AssetMetalAvatarAssetLowTechnique : public AssetMetalLowTechnique {
public:
    static constexpr const char* kShaderTechnique = "MetalSkinningTexLowEffect";

    AssetMetalAvatarAssetLowTechnique(bool transparent, SkinningKind skinning);
    ~AssetMetalAvatarAssetLowTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }

    bool isTransparent() const { return transparent_; }
    const std::string& getShaderTechnique() const { return shader_technique_; }
    const AvatarDirtBinding& getDirt() const { return dirt_; }
    ShaderTextureStage* getBoneStage() const { return bone_stage_; }

private:
    bool transparent_;
    std::string shader_technique_ = kShaderTechnique;
    AvatarDirtBinding dirt_;
};
