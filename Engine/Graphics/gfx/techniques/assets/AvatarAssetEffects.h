// The four effects of the items avatars wear, looked up by name by the avatar
// code: dull and metal, each opaque and transparent. The transparent metal
// effect registers no technique, so the items that use it are not drawn.
#pragma once

#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"

class AssetDullAvatarAssetEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetDullAvatarAssetEffect";
    Effect* Clone() override { return new AssetDullAvatarAssetEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetDullAvatarAssetTransparentEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetDullAvatarAssetTransparentEffect";
    Effect* Clone() override { return new AssetDullAvatarAssetTransparentEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetMetalAvatarAssetEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetMetalAvatarAssetEffect";
    Effect* Clone() override { return new AssetMetalAvatarAssetEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetMetalAvatarAssetTransparentEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetMetalAvatarAssetTransparentEffect";
    Effect* Clone() override { return new AssetMetalAvatarAssetTransparentEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override {}
};
