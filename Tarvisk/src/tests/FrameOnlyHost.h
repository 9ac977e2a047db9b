// A host with no engine behind it: every part answers none except the frame, which is the one it was given. A piece
// handed it shows that it reads its own host, not the engine running.
#pragma once

#include "Korvane/GameHost.h"

class FrameOnlyHost final : public GameHost {
public:
    explicit FrameOnlyHost(const FrameContext& frame) : frame_(frame) {}

    AudioEngine* audio() const override { return nullptr; }
    InputEngine* input() const override { return nullptr; }
    CameraEngine* cameras() const override { return nullptr; }
    GraphicsEngine* graphics() const override { return nullptr; }
    UI3DObject* ui() const override { return nullptr; }
    PhysicEngine* physics() const override { return nullptr; }
    ResourceEngine* resources() const override { return nullptr; }
    MessageEngine* messages() const override { return nullptr; }
    CellObjectStreamer* cellStreamer() const override { return nullptr; }
    bool addEntity(AbstractEntity*) const override { return false; }
    ref_ptr<AbstractEntity> entity(const std::string&) const override { return ref_ptr<AbstractEntity>(); }
    GameStateManager* rootStates() const override { return nullptr; }
    void disableRendering(bool) const override {}
    void enableRendering() const override {}
    float gameTimeMult() const override { return 1.0f; }
    void setGameTimeMult(float) const override {}
    void quit() const override {}
    const ApplicationSettings* settings() const override { return nullptr; }
    bool engineRunning() const override { return false; }
    FrameContext frame() const override { return frame_; }
    double frameTimeSum() const override { return 0.0; }
    TimeStamp reliableTime() const override { return TimeStamp{}; }
    TimeStamp reliableTimeLastFrame() const override { return TimeStamp{}; }
    double timeWithoutPause() const override { return 0.0; }
    double hwFrameTimeMs() const override { return 0.0; }

private:
    FrameContext frame_;
};
