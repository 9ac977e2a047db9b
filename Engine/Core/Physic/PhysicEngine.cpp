#include "Core/Physic/PhysicEngine.h"

#include "Core/Kernel/Log.h"

bool PhysicEngine::is_simulating_ = false;

PhysicEngine::PhysicEngine() = default;

PhysicEngine::~PhysicEngine() { is_simulating_ = false; }

bool PhysicEngine::FetchResults() {
    const bool had = is_simulating_;
    is_simulating_ = false;
    return had;
}

void PhysicEngine::FrameMove() {}

void PhysicEngine::Simulate(float milliseconds, int subSteps) {
    ++requested_steps_;
    last_step_ms_ = milliseconds;
    last_sub_steps_ = subSteps;
    if (!warned_) {
        warned_ = true;
        LOG_WARNING(Log::PHYSX, "no physics scene exists in this build: physics steps are not simulated");
    }
}
