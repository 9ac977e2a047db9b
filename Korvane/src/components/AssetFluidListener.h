// Gives asset instances whose definition carries a "FluidEmitter" type
// element a fluid and a debris emitter, fed from the sampled volume of the
// asset's first model, and hands the particle counts to the sound system
// every frame. Nothing is emitted or simulated while the physics engine's
// fluids are off.
#pragma once

#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Korvane/components/AssetFluidListenerShared.h"

class AssetFluidEmitterCombound;
class FluidParticleSystem;
struct AssetVolumeDef;

class AssetFluidListener : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "FluidEmitter";
    static constexpr const char* kParticleCountParameter = "CURRENT_PARTICLE_COUNT";
    static constexpr const char* kDebrisCountParameter = "CURRENT_DEBRIS_COUNT";

    AssetFluidListener();
    ~AssetFluidListener() override;
    AssetFluidListener(const AssetFluidListener&) = delete;
    AssetFluidListener& operator=(const AssetFluidListener&) = delete;

    const char* getComponentName() const override { return kComponentName; }
    void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) override {
        (void)base;
        (void)params;
    }
    void onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params, uint32_t index) override {
        (void)index;
        onRegisterComponentDefinition(base, params);
    }
    // Always true; an instance whose model has no volume gets no emitters.
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // False when the instance has no emitters here.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override;
    // The particles are drawn with the asset entity's render pass.
    void render() override { shared_.render(); }

    static void resetAllAssets() {}

    // The emitters stop feeding the system, which is going away.
    void forgetSystem(const FluidParticleSystem* system);
    const std::vector<AssetFluidEmitterCombound*>& getEmitterGroups() const { return emitter_groups_; }
    AssetFluidListenerShared& getShared() { return shared_; }

private:
    // The sampled volume of the base's first model, from the table, the cache or sampled now; null without one.
    AssetVolumeDef* registerVolumeDefForBase(AssetBase* base);
    void deleteGroup(size_t index);

    std::vector<AssetFluidEmitterCombound*> emitter_groups_;
    AssetFluidListenerShared shared_;
};
