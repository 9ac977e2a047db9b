/*
 * Turns component definitions into collectables and answers questions about them by scanning one
 * list in creation order. Each collectable holds its own collected state, so the totals are
 * counted afresh on each call and follow picks and respawns without bookkeeping here. Only the sub
 * ID counters are stored per kind.
 */
#include "Korvane/components/CollectableManager.h"

#include <algorithm>
#include <utility>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"

CollectableManager::CollectableManager(const std::string& componentName)
    : component_name_(componentName), counters_(CT_COUNT, 0) {}

CollectableManager::~CollectableManager() = default;

// The match is exact and case-sensitive: "2x" gives CT_MULTIPLY_2X, while "2X" falls through to
// the skull. Each result is below CT_COUNT, which lets onCreateComponent use it as an index into
// the counters unchecked.
int32_t CollectableManager::kindFromAction(const std::string& action) {
    static const std::pair<const char*, CollectableType> kActions[] = {
        {"SKULL", CT_SKULL},   {"ORB_COIN", CT_ORB_COIN},   {"MINE", CT_MINE},      {"BOOST", CT_BOOST},
        {"ONFIRE", CT_ONFIRE}, {"2x", CT_MULTIPLY_2X},      {"3x", CT_MULTIPLY_3X}, {"TIME_FREEZE", CT_TIME_FREEZE},
        {"TASK", CT_TASK},     {"BLUEPRINT", CT_BLUEPRINT},
    };
    for (const auto& [name, kind] : kActions)
        if (action == name) return kind;
    return CT_SKULL;
}

bool CollectableManager::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                           ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    if (!instance) return false;
    if (AssetBase* base = instance->getAssetBase().get()) {
        // Both settings go to the asset base, not to this instance alone.
        base->setTrigger(true);
        base->setPhysicSyncEnabled(false);
    }
    std::string action;
    float respawn = 0.0f;
    getParamValueFromKey(params, "action", action);
    getParamValueFromKey(params, "respawntime", respawn);
    const int32_t kind = kindFromAction(action);
    // Sub IDs start at 1, while the ID is the list size before insertion and so starts at 0. If
    // the fifth collectable in the list is the third coin made, it gets ID 4 and sub ID 3.
    const int32_t subId = ++counters_[kind];
    collectables_.push_back(ref_ptr<Collectable>(
        new Collectable(getNumCollectables(), subId, kind, ref_ptr<AssetInstance>(instance), respawn, params)));
    return true;
}

bool CollectableManager::onReleaseComponentsFromInstance(AssetInstance* instance) {
    const auto it = std::find_if(collectables_.begin(), collectables_.end(), [instance](const ref_ptr<Collectable>& c) {
        return c->getAssetInstance().get() == instance;
    });
    if (it == collectables_.end()) return false;
    // Later entries move down one place, so positions used with getCollectableOfType can shift,
    // while the stored IDs stay the same.
    collectables_.erase(it);
    return true;
}

void CollectableManager::update(float frameTimeMs) {
    // An update must not add or remove collectables here, as that would invalidate the loop's
    // iterator.
    for (const ref_ptr<Collectable>& c : collectables_) c->update(frameTimeMs);
}

int32_t CollectableManager::getNumCollectables(int32_t kind) const {
    return static_cast<int32_t>(
        std::count_if(collectables_.begin(), collectables_.end(),
                      [kind](const ref_ptr<Collectable>& c) { return c->getSubType() == kind; }));
}

Collectable* CollectableManager::getCollectableOfType(int32_t n, int32_t kind) const {
    for (const ref_ptr<Collectable>& c : collectables_) {
        if (c->getSubType() != kind) continue;
        // Only matches count down: with n = 1 the first match lowers it to 0 and the second is
        // returned. A negative n never reaches 0 and gives null.
        if (n-- == 0) return c.get();
    }
    return nullptr;
}

// Collected means disabled at this moment, so a collectable that respawns leaves the count and
// isAllCollected can turn false again.
int32_t CollectableManager::getNumCollectedCollectables(int32_t kind) const {
    return static_cast<int32_t>(
        std::count_if(collectables_.begin(), collectables_.end(),
                      [kind](const ref_ptr<Collectable>& c) { return c->getSubType() == kind && !c->isEnabled(); }));
}

bool CollectableManager::isAllCollected(int32_t kind) const {
    return getNumCollectedCollectables(kind) == getNumCollectables(kind);
}
