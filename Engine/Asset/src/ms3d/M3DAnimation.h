// Key-frame animations at 30 keys a second. Track i of a mesh animation
// moves mesh i of its base; track i of a bone animation moves bone i.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

class M3DAnimationController;

// Seconds per key frame.
constexpr float kM3DFrameTime = 1.0f / 30.0f;

struct M3DAnimationTrack {
    AABB bounds;
    std::vector<Point3D> positions;
    // Quaternions x, y, z, w.
    std::vector<Point4D> rotations;
};

class M3DAnimation : public Referenced {
public:
    M3DAnimation() = default;

    int getNumTracks() const { return static_cast<int>(tracks_.size()); }
    int getNumFrames() const { return tracks_.empty() ? 0 : static_cast<int>(tracks_[0].positions.size()); }
    float getDuration() const { return static_cast<float>(getNumFrames()) * kM3DFrameTime; }
    // The frame shown at a local time within the range start..end (backwards
    // when start > end; both -1 mean every frame). A time before 0 shows the
    // range's first frame; an animation without frames answers 0.
    int getFrameAtTime(double localTime, bool loop, int startFrame, int endFrame, float* fraction = nullptr) const;
    float getTimeOfFrame(float frame) const;
    // Key indices are clamped into each track's own key ranges; a track
    // without keys of a kind contributes no translation or no rotation, and
    // a track index out of range gives the identity.
    matrix_t getKeyMatrix(int track, int key) const;
    matrix_t sampleTrack(int track, double localTime, bool loop, int startFrame, int endFrame) const;
    void bakeFrames(const std::vector<matrix_t>& inverseBindMatrices);
    ref_ptr<M3DAnimationController> createController(double startTime, int startFrame, int endFrame,
                                                     bool keepWhenFinished);

    std::vector<M3DAnimationTrack> tracks_;
    std::vector<std::vector<matrix_t>> baked_frames_;
};
