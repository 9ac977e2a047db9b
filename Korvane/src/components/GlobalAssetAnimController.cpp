/*
 * Keeps a list of the animation listeners and carries each scene-wide or per-file request to the
 * animation components they hold. Constructing an object makes it both the singleton and the hook
 * behind InstanceAnimationControl, and destruction undoes both. Requests by file name or for the
 * whole scene walk listeners and then their components, while requests for one instance walk that
 * instance's own component list. The play and stop calls are thin wrappers that choose a pair of
 * states for the two filtered setters.
 */
#include "Korvane/components/GlobalAssetAnimController.h"

#include <algorithm>

#include "Asset/AssetInstance.h"
#include "Korvane/components/AssetAnimController.h"

using Anim = AnimationComponentInstance;

GlobalAssetAnimController::GlobalAssetAnimController() {
    this_ = this;
    InstanceAnimationControl::setInstance(this);
}

GlobalAssetAnimController::~GlobalAssetAnimController() {
    // Each pointer is cleared only while it still names this object, so destroying an older
    // controller leaves a newer one installed.
    if (this_ == this) this_ = nullptr;
    if (InstanceAnimationControl::getInstance() == this) InstanceAnimationControl::setInstance(nullptr);
}

bool GlobalAssetAnimController::registerAssetAnimController(AssetAnimController* controller) {
    controllers_.push_back(controller);
    return false;
}

bool GlobalAssetAnimController::unregisterAssetAnimController(AssetAnimController* controller) {
    // A controller that was never registered changes nothing, and the result still tells whether
    // the list is empty.
    controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), controller), controllers_.end());
    return controllers_.empty();
}

void GlobalAssetAnimController::beginGameScene() {
    for (AssetAnimController* controller : controllers_) {
        for (const ref_ptr<Anim>& anim : controller->getAllRegisteredAnims()) {
            // Components with another starting method are left as they are.
            if (anim->getAnimDesc().starting_method_ == Anim::kStartWithScene)
                anim->setCurrentAnimState(Anim::ANIM_PLAYING, false);
        }
    }
}

void GlobalAssetAnimController::resetAllAnims() {
    for (AssetAnimController* controller : controllers_) {
        for (const ref_ptr<Anim>& anim : controller->getAllRegisteredAnims()) {
            // Idle components are skipped, since they have nothing to stop.
            if (anim->getCurrentAnimState() != Anim::ANIM_IDLE) anim->setCurrentAnimState(Anim::ANIM_STOPPING, false);
        }
    }
}

void GlobalAssetAnimController::getAllRegisteredAnims(std::vector<ref_ptr<Anim>>& out) const {
    for (AssetAnimController* controller : controllers_) {
        const std::vector<ref_ptr<Anim>>& anims = controller->getAllRegisteredAnims();
        // Appends without clearing, so the caller's earlier entries stay in front.
        out.insert(out.end(), anims.begin(), anims.end());
    }
}

void GlobalAssetAnimController::setAnimsFromFileNameInStateToState(const std::string& fileName, AnimState newState,
                                                                   AnimState requiredState) {
    for (AssetAnimController* controller : controllers_) {
        for (const ref_ptr<Anim>& anim : controller->getAllRegisteredAnims()) {
            AssetInstance* instance = anim->getAssetInstance();
            // A component without an instance has no file to compare and is passed over; the name
            // must match exactly.
            if (!instance || instance->getBaseFileName() != fileName) continue;
            // The required state is checked for each component, so of two with the same file one
            // may change and the other stay.
            if (anim->getCurrentAnimState() == requiredState) anim->setCurrentAnimState(newState, false);
        }
    }
}

void GlobalAssetAnimController::setAnimsFromInstInStateToState(AssetInstance* instance, AnimState newState,
                                                               AnimState requiredState) {
    if (!instance) return;
    AnimationComponentCursor cursor(instance->getAllComponents());
    while (AssetComponent* component = cursor.nextAnimationComponent()) {
        // The cursor stops only at animation components, which is what the static cast relies on.
        auto* anim = static_cast<Anim*>(component);
        if (anim->getCurrentAnimState() == requiredState) anim->setCurrentAnimState(newState, false);
    }
}

void GlobalAssetAnimController::playAllIdleAnimsFromFileName(const std::string& fileName) {
    setAnimsFromFileNameInStateToState(fileName, Anim::ANIM_PLAYING, Anim::ANIM_IDLE);
}

void GlobalAssetAnimController::playAllIdleAnimsFromInst(AssetInstance* instance) {
    setAnimsFromInstInStateToState(instance, Anim::ANIM_PLAYING, Anim::ANIM_IDLE);
}

void GlobalAssetAnimController::stopAllPlayingAnimsFromFileName(const std::string& fileName) {
    setAnimsFromFileNameInStateToState(fileName, Anim::ANIM_STOPPING, Anim::ANIM_PLAYING);
}

void GlobalAssetAnimController::stopAllPlayingAnimsFromInst(AssetInstance* instance) {
    setAnimsFromInstInStateToState(instance, Anim::ANIM_STOPPING, Anim::ANIM_PLAYING);
}
