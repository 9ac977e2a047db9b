// The audio module's back end over the sound library.
#pragma once

#include <fmod.hpp>

#include <memory>

#include "Audio/JukeboxPlayer.h"
#include "Audio/ListenerSource.h"

// The back end keeps the engine only as a pointer, so a forward declaration is enough here.
class AudioEngine;

namespace sound {
// Abstract interface of the back end. The virtual destructor lets an owner delete the concrete
// back end through this type.
class AudioEngineImpl {
public:
    virtual ~AudioEngineImpl() = default;
    virtual void init(AudioEngine* owner, bool createJukeboxPlayer) = 0;
    virtual void frameMove(const ListenerPose* camera, float elapsed) = 0;
    virtual void setPauseSoundFX(bool pauseEffects, bool pauseMusic) = 0;
    virtual void setPauseMusic(bool paused) = 0;
    virtual JukeboxPlayer* getJukeboxPlayer() = 0;
    virtual void setDopplerEffectActive(bool active, bool reactivate) = 0;
    virtual bool getDopplerEffectActive() const = 0;
};

class FMODAudioEngineImpl : public AudioEngineImpl {
public:
    // Frames with no listener velocity before a reactivated Doppler effect counts again.
    static constexpr int kDopplerQuietFrames = 10;

    // Creates the sound tools; the library is not started yet.
    FMODAudioEngineImpl();
    ~FMODAudioEngineImpl() override;

    void init(AudioEngine* owner, bool createJukeboxPlayer) override;
    void frameMove(const ListenerPose* camera, float elapsed) override;
    void setPauseSoundFX(bool pauseEffects, bool pauseMusic) override;
    // Does nothing here: this back end pauses music through the second argument of
    // setPauseSoundFX.
    void setPauseMusic(bool) override {}
    // Null until init has run with createJukeboxPlayer set. The back end keeps ownership, so the
    // pointer dies with it.
    JukeboxPlayer* getJukeboxPlayer() override { return jukebox_player_.get(); }
    void setDopplerEffectActive(bool active, bool reactivate) override;
    bool getDopplerEffectActive() const override { return doppler_active_; }

    bool isStarted() const { return started_; }
    const Point3D& getLastListenerPosition() const { return last_listener_position_; }
    const FMOD_VECTOR& getListenerVelocity() const { return listener_velocity_; }

private:
    bool started_ = false;
    std::unique_ptr<JukeboxPlayer> jukebox_player_;
    AudioEngine* owner_ = nullptr;
    // Moves on only in frames with exactly one viewport; the next frame's listener velocity is
    // measured from it.
    Point3D last_listener_position_;
    // Kept between viewports and frames: a viewport that yields no pose reuses the values written
    // last.
    FMOD_VECTOR listener_position_{0, 0, 0};
    FMOD_VECTOR listener_velocity_{0, 0, 0};
    FMOD_VECTOR listener_forward_{0, 0, 0};
    FMOD_VECTOR listener_up_{0, 0, 0};
    // While false, the listener velocity is forced to zero. With doppler_reactivate_ set,
    // doppler_frame_count_ then runs until the effect turns itself on again.
    bool doppler_active_ = true;
    bool doppler_reactivate_ = false;
    int32_t doppler_frame_count_ = 0;
    Point3D camera_position_;
    Point3D camera_forward_;
    Point3D camera_up_;
};
}  // namespace sound
