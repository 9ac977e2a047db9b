/*
 * Keeps a fixed pool of particle slots, addressed by indices the caller chooses, and moves the
 * occupied ones once per simulated step. Creation and release mark a slot in two places that must
 * agree: its flags and a bitmap handed to readers. PxScene::simulate calls step after the rigid
 * bodies have moved; fluids first exchange velocity with their neighbours, then valid particles
 * are integrated and pushed out of shapes. Readers see the results between a lock and an unlock,
 * through pointers into the same arrays.
 */
#include "PxParticles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Geometry.h"
#include "PxScene.h"
#include "SceneData.h"

namespace physx {

namespace {
constexpr PxU32 kBitsPerWord = 32;

struct CellKey {
    int x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
// Different cells may share a hash; CellKey's equality still keeps their particle lists apart.
struct CellHash {
    size_t operator()(const CellKey& k) const {
        return static_cast<size_t>(k.x) * 73856093u ^ static_cast<size_t>(k.y) * 19349663u ^
               static_cast<size_t>(k.z) * 83492791u;
    }
};
}  // namespace

// The bitmap's word count rounds up: 33 particles need (33 + 31) / 32 = 2 words.
PxParticleBase::PxParticleBase(PxU32 maxParticles, bool fluid)
    : positions_(maxParticles),
      velocities_(maxParticles),
      flags_(maxParticles, 0),
      rest_offsets_(maxParticles, 0.0f),
      bitmap_((maxParticles + kBitsPerWord - 1) / kBitsPerWord, 0),
      max_particles_(maxParticles),
      fluid_(fluid) {
    standin::registerActor(this);
}
PxParticleBase::~PxParticleBase() { standin::unregisterActor(this); }

void PxParticleSystem::release() {
    // The scene holds raw pointers to its actors, so removal comes before the delete. The false
    // has no effect here: removeActor returns for particles before it reads it.
    if (scene_) scene_->removeActor(*this, false);
    delete this;
}
void PxParticleFluid::release() {
    if (scene_) scene_->removeActor(*this, false);
    delete this;
}

bool PxParticleBase::createParticles(const PxParticleCreationData& data) {
    if (!data.isValid()) return false;
    // Every index is checked before anything is written, so a rejected batch leaves the pool as it
    // was.
    for (PxU32 i = 0; i < data.numParticles; ++i) {
        const PxU32 index = data.indexBuffer[i];
        if (index >= max_particles_ || (flags_[index] & PxParticleFlag::eVALID)) return false;
    }
    for (PxU32 i = 0; i < data.numParticles; ++i) {
        const PxU32 index = data.indexBuffer[i];
        positions_[index] = data.positionBuffer[i];
        velocities_[index] = data.velocityBuffer.isValid() ? data.velocityBuffer[i] : PxVec3(0.0f);
        flags_[index] = PxParticleFlag::eVALID;
        // Index 37 sets bit 5 of word 1.
        bitmap_[index / kBitsPerWord] |= 1u << (index % kBitsPerWord);
    }
    return true;
}

// Out-of-range indices are skipped and freeing a free slot changes nothing. Position and velocity
// stay in the arrays until the slot is reused.
void PxParticleBase::releaseParticles(PxU32 count, const PxStrideIterator<const PxU32>& indices) {
    for (PxU32 i = 0; i < count; ++i) {
        const PxU32 index = indices[i];
        if (index >= max_particles_) continue;
        flags_[index] = 0;
        bitmap_[index / kBitsPerWord] &= ~(1u << (index % kBitsPerWord));
    }
}

void PxParticleBase::releaseParticles() {
    std::fill(flags_.begin(), flags_.end(), 0);
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
}

void PxParticleBase::setParticleReadDataFlag(PxParticleReadDataFlag::Enum flag, bool value) {
    if (value) {
        read_flags_ |= flag;
    } else {
        read_flags_ &= ~flag;
    }
}

// Returns null while an earlier lock is held. The range is the highest valid index plus one, not
// the count: slots 0, 3 and 7 give a count of 3 and a range of 8, so readers must test the bitmap
// or flags for gaps.
PxParticleReadData* PxParticleBase::lockParticleReadData() {
    if (locked_) return nullptr;
    locked_ = true;
    PxU32 range = 0, count = 0;
    for (PxU32 i = 0; i < max_particles_; ++i) {
        if (flags_[i] & PxParticleFlag::eVALID) {
            range = i + 1;
            ++count;
        }
    }
    // Starting afresh drops buffers exposed by an earlier lock whose read flags have since been
    // cleared.
    read_data_ = PxParticleReadData();
    // Lets unlock() clear this object's lock through the read data alone.
    read_data_.locked_ = &locked_;
    read_data_.numValidParticles = count;
    read_data_.validParticleRange = range;
    read_data_.validParticleBitmap = bitmap_.data();
    if (read_flags_ & PxParticleReadDataFlag::ePOSITION_BUFFER) {
        read_data_.positionBuffer = PxStrideIterator<const PxVec3>(positions_.data());
    }
    if (read_flags_ & PxParticleReadDataFlag::eVELOCITY_BUFFER) {
        read_data_.velocityBuffer = PxStrideIterator<const PxVec3>(velocities_.data());
    }
    if (read_flags_ & PxParticleReadDataFlag::eFLAGS_BUFFER) {
        read_data_.flagsBuffer = PxStrideIterator<const PxParticleFlags>(flags_.data());
    }
    return &read_data_;
}

void PxParticleReadData::unlock() {
    if (locked_) *locked_ = false;
}

void PxParticleBase::step(float dt, const PxVec3& gravity) {
    if (dt <= 0.0f || !scene_) return;
    // Dividing, rather than subtracting dt * damping, keeps a large damping from reversing the
    // velocity: dt 0.02 and damping 5 give 1 / 1.1, about 0.91.
    const float dampingScale = 1.0f / (1.0f + dt * damping_);
    // Fluid pressure and viscosity between neighbours closer than the rest distance.
    if (fluid_ && rest_particle_distance_ > 0.0f) {
        const float h = rest_particle_distance_;
        std::unordered_map<CellKey, std::vector<PxU32>, CellHash> grid;
        auto cellOf = [h](const PxVec3& p) {
            // floor, not truncation, keeps cells equally wide across zero: -0.5h falls in cell -1
            // and 0.5h in cell 0. With cells h wide, neighbours closer than h lie in the 27 cells
            // searched below.
            return CellKey{static_cast<int>(std::floor(p.x / h)), static_cast<int>(std::floor(p.y / h)),
                           static_cast<int>(std::floor(p.z / h))};
        };
        for (PxU32 i = 0; i < max_particles_; ++i) {
            if (flags_[i] & PxParticleFlag::eVALID) grid[cellOf(positions_[i])].push_back(i);
        }
        // Changes are gathered apart and added after the loop, so each particle reads its
        // neighbours' old velocities and the visiting order doesn't favour anyone.
        std::vector<PxVec3> dv(max_particles_, PxVec3(0.0f));
        const float viscosityShare = std::min(1.0f, viscosity_ * dt);
        for (PxU32 i = 0; i < max_particles_; ++i) {
            if ((flags_[i] & PxParticleFlag::eVALID) == 0) continue;
            const CellKey c = cellOf(positions_[i]);
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dz = -1; dz <= 1; ++dz) {
                        auto it = grid.find(CellKey{c.x + dx, c.y + dy, c.z + dz});
                        if (it == grid.end()) continue;
                        for (PxU32 j : it->second) {
                            if (j == i) continue;
                            PxVec3 d = positions_[i] - positions_[j];
                            const float r = d.magnitude();
                            if (r >= h) continue;
                            // Coincident particles have no direction between them; up stands in
                            // and avoids a division by zero.
                            const PxVec3 n = r > 0.0f ? d * (1.0f / r) : PxVec3(0.0f, 1.0f, 0.0f);
                            // Pressure fades linearly to nothing at h: stiffness 10, h 0.1, r 0.05
                            // and dt 0.02 add 0.1 along n.
                            dv[i] += n * (stiffness_ * (h - r) / h * dt);
                            // The half is for the pair: each side moves at most halfway to the
                            // other's velocity, so two particles alone meet at the mean rather
                            // than swapping.
                            dv[i] += (velocities_[j] - velocities_[i]) * (0.5f * viscosityShare * (h - r) / h);
                        }
                    }
                }
            }
        }
        for (PxU32 i = 0; i < max_particles_; ++i) velocities_[i] += dv[i];
    }
    const auto* data = scene_->data_;
    for (PxU32 i = 0; i < max_particles_; ++i) {
        if ((flags_[i] & PxParticleFlag::eVALID) == 0) continue;
        PxVec3& v = velocities_[i];
        v = (v + (gravity + external_acceleration_) * dt) * dampingScale;
        PxVec3 move = v * dt;
        const float len = move.magnitude();
        // A limit of zero or less means no limit. The velocity is rebuilt from the shortened move,
        // so speed beyond the limit isn't carried into the next step.
        if (max_motion_distance_ > 0.0f && len > max_motion_distance_) {
            move *= max_motion_distance_ / len;
            v = move * (1.0f / dt);
        }
        PxVec3 p = positions_[i] + move;
        // Built anew each step, so collision flags tell only of the latest one.
        PxParticleFlags f = PxParticleFlag::eVALID;
        // Collisions: keep the rest offset from every simulation shape.
        for (const PxActor* a : data->actors) {
            // The actor list also holds particle systems, which the cast below must not reach.
            if (a->getType() != PxActorType::eRIGID_STATIC && a->getType() != PxActorType::eRIGID_DYNAMIC) continue;
            const auto* rigid = static_cast<const PxRigidActor*>(a);
            const PxTransform pose = rigid->getGlobalPose();
            for (const PxShape* s : rigid->shapes_) {
                if ((s->flags_ & PxShapeFlag::eSIMULATION_SHAPE) == 0) continue;
                const standin::ShapeGeometry g = standin::geometryOf(*s);
                const PxTransform sp = pose * s->local_pose_;
                PxVec3 lo, hi;
                standin::worldBounds(g, sp, lo, hi);
                // A cheap box test, widened by the rest offset, spares most distant shapes the
                // exact distance.
                if (p.x < lo.x - rest_offset_ || p.y < lo.y - rest_offset_ || p.z < lo.z - rest_offset_ ||
                    p.x > hi.x + rest_offset_ || p.y > hi.y + rest_offset_ || p.z > hi.z + rest_offset_) {
                    continue;
                }
                PxVec3 n;
                const float d = standin::signedDistance(g, sp, p, n);
                if (d >= rest_offset_) continue;
                // With an offset of 0.01 and a distance of 0.004 the particle moves 0.006 along n.
                // Later shapes test this corrected position, so their order can affect the result.
                p += n * (rest_offset_ - d);
                const float vn = v.dot(n);
                // Only an approaching particle is changed; one already leaving keeps its speed. A
                // vn of -2 with restitution 0.5 becomes +1 along n, while friction scales the
                // tangential part.
                if (vn < 0.0f) {
                    const PxVec3 vt = v - n * vn;
                    v = vt * std::max(0.0f, 1.0f - dynamic_friction_) - n * (vn * restitution_);
                }
                f |= a->getType() == PxActorType::eRIGID_STATIC ? PxParticleFlag::eCOLLISION_WITH_STATIC
                                                                : PxParticleFlag::eCOLLISION_WITH_DYNAMIC;
            }
        }
        positions_[i] = p;
        flags_[i] = f;
    }
}

}  // namespace physx

namespace physx {
PxParticleSystem* PxPhysics::createParticleSystem(PxU32 maxParticles, bool) {
    // A null result means either that particles_ is unset or that no slots were asked for.
    if (!particles_ || maxParticles == 0) return nullptr;
    return new PxParticleSystem(maxParticles);
}
PxParticleFluid* PxPhysics::createParticleFluid(PxU32 maxParticles, bool) {
    if (!particles_ || maxParticles == 0) return nullptr;
    return new PxParticleFluid(maxParticles);
}
}  // namespace physx
