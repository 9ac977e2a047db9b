// Finds what holds an asset instance: the holder of that very instance, failing
// that the first holder of an instance with the same GUID. A level's asset file
// hands data back to a reloaded instance object, which only its GUID names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Asset/AssetInstance.h"

// instanceOf(holder) yields the holder's AssetInstance* (or null). The answer
// is the holder's position, -1 when none matches. Instances without a GUID
// match only themselves, so unnamed instances never take each other's data.
template <typename Holder, typename InstanceOf>
int findAssetInstanceHolder(const std::vector<Holder>& holders, const AssetInstance* instance, InstanceOf instanceOf) {
    if (!instance) return -1;
    for (size_t i = 0; i < holders.size(); ++i)
        if (instanceOf(holders[i]) == instance) return static_cast<int>(i);
    const std::string& guid = instance->getGUID();
    if (guid.empty()) return -1;
    for (size_t i = 0; i < holders.size(); ++i) {
        const AssetInstance* other = instanceOf(holders[i]);
        if (other && other->getGUID() == guid) return static_cast<int>(i);
    }
    return -1;
}
