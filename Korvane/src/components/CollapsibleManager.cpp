/*
 * Owns the level's collapsibles and spreads named events among them. A collapsing target calls
 * back into sendEventToCollapsibles(), so the list may be walked again while an outer walk is
 * still under way; nothing reached from a collapse may therefore add or release a collapsible.
 * Each collapsible is given a plain pointer to this manager and is destroyed with it at the
 * latest.
 */
#include "Korvane/components/CollapsibleManager.h"

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // tolower is undefined for a negative char, hence the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

CollapsibleManager::~CollapsibleManager() { onReleaseComponentsFromLevel(); }

bool CollapsibleManager::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                           ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    if (!enabled_ || !instance) return false;
    std::string culling;
    getParamValueFromKey(params, "dynamic_culling", culling);
    // Set on the asset base, so it is not confined to this instance; a value other than exactly
    // "true" leaves the culling alone.
    if (culling == "true" && instance->getAssetBase()) instance->getAssetBase()->setStaticCulling(false);
    const int32_t index = static_cast<int32_t>(collapsibles_.size());
    collapsibles_.push_back(std::make_unique<Collapsible>(this, index, ref_ptr<AssetInstance>(instance), params));
    return true;
}

bool CollapsibleManager::onReleaseComponentsFromInstance(AssetInstance* instance) {
    for (auto it = collapsibles_.begin(); it != collapsibles_.end(); ++it) {
        if ((*it)->getAssetInstance().get() != instance) continue;
        collapsibles_.erase(it);
        return true;
    }
    return false;
}

void CollapsibleManager::onReleaseComponentsFromLevel() { collapsibles_.clear(); }

void CollapsibleManager::update(float frameTimeMs) {
    for (const std::unique_ptr<Collapsible>& collapsible : collapsibles_) collapsible->update(frameTimeMs);
}

Collapsible* CollapsibleManager::getCollapsibleFromEvent(const std::string& name) const {
    // Compares only the first break event and ignores case, whereas sendEventToCollapsibles()
    // compares all of them exactly: "Boom" finds "boom" here but does not collapse it there.
    for (const std::unique_ptr<Collapsible>& collapsible : collapsibles_)
        if (equalsIgnoringCase(collapsible->getBreakEvent(), name)) return collapsible.get();
    return nullptr;
}

void CollapsibleManager::sendEventToCollapsibles(const std::string& event) {
    for (const std::unique_ptr<Collapsible>& collapsible : collapsibles_) {
        const std::vector<std::string>& events = collapsible->getBreakEvents();
        bool named = false;
        bool looped = false;
        for (const std::string& own : events) {
            named = named || own == event;
            looped = looped || own == "start_looped";
        }
        if (named) collapsible->collapse();
        // Comes after the collapse, so for a target that lists both "start" and "start_looped" the
        // looped animation is started last.
        if (event == "start" && looped && collapsible->getAssetInstance())
            collapsible->getAssetInstance()->startAnimation(true, -1, -1, 0);
    }
}

void CollapsibleManager::killAllCollapsibles() {
    for (const std::unique_ptr<Collapsible>& collapsible : collapsibles_) collapsible->collapse();
}

void CollapsibleManager::resetCollapsibles() {
    for (const std::unique_ptr<Collapsible>& collapsible : collapsibles_) collapsible->reset();
}

std::vector<Collapsible*> CollapsibleManager::getAllCollapsible() const {
    std::vector<Collapsible*> out;
    // The pointers are borrowed and stay valid only until their collapsible is released.
    for (const std::unique_ptr<Collapsible>& collapsible : collapsibles_) out.push_back(collapsible.get());
    return out;
}
