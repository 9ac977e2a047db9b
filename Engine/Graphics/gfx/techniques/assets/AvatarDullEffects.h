// The dull (matte) avatar effects for bodies, shiny body parts and heads.
// Their forward techniques are never supported, so only the head's G-buffer
// technique and the depth techniques draw.
#pragma once

#include "Renderer/Effect.h"

// Common base that gives the dull effects one vertex layout. The subclasses add only a name, a
// Clone and their own DefineTechniques.
class AvatarDullEffectBase : public Effect {
public:
    // Position, TexCoord set 0, Normal, BLENDWEIGHT and MatrixIndex.
    static constexpr uint32_t kComponentMask = 0xA13;
    // 0xA13 sets bits 0, 1, 4, 9 and 11, one for each of the five components listed above.
    AvatarDullEffectBase() : Effect(kComponentMask) {}
};

class AvatarBodyDullEffect : public AvatarDullEffectBase {
public:
    static constexpr const char* kName = "AvatarBodyDullEffect";
    // Returns a newly built effect and copies nothing from this one, so state added to the class
    // later would have to be carried over here.
    Effect* Clone() override { return new AvatarBodyDullEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// Same as the opaque body effect except for the forward technique, which is built for stage 10
// instead of 7.
class AvatarBodyTransparentDullEffect : public AvatarDullEffectBase {
public:
    static constexpr const char* kName = "AvatarBodyTransparentDullEffect";
    Effect* Clone() override { return new AvatarBodyTransparentDullEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AvatarShinyBodyDullEffect : public AvatarDullEffectBase {
public:
    static constexpr const char* kName = "AvatarShinyBodyDullEffect";
    Effect* Clone() override { return new AvatarShinyBodyDullEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AvatarShinyBodyTransparentDullEffect : public AvatarDullEffectBase {
public:
    static constexpr const char* kName = "AvatarShinyBodyTransparentDullEffect";
    Effect* Clone() override { return new AvatarShinyBodyTransparentDullEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// Has no transparent counterpart, unlike the body and shiny body effects.
class AvatarHeadDullEffect : public AvatarDullEffectBase {
public:
    static constexpr const char* kName = "AvatarHeadDullEffect";
    Effect* Clone() override { return new AvatarHeadDullEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
