// The car's body contacts between two updates of its sound logic, by kind:
// what was touched, how hard and where. The logic owns and fills the record,
// the car points at it, the sound behaviours read it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"

struct SoundContactEntry {
    enum Region : int32_t { VCR_FRONT = 0, VCR_SIDE = 1, VCR_REAR = 2, VCR_UNDERBODY = 3, VCR_ROOF = 4, VCR_NONE = 5 };

    bool active = false;
    float intensity = 0.0f;
    int32_t soundMaterialId = -1;
    Point3D position{0.0f, 0.0f, 0.0f};
    int32_t horizontalRegion = VCR_NONE;
    int32_t verticalRegion = VCR_NONE;
    std::string assetEventGroup;
    std::string assetEventName;
    sound::FMOD_EventDefinition assetEventDefinition;

    // Back to no contact; the asset's event stays.
    void reset() {
        active = false;
        intensity = 0.0f;
        soundMaterialId = -1;
        position = Point3D(0.0f, 0.0f, 0.0f);
        horizontalRegion = VCR_NONE;
        verticalRegion = VCR_NONE;
    }
};

class SoundContact {
public:
    enum Kind : int32_t {
        GROUND = 0,
        CHASSIS = 1,
        OTHER_VEHICLE = 2,
        ROOF = 3,
        WHEELS_ON_TERRAIN = 10,
        WHEELS_ON_ASSET = 11
    };

    void reset() {
        for (auto& [kind, entry] : entries) entry.reset();
        assetContacts.clear();
    }
    const SoundContactEntry& getEntry(int32_t kind) const {
        const auto it = entries.find(kind);
        return it == entries.end() ? defaultEntry : it->second;
    }
    SoundContactEntry& entry(int32_t kind) { return entries[kind]; }

    std::map<int32_t, SoundContactEntry> entries;
    // Asset instance's unique sound id to its contact sound material.
    std::map<int32_t, int32_t> assetContacts;
    SoundContactEntry defaultEntry;
};
