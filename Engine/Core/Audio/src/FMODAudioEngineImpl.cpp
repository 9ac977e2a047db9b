/*
 * Runs the sound library for the audio engine: it starts the library, then feeds it frame by
 * frame. The constructor creates the shared FMODSoundTools instance, init starts it and can make
 * the music player, and frameMove does nothing until that start has succeeded. A frame has a fixed
 * order: clock, DSP fades, music, listeners, and last the event system's update, which so finds
 * the frame's values in place. With a single viewport, the listener position left by one frame is
 * the base for the velocity of the next.
 */
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "Audio/AudioEngine.h"
#include "Audio/AudioEngineImpl.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/FMODJukeboxPlayer.h"
#include "Audio/fmodex/FMODSoundTools.h"

namespace sound {
namespace {
constexpr double kMsPerSecond = 1000.0;

FMOD_VECTOR toFmod(const Point3D& p) { return FMOD_VECTOR{p.x, p.y, p.z}; }

Point3D scaled(const Point3D& p, float s) { return Point3D(p.x * s, p.y * s, p.z * s); }

// A NaN in one coordinate makes the whole length NaN, so one test covers all three. An infinite
// coordinate gives an infinite length and is not caught here.
bool isNaNLength(const Point3D& p) { return std::isnan(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z)); }
}  // namespace

FMODAudioEngineImpl::FMODAudioEngineImpl() { FMODSoundTools::createInstance(); }

FMODAudioEngineImpl::~FMODAudioEngineImpl() {
    // The player lets its event and bank go while the library still runs.
    jukebox_player_.reset();
    FMODSoundTools::deleteInstance();
}

// After a successful start, a further call changes the owner and nothing else. After a failed one
// started_ stays false, so a later call tries again.
void FMODAudioEngineImpl::init(AudioEngine* owner, bool createJukeboxPlayer) {
    owner_ = owner;
    if (started_) return;
    SoundToolsLockScope lock;
    started_ = FMODSoundTools::instance().init(true);
    // Made even when the library did not start: callers find a player that plays nothing.
    if (createJukeboxPlayer) jukebox_player_ = std::make_unique<FMODJukeboxPlayer>(owner);
    // Once, right after the library started: the player opens its default music bank.
    if (started_ && jukebox_player_) jukebox_player_->init("");
}

// A request made before the library has started is dropped, not kept for later.
void FMODAudioEngineImpl::setPauseSoundFX(bool pauseEffects, bool pauseMusic) {
    if (started_) FMODSoundTools::instance().setPauseSoundFX(pauseEffects, pauseMusic);
}

// Each call starts the quiet count from zero. reactivate matters only while active is false.
void FMODAudioEngineImpl::setDopplerEffectActive(bool active, bool reactivate) {
    doppler_active_ = active;
    doppler_reactivate_ = reactivate;
    doppler_frame_count_ = 0;
}

void FMODAudioEngineImpl::frameMove(const ListenerPose* camera, float elapsed) {
    if (!started_) return;
    SoundToolsLockScope lock;
    FMODSoundTools& tools = FMODSoundTools::instance();
    FMOD::EventSystem* events = tools.getEventSystem();
    if (!events) return;
    // The frame's clock first: the DSP fades and the music ramps read it.
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // The counter becomes a double before the division, so fractions of a millisecond survive:
    // 15000 ticks at 10000000 per second give 1.5 ms.
    tools.setFrameClock(elapsed,
                        static_cast<double>(counter.QuadPart) * kMsPerSecond / static_cast<double>(frequency.QuadPart));
    if (owner_ && owner_->isValidDevice() && owner_->getFMODDSPEffectManager()) {
        owner_->getFMODDSPEffectManager()->update();
    }
    if (jukebox_player_) jukebox_player_->update(elapsed);
    tools.frameMove();
    const bool updateListeners = owner_ && owner_->getUpdateListenerPosition();
    if (updateListeners && camera) {
        camera_position_ = camera->position;
        camera_forward_ = camera->forward.getNormalized();
        camera_up_ = camera->up.getNormalized();
    }
    const ListenerSource* source = owner_ ? owner_->getListenerSource() : nullptr;
    const int viewports = source ? source->getNumActiveViewports() : (camera ? 1 : 0);
    // With neither source nor camera there are 0 viewports: the library is still told 1 listener,
    // while the loops below do not run.
    const int listeners = std::max(1, viewports);
    events->set3DNumListeners(listeners);
    // A listener source takes precedence over the camera argument, which can serve viewport 0
    // alone. False means no pose, and the stored values then stay as they were.
    auto viewportPose = [&](int i, ListenerPose& pose) {
        if (source) return source->getViewportListener(i, pose);
        if (i == 0 && camera) {
            pose = *camera;
            return true;
        }
        return false;
    };
    if (isNaNLength(camera_position_) || isNaNLength(camera_forward_) || isNaNLength(camera_up_)) {
        for (int i = 0; i < viewports; ++i) {
            ListenerPose pose;
            if (viewportPose(i, pose)) {
                camera_position_ = pose.position;
                listener_position_ = toFmod(pose.position);
            }
            // The null arguments leave the listener's velocity and orientation in the library as
            // they are; only the position is sent.
            if (updateListeners) events->set3DListenerAttributes(i, &listener_position_, nullptr, nullptr, nullptr);
        }
    } else {
        // One velocity for every listener, from the camera of viewport 0; with
        // several viewports no one camera's motion stands for the rest.
        Point3D velocity;
        if (tools.getUseCamDopplerEffect() && viewports <= 1) {
            // Measured before the loop below overwrites camera_position_ with the viewport poses.
            velocity = tools.calculateVelocity(camera_position_, last_listener_position_);
        }
        if (!doppler_active_) {
            velocity = Point3D();
            // The count reaches 10 in the tenth quiet frame, which is not yet enough. The eleventh
            // turns the effect on but still sends zero, so motion counts from the twelfth.
            if (doppler_reactivate_ && ++doppler_frame_count_ > kDopplerQuietFrames) {
                doppler_frame_count_ = 0;
                doppler_active_ = true;
                doppler_reactivate_ = false;
            }
        }
        listener_velocity_ = toFmod(velocity);
        for (int i = 0; i < viewports; ++i) {
            ListenerPose pose;
            if (viewportPose(i, pose)) {
                camera_position_ = pose.position;
                if (camera_position_.isInvalid()) camera_position_.zeroInvalidValues();
                camera_forward_ =
                    scaled(pose.forward.getNormalized(), static_cast<float>(tools.getInvertCamForwardVector()));
                camera_up_ = scaled(pose.up.getNormalized(), static_cast<float>(tools.getInvertCamUpwardVector()));
                listener_position_ = toFmod(camera_position_);
                listener_forward_ = toFmod(camera_forward_);
                listener_up_ = toFmod(camera_up_);
            }
            // With listener updates switched off the members still follow the poses, but the
            // library keeps its former listeners.
            if (updateListeners) {
                events->set3DListenerAttributes(i, &listener_position_, &listener_velocity_, &listener_forward_,
                                                &listener_up_);
            }
        }
    }
    tools.updateEventSystem();
    // With several viewports camera_position_ holds the pose of the last one, which is no base for
    // a velocity.
    if (viewports == 1) last_listener_position_ = camera_position_;
}
}  // namespace sound
