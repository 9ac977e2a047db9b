// The wheel particle effect of a vehicle: dust, sparks and trails thrown by
// its wheels and chassis contacts, described by a "VW_PARTICLES" file. This
// build has no reader for that file yet: readBinaryFile refuses every file,
// logged, so a car loads without wheel particles and nothing is emitted.
#pragma once

#include <cstdint>
#include <string>

#include "Core/Kernel/Referenced.h"

class VehicleBase;
struct PhysicContact;

class VehicleWheelParticleEffect : public Referenced {
public:
    static constexpr const char* kFileId = "VW_PARTICLES";

    VehicleWheelParticleEffect() = default;

    // Drops every particle sub-system the effect holds (none until a file is read).
    void clearParticleSubSystems();
    // False, logged: the wheel particle file is not read in this build.
    bool readBinaryFile(const std::string& path);
    // Per frame, a chassis contact to throw particles for, and the end of the trails: nothing to do while no
    // file is loaded, which is always so in this build.
    void frameMove(VehicleBase* vehicle, bool visible, bool paused);
    void setContactData(const PhysicContact& contact, int32_t activeState);
    void resetTrails() {}

    bool isLoaded() const { return false; }
    uint32_t getRefusedFiles() const { return refused_files_; }

private:
    uint32_t refused_files_ = 0;
};
