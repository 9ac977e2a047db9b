// The per-frame record lists the light techniques read: one list of
// four-float records per light type, filled camera by camera. Several
// cameras in one frame (split screen) append to the same lists, and each
// camera's draws name their own block by its start offset and light count.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/Light.h"

class DeferredLightRecords {
public:
    enum List {
        POINT_LIGHTS,
        SPOT_LIGHTS,
        SPOT_CONES,
        SHADOW_SPOT_LIGHTS,
        SHADOW_SPOT_CONES,
        HEMISPHERE_LIGHTS,
        AMBIENT_BLOBS,
        CYLINDER_LIGHTS,
        AMBIENT_BLOB_CYLINDERS,
        VOLUME_POINT_LIGHTS,
        LIGHT_PROBES,
        NUM_LISTS
    };
    // One camera's block in a list: where it starts (in records) and how many lights it holds.
    struct Block {
        uint32_t start = 0;
        uint32_t count = 0;
    };
    typedef std::array<Block, NUM_LISTS> CameraBlocks;

    // The camera is inside a round light's volume when it is nearer than
    // 3 x near plane + 1.1 x radius (strictly).
    static constexpr float kNearPlaneReach = 3.0f;
    static constexpr float kRadiusReach = 1.1f;

    // Empties every list, keeping its storage.
    void reset();
    // Appends the records of every enabled light for one camera.
    CameraBlocks appendCamera(const Point3D& cameraPosition, float nearPlane,
                              const std::vector<ref_ptr<Light>>& lights);

    // The first record of a list, null when it is empty.
    const Point4D* getData(List list) const { return lists_[list].empty() ? nullptr : lists_[list].data(); }
    uint32_t size(List list) const { return static_cast<uint32_t>(lists_[list].size()); }
    // The records one light of the list's type appends.
    static uint32_t recordsPerLight(List list);

    // The lists the light techniques read while the frame plays back; set by
    // the deferred renderer that owns them.
    static DeferredLightRecords* current() { return current_; }
    static void setCurrent(DeferredLightRecords* records) { current_ = records; }

private:
    std::array<std::vector<Point4D>, NUM_LISTS> lists_;
    static inline DeferredLightRecords* current_ = nullptr;
};
