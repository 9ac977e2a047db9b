// The audio engine as far as this build has it: no sound device exists yet,
// so it initialises to "no device" (logged once) and its frame work only
// keeps the listener's frame time.
#pragma once

class AbstractCamera;

class AudioEngine {
public:
    AudioEngine();
    virtual ~AudioEngine();

    // False: there is no sound device in this build.
    bool init();
    bool isValidDevice() const { return false; }
    // Frame time in milliseconds, at most 128.
    void FrameMove(const AbstractCamera* listener, float frameTimeMs);
    float getLastFrameTime() const { return last_frame_ms_; }
    // A value from min to max drawn from the C runtime's generator (crt_rand); 0 when min is not below max.
    static float randomRange(float min, float max);

private:
    float last_frame_ms_ = 0.0f;
};
