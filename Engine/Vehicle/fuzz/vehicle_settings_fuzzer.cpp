// Any settings text must build descriptions without fault, and whatever of
// them the vehicle SDK's data accepts must be finite, with positive radius,
// masses, inertia and springs; refusals go through the error callback.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FileIO/Settings.h"
#include "Vehicle/VehicleBase.h"
#include "VehiclePhysics/VehicleSimData.h"

namespace {
class CountingErrors : public physx::PxErrorCallback {
public:
    void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override { ++count; }
    int count = 0;
};
class PlainAllocator : public physx::PxAllocatorCallback {
public:
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size); }
    void deallocate(void* p) override { ::operator delete(p); }
};

bool positiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PlainAllocator allocator;
    static CountingErrors errors;
    static physx::PxFoundation* foundation = physx::PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    (void)foundation;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Include lines would reach the file system; they are not what is fuzzed.
    if (text.find("insert(") != std::string::npos) return 0;
    Settings tree;
    tree.loadFromString(text);
    VehiclePhysicModelDesc model = VehicleBase::createVehiclePhysicModelDesc(tree, "human");
    std::vector<VehicleWheelDesc> wheels = VehicleBase::createVehicleWheelDesc(tree);
    VehicleBase::createVehicleTriggerDesc(tree);
    VehicleBase::createVehicleControlDesc(tree);
    // No NaN or infinity read from the text reaches the descriptions the physics is built from.
    const Point3D& com = model.chassis_actor_desc.center_of_mass_offset;
    if (!std::isfinite(com.x) || !std::isfinite(com.y) || !std::isfinite(com.z) ||
        !std::isfinite(model.chassis_actor_desc.collision_mass) || !std::isfinite(model.engine_desc.ackermann_accuracy))
        std::abort();
    for (const VehicleWheelDesc& w : wheels) {
        const Point3D& at = w.initial_position;
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z) || !std::isfinite(w.radius) ||
            !std::isfinite(w.suspension_force_app_offset) || !std::isfinite(w.tire_force_app_offset))
            std::abort();
    }
    if (wheels.empty() || wheels.size() > 20) return 0;
    const physx::PxU32 n = static_cast<physx::PxU32>(wheels.size());
    physx::PxVehicleWheelsSimData* sim = physx::PxVehicleWheelsSimData::allocate(n);
    std::vector<Point3D> positions;
    for (physx::PxU32 i = 0; i < n; ++i) {
        fillVehicleWheelSimData(wheels[i], i, i + 1, model.chassis_actor_desc.collision_mass, n, Point3D(), *sim);
        positions.push_back(wheels[i].initial_position);
        const physx::PxVehicleWheelData& w = sim->getWheelData(i);
        const physx::PxVehicleSuspensionData& s = sim->getSuspensionData(i);
        // The data starts unset (radius 0); once a wheel was accepted its values must be sound.
        if (w.mRadius != 0.0f && (!positiveFinite(w.mRadius) || !positiveFinite(w.mMass) || !positiveFinite(w.mMOI))) {
            std::abort();
        }
        if (s.mSpringStrength != 0.0f && (!positiveFinite(s.mSpringStrength) || !positiveFinite(s.mSprungMass))) {
            std::abort();
        }
    }
    const physx::PxVehicleDriveSimData4W drive = makeVehicleDriveSimData(model.engine_desc, positions);
    if (!positiveFinite(drive.getEngineData().mMaxOmega) || drive.getGearsData().mNbRatios < 3 ||
        drive.getGearsData().mNbRatios > physx::PxVehicleGearsData::eGEARSRATIO_COUNT ||
        drive.getEngineData().mTorqueCurve.getNbDataPairs() == 0) {
        std::abort();
    }
    sim->free();
    return 0;
}
