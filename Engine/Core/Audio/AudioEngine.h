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

private:
    float last_frame_ms_ = 0.0f;
};
