// Frames of a physics world with vehicles, for the vehicle tests.
#pragma once

#include <vector>

#include "Physic/PhysicEngine.h"
#include "VehiclePhysics/VehicleSimulation.h"

// Ordered as the game's frame orders them: the last step's results fetched, the world's frame move, the vehicles
// stepped, the next step started; at the end the last step is fetched too.
inline void runVehicleFrames(PhysicEngine& engine, VehicleSimulation& vehicles, int count, float frameMs) {
    for (int i = 0; i < count; ++i) {
        if (PhysicEngine::isSimulating()) engine.FetchResults();
        engine.FrameMove();
        vehicles.frameMoveWithTime(frameMs);
        engine.Simulate(frameMs, 4);
    }
    if (PhysicEngine::isSimulating()) engine.FetchResults();
}

// A flat 4 x 4 height field (every sample 0) from the engine's SDK, for the test to place and release; null where
// the SDK refuses it.
inline physx::PxHeightField* flatHeightField4x4() {
    std::vector<physx::PxHeightFieldSample> samples(16);
    for (physx::PxHeightFieldSample& sample : samples) sample.height = 0;
    physx::PxHeightFieldDesc desc;
    desc.nbRows = 4;
    desc.nbColumns = 4;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    return PhysicEngine::getSDK()->createHeightField(desc);
}
