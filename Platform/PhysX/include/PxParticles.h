// Particle systems and fluids of the stand-in, simulated by its own code in
// each scene step: gravity, damping, the maximum motion per step, collisions
// with the scene's shapes at the rest offset (restitution, dynamic friction);
// fluids add a pressure that keeps particles at the rest distance (stiffness)
// and a blending of neighbours' velocities (viscosity).
#pragma once

#include <type_traits>
#include <vector>

#include "PxPhysics.h"

namespace physx {

// Gives callers strided views over particle data they own, and keeps the state that a scene step
// advances. A caller fills creation data with such views and hands it to a particle base, which
// holds particles in parallel arrays. Results come back through a read-data object that is locked,
// read and unlocked before it can be locked again. Plain systems and fluids share that base, told
// apart by a constructor flag. The views own no memory, so the buffers behind them must outlive
// their use.
template <class T>
class PxStrideIterator {
public:
    PxStrideIterator() = default;
    explicit PxStrideIterator(T* ptr, PxU32 stride = sizeof(T)) : ptr_(ptr), stride_(stride) {}
    T& operator[](PxU32 i) const {
        // The stride counts bytes, not elements: with a stride of 16, index 3 lies 48 bytes on,
        // whatever the size of T. A stride of 0 makes every index name the same element. Widening
        // the index first keeps large products from wrapping at 32 bits where size_t is 64 bits.
        // The const_cast is needed because reinterpret_cast can't drop const.
        return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(const_cast<std::remove_cv_t<T>*>(ptr_)) +
                                     static_cast<size_t>(i) * stride_);
    }
    T& operator*() const { return *ptr_; }
    PxStrideIterator& operator++() {
        // Steps by the stride through operator[], since a plain pointer increment would move by
        // sizeof(T) and miss interleaved data.
        ptr_ = &(*this)[1];
        return *this;
    }
    T* ptr() const { return ptr_; }
    PxU32 stride() const { return stride_; }
    bool isValid() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
    PxU32 stride_ = sizeof(T);
};

struct PxParticleFlag {
    enum Enum {
        eVALID = 1,
        eCOLLISION_WITH_STATIC = 2,
        eCOLLISION_WITH_DYNAMIC = 4,
        eCOLLISION_WITH_DRAIN = 8,
        eSPATIAL_DATA_STRUCTURE_OVERFLOW = 16
    };
};
// Holds an OR of the bits above, so a valid particle touching a static shape reads 1 | 2 = 3; test
// single bits rather than comparing the whole value.
typedef PxU16 PxParticleFlags;
struct PxParticleBaseFlag {
    enum Enum { eCOLLISION_TWOWAY = 1, eCOLLISION_WITH_DYNAMIC_ACTORS = 2, eENABLED = 4, eGPU = 64 };
};
typedef PxU16 PxParticleBaseFlags;
struct PxParticleReadDataFlag {
    enum Enum { ePOSITION_BUFFER = 1, eVELOCITY_BUFFER = 2, eREST_OFFSET_BUFFER = 4, eFLAGS_BUFFER = 8 };
};
typedef PxU8 PxParticleReadDataFlags;

class PxParticleCreationData {
public:
    PxU32 numParticles = 0;
    PxStrideIterator<const PxU32> indexBuffer;
    PxStrideIterator<const PxVec3> positionBuffer;
    PxStrideIterator<const PxVec3> velocityBuffer;
    PxStrideIterator<const float> restOffsetBuffer;
    PxStrideIterator<const PxU32> flagBuffer;
    // Only indices and positions are required; the other views may stay null. A count of 0 is
    // valid with no buffers at all.
    bool isValid() const { return numParticles == 0 || (indexBuffer.isValid() && positionBuffer.isValid()); }
};

class PxParticleReadData {
public:
    PxU32 numValidParticles = 0;
    PxU32 validParticleRange = 0;
    const PxU32* validParticleBitmap = nullptr;
    PxStrideIterator<const PxVec3> positionBuffer;
    PxStrideIterator<const PxVec3> velocityBuffer;
    PxStrideIterator<const float> restOffsetBuffer;
    PxStrideIterator<const PxParticleFlags> flagsBuffer;
    // Each successful lock needs this call, or later locks keep returning null.
    void unlock();

    // Points to a flag outside this object, which lets unlock work without an argument.
    bool* locked_ = nullptr;
};

class PxParticleBase : public PxActor {
public:
    ~PxParticleBase() override;
    // False, creating nothing, for an index out of range or already in use.
    bool createParticles(const PxParticleCreationData& data);
    // Indices of particles that do not exist are skipped.
    void releaseParticles(PxU32 count, const PxStrideIterator<const PxU32>& indices);
    void releaseParticles();
    // Null while the read data is already locked.
    PxParticleReadData* lockParticleReadData();
    PxU32 getMaxParticles() const { return max_particles_; }

    void setMaxMotionDistance(float v) { max_motion_distance_ = v; }
    float getMaxMotionDistance() const { return max_motion_distance_; }
    // Changes only the shared value; entries already in rest_offsets_ are left as they are.
    void setRestOffset(float v) { rest_offset_ = v; }
    float getRestOffset() const { return rest_offset_; }
    void setContactOffset(float v) { contact_offset_ = v; }
    float getContactOffset() const { return contact_offset_; }
    void setDamping(float v) { damping_ = v; }
    float getDamping() const { return damping_; }
    void setRestitution(float v) { restitution_ = v; }
    float getRestitution() const { return restitution_; }
    void setDynamicFriction(float v) { dynamic_friction_ = v; }
    float getDynamicFriction() const { return dynamic_friction_; }
    void setStaticFriction(float v) { static_friction_ = v; }
    float getStaticFriction() const { return static_friction_; }
    void setExternalAcceleration(const PxVec3& a) { external_acceleration_ = a; }
    PxVec3 getExternalAcceleration() const { return external_acceleration_; }
    void setParticleReadDataFlag(PxParticleReadDataFlag::Enum flag, bool value);
    PxParticleReadDataFlags getParticleReadDataFlags() const { return read_flags_; }
    void setGridSize(float v) { grid_size_ = v; }
    float getGridSize() const { return grid_size_; }
    // Simulated on the CPU only: eGPU is never reported.
    PxParticleBaseFlags getParticleBaseFlags() const { return PxParticleBaseFlag::eENABLED; }

    // Stand-in internals.
    PxParticleBase(PxU32 maxParticles, bool fluid);
    void step(float dt, const PxVec3& gravity);
    std::vector<PxVec3> positions_;
    std::vector<PxVec3> velocities_;
    std::vector<PxParticleFlags> flags_;
    std::vector<float> rest_offsets_;
    std::vector<PxU32> bitmap_;
    PxParticleReadData read_data_;
    bool locked_ = false;
    // This and fluid_ have no default, so the constructor must set both.
    PxU32 max_particles_;
    bool fluid_;
    // A limit per step, not per second: at 60 steps a second, 0.06 allows a speed of at most 3.6.
    float max_motion_distance_ = 0.06f;
    float rest_offset_ = 0.004f;
    float contact_offset_ = 0.008f;
    float damping_ = 0.0f;
    float restitution_ = 0.5f;
    float dynamic_friction_ = 0.05f;
    float static_friction_ = 0.0f;
    float grid_size_ = 0.6f;
    PxVec3 external_acceleration_;
    // Starts as 1 | 8 = 9; velocities and rest offsets have to be requested through
    // setParticleReadDataFlag.
    PxParticleReadDataFlags read_flags_ =
        PxParticleReadDataFlag::ePOSITION_BUFFER | PxParticleReadDataFlag::eFLAGS_BUFFER;
    // For fluids.
    float rest_particle_distance_ = 0.02f;
    // Kept in the base, although only the fluid class offers accessors for it.
    float viscosity_ = 6.0f;
    float stiffness_ = 20.0f;
};

class PxParticleSystem : public PxParticleBase {
public:
    explicit PxParticleSystem(PxU32 maxParticles) : PxParticleBase(maxParticles, false) {}
    PxActorType::Enum getType() const override { return PxActorType::ePARTICLE_SYSTEM; }
    // Numbered separately from getType: a plain system is 2 there and 11 here, so the two values
    // must not be compared.
    PxType getConcreteType() const override { return PxConcreteType::ePARTICLE_SYSTEM; }
    void release() override;
};

class PxParticleFluid : public PxParticleBase {
public:
    // Passing true is what marks the shared base as a fluid.
    explicit PxParticleFluid(PxU32 maxParticles) : PxParticleBase(maxParticles, true) {}
    PxActorType::Enum getType() const override { return PxActorType::ePARTICLE_FLUID; }
    PxType getConcreteType() const override { return PxConcreteType::ePARTICLE_FLUID; }
    void release() override;
    void setRestParticleDistance(float v) { rest_particle_distance_ = v; }
    float getRestParticleDistance() const { return rest_particle_distance_; }
    void setViscosity(float v) { viscosity_ = v; }
    float getViscosity() const { return viscosity_; }
    void setStiffness(float v) { stiffness_ = v; }
    float getStiffness() const { return stiffness_; }
};

}  // namespace physx
