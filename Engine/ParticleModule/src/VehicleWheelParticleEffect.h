// The wheel particle effect of a vehicle: its list of wheel particle
// sub-systems (dust, spray, sparks, nitro flames), each a legacy particle
// system driven by a wheel updater, loaded from one "VW_PARTICLE_EFFECT" file.
// The car hands it a snapshot of itself every particle update, its chassis
// contacts and its repositioning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "ParticleModule/VehicleWheelParticleType.h"
#include "ParticleModule/VehicleWheelParticleUpdater.h"

class CParticleSystemOld;
class ByteReader;
class ByteWriter;
struct PhysicContact;

class VehicleWheelParticles : public Referenced {
public:
    VehicleWheelParticles();
    ~VehicleWheelParticles() override;
    VehicleWheelParticles(const VehicleWheelParticles&) = delete;
    VehicleWheelParticles& operator=(const VehicleWheelParticles&) = delete;

    // Makes the particle system (again: a fresh updater takes the old one's type); nothing without the engine.
    void initialize();
    // Counts the attached sound down, hands over the vehicle and asks for the deferred frame move and drawing.
    void frameMove(const WheelParticleVehicleState* vehicle, bool update, bool render, float frameTimeMs);
    void setMaxParticles(int n);
    int getMaxParticles() const { return wheel_updater_ ? wheel_updater_->getMaxParticles() : 0; }
    void resetTrail() {
        if (wheel_updater_) wheel_updater_->resetTrail();
    }
    bool setShaderEffect(int32_t effect);
    VehicleWheelParticleType& getType() { return wheel_updater_->getType(); }
    VehicleWheelParticleUpdater* getUpdater() const { return wheel_updater_; }
    CParticleSystemOld* getParticleSystem() const { return legacy_system_; }

private:
    VehicleWheelParticleUpdater* wheel_updater_;
    CParticleSystemOld* legacy_system_ = nullptr;
    // The updater was never handed to a system: this sub-system still owns it.
    bool owns_updater_ = true;
};

class VehicleWheelParticleEffect : public Referenced {
public:
    static constexpr const char* kFileId = "VW_PARTICLE_EFFECT";
    static constexpr int32_t kFileVersion = 1;
    // More sub-systems than a car could ever show: a count above it is a lie.
    static constexpr int32_t kMaxSubSystems = 64;

    VehicleWheelParticleEffect() = default;
    ~VehicleWheelParticleEffect() override;
    VehicleWheelParticleEffect(const VehicleWheelParticleEffect&) = delete;
    VehicleWheelParticleEffect& operator=(const VehicleWheelParticleEffect&) = delete;

    VehicleWheelParticles* createParticleSubSystem();
    bool removeParticleSubSystem(VehicleWheelParticles* subSystem);
    bool removeParticleSubSystem(size_t index);
    void clearParticleSubSystems();
    VehicleWheelParticles* getParticleSubSystem(size_t index) const;
    VehicleWheelParticleType* getParticleSubSystemType(size_t index) const;
    const std::vector<VehicleWheelParticles*>& getParticleSubSystems() const { return sub_systems_; }
    int32_t getParticleCount() const;
    void resetTrails();

    // Main thread: waits for the particle loop, then the vehicle (copied; null does nothing) and the pending
    // contacts become what the sub-systems' next loop reads. The sub-systems step by the frame's time step
    // (milliseconds, at most 128).
    void frameMove(const WheelParticleVehicleState* vehicle, bool update, bool render, float frameTimeMs);
    // The contact callback: the contact reaches the sub-systems of that state, to be thrown in the next loop.
    void setContactData(const PhysicContact& contact, int32_t activeState);
    // Moves, for each name in order, the first sub-system of that name to the front part of the list.
    void sort(const std::vector<std::string>& names);

    // False for an unreadable file, another record, another version or a file past 16 MiB (the list unchanged),
    // and for a bad sub-system record (the list then empty).
    bool readBinaryFile(const std::string& path);
    bool readBinary(ByteReader& reader);
    bool writeBinaryFile(const std::string& path) const;
    bool writeBinary(ByteWriter& writer) const;

    bool isLoaded() const { return !sub_systems_.empty(); }
    const WheelParticleVehicleState& getVehicleState() const { return vehicle_state_; }

private:
    bool readBinaryV1(ByteReader& reader);

    std::vector<VehicleWheelParticles*> sub_systems_;
    // What the updaters read in the particle loop; written only after that loop has finished.
    WheelParticleVehicleState vehicle_state_;
    std::string file_name_;
};
