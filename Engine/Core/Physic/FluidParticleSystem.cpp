/*
 * Mirrors a PhysX particle system or fluid in per-slot arrays, where a slot number is also the
 * PhysX particle index. Particles enter through addParticle and addParticles at once, or through
 * queueParticle and releaseParticle, which only note a request. stepParticleLifetimes then emits
 * the queued batch, reads positions and velocities back, ages the particles and releases the
 * finished ones. The free list ties these together: a slot leaves it when taken or reserved and
 * returns after its release. createPxParticleSystem must succeed first, since without a PhysX
 * object the adding and stepping calls do nothing.
 */
#include "Physic/FluidParticleSystem.h"

#include <algorithm>

#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"

using namespace physx;

namespace {
constexpr float kRestOffsetShare = 0.3f;  // of the particle size
constexpr float kGridSize = 10.0f;
static_assert(sizeof(Point3D) == sizeof(PxVec3), "points are passed to PhysX as they are");
}  // namespace

FluidParticleSystem::FluidParticleSystem(bool fluid)
    : PhysicModel(PHYT_Breakable, "FluidParticleSystem"), is_fluid_(fluid) {}

FluidParticleSystem::~FluidParticleSystem() { releasePxObject(); }

// The object is touched only while the SDK exists, because releasing the SDK ends the life of what
// it made. The pointer is cleared either way, so a second call does nothing.
void FluidParticleSystem::releasePxObject() {
    if (particle_system_ && PhysicEngine::getSDK()) particle_system_->release();
    particle_system_ = nullptr;
}

bool FluidParticleSystem::createPxParticleSystem(const PhysicParticleDesc& desc) {
    PhysicEngine* engine = PhysicEngine::getInstance();
    if (!engine || !engine->isFluidsEnabled()) return false;
    PxPhysics* sdk = PhysicEngine::getSDK();
    PxScene* scene = PhysicEngine::getScene();
    if (!sdk || !scene) {
        LOG_ERROR(Log::PHYSX, "FluidParticleSystem: no PhysX physics object or scene");
        return false;
    }
    releasePxObject();
    PxParticleBase* system = is_fluid_ ? static_cast<PxParticleBase*>(sdk->createParticleFluid(desc.max_particles))
                                       : static_cast<PxParticleBase*>(sdk->createParticleSystem(desc.max_particles));
    if (!system) return false;
    const float restOffset = kRestOffsetShare * desc.particle_size;
    // The settings come before addActor, since PhysX fixes some of them, such as the offsets and
    // the grid size, once the system is in a scene.
    system->setMaxMotionDistance(desc.max_motion_distance);
    system->setRestOffset(restOffset);
    // The contact offset has to exceed the rest offset. A particle size of 0.1 gives a rest offset
    // of 0.03 and a contact offset of 0.06.
    system->setContactOffset(2.0f * restOffset);
    system->setDamping(desc.damping);
    system->setRestitution(desc.restitution);
    system->setDynamicFriction(desc.dynamic_friction);
    // Without this flag PhysX offers no velocity buffer, and velocities_ would stay at zero.
    system->setParticleReadDataFlag(PxParticleReadDataFlag::eVELOCITY_BUFFER, true);
    system->setGridSize(kGridSize);
    if (is_fluid_) {
        auto* fluid = static_cast<PxParticleFluid*>(system);
        fluid->setRestParticleDistance(desc.particle_size);
        fluid->setViscosity(desc.viscosity);
        fluid->setStiffness(desc.stiffness);
    }
    scene->addActor(*system);
    particle_system_ = system;
    const uint32_t n = desc.max_particles;
    // All per-slot arrays get the same length, so the size of lifetimes_ serves as the capacity in
    // the adding methods.
    positions_.assign(n, Point3D());
    velocities_.assign(n, Point3D());
    lifetimes_.assign(n, 0.0f);
    particle_flags_.assign(n, 0);
    free_slots_.clear();
    // Filled downwards because slots are taken from the back: for n = 3 the list is 2, 1, 0 and
    // slot 0 goes first. Low slots keep the range that each step has to scan short.
    for (uint32_t i = n; i-- > 0;) free_slots_.push_back(i);
    live_count_ = 0;
    slot_range_ = 0;
    pending_ = PhysicParticleBuffer();
    pending_release_.clear();
    scene->setVisualizationParameter(PxVisualizationParameter::ePARTICLE_SYSTEM_POSITION, 1.0f);
    return true;
}

bool FluidParticleSystem::createInPhysX(uint32_t count, const uint32_t* slots, const Point3D* positions,
                                        const Point3D* velocities) {
    PxParticleCreationData data;
    data.numParticles = count;
    // The iterators point into the caller's arrays, so these must stay alive until createParticles
    // returns. The casts to PxVec3 rely on the size check at the top.
    data.indexBuffer = PxStrideIterator<const PxU32>(slots, sizeof(uint32_t));
    data.positionBuffer = PxStrideIterator<const PxVec3>(reinterpret_cast<const PxVec3*>(positions), sizeof(Point3D));
    data.velocityBuffer = PxStrideIterator<const PxVec3>(reinterpret_cast<const PxVec3*>(velocities), sizeof(Point3D));
    return particle_system_->createParticles(data);
}

int32_t FluidParticleSystem::addParticle(const Point3D* position, const Point3D* velocity, float lifetime) {
    if (!particle_system_ || !position || free_slots_.empty() || live_count_ >= lifetimes_.size()) return -1;
    const uint32_t slot = free_slots_.back();
    const Point3D v = velocity ? *velocity : Point3D();
    // The slot is popped only after PhysX accepts, so a refusal leaves the free list and the count
    // as they were.
    if (!createInPhysX(1, &slot, position, &v)) return -1;
    free_slots_.pop_back();
    lifetimes_[slot] = lifetime;
    ++live_count_;
    return static_cast<int32_t>(slot);
}

uint32_t FluidParticleSystem::addParticles(PhysicParticleBuffer& b) {
    if (!particle_system_) return 0;
    // The shortest array sets the batch: 5 positions, 5 velocities and 4 lifetimes give 4
    // particles.
    uint32_t n = static_cast<uint32_t>(std::min({b.positions.size(), b.velocities.size(), b.lifetimes.size()}));
    n = std::min<uint32_t>(n, static_cast<uint32_t>(lifetimes_.size()) - live_count_);
    // Indices named by the caller are used as given, as for the queued batch, whose slots
    // queueParticle already took. One index out of range refuses the whole batch before PhysX sees
    // it.
    if (!b.indices.empty()) {
        n = std::min<uint32_t>(n, static_cast<uint32_t>(b.indices.size()));
        for (uint32_t i = 0; i < n; ++i) {
            if (b.indices[i] >= lifetimes_.size()) return 0;
        }
    } else {
        n = std::min<uint32_t>(n, static_cast<uint32_t>(free_slots_.size()));
        b.indices.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            // Writing the chosen slots into the buffer also tells the caller which ones it got.
            b.indices[i] = free_slots_.back();
            free_slots_.pop_back();
        }
    }
    if (n == 0) return 0;
    if (!createInPhysX(n, b.indices.data(), b.positions.data(), b.velocities.data())) {
        for (uint32_t i = 0; i < n; ++i) free_slots_.push_back(b.indices[i]);
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i) lifetimes_[b.indices[i]] = b.lifetimes[i];
    live_count_ += n;
    return n;
}

int32_t FluidParticleSystem::queueParticle(const Point3D& position, const Point3D& velocity, float lifetime) {
    if (!particle_system_ || free_slots_.empty()) return -1;
    const uint32_t slot = free_slots_.back();
    // Reserved at once, so no later add can take the slot before the step creates the particle.
    free_slots_.pop_back();
    pending_.positions.push_back(position);
    pending_.velocities.push_back(velocity);
    pending_.lifetimes.push_back(lifetime);
    pending_.indices.push_back(slot);
    return static_cast<int32_t>(slot);
}

// Release waits for the next step. The flags are those the last step read, so a slot whose
// particle no step has seen yet is ignored.
void FluidParticleSystem::releaseParticle(uint32_t slot) {
    if (slot < particle_flags_.size() && (particle_flags_[slot] & PxParticleFlag::eVALID)) {
        if (std::find(pending_release_.begin(), pending_release_.end(), slot) == pending_release_.end()) {
            pending_release_.push_back(slot);
        }
    }
}

void FluidParticleSystem::stepParticleLifetimes(float elapsed) {
    if (!particle_system_) return;
    if (!pending_.positions.empty()) {
        const std::vector<uint32_t> reserved = pending_.indices;
        if (addParticles(pending_) < reserved.size()) {
            // A refused batch gives its reserved slots back.
            for (uint32_t slot : reserved) {
                // When PhysX refuses the batch, addParticles has already returned these slots; the
                // search keeps them from entering the list twice.
                if (std::find(free_slots_.begin(), free_slots_.end(), slot) == free_slots_.end()) {
                    free_slots_.push_back(slot);
                }
            }
        }
        pending_ = PhysicParticleBuffer();
    }
    // Both figures are counted afresh from what PhysX reports.
    live_count_ = 0;
    slot_range_ = 0;
    PxParticleReadData* rd = particle_system_->lockParticleReadData();
    if (!rd) return;
    std::vector<uint32_t> released;
    const uint32_t range = std::min<uint32_t>(rd->validParticleRange, static_cast<uint32_t>(particle_flags_.size()));
    for (uint32_t i = 0; i < range; ++i) {
        const PxParticleFlags f = rd->flagsBuffer.isValid() ? rd->flagsBuffer[i] : 0;
        particle_flags_[i] = f;
        if ((f & PxParticleFlag::eVALID) == 0) {
            particle_flags_[i] = 0;
            continue;
        }
        const bool lost =
            (f & (PxParticleFlag::eCOLLISION_WITH_DRAIN | PxParticleFlag::eSPATIAL_DATA_STRUCTURE_OVERFLOW));
        // Tested before the time is taken off: a lifetime of 0.05 with steps of 0.02 goes to 0.03,
        // 0.01 and -0.01, and the fourth step releases the particle.
        if (!lost && lifetimes_[i] > 0.0f) {
            const PxVec3 p = rd->positionBuffer[i];
            positions_[i] = Point3D(p.x, p.y, p.z);
            if (rd->velocityBuffer.isValid()) {
                const PxVec3 v = rd->velocityBuffer[i];
                velocities_[i] = Point3D(v.x, v.y, v.z);
            }
            lifetimes_[i] -= elapsed;
            ++live_count_;
            // One past the highest live slot: with slots 0 and 2 live it is 3, so readers must
            // check the flags of slots in between.
            slot_range_ = i + 1;
        } else {
            lifetimes_[i] = 0.0f;
            released.push_back(i);
            particle_flags_[i] = 0;
        }
    }
    // The read lock must end before releaseParticles changes the system.
    rd->unlock();
    for (uint32_t slot : pending_release_) {
        // A slot that ran out in the loop above has its flags cleared, so it is not released a
        // second time here.
        if (slot < range && (particle_flags_[slot] & PxParticleFlag::eVALID)) {
            particle_flags_[slot] = 0;
            released.push_back(slot);
            if (live_count_ > 0) --live_count_;
        }
    }
    pending_release_.clear();
    if (!released.empty()) {
        particle_system_->releaseParticles(static_cast<PxU32>(released.size()),
                                           PxStrideIterator<const PxU32>(released.data(), sizeof(uint32_t)));
    }
    free_slots_.insert(free_slots_.end(), released.begin(), released.end());
}
