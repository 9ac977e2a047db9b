/*
 * Runs the PhysX vehicle SDK for the registered cars. Opening it allocates the ray buffers, adds a
 * first surface and tyre type and subscribes to the physics substeps. The frame call then builds
 * or refreshes the friction table, and until that table exists the substeps do nothing. Each later
 * substep casts the suspension rays, updates the cars from them and finally notifies every car.
 * Changes to the surface and tyre lists only set a dirty flag, which the next frame call with a
 * car acts on.
 */
#include "VehiclePhysics/VehicleSimulation.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"

using namespace physx;

VehicleSimulation* VehicleSimulation::this_ = nullptr;

SuspensionQueryData* SuspensionQueryData::allocate(uint32_t wheels) {
    const size_t bytes = sizeof(SuspensionQueryData) + wheels * (sizeof(PxRaycastQueryResult) + sizeof(PxRaycastHit));
    void* block = ::operator new(bytes);
    auto* data = static_cast<SuspensionQueryData*>(block);
    // The results begin right behind the header and the hits right behind the last result, so this
    // layout must match the byte count above.
    auto* results = reinterpret_cast<PxRaycastQueryResult*>(data + 1);
    auto* hits = reinterpret_cast<PxRaycastHit*>(results + wheels);
    for (uint32_t i = 0; i < wheels; ++i) {
        // The block is raw memory, so each element has to be constructed in place before use.
        new (results + i) PxRaycastQueryResult();
        new (hits + i) PxRaycastHit();
    }
    data->raycast_results_ = results;
    data->raycast_hits_ = hits;
    data->pre_filter_shader_ = suspensionRaycastPreFilter;
    data->spu_pre_filter_shader_ = nullptr;
    data->spu_pre_filter_shader_size_ = 0;
    data->num_queries_ = wheels;
    return data;
}
// The header and both arrays are one block, so a single delete ends them all, along with the
// pointers into it.
void SuspensionQueryData::free(SuspensionQueryData* data) { ::operator delete(data); }

// A shape whose word 3 is 0xFFFF lets the ray pass, and any other value stops it. Shapes marked
// through setupVehicleShapeQueryFilterData are therefore never taken for ground.
PxQueryHitType::Enum suspensionRaycastPreFilter(PxFilterData, PxFilterData objectFilterData, const void*, PxU32,
                                                PxHitFlags&) {
    return objectFilterData.word3 == VehicleSimulation::UNDRIVABLE_SURFACE ? PxQueryHitType::eNONE
                                                                           : PxQueryHitType::eBLOCK;
}

// Only one manager drives the vehicles: a second one made while the first lives would take the cars' registrations
// although its Init cannot open the vehicle SDK again, so it stays out of the instance and says so.
VehicleSimulation::VehicleSimulation() {
    if (this_) {
        LOG_ERROR(Log::PHYSX, "VehicleManager: another vehicle manager exists, this one does not become the instance");
        return;
    }
    this_ = this;
}

VehicleSimulation::~VehicleSimulation() {
    // Unsubscribing comes first, so that no substep reaches a half-destroyed object. The physics
    // engine may already be gone by then.
    if (listening_ && PhysicEngine::getInstance()) PhysicEngine::getInstance()->removeOnSubstepListener(this);
    // The query data exists only after the SDK was opened, so it serves as the open mark. A
    // manager that never opened the SDK must not close it for the one that did.
    const bool opened = scene_query_data_ != nullptr;
    if (scene_query_data_) SuspensionQueryData::free(scene_query_data_);
    if (batch_query_) batch_query_->release();
    if (friction_pairs_) friction_pairs_->release();
    if (opened) PxCloseVehicleSDK();
    // Cleared before the lists below: a wheel state destroyed along with them then finds no
    // instance and does not call releaseTireType on a list being emptied.
    if (this_ == this) this_ = nullptr;
    surface_types_.clear();
    tire_types_.clear();
    dynamics_.clear();
}

void VehicleSimulation::open() {
    if (this_ != this) {
        LOG_ERROR(Log::PHYSX, "VehicleManager::Init: not the vehicle manager instance, nothing is opened");
        return;
    }
    if (!PhysicEngine::getScene() || !PhysicEngine::getSDK() || scene_query_data_) return;
    if (!PxInitVehicleSDK(*PhysicEngine::getSDK())) return;
    // Up is +y and forward is +z, the axis along which the Ackermann axle separation is measured.
    PxVehicleSetBasisVectors(PxVec3(0.0f, 1.0f, 0.0f), PxVec3(0.0f, 0.0f, 1.0f));
    PxVehicleSetUpdateMode(PxVehicleUpdateMode::eVELOCITY_CHANGE);
    scene_query_data_ = SuspensionQueryData::allocate(RAYCAST_WHEELS);
    // The friction table needs at least one surface and one tyre type, so one of each is made
    // here.
    createDriveableSurfaceType(PhysicEngine::getInstance()->getDefaultMaterial());
    createTireType(1.0f, 0.0f, 0.0f);
    PhysicEngine::getInstance()->addOnSubstepListener(this);
    listening_ = true;
}

void VehicleSimulation::frameMoveWithTime(float frameTimeMs) {
    if (dynamics_.empty() || frameTimeMs == 0.0f) return;
    if (pairs_dirty_) rebuildTireSurfacePairs();
    if (friction_pairs_) {
        // A tyre's friction follows the surface properties it currently holds, so it is written
        // again each frame. With on-road 1.0, off-road 0.6, off-road amount 0.5 and base 1.2 it is
        // (1.0 - 0.4 x 0.5) x 1.2 = 0.96. The tyre already accounts for the ground, so all surface
        // rows get the same value.
        for (uint32_t s = 0; s < surface_types_.size(); ++s) {
            for (uint32_t t = 0; t < tire_types_.size(); ++t) {
                if (tire_types_[t].valid()) friction_pairs_->setTypePairFriction(s, t, tire_types_[t]->getFriction());
            }
        }
    }
    for (ref_ptr<VehicleDynamics>& v : dynamics_) v->updateManaged(frameTimeMs);
}

void VehicleSimulation::rebuildTireSurfacePairs() {
    const uint32_t S = static_cast<uint32_t>(surface_types_.size());
    const uint32_t T = static_cast<uint32_t>(tire_types_.size());
    if (S >= 1 && T >= 1) {
        if (friction_pairs_) friction_pairs_->release();
        // The table is allocated for fixed counts, so a changed list needs a new one.
        friction_pairs_ = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(T, S);
        surface_type_ids_.assign(S, PxVehicleDrivableSurfaceType());
        std::vector<const PxMaterial*> materials;
        for (uint32_t s = 0; s < S; ++s) {
            // The surface number equals its index in surface_types_, which both friction loops
            // rely on. The materials are pushed in the same order, so setup pairs them correctly.
            surface_type_ids_[s].mType = s;
            materials.push_back(surface_types_[s]->material_->getPxMaterial());
        }
        friction_pairs_->setup(T, S, materials.data(), surface_type_ids_.data());
        for (uint32_t s = 0; s < S; ++s) {
            for (uint32_t t = 0; t < T; ++t) {
                if (tire_types_[t].valid()) friction_pairs_->setTypePairFriction(s, t, tire_types_[t]->getFriction());
            }
        }
    }
    pairs_dirty_ = false;
}

ref_ptr<VehicleDriveableSurfaceType> VehicleSimulation::createDriveableSurfaceType(ref_ptr<PhysicMaterial> material) {
    if (surface_types_.size() >= MAX_SURFACE_TYPES) return nullptr;
    if (!material.valid() || !material->getPxMaterial()) {
        LOG_ERROR(Log::PHYSX, "createDriveableSurfaceType: a drivable surface needs a physic material");
        return nullptr;
    }
    ref_ptr<VehicleDriveableSurfaceType> type = new VehicleDriveableSurfaceType(material);
    surface_types_.push_back(type);
    pairs_dirty_ = true;
    return type;
}

void VehicleSimulation::releaseDriveableSurfaceType(ref_ptr<VehicleDriveableSurfaceType> type) {
    auto it = std::find(surface_types_.begin(), surface_types_.end(), type);
    if (it == surface_types_.end()) return;
    // Later surfaces move down one index; the rebuild renumbers them all.
    surface_types_.erase(it);
    pairs_dirty_ = true;
}

ref_ptr<VehicleTireType> VehicleSimulation::createTireType(float baseFriction, float baseDamping, float offroadAmount) {
    // The id is the slot the tyre is about to take. It stays right because slots are never erased.
    ref_ptr<VehicleTireType> type =
        new VehicleTireType(baseFriction, baseDamping, offroadAmount, static_cast<int32_t>(tire_types_.size()));
    tire_types_.push_back(type);
    pairs_dirty_ = true;
    return type;
}

void VehicleSimulation::releaseTireType(ref_ptr<VehicleTireType> type) {
    // A null argument would otherwise match a slot emptied earlier and cause a needless rebuild.
    if (!type.valid()) return;
    // The slot is emptied rather than erased, so the other tyres keep their ids. After releasing 1
    // of 0, 1 and 2, the next tyre made gets 3.
    auto it = std::find(tire_types_.begin(), tire_types_.end(), type);
    if (it == tire_types_.end()) return;
    *it = nullptr;
    pairs_dirty_ = true;
}

bool VehicleSimulation::registerVehicle(ref_ptr<VehicleDynamics> model) {
    if (!model.valid()) {
        LOG_ERROR(Log::PHYSX, "registerVehicle: no vehicle model given");
        return false;
    }
    dynamics_.push_back(model);
    return true;
}

bool VehicleSimulation::unregisterVehicle(ref_ptr<VehicleDynamics> model) {
    const size_t before = dynamics_.size();
    // Removes every entry of the car, so one call is enough even if it was registered twice; false
    // means it was not listed.
    dynamics_.erase(std::remove(dynamics_.begin(), dynamics_.end(), model), dynamics_.end());
    return dynamics_.size() != before;
}

void VehicleSimulation::doSuspensionRaycasts() {
    // The query is made on the first substep that needs it and then reused; if creation fails, the
    // next substep tries again.
    if (!batch_query_) {
        PxScene* scene = PhysicEngine::getScene();
        if (!scene) return;
        PxBatchQueryDesc desc(RAYCAST_WHEELS, 0, 0);
        desc.queryMemory.userRaycastResultBuffer = scene_query_data_->raycast_results_;
        desc.queryMemory.userRaycastTouchBuffer = scene_query_data_->raycast_hits_;
        // Only the blocking hit of each ray is wanted, so no room is given for touches.
        desc.queryMemory.raycastTouchBufferSize = 0;
        desc.preFilterShader = scene_query_data_->pre_filter_shader_;
        batch_query_ = scene->createBatchQuery(desc);
        if (!batch_query_) return;
    }
    // Whole batches of 8 cars, each its four results, so any number of cars gets its rays.
    std::vector<PxVehicleWheels*> all;
    for (ref_ptr<VehicleDynamics>& v : dynamics_) {
        if (v->getPxVehicle()) all.push_back(v->getPxVehicle());
    }
    const size_t perBatch = RAYCAST_WHEELS / VehicleDynamics::WHEEL_COUNT;
    for (size_t first = 0; first < all.size(); first += perBatch) {
        // The last batch may be smaller: 20 cars go as 8, 8 and 4.
        const PxU32 count = static_cast<PxU32>(std::min(perBatch, all.size() - first));
        PxVehicleSuspensionRaycasts(batch_query_, count, all.data() + first, RAYCAST_WHEELS,
                                    scene_query_data_->raycast_results_);
    }
}

void VehicleSimulation::onSubstep(float seconds) {
    if (!friction_pairs_) return;
    // The rays go first because the updates below work from the suspension hits they find.
    doSuspensionRaycasts();
    PxScene* scene = PhysicEngine::getScene();
    if (scene) {
        std::vector<PxVehicleWheels*> batch;
        std::vector<PxVehicleWheelQueryResult> results;
        // Both lists are cleared together, since entry n of one belongs to entry n of the other.
        const auto flush = [&]() {
            if (batch.empty()) return;
            PxVehicleUpdates(seconds, scene->getGravity(), *friction_pairs_, static_cast<PxU32>(batch.size()),
                             batch.data(), results.data());
            batch.clear();
            results.clear();
        };
        for (ref_ptr<VehicleDynamics>& v : dynamics_) {
            PxVehicleWheels* vehicle = v->getPxVehicle();
            if (!vehicle || !v->isWheelSimEnabled()) continue;
            // A kinematic body is moved by its targets and not by forces, so the tyre and
            // suspension update is skipped.
            if (vehicle->getRigidDynamicActor()->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) continue;
            // Telemetry is recorded by a call that takes one car, so such a car is updated at once
            // and stays out of the batch.
            if (PxVehicleTelemetryData* telemetry = v->getPxTelemetry()) {
                PxVehicleUpdateSingleVehicleAndStoreTelemetryData(seconds, scene->getGravity(), *friction_pairs_,
                                                                  vehicle, v->getWheelQueryResults(), *telemetry);
                continue;
            }
            batch.push_back(vehicle);
            // The copied record still points to the car's own wheel results, so the SDK writes
            // there even after this list is cleared.
            results.push_back(*v->getWheelQueryResults());
            if (batch.size() == BATCH_VEHICLES) flush();
        }
        // Updates the remainder: of 10 cars, 8 went in the loop and 2 go here.
        flush();
    }
    // Runs after all updates and also reaches the cars skipped above.
    for (ref_ptr<VehicleDynamics>& v : dynamics_) v->OnPhysicSubstep(seconds);
}
