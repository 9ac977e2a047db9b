/*
 * Keeps the splitters of the breakable asset types and the breakable objects of their instances in
 * step with the asset system's callbacks. A type's definition has to be registered before its
 * instances are created, since a breakable object looks its splitter up through the live listener
 * while it is being constructed. Splitter pools and breakable objects refer to each other, so when
 * a single instance goes, its breakable is taken out of the pools before it leaves the list.
 */
#include "Korvane/components/BreakableListener.h"

#include <algorithm>

#include "Asset/AssetInstance.h"
#include "Korvane/components/BreakableObject.h"
#include "Korvane/components/SplitterBase.h"

BreakableListener::BreakableListener() { instance_ = this; }

BreakableListener::~BreakableListener() {
    // Pool entries and their owners hold each other; the owners let go so both are freed.
    for (const ref_ptr<BreakableObject>& breakable : breakables_)
        for (const ref_ptr<SplitterBase>& splitter : splitters_) splitter->forgetOwner(breakable.get());
    // A listener constructed later has already taken the pointer over, and destroying the older
    // one must not clear it.
    if (instance_ == this) instance_ = nullptr;
}

void BreakableListener::onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) {
    ref_ptr<SplitterBase> splitter(new SplitterBase(ref_ptr<AssetBase>(base)));
    splitter->readParams(base, params);
    splitters_.push_back(splitter);
}

void BreakableListener::onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params,
                                                     uint32_t index) {
    (void)index;
    for (ref_ptr<SplitterBase>& splitter : splitters_) {
        if (splitter->getAssetBase().get() != base) continue;
        ref_ptr<SplitterBase> rebuilt(new SplitterBase(ref_ptr<AssetBase>(base)));
        rebuilt->readParams(base, params);
        // The loop holds a reference to the slot, so this replaces the list entry itself and keeps
        // its position; the new splitter has read its parameters by then.
        splitter = rebuilt;
        return;
    }
}

bool BreakableListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                                          uint32_t version) {
    (void)params;
    (void)reader;
    (void)version;
    breakables_.push_back(ref_ptr<BreakableObject>(new BreakableObject(ref_ptr<AssetInstance>(instance))));
    return true;
}

bool BreakableListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    const auto it = std::find_if(breakables_.begin(), breakables_.end(), [instance](const ref_ptr<BreakableObject>& b) {
        return b->getAssetInstance().get() == instance;
    });
    if (it == breakables_.end()) return false;
    // A pool that still named the object would later re-enable an instance that has left its scene.
    for (const ref_ptr<SplitterBase>& splitter : splitters_) splitter->forgetOwner(it->get());
    // Erased last, because this may free the object that the pools were just asked to forget.
    breakables_.erase(it);
    return true;
}

void BreakableListener::onReleaseComponentsFromLevel() {
    // Has to come before the lists are cleared, as it walks both of them.
    restoreBreakables();
    breakables_.clear();
    splitters_.clear();
}

ref_ptr<SplitterBase> BreakableListener::findSplitter(const AssetBase* base) const {
    if (!base) return nullptr;
    for (const ref_ptr<SplitterBase>& splitter : splitters_)
        if (splitter->getAssetBase().get() == base) return splitter;
    return nullptr;
}

ref_ptr<SplitterBase> BreakableListener::findSplitter(const AssetInstance* instance) const {
    return instance ? findSplitter(instance->getAssetBase().get()) : nullptr;
}

void BreakableListener::restoreBreakables() {
    for (const ref_ptr<BreakableObject>& breakable : breakables_) {
        if (const ref_ptr<AssetInstance>& instance = breakable->getAssetInstance()) {
            instance->setEnabled(true, true);
            instance->resetPose();
        }
    }
    for (const ref_ptr<SplitterBase>& splitter : splitters_) splitter->resetPool();
}
