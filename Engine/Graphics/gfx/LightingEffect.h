// The base of the deferred light effects: besides the draw commands an
// effect queues, a light effect can draw one light at once (the sun, the
// camera light, the ambient light) between beginLight and endLight, and
// carries a few auxiliary values for its technique.
#pragma once

#include <cstdint>
#include <utility>

#include "Kernel/ref_ptr.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Texture2.h"

class Light;

// The G-buffer of the lighting pass as the light techniques bind it: colour
// textures 0 to 2 and the depth of the scene target, published while the
// pass runs.
struct DeferredGBuffer {
    static inline ref_ptr<Texture2> gbuffer_texture_0;
    static inline ref_ptr<Texture2> gbuffer_texture_1;
    static inline ref_ptr<Texture2> gbuffer_texture_2;
    static inline ref_ptr<Texture2> gbuffer_depth_texture;
    static void release();
};

// The vertex components every light effect is built with.
constexpr uint32_t kLightComponentMask = 10;

class LightingEffect : public Effect {
public:
    explicit LightingEffect(uint32_t componentMask) : Effect(componentMask) {}

    // True, with the technique begun, when the effect has a supported
    // technique for the current technique type.
    virtual bool beginLight();
    virtual void fillLight();
    virtual void endLight();
    virtual void setAuxiliaryBlock(uint32_t first, uint32_t second, uint32_t third);
    virtual void setAuxiliaryTriple(uint32_t first, uint32_t second, uint32_t third);
    virtual std::pair<uint32_t, uint32_t> getAuxiliaryBlock(uint32_t& third) const;
    // The light an immediate draw lights; not owned.
    virtual void setLight(Light* light) { light_ = light; }
    virtual Light* getLight() const { return light_; }

protected:
    virtual const EffectParams& lightParams() const { return EffectParams::emtpy_params_; }

private:
    uint32_t auxiliary_[3] = {0, 0, 0};
    uint32_t triple_[3] = {0, 0, 0};
    Light* light_ = nullptr;
};

// The base of the light effects; on its own it draws the base light technique.
class DefaultLightingEffect : public LightingEffect {
public:
    DefaultLightingEffect() : LightingEffect(kLightComponentMask), params_(EffectParams::createEmptyEffectParams()) {}
    Effect* Clone() override { return new DefaultLightingEffect(); }
    const char* GetName() const override { return "DefaultLightingEffect"; }
    void DefineTechniques() override;

protected:
    const EffectParams& lightParams() const override { return params_; }

private:
    EffectParams params_;
};
