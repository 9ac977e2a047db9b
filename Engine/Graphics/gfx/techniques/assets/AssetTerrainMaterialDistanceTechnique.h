// Assets drawn with the terrain's material blending shader instead of an
// asset shader, so that they take the terrain's own blended materials. The
// technique sets only the asset's model matrix, the lighting colours and the
// reflection clip value, and draws only while the terrain's current material
// set has been applied by a blending draw.
#pragma once

#include <cstdint>

#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

class AssetTerrainMaterialDistanceTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kEffectFile = "TerrainMaterialBlending";
    static constexpr const char* kClipTechnique = "TerrainAssetStaticClip";
    static constexpr const char* kStaticTechnique = "TerrainAssetStaticBasic";
    static constexpr const char* kNormalTechnique = "TerrainAssetNormalBasic";

    // The four flag bytes: static lighting, two not read here, clipping.
    AssetTerrainMaterialDistanceTechnique(bool staticLight = false, bool second = false, bool third = false,
                                          bool clip = false);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    const char* shaderTechnique() const;
    bool isStaticLit() const { return flags_[0] != 0; }
    bool isClipped() const { return flags_[3] != 0; }
    ShaderVariable<float>* getClipValue() const { return clip_value_; }
    ShaderVariable<Point4D>* getAmbientColor() const { return ambient_color_; }

protected:
    uint8_t flags_[4];
    ShaderVariable<float>* clip_value_ = nullptr;
    bool begun_ = false;
};

// The reflection form in which the terrain-material assets are drawn.
class AssetTerrainMaterialReflectionTechnique : public AssetTerrainMaterialDistanceTechnique {
public:
    static constexpr const char* kKey = "AssetTerrainMaterialReflectionTechnique";

    AssetTerrainMaterialReflectionTechnique() : AssetTerrainMaterialDistanceTechnique(false, true, false, true) {}
};
