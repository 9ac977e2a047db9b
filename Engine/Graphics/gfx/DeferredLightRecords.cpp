/*
 * Sorts a camera's enabled lights by type into shared lists of four-float records and reports
 * where in each list that camera's block lies. For each light it appends, appendCamera works out
 * whether the eye is inside the light's volume and has the light write its own records with that
 * answer. Blocks of successive cameras follow one another until reset empties the lists, so a
 * returned start holds only until then.
 */
#include "Graphics/gfx/DeferredLightRecords.h"

#include "Kernel/AABB.h"
#include "Graphics/gfx/LightProbe.h"
#include "Graphics/gfx/SpotLight.h"

namespace {

// Indexed by List, so the order must follow the enum: 2 for POINT_LIGHTS, 9 for LIGHT_PROBES.
constexpr uint32_t kRecordsPerLight[DeferredLightRecords::NUM_LISTS] = {2, 6, 1, 6, 1, 3, 2, 5, 5, 3, 9};

// With a near plane of 0.1 and a radius of 10 the limit is 0.3 + 11 = 11.3: an eye 11 away is
// inside, one 12 away is outside.
bool roundInside(const Point3D& eye, float nearPlane, const Light& light, float radius) {
    return DeferredLightRecords::kNearPlaneReach * nearPlane + DeferredLightRecords::kRadiusReach * radius >
           (eye - light.getPosition()).mag();
}

}  // namespace

uint32_t DeferredLightRecords::recordsPerLight(List list) { return kRecordsPerLight[list]; }

void DeferredLightRecords::reset() {
    for (std::vector<Point4D>& list : lists_) list.clear();
}

DeferredLightRecords::CameraBlocks DeferredLightRecords::appendCamera(const Point3D& eye, float nearPlane,
                                                                      const std::vector<ref_ptr<Light>>& lights) {
    CameraBlocks blocks;
    // Starts are taken before anything is appended and count records, not lights: after an earlier
    // camera's three point lights of 2 records each, this block starts at 6.
    for (int i = 0; i < NUM_LISTS; ++i) blocks[i].start = static_cast<uint32_t>(lists_[i].size());
    auto append = [&](List list, Light& light, bool inside) {
        light.insertLightData(lists_[list], inside);
        ++blocks[list].count;
    };
    for (const ref_ptr<Light>& ref : lights) {
        Light* light = ref.get();
        if (!light || !light->isEnabled()) continue;
        const float reach = light->getFarDistance();
        switch (light->getType()) {
        case Light::LT_POINT: append(POINT_LIGHTS, *light, roundInside(eye, nearPlane, *light, reach)); break;
        case Light::LT_SPOT: {
            SpotLight* spot = static_cast<SpotLight*>(light);
            const bool inside =
                spot->getFrustum().SphereInFrustum(eye, kNearPlaneReach * nearPlane) != Frustum::CULL_OUTSIDE;
            // Both records of a spot light are appended in one step, so the nth cone of the block
            // belongs to its nth spot light.
            spot->insertConeLightData(lists_[SPOT_CONES]);
            ++blocks[SPOT_CONES].count;
            append(SPOT_LIGHTS, *light, inside);
            break;
        }
        case Light::LT_HEMISPHERE: append(HEMISPHERE_LIGHTS, *light, roundInside(eye, nearPlane, *light, reach)); break;
        case Light::LT_AMBIENT_BLOB: append(AMBIENT_BLOBS, *light, roundInside(eye, nearPlane, *light, reach)); break;
        case Light::LT_CYLINDER: append(CYLINDER_LIGHTS, *light, light->getBound().Contains(eye)); break;
        case Light::LT_AMBIENT_BLOB_CYLINDER:
            append(AMBIENT_BLOB_CYLINDERS, *light, roundInside(eye, nearPlane, *light, reach));
            break;
        case Light::LT_VOLUME_POINT:
            append(VOLUME_POINT_LIGHTS, *light, roundInside(eye, nearPlane, *light, reach));
            break;
        case Light::LT_LIGHT_PROBE: append(LIGHT_PROBES, *light, roundInside(eye, nearPlane, *light, reach)); break;
        default:
            // The sun is drawn by the lighting pass itself.
            break;
        }
    }
    return blocks;
}
