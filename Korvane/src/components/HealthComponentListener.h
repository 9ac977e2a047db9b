// Gives asset instances whose definition carries a "HealthComponent" type
// element a bullet target linked to two of the instance's animations. The
// targets live in their instances' component lists; the listener keeps none.
#pragma once

#include "Asset/AssetComponentListener.h"

class HealthComponentListener : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "HealthComponent";
    static constexpr float kDefaultHealth = 40.0f;
    static constexpr float kDefaultResetSeconds = 20.0f;

    static AssetComponentListener* createInstance() { return new HealthComponentListener(); }

    const char* getComponentName() const override { return kComponentName; }
    // The animation components must be on the instance already: their listener is registered first.
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // The targets go with their instances.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override {
        (void)instance;
        return true;
    }
    void onReleaseComponentsFromLevel() override {}
    // The instances drive their targets.
    void update(float frameTimeMs) override { (void)frameTimeMs; }
};
