// One animation of an asset instance, driven by one clock: the model's mesh
// animation (key frames at 30 per second), a linear movement of the whole
// instance and a rotation of it about a pivot. A small state machine (idle,
// playing, held, stopping) decides what the clock does; the animation can
// play a sound event while it plays and switches the instance's
// "animation_start" particle systems with its state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetComponent.h"
#include "Asset/AssetDefinitionFileTypeElement.h"
#include "Asset/ms3d/M3DAnimationController.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/components/AssetAnimationHooks.h"

class AssetInstance;

class AnimationComponentInstance : public AssetComponent, public AnimationPlayback {
public:
    enum PlayMethod : int32_t { PLAY_LOOP = 0, PLAY_ONCE = 1, PLAY_PING_PONG = 2 };
    enum AnimState : int32_t { ANIM_IDLE = 0, ANIM_PLAYING = 1, ANIM_HELD = 2, ANIM_STOPPING = 3 };
    // What the ending method does when a once-played animation has ended.
    static constexpr int32_t kEndRestart = 0;
    static constexpr int32_t kEndHold = 2;
    static constexpr int32_t kStartWithScene = 0;
    static constexpr float kMeshFramesPerSecond = 30.0f;
    // A once-played motion stops just short of its end, so its last pose is never the first one again.
    static constexpr float kOnceEndFactor = 0.9999f;

    struct AnimDesc {
        PlayMethod play_method_ = PLAY_PING_PONG;
        int32_t starting_method_ = kStartWithScene;
        int32_t ending_method_ = 1;
        Point3D pose_offset_;
        Point3D lin_movement_;
        float lin_speed_ = 1.0f;
        Point3D ang_movement_;
        float ang_speed_ = 1.0f;
        bool use_rnd_offset_ = false;
        int32_t start_frame_ = -1;
        int32_t end_frame_ = -1;
        std::string identifier_ = "default";
        std::string sound_group_name_;
        std::string sound_event_name_;
        std::string sound_custom_property_ = "default";
        bool stop_sound_on_anim_end_ = false;
        Point3D last_sound_pos_;
        bool has_sound_ = false;
    };

    // The parameters are read into the description by the listener afterwards.
    AnimationComponentInstance(AssetInstance* instance, const ComponentParamList& params);
    AnimationComponentInstance(const AnimationComponentInstance& other);
    ~AnimationComponentInstance() override;

    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    static ComponentType getComponentTypeStatic() { return COMPONENT_ANIMATION; }

    AnimDesc& getAnimDesc() { return desc_; }

    // What health targets see of it.
    const std::string& getAnimationIdentifier() const override { return desc_.identifier_; }
    int getAnimationState() const override { return state_; }
    void restartAnimation() override {
        resetAnim();
        setCurrentAnimState(ANIM_PLAYING, false);
    }
    // Null once the instance's components were released: the instance may be gone.
    AssetInstance* getAssetInstance() const { return instance_; }
    // Called by the listener when it lets go of the instance; the component then never touches it again.
    void detachAssetInstance();
    const AnimState& getCurrentAnimState() const { return state_; }
    float getCurrentAnimTimeSec() const { return time_; }
    void setCurrentAnimTimeSec(float seconds) { time_ = seconds; }
    void resetAnim() { time_ = 0.0f; }
    const matrix_t& getBasePose() const { return base_pose_; }

    void setCurrentAnimState(const AnimState& state, bool resetTime);
    void update(float frameTimeMs);

    float calcTotalPlaytime();
    float getCurrentAnimFactor();
    void setCurrentAnimFactor(const float& factor);
    unsigned getStartFrame() const;
    unsigned getEndFrame() const;
    unsigned getCurrentFrame() const;
    float getCurrentFrameMinMaxFactor() const;
    void setCurrentFrame(unsigned frame);

    void initAnimationSound();
    void unloadAnimController() { controllers_.clear(); }
    const sound::FMOD_EventDefinition& getSoundEvent() const { return sound_; }

    // The factor of time t in a motion of duration d; once-played motions set ended at their end.
    float calcCurrentPlaytimeFactor(float time, float duration, PlayMethod method, bool& ended);
    void updateAnimation();

private:
    static float calculateAnimationFrame(int start, int end, float time, bool loop);
    static float calculateAnimTimeFromAnimationFrame(int start, int end, float frame);
    static M3DAnimationController* getAnimControllerOnAsset(AssetInstance* instance, int level);
    static std::vector<ref_ptr<M3DAnimationController>> getAnimControllerLodsOnAsset(AssetInstance* instance);
    static ref_ptr<M3DAnimationController> createAnimControllerForAsset(AssetInstance* instance, int startFrame,
                                                                        int endFrame);
    static void setAnimControllerOnAsset(AssetInstance* instance, ref_ptr<M3DAnimationController>& controller);
    static M3DAnimationController* firstActiveController(AssetInstance* instance, int level);

    float linearTime() const;
    float rotationTime() const;
    float meshTime();
    void fetchControllers();
    bool calculateAnimFrame(float time, PlayMethod method);
    bool calculateTranspose(float time, PlayMethod method, Point3D& position);
    bool calculateRotations(float time, PlayMethod method, matrix_t& pose);
    void startAnimationSound();
    void updateAnimationSound(float frameTimeMs);
    void stopAnimationSound();
    Point3D instancePosition() const;

    AnimState state_ = ANIM_IDLE;
    AssetInstance* instance_ = nullptr;
    std::vector<ref_ptr<M3DAnimationController>> controllers_;
    AnimDesc desc_;
    matrix_t base_pose_;
    float time_ = 0.0f;
    sound::FMOD_EventDefinition sound_;
};
