#include "ParticleModule/src/VehicleWheelParticleEffect.h"

#include "Core/Kernel/Log.h"

void VehicleWheelParticleEffect::clearParticleSubSystems() {}

bool VehicleWheelParticleEffect::readBinaryFile(const std::string& path) {
    ++refused_files_;
    LOG_ERROR(Log::NO_NAME, std::string("the wheel particle file \"") + path + "\" (" + kFileId +
                                ") is not read in this build; the vehicle throws no wheel particles");
    return false;
}

void VehicleWheelParticleEffect::frameMove(VehicleBase*, bool, bool) {}

void VehicleWheelParticleEffect::setContactData(const PhysicContact&, int32_t) {}
