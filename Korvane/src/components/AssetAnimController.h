// The listener of the "AssetAnimController" component: one animation
// component per TYPE element of that name on each instance, read from the
// element's parameters, kept in creation order and updated every frame
// under the audio lock.
#pragma once

#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/components/AnimationComponentInstance.h"

class AssetAnimController : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "AssetAnimController";

    // Joins the global controller, which is made with the first listener.
    AssetAnimController();
    // Leaves the global controller, which goes with the last listener.
    ~AssetAnimController() override;
    AssetAnimController(const AssetAnimController&) = delete;
    AssetAnimController& operator=(const AssetAnimController&) = delete;

    const char* getComponentName() const override { return kComponentName; }
    // The models of the base load their animations.
    void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) override;
    // The index-th animation of the base is read again; an index past them adds one animation to each instance
    // per animation it has of the base.
    void onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params, uint32_t index) override;
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // The instance's animations are let go and told so: they never touch the instance again.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override;

    static void readAnimDescFromParams(const ComponentParamList& params, AnimationComponentInstance::AnimDesc& desc);

    // The animations that start with the game scene begin to play, without a time reset.
    void beginGameScene();
    // Every animation that is not idle is stopped.
    void resetAllAnims();
    const std::vector<ref_ptr<AnimationComponentInstance>>& getAllRegisteredAnims() const { return anims_; }

private:
    static void loadAnimationsOf(AssetBase* base);

    std::vector<ref_ptr<AnimationComponentInstance>> anims_;
};
