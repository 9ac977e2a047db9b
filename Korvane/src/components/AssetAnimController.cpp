/*
 * Keeps the animations of asset instances in one list, anims_, which every later step walks:
 * creation appends to it, a changed definition rereads entries of it, update advances them and
 * release removes them. The parameters of a component become an animation's description in
 * readAnimDescFromParams, both on creation and on a change. An animation is shared with its
 * instance and may outlive its place in the list, so it is detached from the instance before the
 * list lets it go.
 */
#include "Korvane/components/AssetAnimController.h"

#include <algorithm>

#include "Asset/AssetBase.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetInstance.h"
#include "Audio/SoundTools.h"
#include "Kernel/ByteReader.h"
#include "Korvane/components/GlobalAssetAnimController.h"

using Anim = AnimationComponentInstance;

AssetAnimController::AssetAnimController() {
    GlobalAssetAnimController* global = GlobalAssetAnimController::getInstance();
    if (!global) global = new GlobalAssetAnimController();
    global->registerAssetAnimController(this);
}

// The animations are detached first, because others may still hold references to them after the
// list is gone. The global controller is deleted only when unregistering reports true.
AssetAnimController::~AssetAnimController() {
    onReleaseComponentsFromLevel();
    GlobalAssetAnimController* global = GlobalAssetAnimController::getInstance();
    if (global && global->unregisterAssetAnimController(this)) delete global;
}

// The flag is set on a local copy of the elements, so it takes effect only through setM3DElements
// at the end. A null base or a base without a definition is left alone.
void AssetAnimController::loadAnimationsOf(AssetBase* base) {
    const ref_ptr<AssetDefinitionFile> definition = base ? base->getAssetDefinition() : nullptr;
    if (!definition) return;
    std::vector<AssetDefinitionFileElementM3D> levels = definition->getM3DElements();
    for (AssetDefinitionFileElementM3D& level : levels) level.load_animation_ = true;
    definition->setM3DElements(levels);
}

void AssetAnimController::onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) {
    (void)params;
    loadAnimationsOf(base);
}

void AssetAnimController::onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params,
                                                       uint32_t index) {
    loadAnimationsOf(base);
    // The index counts the elements of one definition, so it is counted per instance: each instance's index-th
    // animation of the base is read again, and an instance that has no such animation yet gets just that one.
    std::vector<AssetInstance*> instances;
    // The three vectors run in parallel: slot i holds an instance, how many of its animations were
    // seen so far, and the one that matched.
    std::vector<uint32_t> counts;
    std::vector<Anim*> matched;
    for (const ref_ptr<Anim>& anim : anims_) {
        AssetInstance* instance = anim->getAssetInstance();
        if (!instance || instance->getAssetBase().get() != base) continue;
        const auto it = std::find(instances.begin(), instances.end(), instance);
        size_t slot = static_cast<size_t>(it - instances.begin());
        if (it == instances.end()) {
            instances.push_back(instance);
            counts.push_back(0);
            matched.push_back(nullptr);
        }
        // The count is compared before it grows. With index 1, an instance's first animation
        // compares 0 and is passed over, the second compares 1 and is kept.
        if (counts[slot]++ == index) matched[slot] = anim.get();
    }
    // This waits until the walk over anims_ is done, because onCreateComponent appends to that
    // list and would invalidate the iterators of a running loop.
    for (size_t i = 0; i < instances.size(); ++i) {
        if (Anim* anim = matched[i]) {
            anim->resetAnim();
            anim->unloadAnimController();
            readAnimDescFromParams(params, anim->getAnimDesc());
        } else {
            ByteReader empty;
            onCreateComponent(instances[i], params, empty, 0);
        }
    }
}

bool AssetAnimController::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                            ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    if (!instance) return false;
    // The constructor leaves the parameters unread, so the description is filled here before the
    // sound is set up from it.
    ref_ptr<Anim> anim(new Anim(instance, params));
    readAnimDescFromParams(params, anim->getAnimDesc());
    anim->initAnimationSound();
    anims_.push_back(anim);
    instance->addComponent(anim.get());
    instance->prepareForLocalAnimation();
    return true;
}

bool AssetAnimController::onReleaseComponentsFromInstance(AssetInstance* instance) {
    bool removed = false;
    for (auto it = anims_.begin(); it != anims_.end();) {
        if ((*it)->getAssetInstance() == instance) {
            // Whoever still holds the animation (the instance, a trigger) finds it detached.
            (*it)->detachAssetInstance();
            // Erasing keeps the others in creation order, which the index count in
            // onChangedComponentDefinition relies on.
            it = anims_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

void AssetAnimController::onReleaseComponentsFromLevel() {
    for (const ref_ptr<Anim>& anim : anims_) anim->detachAssetInstance();
    anims_.clear();
}

void AssetAnimController::update(float frameTimeMs) {
    sound::SoundToolsLockScope lock;
    // A state switch may add or drop nothing here, but a copy keeps the walk safe whatever the sound does.
    const std::vector<ref_ptr<Anim>> copy = anims_;
    // The copy holds references too, so an animation released during the walk stays alive until
    // the walk ends.
    for (const ref_ptr<Anim>& anim : copy) anim->update(frameTimeMs);
}

void AssetAnimController::readAnimDescFromParams(const ComponentParamList& params, Anim::AnimDesc& desc) {
    // The three methods are read through a temporary that starts at 0: a missing key means loop, start with the
    // scene and restart, whatever the description held.
    int32_t method = 0;
    getParamValueFromKey(params, "starting_method_", method);
    desc.starting_method_ = method;
    method = 0;
    getParamValueFromKey(params, "ending_method_", method);
    desc.ending_method_ = method;
    method = 0;
    getParamValueFromKey(params, "play_method_", method);
    // Without the key an animation loops, although a fresh description says PLAY_PING_PONG.
    desc.play_method_ = static_cast<Anim::PlayMethod>(method);
    // From here the fields themselves are passed, so a missing key keeps what was there: the
    // default on creation, the earlier setting on a change.
    getParamValueFromKey(params, "pose_offset_", desc.pose_offset_);
    getParamValueFromKey(params, "lin_movement_", desc.lin_movement_);
    getParamValueFromKey(params, "lin_speed_", desc.lin_speed_);
    getParamValueFromKey(params, "ang_movement_", desc.ang_movement_);
    getParamValueFromKey(params, "ang_speed_", desc.ang_speed_);
    getParamValueFromKey(params, "use_rnd_offset_", desc.use_rnd_offset_);
    getParamValueFromKey(params, "start_frame_", desc.start_frame_);
    getParamValueFromKey(params, "end_frame_", desc.end_frame_);
    getParamValueFromKey(params, "identifier_", desc.identifier_);
    getParamValueFromKey(params, "asset_anim_group_name", desc.sound_group_name_);
    getParamValueFromKey(params, "asset_anim_event_name", desc.sound_event_name_);
    getParamValueFromKey(params, "sound_custom_property", desc.sound_custom_property_);
    getParamValueFromKey(params, "stop_sound_on_anim_end", desc.stop_sound_on_anim_end_);
    // Derived anew on each read, and both names are needed: a group without an event counts as no
    // sound.
    desc.has_sound_ = !desc.sound_group_name_.empty() && !desc.sound_event_name_.empty();
}

void AssetAnimController::beginGameScene() {
    for (const ref_ptr<Anim>& anim : anims_) {
        if (anim->getAnimDesc().starting_method_ != Anim::kStartWithScene) continue;
        sound::SoundToolsLockScope lock;
        // Held and stopping animations are switched to playing as well; one that already plays is
        // not switched again.
        if (anim->getCurrentAnimState() != Anim::ANIM_PLAYING) anim->setCurrentAnimState(Anim::ANIM_PLAYING, false);
    }
}

void AssetAnimController::resetAllAnims() {
    for (const ref_ptr<Anim>& anim : anims_) {
        if (anim->getCurrentAnimState() == Anim::ANIM_IDLE) continue;
        sound::SoundToolsLockScope lock;
        // Only playing and held animations get here, and they go to ANIM_STOPPING rather than
        // straight to ANIM_IDLE.
        if (anim->getCurrentAnimState() != Anim::ANIM_STOPPING) anim->setCurrentAnimState(Anim::ANIM_STOPPING, false);
    }
}
