// What health targets and contact nodes need of the animation components of
// an instance, kept to two small interfaces so that they do not depend on
// how animations are played. The animation components implement the first;
// the global animation controller implements the second and installs itself.
#pragma once

#include <string>

class AssetInstance;

// One animation component of an instance (component type 7).
class AnimationPlayback {
public:
    static constexpr int kStatePlaying = 1;

    virtual const std::string& getAnimationIdentifier() const = 0;
    // 1 while playing.
    virtual int getAnimationState() const = 0;
    // Back to time 0, playing.
    virtual void restartAnimation() = 0;

protected:
    ~AnimationPlayback() = default;
};

// The global animation controller, seen from the contact nodes.
class InstanceAnimationControl {
public:
    virtual void playAllIdleAnimations(AssetInstance* instance) = 0;
    virtual void stopAllAnimations(AssetInstance* instance) = 0;

    // Null while no controller runs; the controller keeps ownership.
    static InstanceAnimationControl* getInstance() { return instance_; }
    static void setInstance(InstanceAnimationControl* control) { instance_ = control; }

protected:
    ~InstanceAnimationControl() = default;

private:
    static inline InstanceAnimationControl* instance_ = nullptr;
};
