// The asset families drawn with the terrain's own shader sets, so that rocks,
// cliffs and road pieces match the ground around them: the terrain-asset
// techniques take the terrain's normal map, lighting and shadow and an asset
// normal texture of their own; the terrain-material techniques blend the
// terrain materials current for the pass, in the variant for their number
// and for gradient mapping.
#pragma once

#include <array>

#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

TARVISK_ASSET_EFFECT(AssetTerrainEffect)
TARVISK_ASSET_EFFECT(AssetTerrainStaticEffect)
TARVISK_ASSET_EFFECT(AssetTerrainMaterialStaticEffect)

// What the asset techniques read of the terrain's material blending: the current set of the blending
// technique, and whether the terrain maps its materials by gradient.
class TerrainMaterialBlendingState {
public:
    static constexpr int kMaxMaterials = 4;
    // Whether a material set is current (it may hold no material).
    static bool hasCurrentMaterials();
    // The materials of the current set, 0 to 4.
    static int currentMaterialCount();
    static void setGradientMapping(bool on) { gradient_mapping_ = on; }
    static bool isGradientMapping() { return gradient_mapping_; }

private:
    static inline bool gradient_mapping_ = false;
};

class AssetTerrainTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kName = "AssetTerrainTechnique";
    static constexpr const char* kShaderFile = "Terrain";
    static constexpr const char* kNoiseTexture = "terrain/perlin.PNG";
    static constexpr const char* kAssetNormalTexture = "terrain/plain_normal.png";

    AssetTerrainTechnique() : AssetTerrainTechnique(false, false, false) {}
    ~AssetTerrainTechnique() override;

    void Init() override;
    void Begin() override;
    // Without a baked light stream a static draw leaves the second stream unbound.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    // The shader technique of the options.
    const char* shaderTechnique() const;
    bool isStaticLit() const { return static_light_; }
    bool isNormalMapped() const { return normal_; }
    ShaderTextureStage* getTerrainNormalStage() const { return normal_stage_; }
    ShaderTextureStage* getAssetNormalStage() const { return asset_normal_stage_; }
    ShaderTextureStage* getNoiseStage() const { return noise_stage_; }
    const ref_ptr<Texture>& getDefaultAssetNormal() const { return default_asset_normal_; }

protected:
    AssetTerrainTechnique(bool staticLight, bool normal, bool module);

    bool static_light_;
    bool normal_;
    bool module_;
    ref_ptr<Texture> default_asset_normal_;
    ref_ptr<Texture> noise_;
    ShaderTextureStage* asset_normal_stage_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
};

class AssetTerrainStaticTechnique : public AssetTerrainTechnique {
public:
    static constexpr const char* kName = "AssetTerrainStaticTechnique";
    AssetTerrainStaticTechnique() : AssetTerrainTechnique(true, false, false) {}
};

class AssetTerrainNormalTechnique : public AssetTerrainTechnique {
public:
    static constexpr const char* kName = "AssetTerrainNormalTechnique";
    AssetTerrainNormalTechnique() : AssetTerrainTechnique(false, true, false) {}
};

class AssetTerrainNormalStaticTechnique : public AssetTerrainTechnique {
public:
    static constexpr const char* kName = "AssetTerrainNormalStaticTechnique";
    AssetTerrainNormalStaticTechnique() : AssetTerrainTechnique(true, true, false) {}
};

class AssetTerrainMaterialTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kName = "AssetTerrainMaterialTechnique";
    static constexpr const char* kShaderFile = "TerrainMaterialBlending";
    static constexpr int kVariants = 10;
    // The load order of the variants: one to four materials, none, gradient one to four, gradient none.
    enum Variant {
        V_ONE,
        V_TWO,
        V_THREE,
        V_FOUR,
        V_BASIC,
        V_GRADIENT_ONE,
        V_GRADIENT_TWO,
        V_GRADIENT_THREE,
        V_GRADIENT_FOUR,
        V_GRADIENT_BASIC
    };

    AssetTerrainMaterialTechnique() : AssetTerrainMaterialTechnique(false, false, false) {}
    ~AssetTerrainMaterialTechnique() override;

    void Init() override;
    // Nothing is drawn in a pass without current terrain materials.
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    // The shader technique of a variant under the options.
    const char* variantTechnique(int variant) const;
    // The variant for a material count and gradient mapping.
    static Variant variantFor(int materials, bool gradient);
    Shader* getVariantShader(int variant) const;
    // The shader of the current pass; null outside one.
    Shader* getChosenShader() const { return chosen_; }
    bool isStaticLit() const { return static_light_; }
    const ref_ptr<Texture>& getDefaultNormal() const { return default_normal_; }

protected:
    AssetTerrainMaterialTechnique(bool staticLight, bool second, bool module);

    bool static_light_;
    bool second_;
    bool module_;
    // The variants apart from the technique's own shader (the basic one), by Variant.
    std::array<ref_ptr<Shader>, kVariants> variants_;
    Shader* chosen_ = nullptr;
    ref_ptr<Texture> default_normal_;
    ref_ptr<Texture> unused_texture_;
};

class AssetTerrainMaterialStaticTechnique : public AssetTerrainMaterialTechnique {
public:
    static constexpr const char* kName = "AssetTerrainMaterialStaticTechnique";
    AssetTerrainMaterialStaticTechnique() : AssetTerrainMaterialTechnique(true, false, false) {}
};
