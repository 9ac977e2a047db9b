/*
 * Creates path switches from component parameters, keeps them in lists by influence type, and
 * registers them on the AI paths they lie close to. For each switch, processPathMap asks the map
 * for the nodes whose boxes hold the switch's position, then measures the distance to the segment
 * ending at each node. Paths within the radius receive the switch through addInfluence, which
 * records its state at that moment.
 */
#include "Tarvisk/players/ai/AiPathInfluenceListener.h"

#include <algorithm>
#include <cmath>

#include "Asset/AssetInstance.h"
#include "Kernel/Log.h"
#include "Tarvisk/players/ai/AiPathMap.h"

// One list, for type 0. getAllPathSwitches indexes it without a check, so it must exist from the
// start.
AiPathInfluenceListener::AiPathInfluenceListener() : lists_(1) {}

bool AiPathInfluenceListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                                ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    int32_t type = AI_PATH_INFLUENCE_PATH_SWITCH;
    Point3D offset(0.0f, 0.0f, 0.0f);
    float radius = kDefaultRadius;
    getParamValueFromKey(params, "influence_type_", type);
    getParamValueFromKey(params, "relative_offset_", offset);
    getParamValueFromKey(params, "influence_rad", radius);
    ref_ptr<AiPathInfluenceAsset> asset(
        new AiPathInfluenceAsset(instance, static_cast<AiPathInfluenceType>(type), offset, radius));
    // The instance gets the component whatever its type; the check below only decides whether a
    // list holds it as well.
    if (instance) instance->addComponent(asset.get());
    // Only path switches have a list; other types have no meaning yet.
    if (type >= 0 && static_cast<size_t>(type) < lists_.size()) {
        lists_[static_cast<size_t>(type)].push_back(asset);
    } else {
        LOG_WARNING(Log::NO_NAME, "AI path influence of type " + std::to_string(type) + " is kept by no list");
    }
    return true;
}

bool AiPathInfluenceListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    for (AssetList& list : lists_) {
        // remove_if keeps the remaining switches in order, so creation order survives a release.
        // The instance is only compared by address, not used.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [instance](const ref_ptr<AiPathInfluenceAsset>& asset) {
                                      return asset->getAssetInstance() == instance;
                                  }),
                   list.end());
    }
    return true;
}

void AiPathInfluenceListener::onReleaseComponentsFromLevel() {
    // Only the inner lists are emptied. Clearing lists_ itself would take away the entry that
    // getAllPathSwitches relies on.
    for (AssetList& list : lists_) list.clear();
}

void AiPathInfluenceListener::processPathMap(AiPathMap& map) const {
    for (const ref_ptr<AiPathInfluenceAsset>& asset : getAllPathSwitches()) processPathMapPathSwitch(map, asset);
}

void AiPathInfluenceListener::processPathMapPathSwitch(AiPathMap& map, const ref_ptr<AiPathInfluenceAsset>& asset) {
    if (!asset) return;
    const Point3D pos = asset->getTestPos();
    std::vector<AiNodeData*> nodes;
    // The node boxes preselect the candidates: a segment whose box does not hold the position is
    // not measured, however large the switch's radius.
    if (!map.getNodesAtPosition(pos, nodes)) return;
    for (AiNodeData* node : nodes) {
        const int k = node->index_;
        AiPath* path = node->path_;
        // Node k stands for the segment from point k - 1 to point k, so node 0 has none and is
        // skipped.
        if (k <= 0 || !path || !path->getPath() || k >= path->getPath()->getNumControlPoints()) continue;
        const Point3D a = path->getPath()->getControlPoint(k - 1);
        const Point3D b = path->getPath()->getControlPoint(k);
        const Point3D ab = b - a;
        const float lengthSq = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
        // A segment of two equal points is the point itself.
        float t = 0.0f;
        if (lengthSq > 0.0f) {
            const Point3D ap = pos - a;
            // The position projected onto the segment, as a fraction held to its ends. For a = (0,
            // 0, 0), b = (10, 0, 0) and a position of (4, 0, 2), t is 40 / 100 = 0.4, the nearest
            // point is (4, 0, 0) and the distance is 2, which is within the default radius of 3.
            t = std::clamp((ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / lengthSq, 0.0f, 1.0f);
        }
        const Point3D q = a + ab * t;
        // Height does not count.
        const float distance = std::hypot(q.x - pos.x, q.z - pos.z);
        // A distance equal to the radius does not register. One switch may reach several nodes of
        // the same path; addInfluence then keeps it once, with the highest k.
        if (asset->getInfluenceRadius() > distance) path->addInfluence(asset, k);
    }
}
