// The decals that weapon impacts leave on what they hit. Each decal lives for
// its lifetime, fades over the last fifth of it, and is drawn every frame as
// one draw command without geometry on one of the two decal effects: the
// textured one when the decal has a colour or a normal texture.
#pragma once

#include <cstddef>
#include <list>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/matrix_t.h"
#include "Core/Renderer/EffectParams.h"
#include "Engine/AbstractEntity.h"

class Effect;
class ManagedTexture2;

class ImpactEffectManager : public AbstractEntity {
public:
    static constexpr const char* kDecalEffect = "ImpactDecalEffect";
    static constexpr const char* kTexturedDecalEffect = "ImpactDecalTextureEffect";
    // The fraction of its lifetime after which a decal starts to fade.
    static constexpr float kFadeStart = 0.8f;
    // The fade then runs from 1 to 0 over the rest: 1 / (1 - kFadeStart).
    static constexpr float kFadeSlope = 5.0f;
    // Decals beyond this many replace the oldest.
    static constexpr std::size_t kMaxDecals = 256;

    struct Decal {
        Point3D position;
        Point3D normal;
        Point3D side;
        float radius = 0.0f;
        float lifetime = 0.0f;
        float age = 0.0f;
        ManagedTexture2* colour_texture = nullptr;
        ManagedTexture2* normal_texture = nullptr;
        // Kept with the decal: the draw command's matrix array points here.
        matrix_t model;
        matrix_t projection;
    };

    ImpactEffectManager() = default;
    ENTITY_TYPE_OPERATIONS(ImpactEffectManager)

    void Init(const char* argument) override;
    // Ages the decals by the frame time and drops the expired ones.
    void FrameMove() override;
    void Render() override;

    // False (and nothing added) for a non-positive radius or lifetime, or a
    // normal without length. The side vector is made perpendicular to it.
    bool addDecal(const Point3D& position, const Point3D& normal, const Point3D& side, float radius, float lifetime,
                  ManagedTexture2* colourTexture = nullptr, ManagedTexture2* normalTexture = nullptr);
    void advance(float milliseconds);
    void clear() { decals_.clear(); }
    std::size_t numDecals() const { return decals_.size(); }
    const std::list<Decal>& getDecals() const { return decals_; }

    Effect* getDecalEffect() const { return decal_effect_; }
    Effect* getTexturedDecalEffect() const { return textured_effect_; }

    // 1 until kFadeStart of the lifetime has passed, then the remaining
    // fraction times kFadeSlope.
    static float fadeFor(float age, float lifetime);
    // The draw parameters of one decal.
    static EffectParams decalParams(const Decal& decal);
    static bool isTextured(const Decal& decal) { return decal.colour_texture || decal.normal_texture; }

protected:
    ~ImpactEffectManager() override = default;

private:
    Effect* decal_effect_ = nullptr;
    Effect* textured_effect_ = nullptr;
    // A list: the matrices stay where they are while decals come and go.
    std::list<Decal> decals_;
};
