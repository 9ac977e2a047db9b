// The base of the deferred light effects: besides the draw commands an
// effect queues, a light effect can draw one light at once (the sun, the
// camera light, the ambient light) between beginLighting and endLighting,
// and carries light data and parameters for its technique.
#pragma once

#include <cstdint>
#include <utility>

#include "Kernel/Point4D.h"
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
    // Packed light records handed to the effect: the first record and how many Point4D follow.
    using LightData = std::pair<const Point4D*, uint32_t>;

    explicit LightingEffect(uint32_t componentMask)
        : Effect(componentMask), light_effect_params_(EffectParams::createEmptyEffectParams()) {}

    // Draws one light at once (the sun, the camera light, the ambient light) with the technique of the
    // current technique type: true, with the technique begun, when there is one and it is supported.
    virtual bool beginLighting();
    // The technique's FillBuffer without a chunk, with the effect's own parameter block.
    virtual void renderLighting();
    virtual void endLighting();
    // Records and three values kept for the effect's technique; the effect reads none of them itself.
    virtual void setLightData(LightData data, int32_t value);
    virtual void setLightParams(int32_t first, int32_t second, int32_t third);
    virtual LightData getLightData(int32_t& value) const;
    // The light an immediate draw lights; not owned.
    virtual void setLight(Light* light) { light_ = light; }
    virtual Light* getLight() const { return light_; }

    const EffectParams& getLightEffectParams() const { return light_effect_params_; }
    void getLightParams(int32_t& first, int32_t& second, int32_t& third) const;

private:
    LightData light_data_{nullptr, 0};
    int32_t light_data_value_ = 0;
    int32_t light_params_[3] = {0, 0, 0};
    Light* light_ = nullptr;
    EffectParams light_effect_params_;
};

// The base of the light effects; on its own it draws the base light technique.
class DefaultLightingEffect : public LightingEffect {
public:
    DefaultLightingEffect() : LightingEffect(kLightComponentMask) {}
    Effect* Clone() override { return new DefaultLightingEffect(); }
    const char* GetName() const override { return "DefaultLightingEffect"; }
    void DefineTechniques() override;
};
