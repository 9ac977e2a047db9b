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
    // Per frame; does nothing while no file is loaded.
    void frameMove(VehicleBase* vehicle, bool visible, bool paused);
    void resetTrails();
    // A chassis contact to throw particles for; kept until the next frame move.
    void setContactData(const PhysicContact& contact, int32_t activeState);

    bool isLoaded() const { return loaded_; }
    uint32_t getPendingContacts() const { return pending_contacts_; }
    uint32_t getRefusedFiles() const { return refused_files_; }

private:
    bool loaded_ = false;
    uint32_t pending_contacts_ = 0;
    uint32_t refused_files_ = 0;
};
