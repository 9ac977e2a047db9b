/*
 * Keeps a list of the vehicle models the base simulation has accepted, so that debug drawing can
 * walk them. Registration asks the base first and lists the model only on success; removal clears
 * the list first and then tells the base. The frame step is passed on in milliseconds. Debug
 * drawing only reads the PhysX vehicles and actors.
 */
#include "Vehicle/VehicleManager.h"

#include <algorithm>

#include "Kernel/Log.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"

using namespace physx;

VehicleManager::~VehicleManager() { vehicles_.clear(); }

void VehicleManager::Init(const char*) { open(); }

void VehicleManager::FrameMove(const FrameContext& frame) { frameMoveWithTime(frame.time_step_ms); }

bool VehicleManager::registerVehicle(ref_ptr<VehiclePhysicModel> model) {
    if (!VehicleSimulation::registerVehicle(model)) return false;
    vehicles_.push_back(model);
    return true;
}

bool VehicleManager::unregisterVehicle(ref_ptr<VehiclePhysicModel> model) {
    // Removes every entry equal to the model and does nothing if it is not listed. The by-value
    // parameter still holds a reference, so the model outlives the erase and reaches the base
    // call.
    vehicles_.erase(std::remove(vehicles_.begin(), vehicles_.end(), model), vehicles_.end());
    return VehicleSimulation::unregisterVehicle(model);
}

void VehicleManager::drawDebug() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!primitives) return;
    constexpr float kMarkSize = 0.05f;
    const auto point = [](const physx::PxVec3& v) { return Point3D(v.x, v.y, v.z); };
    for (const ref_ptr<VehiclePhysicModel>& model : vehicles_) {
        // A model may lack a vehicle, or a vehicle its actor; such entries are skipped.
        physx::PxVehicleWheels* vehicle = model ? model->getPxVehicle() : nullptr;
        physx::PxRigidDynamic* actor = vehicle ? vehicle->getRigidDynamicActor() : nullptr;
        if (!actor) continue;
        const physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        const physx::PxU32 wheels = sim.getNbWheels();
        // The chassis shape and one shape a wheel, however many wheels the car has.
        std::vector<physx::PxShape*> shapes(wheels + 1, nullptr);
        const physx::PxU32 got = actor->getShapes(shapes.data(), wheels + 1);
        const physx::PxTransform pose = actor->getGlobalPose();
        // Relies on shape 0 being the chassis and shape i + 1 belonging to wheel i. Writing the
        // test as i + 1 < got also copes with zero shapes, where got - 1 would wrap.
        for (physx::PxU32 i = 0; i + 1 < got; ++i) {
            const physx::PxTransform wheelPose = pose * shapes[i + 1]->getLocalPose();
            const physx::PxVehicleWheelData& data = sim.getWheelData(i);
            // Picks the outward direction, so the line lies on the wheel's outer face: a width of
            // 0.3 moves it 0.15 from the wheel's centre.
            const float side = sim.getWheelCentreOffset(i).x > 0.0f ? 1.0f : -1.0f;
            const physx::PxVec3 from =
                wheelPose.p + wheelPose.q.rotate(physx::PxVec3(1.0f, 0.0f, 0.0f)) * (data.mWidth * 0.5f * side);
            // A spoke from hub to rim along the wheel's own z axis; it turns with the shape's pose
            // and so makes the rotation visible.
            const physx::PxVec3 to = from + wheelPose.q.rotate(physx::PxVec3(0.0f, 0.0f, 1.0f)) * data.mRadius;
            renderer->drawLine(point(from), point(to), RGBA_float(1.0f, 0.0f, 1.0f, 1.0f));
        }
        const physx::PxVec3 centre = actor->getCMassLocalPose().p;
        for (physx::PxU32 i = 0; i < wheels; ++i) {
            // PhysX gives wheel offsets relative to the centre of mass, so that is added before
            // going to world space.
            const physx::PxVec3 p = pose.transform(centre + sim.getWheelCentreOffset(i));
            const physx::PxVec3 d = pose.q.rotate(sim.getSuspTravelDirection(i));
            primitives->drawAABB(AABB(point(p), kMarkSize, kMarkSize, kMarkSize), RGBA_float(1.0f, 1.0f, 0.0f, 1.0f),
                                 false);
            primitives->drawAABB(AABB(point(p), kMarkSize, kMarkSize, kMarkSize), RGBA_float(0.0f, 1.0f, 0.0f, 1.0f),
                                 false);
            // One radius along the suspension's travel from the wheel centre's rest position.
            primitives->drawAABB(AABB(point(p + d * sim.getWheelData(i).mRadius), kMarkSize, kMarkSize, kMarkSize),
                                 RGBA_float(0.0f, 1.0f, 0.5f, 1.0f), false);
        }
    }
}
