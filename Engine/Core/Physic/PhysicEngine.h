// The physics engine as far as this build has it: the frame loop's calls
// (fetch, per-frame work, step) and the switches the engine root sets. No
// physics scene exists yet, so a step is recorded but nothing is simulated;
// that is logged once.
#pragma once

#include <cstdint>

class PhysicEngine {
public:
    PhysicEngine();
    virtual ~PhysicEngine();

    // A step is running on the physics thread.
    static bool is_simulating_;

    // Waits for the running step and applies its results; false when there
    // was no step to fetch.
    bool FetchResults();
    void FrameMove();
    // Starts a step of that many milliseconds in that many sub-steps.
    void Simulate(float milliseconds, int subSteps);
    void TogglePhysikVisualisation() { visualisation_ = !visualisation_; }
    bool isVisualisationOn() const { return visualisation_; }

    // Sub-steps and the result fetch complete on the physics thread.
    void setThreadedSimulation(bool threaded) { threaded_ = threaded; }
    bool isThreadedSimulation() const { return threaded_; }
    bool getTimeStepMethod() const { return threaded_; }
    void setFluidsEnabled(bool enabled) { fluids_ = enabled; }
    bool areFluidsEnabled() const { return fluids_; }
    // The scene, null while none exists.
    void* getScene() const { return nullptr; }

    // What the frame loop asked for, for statistics and tests.
    uint32_t getRequestedSteps() const { return requested_steps_; }
    float getLastStepMilliseconds() const { return last_step_ms_; }
    int getLastSubSteps() const { return last_sub_steps_; }

private:
    bool threaded_ = false;
    bool fluids_ = true;
    bool visualisation_ = false;
    bool warned_ = false;
    uint32_t requested_steps_ = 0;
    float last_step_ms_ = 0.0f;
    int last_sub_steps_ = 0;
};
