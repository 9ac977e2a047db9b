/*
 * Plays one animation on an asset instance by combining up to three motions: the mesh's own
 * frames, a straight movement and a rotation, all driven by one clock, time_, in seconds. update
 * runs a small state machine; while playing it advances the clock, poses the instance and then
 * moves its sound. Moving poses are computed afresh from base_pose_ rather than from the previous
 * step, so rounding does not build up. Changes of state create and release the particles attached
 * to the animation and start its sound.
 */
#include "Korvane/components/AnimationComponentInstance.h"

#include <fmod_event.hpp>

#include <algorithm>
#include <cmath>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetParticleDef.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Audio/SoundTools.h"
#include "win32/win32_crt.h"

namespace {

constexpr float kMillisecondsToSeconds = 0.001f;
constexpr float kSecondsToMilliseconds = 1000.0f;
constexpr float kRadiansPerDegree = 0.017453292f;
// The single-precision 1/30 the frame spans are computed with.
constexpr float kSecondsPerMeshFrame = 0.033333335f;
// Shorter mesh spans count as a single frame.
constexpr float kMinMeshSpanSeconds = 0.0001f;
// RAND_MAX of the Windows C runtime. Dividing a drawn number by it gives a share from 0 to 1, so
// 16384 starts a 4 second animation about 2 seconds in.
constexpr float kCrtRandMax = 32767.0f;
// The sound library's default event mode: a playable instance is kept.
constexpr unsigned kEventModeDefault = 0;

bool isZero(const Point3D& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }

float length(const Point3D& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

matrix_t translation(const Point3D& p) {
    matrix_t m;
    m.setTrans(p);
    return m;
}

// The mesh instance of one level of detail of an M3D instance, or null.
M3DInstance* levelMesh(AssetInstance* instance, int level) {
    AssetRenderInstance* render = instance ? instance->getRenderInstance() : nullptr;
    // The type test must come before the static_cast below, and a negative level must be turned
    // away before it is cast to size_t, where it would become a huge index.
    if (!render || render->getType() != AssetRenderInstance::ASSET_RENDER_INSTANCE_M3D || level < 0) return nullptr;
    auto* m3d = static_cast<AssetRenderInstanceM3D*>(render);
    if (!m3d->getM3DInstance()) return nullptr;
    const std::vector<ref_ptr<M3DInstance>>& levels = m3d->getLodInstances();
    return static_cast<size_t>(level) < levels.size() ? levels[static_cast<size_t>(level)].get() : nullptr;
}

bool soundLibraryReady() {
    // hasInstance is asked first so that instance() is not reached when there is no sound library
    // object.
    return sound::SoundTools::hasInstance() && sound::SoundTools::instance().getFMODIsInitialized();
}

}  // namespace

AnimationComponentInstance::AnimationComponentInstance(AssetInstance* instance, const ComponentParamList& params)
    : instance_(instance) {
    (void)params;
    // The pose at construction is the rest pose that movement and rotation are measured from,
    // until an idle update takes it again.
    if (instance_) base_pose_ = instance_->getPose();
}

// The copy points at the same asset instance and holds references to the same controllers, so
// setting a frame through one copy shows in the other.
AnimationComponentInstance::AnimationComponentInstance(const AnimationComponentInstance& other)
    : AssetComponent(other),
      state_(other.state_),
      instance_(other.instance_),
      controllers_(other.controllers_),
      desc_(other.desc_),
      base_pose_(other.base_pose_),
      time_(other.time_),
      sound_(other.sound_) {}

AnimationComponentInstance::~AnimationComponentInstance() = default;

// Afterwards the object can still be updated: the pose, particle and sound steps test instance_
// for null. The controllers are dropped too, since they belong to the detached instance's meshes.
void AnimationComponentInstance::detachAssetInstance() {
    instance_ = nullptr;
    controllers_.clear();
}

Point3D AnimationComponentInstance::instancePosition() const {
    return instance_ ? instance_->getPose().getTrans() : Point3D();
}

// --- mesh controllers ---

M3DAnimationController* AnimationComponentInstance::firstActiveController(AssetInstance* instance, int level) {
    M3DInstance* mesh = levelMesh(instance, level);
    const M3DInstance::ControllerSet* active = mesh ? mesh->getActiveAnimations() : nullptr;
    return active && !active->empty() ? active->front().get() : nullptr;
}

// Asking can change the asset: if the level has no active controller, the animation is started on
// the instance and the first level's controller, set to frame 0, is returned. The result is
// therefore not always the controller of the level asked for. Null means no render instance, a
// level past the last, or nothing to animate.
M3DAnimationController* AnimationComponentInstance::getAnimControllerOnAsset(AssetInstance* instance, int level) {
    AssetRenderInstance* render = instance ? instance->getRenderInstance() : nullptr;
    if (!render || level >= render->getNumLods()) return nullptr;
    if (M3DAnimationController* controller = firstActiveController(instance, level)) return controller;
    instance->startAnimation(true, -1, -1, 0);
    M3DAnimationController* first = firstActiveController(instance, 0);
    if (first) first->clampAnimationFrame(0);
    return first;
}

std::vector<ref_ptr<M3DAnimationController>> AnimationComponentInstance::getAnimControllerLodsOnAsset(
    AssetInstance* instance) {
    std::vector<ref_ptr<M3DAnimationController>> out;
    AssetRenderInstance* render = instance ? instance->getRenderInstance() : nullptr;
    const int levels = render ? render->getNumLods() : 0;
    for (int level = 0; level < levels; ++level) {
        M3DAnimationController* controller = getAnimControllerOnAsset(instance, level);
        if (!controller) break;
        // A level without its own controller answers with the first level's; it is not counted twice.
        if (std::find(out.begin(), out.end(), controller) != out.end()) break;
        out.emplace_back(controller);
    }
    return out;
}

// Builds a controller over the first animation of the mesh's base without attaching it;
// setAnimControllerOnAsset does that. Null when there is no M3D mesh or its base has no
// animations.
ref_ptr<M3DAnimationController> AnimationComponentInstance::createAnimControllerForAsset(AssetInstance* instance,
                                                                                         int startFrame, int endFrame) {
    M3DInstance* mesh = levelMesh(instance, 0);
    M3DBase* base = mesh ? mesh->getBase().get() : nullptr;
    if (!base || base->getNumAnimations() == 0) return nullptr;
    return ref_ptr<M3DAnimationController>(
        new M3DAnimationController(base->getAnimation(0), 0.0, startFrame, endFrame, false));
}

// Acts on the first level of detail only, and does nothing when the instance has no mesh there.
void AnimationComponentInstance::setAnimControllerOnAsset(AssetInstance* instance,
                                                          ref_ptr<M3DAnimationController>& controller) {
    if (M3DInstance* mesh = levelMesh(instance, 0)) mesh->setAnimationFromController(controller);
}

void AnimationComponentInstance::fetchControllers() {
    // An empty list is asked for again at each call, so a mesh that gains its animation later is
    // still picked up. A filled list is kept as it is.
    if (controllers_.empty()) controllers_ = getAnimControllerLodsOnAsset(instance_);
}

// --- times and frames ---

float AnimationComponentInstance::linearTime() const {
    // No speed or no distance counts as no motion and gives 0, which also avoids dividing by zero.
    // A movement of (3, 4, 0) at speed 2 has length 5 and takes 2.5 seconds.
    if (desc_.lin_speed_ == 0.0f || isZero(desc_.lin_movement_)) return 0.0f;
    return length(desc_.lin_movement_) / desc_.lin_speed_;
}

float AnimationComponentInstance::rotationTime() const {
    // The angles are in degrees and the speed in degrees per second: (0, 90, 0) at 45 takes 2
    // seconds.
    if (desc_.ang_speed_ == 0.0f || isZero(desc_.ang_movement_)) return 0.0f;
    return length(desc_.ang_movement_) / desc_.ang_speed_;
}

float AnimationComponentInstance::meshTime() {
    fetchControllers();
    return controllers_.empty() ? 0.0f : controllers_.front()->getPlayLength();
}

// The longest motion decides. This total serves the factor and the random start offset; during
// playback the movement and the rotation each run against their own duration.
float AnimationComponentInstance::calcTotalPlaytime() { return std::max({linearTime(), rotationTime(), meshTime()}); }

float AnimationComponentInstance::getCurrentAnimFactor() {
    const float total = calcTotalPlaytime();
    if (total <= 0.0f) return 0.0f;
    bool ended = false;
    // Only the factor is wanted here: the end handling of a once-played motion belongs to the update.
    const float t = time_ / total;
    float f = 0.0f;
    switch (desc_.play_method_) {
    case PLAY_LOOP: f = t; break;
    case PLAY_ONCE: f = t >= 1.0f ? kOnceEndFactor : t; break;
    case PLAY_PING_PONG: f = calcCurrentPlaytimeFactor(time_, total, PLAY_PING_PONG, ended); break;
    default: f = time_; break;
    }
    // Keeps the fraction only, so the answer lies from 0 up to but not including 1. With a total
    // of 2 seconds and a clock at 3, a loop gives 1.5 and so 0.5.
    return f - std::floor(f);
}

// Moves the clock only; the pose follows when updateAnimation next runs.
void AnimationComponentInstance::setCurrentAnimFactor(const float& factor) { time_ = calcTotalPlaytime() * factor; }

unsigned AnimationComponentInstance::getStartFrame() const {
    return desc_.start_frame_ < 0 ? 0u : static_cast<unsigned>(desc_.start_frame_);
}

unsigned AnimationComponentInstance::getEndFrame() const {
    // A negative end_frame_ stands for the mesh's last frame: with 40 frames that is 39, as frames
    // count from 0.
    if (desc_.end_frame_ >= 0) return static_cast<unsigned>(desc_.end_frame_);
    if (!instance_ || instance_->getNumAnimationTracks() == 0) return 0;
    M3DAnimationController* first = firstActiveController(instance_, 0);
    const int frames = first && first->getAnimation() ? first->getAnimation()->getNumFrames() : 0;
    return frames > 0 ? static_cast<unsigned>(frames - 1) : 0u;
}

unsigned AnimationComponentInstance::getCurrentFrame() const {
    M3DAnimationController* first = firstActiveController(instance_, 0);
    // The lower bound is applied before the cast, since a frame of -1 would otherwise become a
    // huge unsigned number.
    return first ? static_cast<unsigned>(std::max(0, first->getCurrentFrame())) : 0u;
}

float AnimationComponentInstance::getCurrentFrameMinMaxFactor() const {
    const float start = static_cast<float>(getStartFrame());
    const float span = static_cast<float>(getEndFrame()) - start;
    // Only a span of exactly 0 is excluded, because a reversed range works too: from 30 to 10 at
    // frame 25 gives -5 / -20 = 0.25, as 15 does from 10 to 30.
    if (span == 0.0f) return 0.0f;
    return std::clamp((static_cast<float>(getCurrentFrame()) - start) / span, 0.0f, 1.0f);
}

void AnimationComponentInstance::setCurrentFrame(unsigned frame) {
    const unsigned start = getStartFrame();
    const unsigned end = getEndFrame();
    // std::clamp needs its bounds in order, and the start frame may be greater than the end frame.
    const unsigned clamped = std::clamp(frame, std::min(start, end), std::max(start, end));
    time_ = clamped == 0 ? 0.0f
                         : calculateAnimTimeFromAnimationFrame(static_cast<int>(start), static_cast<int>(end),
                                                               static_cast<float>(clamped));
    // update does not pose an idle or held animation, so the new frame is shown here at once; a
    // playing one gets it at its next update. This call can also trigger the ending, for instance
    // when a once-played mesh is set to its last frame.
    if (state_ != ANIM_PLAYING) updateAnimation();
}

float AnimationComponentInstance::calculateAnimationFrame(int start, int end, float time, bool loop) {
    const float span = static_cast<float>(end - start) * kSecondsPerMeshFrame;
    // Catches equal frames and reversed ranges, whose span is negative; both answer with the start
    // frame, and no division by zero follows.
    if (span < kMinMeshSpanSeconds) return static_cast<float>(start);
    float p = time / span;
    // From frame 10 to 40 the span is 1 second. At 1.25 seconds a loop wraps to 0.25 and gives
    // frame 17.5, while without looping the share stops at 1 and the frame stays at 40.
    p = loop ? std::fmod(p, 1.0f) : std::min(p, 1.0f);
    return static_cast<float>(end - start) * p + static_cast<float>(start);
}

float AnimationComponentInstance::calculateAnimTimeFromAnimationFrame(int start, int end, float frame) {
    const float span = static_cast<float>(end - start);
    if (span == 0.0f) return 0.0f;
    const float f = std::clamp((frame - static_cast<float>(start)) / span, 0.0f, 1.0f);
    return span / kMeshFramesPerSecond * f;
}

// --- the motions ---

float AnimationComponentInstance::calcCurrentPlaytimeFactor(float time, float duration, PlayMethod method,
                                                            bool& ended) {
    // duration must not be zero. The callers see to that: getCurrentAnimFactor leaves early on an
    // empty total, and updateAnimation asks only for motions with a positive speed and some
    // distance.
    const float c = time / duration;
    switch (method) {
    case PLAY_LOOP: return c - std::floor(c);
    case PLAY_ONCE:
        if (c < 1.0f) return c;
        // ended is only ever set, not cleared, so callers pass it in as false. Reaching the end
        // also resets the particle loops, which makes this more than a calculation.
        ended = true;
        if (instance_) {
            instance_->resetDefaultParticleLoops();
            instance_->resetParticleLoops(AssetParticleDef::ATTACHMENT_ANIMATION_START);
        }
        return kOnceEndFactor;
    case PLAY_PING_PONG: {
        // One full period is there and back. With a duration of 2 the factor is 1 at time 2, 0.5
        // at time 3 and 0 again at time 4.
        const float u = time / (2.0f * duration);
        const float f = u - std::floor(u);
        return 1.0f - std::fabs(2.0f * f - 1.0f);
    }
    default: return time;
    }
}

bool AnimationComponentInstance::calculateAnimFrame(float time, PlayMethod method) {
    fetchControllers();
    if (controllers_.empty()) return false;
    const unsigned end = getEndFrame();
    const float frame =
        calculateAnimationFrame(static_cast<int>(getStartFrame()), static_cast<int>(end), time, method == PLAY_LOOP);
    for (const ref_ptr<M3DAnimationController>& controller : controllers_)
        controller->clampAnimationFrame(static_cast<int>(std::floor(frame)));
    return frame >= static_cast<float>(end) && method == PLAY_ONCE;
}

bool AnimationComponentInstance::calculateTranspose(float time, PlayMethod method, Point3D& position) {
    bool ended = false;
    const float f = calcCurrentPlaytimeFactor(time, linearTime(), method, ended);
    position = base_pose_.getTrans() + desc_.lin_movement_ * f;
    return ended;
}

bool AnimationComponentInstance::calculateRotations(float time, PlayMethod method, matrix_t& pose) {
    bool ended = false;
    const float f = calcCurrentPlaytimeFactor(time, rotationTime(), method, ended);
    // The factor scales the angles before the change to radians: 90 degrees at a factor of 0.5 is
    // 45 degrees, about 0.785.
    const Point3D angles = desc_.ang_movement_ * (f * kRadiansPerDegree);
    matrix_t xy, r;
    MatrixMultiply(xy, MatrixRotateX(angles.x), MatrixRotateY(angles.y));
    MatrixMultiply(r, xy, MatrixRotateZ(angles.z));
    const Point3D pivot = base_pose_.getTrans() + desc_.pose_offset_;
    matrix_t a, b;
    // The rotation is set between a shift by the pivot and one back, so the instance turns about
    // the pivot; without them it would turn about the world's origin.
    MatrixMultiply(a, translation(pivot), r);
    MatrixMultiply(b, a, translation(pivot * -1.0f));
    MatrixMultiply(pose, b, base_pose_);
    return ended;
}

void AnimationComponentInstance::updateAnimation() {
    const bool meshEnded = calculateAnimFrame(time_, desc_.play_method_);
    // A motion that is not configured counts as ended, so it cannot hold back the ending of the
    // others.
    bool linEnded = true;
    bool rotEnded = true;
    bool moved = false;
    Point3D position = base_pose_.getTrans();
    if (desc_.lin_speed_ > 0.0f && !isZero(desc_.lin_movement_)) {
        linEnded = calculateTranspose(time_, desc_.play_method_, position);
        moved = true;
    }
    matrix_t pose = base_pose_;
    if (desc_.ang_speed_ > 0.0f && !isZero(desc_.ang_movement_)) {
        rotEnded = calculateRotations(time_, desc_.play_method_, pose);
        moved = true;
    }
    if (moved && instance_) {
        // With rotation alone and no pose offset the instance stays in place; the linear motion moves it on top.
        pose.setTrans(base_pose_.getTrans() - pose.getTrans() + position);
        instance_->setPose(pose, 0);
    }
    // The slowest motion decides: a mesh done after 1 second waits for a movement of 2.5.
    // meshEnded is true only for PLAY_ONCE, so looping and ping-pong animations do not get past
    // this line.
    if (!(meshEnded && linEnded && rotEnded)) return;
    if (desc_.ending_method_ == kEndRestart) {
        // During playback the state is already ANIM_PLAYING and the call below returns at once, so
        // it is this reset that rewinds the animation; particles and sound are not started again.
        time_ = 0.0f;
        setCurrentAnimState(ANIM_PLAYING, false);
    } else if (desc_.ending_method_ == kEndHold) {
        setCurrentAnimState(ANIM_HELD, false);
    } else {
        setCurrentAnimState(ANIM_STOPPING, false);
    }
}

// --- the state machine ---

void AnimationComponentInstance::setCurrentAnimState(const AnimState& state, bool resetTime) {
    // startAnimationSound opens the same scope while this one is held, so the lock has to allow
    // nesting on one thread.
    sound::SoundToolsLockScope lock;
    if (state == state_) return;
    const AnimState next = state;
    // Must come before the switch, where a random start offset may set the clock again.
    if (resetTime) time_ = 0.0f;
    state_ = next;
    // Without an instance the state and clock still change, but there is nothing to carry
    // particles or sound.
    if (!instance_) return;
    switch (next) {
    case ANIM_IDLE: instance_->releaseParticles(AssetParticleDef::ATTACHMENT_ANIMATION_START); break;
    case ANIM_PLAYING:
        // The game's own generator, so a seeded run starts its animations where it did before.
        if (desc_.use_rnd_offset_) time_ = static_cast<float>(crt_rand()) * (1.0f / kCrtRandMax) * calcTotalPlaytime();
        instance_->createParticles(AssetParticleDef::ATTACHMENT_ANIMATION_START);
        startAnimationSound();
        break;
    case ANIM_STOPPING:
        instance_->resetDefaultParticleLoops();
        instance_->releaseParticles(AssetParticleDef::ATTACHMENT_ANIMATION_START);
        break;
    // Holding leaves the pose, the particles and the sound as they are.
    case ANIM_HELD: break;
    }
}

void AnimationComponentInstance::update(float frameTimeMs) {
    switch (state_) {
    case ANIM_IDLE:
        // The instance may have been moved while the animation rested.
        if (instance_) base_pose_ = instance_->getPose();
        time_ = 0.0f;
        break;
    case ANIM_PLAYING:
        time_ += frameTimeMs * kMillisecondsToSeconds;
        // The pose goes first so that the sound is placed where the instance now is. If this step
        // ends the animation, the new state is acted on at the next update.
        updateAnimation();
        updateAnimationSound(frameTimeMs);
        break;
    case ANIM_HELD: break;
    case ANIM_STOPPING:
        // At time 0 every motion is back at its start, so updateAnimation returns a moved instance
        // to base_pose_. This has to happen before ANIM_IDLE, whose update reads the base from the
        // instance: a pose left displaced would become the new base, and each run would begin
        // further away.
        time_ = 0.0f;
        updateAnimation();
        setCurrentAnimState(ANIM_IDLE, false);
        stopAnimationSound();
        break;
    }
}

// --- the sound ---

void AnimationComponentInstance::initAnimationSound() {
    sound::SoundToolsLockScope lock;
    if (!desc_.has_sound_ || !soundLibraryReady()) return;
    const std::string label = instance_ && instance_->getAssetBase() && instance_->getAssetBase()->getAssetDefinition()
                                  ? instance_->getAssetBase()->getAssetDefinition()->getFileName()
                                  : std::string();
    sound::SoundTools::instance().getFMODEventDefinition(sound_, desc_.sound_group_name_, desc_.sound_event_name_,
                                                         false, label, desc_.sound_custom_property_, kEventModeDefault);
}

void AnimationComponentInstance::startAnimationSound() {
    sound::SoundToolsLockScope lock;
    if (!desc_.has_sound_ || !instance_ || !soundLibraryReady()) return;
    sound::SoundTools& tools = sound::SoundTools::instance();
    sound_.group_ = tools.getSingleEventGroup(desc_.sound_group_name_, false, instance_->getBaseFileName(), true);
    sound_.event_index_ = sound_.group_ ? tools.getEventIndexByGroupHandle(sound_.group_, desc_.sound_event_name_) : -1;
    // An unknown group or event leaves the animation playing without sound.
    if (!sound_.group_ || sound_.event_index_ < 0) return;
    const Point3D position = instancePosition();
    sound::StealEvent steal;
    tools.getEventByIndexStealEventIfQuietest(sound_.group_, sound_.event_index_, position, sound_.event_, steal,
                                              kEventModeDefault);
    if (steal.invalid_ || !steal.event_) return;
    sound_.event_ = steal.event_;
    tools.setEvent3DPositionAndVelocityZero(sound_.event_, position);
    // Recorded so that the first velocity is measured from where the sound began.
    desc_.last_sound_pos_ = position;
    // Stopping at once first makes an event that is still sounding begin again from its start.
    sound_.event_->stop(true);
    sound_.event_->start();
}

void AnimationComponentInstance::updateAnimationSound(float frameTimeMs) {
    sound::SoundToolsLockScope lock;
    // The event started with the animation is only moved: fetching and starting one each frame would restart it.
    if (!desc_.has_sound_ || !instance_ || !sound_.event_ || !soundLibraryReady()) return;
    if (!sound::SoundTools::isValidEvent(sound_.event_)) return;
    const Point3D position = instancePosition();
    // The zero position stands for none recorded yet. Measuring from it would give an instance far
    // from the origin a huge false velocity for one frame.
    if (isZero(desc_.last_sound_pos_)) desc_.last_sound_pos_ = position;
    sound::SoundTools& tools = sound::SoundTools::instance();
    if (frameTimeMs > 0.0f) {
        // Distance per frame becomes distance per second: 0.5 units in 16 ms is 0.5 * 62.5 =
        // 31.25.
        const Point3D velocity = (position - desc_.last_sound_pos_) * (kSecondsToMilliseconds / frameTimeMs);
        tools.setEvent3DPositionAndVelocity(sound_.event_, position, velocity);
    } else {
        // A frame of no time has no velocity to tell.
        tools.setEvent3DPositionAndVelocityZero(sound_.event_, position);
    }
    desc_.last_sound_pos_ = position;
}

void AnimationComponentInstance::stopAnimationSound() {
    sound::SoundToolsLockScope lock;
    if (!desc_.stop_sound_on_anim_end_ || !sound_.event_ || !soundLibraryReady()) return;
    bool muted = false;
    // getMute serves as a probe: only its result code matters, telling whether the event handle
    // still works, and muted is not read. stop(false) lets the event fade out as it was designed
    // to instead of cutting it off.
    if (sound_.event_->getMute(&muted) == FMOD_OK) sound_.event_->stop(false);
}
