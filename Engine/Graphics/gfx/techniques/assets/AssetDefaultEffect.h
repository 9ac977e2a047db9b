// The default asset effect and its two thin variants. Asset effect families
// derive from AssetDefaultEffect and override Clone, GetName and
// DefineTechniques.
#pragma once

#include "Renderer/Effect.h"

class AssetDefaultEffect : public Effect {
public:
    // Position, Normal, TexCoord set 0, BLENDWEIGHT and MatrixIndex.
    static constexpr uint32_t kComponentMask = 0xA13;
    static constexpr const char* kName = "AssetDefaultEffect";

    AssetDefaultEffect() : Effect(kComponentMask) {}
    Effect* Clone() override { return new AssetDefaultEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetDefaultLowEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetDefaultLowEffect";

    Effect* Clone() override { return new AssetDefaultLowEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetDummyEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetDummyEffect";

    Effect* Clone() override { return new AssetDummyEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// An asset effect of the default base that only names itself and defines its own techniques: the form most
// families' effects take.
#define TARVISK_ASSET_EFFECT(Class)                            \
    class Class : public AssetDefaultEffect {                  \
    public:                                                    \
        static constexpr const char* kName = #Class;           \
        Effect* Clone() override { return new Class(); }       \
        const char* GetName() const override { return kName; } \
        void DefineTechniques() override;                      \
    };
