// Frames of a physics world with vehicles, for the vehicle tests.
#pragma once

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
