// The one object that knows every animation listener and offers the game's
// operations over all animation components: start those that start with the
// game scene, reset all, and switch the animations of an instance or of an
// asset file from one state to another. It lives from the first listener's
// construction to the last one's destruction.
#pragma once

#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Korvane/components/AssetAnimationHooks.h"

class AssetAnimController;
class AssetInstance;

class GlobalAssetAnimController final : public InstanceAnimationControl {
public:
    using AnimState = AnimationComponentInstance::AnimState;

    // Installs itself as the instance animation control for as long as it lives.
    GlobalAssetAnimController();
    ~GlobalAssetAnimController();
    GlobalAssetAnimController(const GlobalAssetAnimController&) = delete;
    GlobalAssetAnimController& operator=(const GlobalAssetAnimController&) = delete;

    // Null while no animation listener exists.
    static GlobalAssetAnimController* getInstance() { return this_; }

    // Always false.
    bool registerAssetAnimController(AssetAnimController* controller);
    // Every occurrence; true when none is left.
    bool unregisterAssetAnimController(AssetAnimController* controller);
    const std::vector<AssetAnimController*>& getControllers() const { return controllers_; }

    void beginGameScene();
    void resetAllAnims();
    void getAllRegisteredAnims(std::vector<ref_ptr<AnimationComponentInstance>>& out) const;

    // The first state is the one to set, the second the one an animation must be in.
    void setAnimsFromFileNameInStateToState(const std::string& fileName, AnimState newState, AnimState requiredState);
    void setAnimsFromInstInStateToState(AssetInstance* instance, AnimState newState, AnimState requiredState);
    void playAllIdleAnimsFromFileName(const std::string& fileName);
    void playAllIdleAnimsFromInst(AssetInstance* instance);
    void stopAllPlayingAnimsFromFileName(const std::string& fileName);
    void stopAllPlayingAnimsFromInst(AssetInstance* instance);

    // The same, as the contact nodes ask for them.
    void playAllIdleAnimations(AssetInstance* instance) override { playAllIdleAnimsFromInst(instance); }
    void stopAllAnimations(AssetInstance* instance) override { stopAllPlayingAnimsFromInst(instance); }

private:
    static inline GlobalAssetAnimController* this_ = nullptr;
    std::vector<AssetAnimController*> controllers_;
};
