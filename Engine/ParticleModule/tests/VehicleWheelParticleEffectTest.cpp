// The wheel particle effect of a vehicle before its file has a reader: a file
// is refused and named in the log, and the per-frame calls do nothing.
#include <gtest/gtest.h>

#include "Core/Kernel/ref_ptr.h"
#include "Core/Physic/PhysicContact.h"
#include "ParticleModule/src/VehicleWheelParticleEffect.h"
#include "TestSupport/LogCapture.h"

namespace {

TEST(VehicleWheelParticleEffect, AWheelParticleFileIsRefusedAndLoggedAndTheEffectStaysEmpty) {
    LogCapture log;
    ref_ptr<VehicleWheelParticleEffect> effect(new VehicleWheelParticleEffect());
    EXPECT_FALSE(effect->readBinaryFile("media:/vehicle_config/sandbox/wheels.vwp"));
    EXPECT_FALSE(effect->readBinaryFile("media:/vehicle_config/gunner/wheels.vwp"));
    EXPECT_EQ(effect->getRefusedFiles(), 2u);
    EXPECT_TRUE(log.has({"media:/vehicle_config/sandbox/wheels.vwp", "VW_PARTICLES", "not read"}));
    EXPECT_FALSE(effect->isLoaded());
    PhysicContact contact;
    effect->setContactData(contact, 4);
    effect->frameMove(nullptr, true, false);
    effect->resetTrails();
    effect->clearParticleSubSystems();
    EXPECT_FALSE(effect->isLoaded());
}

}  // namespace
