// Turns the G-buffer of a deferred view into a lit image. While the scene
// records a camera's deferred colour job the engine packs the lights that
// touch the camera into the frame's record lists and queues one draw per
// light effect between an opening and a closing pass; when the job plays
// back, the opening pass publishes the G-buffer and draws the sun (or the
// camera or ambient light), the light effects add their lights, and the
// closing pass composites the accumulated light into the scene target.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Technique.h"
#include "Renderer/ViewportDesc.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/gfx/DeferredLightRecords.h"
#include "Graphics/gfx/GBufferStencil.h"
#include "Graphics/gfx/Light.h"

class Effect;
class LightingEffect;

// The identifier a material writes into the G-buffer (colour 0 alpha).
float deferredMaterialId(const std::string& material);

// Opens the lighting pass of a deferred view (stage 20).
class PreDeferredShadingTechnique : public Technique {
public:
    static constexpr const char* kName = "PreDeferredShadingTechnique";
    PreDeferredShadingTechnique() : Technique(QS_MEDIUM, kPriority, TS_PRE_DEFERRED) {}
    void Init() override {}
    void Begin() override;
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

private:
    static constexpr int kPriority = 10;
};

// Closes it and composites the light (stage 22).
class PostDeferredShadingTechnique : public Technique {
public:
    static constexpr const char* kName = "PostDeferredShadingTechnique";
    PostDeferredShadingTechnique() : Technique(QS_MEDIUM, kPriority, TS_POST_DEFERRED) {}
    void Init() override {}
    void Begin() override;
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

private:
    static constexpr int kPriority = 10;
};

class DeferredLightingEngine : public AbstractEntity {
public:
    // The light effects the engine draws with, in lookup order.
    enum LightEffectSlot {
        EFFECT_DIRECTIONAL,
        EFFECT_SPOT,
        EFFECT_SPOT_SHADOW,
        EFFECT_POINT,
        EFFECT_CAMERA_POINT,
        EFFECT_AMBIENT,
        EFFECT_SPOT_CONE,
        EFFECT_HEMISPHERE,
        EFFECT_AMBIENT_BLOB,
        EFFECT_SHADOW_DEBUG,
        EFFECT_CYLINDER,
        EFFECT_AMBIENT_BLOB_CYLINDER,
        EFFECT_VOLUME_POINT,
        EFFECT_LIGHT_PROBE,
        NUM_EFFECTS
    };
    static const char* const kEffectNames[NUM_EFFECTS];

    static constexpr const char* kLinearDepthEffect = "LinearDepthPostEffect";
    static constexpr const char* kCompositeEffect = "DefaultPostEffect";
    static constexpr const char* kSpotShadowTargetName = "spot_light_shadow_map_";
    static constexpr uint32_t kSpotShadowMapSize = 724;
    static constexpr int kSpotShadowMaps = 4;
    static constexpr float kCameraLightRadius = 10000.0f;
    // The colour index of the scene target that accumulates the light.
    static constexpr int kAccumulationIndex = 3;
    // A view over the whole target takes the lit picture by trading the accumulation into texture 0. Off, every
    // view copies it there and the accumulation keeps the lit scene until the next frame's clear, for a tool that
    // reads it after the frame.
    static inline bool trade_lit_picture_ = true;
    // Queued by the closing pass after the composite.
    static constexpr int kPreFogStage = TS_PREFOG;
    // Entity stage: inside every deferred job's content, so each camera reaches the engine.
    static constexpr int kRenderStage = 1;

    DeferredLightingEngine();
    ~DeferredLightingEngine() override;

    ENTITY_TYPE_OPERATIONS(DeferredLightingEngine)

    void Init(const char* argument) override;
    // Init's work; false when the spot-light shadow target cannot be created.
    bool initialise();
    void Render() override {}
    void RenderDepth() override {}
    void FrameMove(const FrameContext&) override {}
    // Once a frame: the next deferred camera starts the record lists again.
    void FrameMoveNoPhysic(const FrameContext&) override { reset_light_lists_ = true; }
    void UpdateFromCamera(const AbstractCamera* camera) override;

    const Point4D* getPointLightData() const { return records_.getData(DeferredLightRecords::POINT_LIGHTS); }
    const Point4D* getSpotLightData() const { return records_.getData(DeferredLightRecords::SPOT_LIGHTS); }
    const Point4D* getSpotConeData() const { return records_.getData(DeferredLightRecords::SPOT_CONES); }
    const Point4D* getSpotLightExtraData() const { return records_.getData(DeferredLightRecords::SHADOW_SPOT_LIGHTS); }
    const Point4D* getShadowSpotConeData() const { return records_.getData(DeferredLightRecords::SHADOW_SPOT_CONES); }
    const Point4D* getHemisphereLightData() const { return records_.getData(DeferredLightRecords::HEMISPHERE_LIGHTS); }
    const Point4D* getAmbientBlobLightData() const { return records_.getData(DeferredLightRecords::AMBIENT_BLOBS); }
    const Point4D* getCylinderLightData() const { return records_.getData(DeferredLightRecords::CYLINDER_LIGHTS); }
    const Point4D* getAmbientBlobCylinderLightData() const {
        return records_.getData(DeferredLightRecords::AMBIENT_BLOB_CYLINDERS);
    }
    const Point4D* getVolumePointLightData() const {
        return records_.getData(DeferredLightRecords::VOLUME_POINT_LIGHTS);
    }
    const Point4D* getLightProbeData() const { return records_.getData(DeferredLightRecords::LIGHT_PROBES); }
    const DeferredLightRecords& getRecords() const { return records_; }
    // Shadowed spot lights never get a shadow map here, so this stays empty.
    const std::vector<LightShadowData>& getSpotShadowRecords() const { return spot_shadow_records_; }
    const std::vector<ref_ptr<Light>>& getInvolvedLights() const { return involved_lights_; }
    void getSpotLightShadowMap(ref_ptr<Texture2>& out, int n) const;
    ref_ptr<AbstractRenderTarget> getSpotShadowTarget() const { return spot_shadow_target_; }
    LightingEffect* getLightEffect(LightEffectSlot slot) const;
    PointLight* getCameraLight() const { return camera_light_.get(); }
    DirectionalLight* getSunLight() const { return sun_light_.get(); }

    // The engine whose passes are playing back; the last one initialised.
    static DeferredLightingEngine* current() { return current_; }

    // The pass bodies of the two techniques.
    void openLightingPass();
    void closeLightingPass();

    // The deferred environment-map pass clears it while it renders its faces.
    bool volume_test_enabled_ = true;

private:
    void lookUpEffects();
    Technique* passTechnique(const char* name) const;
    void queueBlock(LightEffectSlot slot, const DeferredLightRecords::Block& block, float secondParam,
                    float thirdParam);
    // The sun, camera or ambient light over the whole target, or over one part of it.
    void drawWholeScreenLight(std::optional<gbuffer_stencil::Part> part = std::nullopt);

    DeferredLightRecords records_;
    std::vector<LightShadowData> spot_shadow_records_;
    std::vector<ref_ptr<Light>> involved_lights_;
    ViewportDesc saved_viewport_{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    ref_ptr<PointLight> camera_light_;
    ref_ptr<DirectionalLight> sun_light_;
    std::array<Effect*, NUM_EFFECTS> effects_{};
    uint32_t effects_generation_ = 0;
    ref_ptr<AbstractRenderTarget> spot_shadow_target_;
    // The scene target of the pass that is open.
    ref_ptr<AbstractRenderTarget> pass_target_;
    bool reset_light_lists_ = true;
    bool initialised_ = false;

    static inline DeferredLightingEngine* current_ = nullptr;
};
