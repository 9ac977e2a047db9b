/*
 * Turns a local time into a key index, and the keys of a track into matrices. getFrameAtTime does
 * the timing; sampleTrack takes a key and a fraction from it and blends towards the next key of
 * the range, while getKeyMatrix uses one key unblended. bakeFrames runs getKeyMatrix over every
 * frame and track and keeps the products with the bind matrices in baked_frames_. The frame count
 * comes from the first track's positions, so a track with fewer keys holds its last one.
 */
#include "Asset/ms3d/M3DAnimation.h"

#include <algorithm>
#include <cmath>

#include "Asset/ms3d/M3DAnimationController.h"
#include "Kernel/Quaternion.h"

namespace {

// Allowance that lets a time a hair before a key still show that key.
constexpr float kFrameAllowance = 0.01f;

// Gives -1 for an empty key list, which callers test before indexing. The check comes first
// because std::clamp needs a low bound no greater than its high one.
int clampKey(int key, size_t count) {
    if (count == 0) return -1;
    return std::clamp(key, 0, static_cast<int>(count) - 1);
}

}  // namespace

int M3DAnimation::getFrameAtTime(double localTime, bool loop, int startFrame, int endFrame, float* fraction) const {
    const int n = getNumFrames();
    if (fraction) *fraction = 0.0f;
    if (n <= 0) return 0;
    const float d = static_cast<float>(n) * kM3DFrameTime;
    const float f = static_cast<float>(localTime / static_cast<double>(d)) * static_cast<float>(n);
    // The allowance can lift kf one above the true floor, so the fraction may be slightly
    // negative: f = 4.995 gives key 5 and a fraction of -0.005.
    const float kf = std::floor(f + kFrameAllowance);
    if (fraction) *fraction = f - kf;
    // A clock before the start would index before the range.
    int k = kf > 0.0f ? (kf < 2.0e9f ? static_cast<int>(kf) : 2000000000) : 0;
    const bool backwards = startFrame > endFrame;
    int lo = std::min(startFrame, endFrame);
    int hi = std::max(startFrame, endFrame);
    if (startFrame == -1 && endFrame == -1) {
        lo = 0;
        hi = n - 1;
    }
    int offset;
    if (loop) {
        // k is not negative and the divisor is at least 1, so the offset stays inside the range.
        // With 10..14 and k = 6 it is 1, which shows key 11, or key 13 when the range runs 14..10.
        offset = k % (hi - lo + 1);
    } else {
        offset = std::min(k, hi - lo);
    }
    return backwards ? hi - offset : lo + offset;
}

float M3DAnimation::getTimeOfFrame(float frame) const {
    const int n = getNumFrames();
    if (n <= 0) return frame * kM3DFrameTime;
    return static_cast<float>(n) * kM3DFrameTime * (frame / static_cast<float>(n));
}

matrix_t M3DAnimation::getKeyMatrix(int track, int key) const {
    matrix_t m;
    if (track < 0 || track >= getNumTracks()) return m;
    const M3DAnimationTrack& t = tracks_[track];
    const int p = clampKey(key, t.positions.size());
    const int r = clampKey(key, t.rotations.size());
    if (p >= 0) MatrixTranslate(m, t.positions[p]);
    if (r >= 0) MatrixRotate(m, &t.rotations[r].x);
    return m;
}

matrix_t M3DAnimation::sampleTrack(int track, double localTime, bool loop, int startFrame, int endFrame) const {
    matrix_t out;
    if (track < 0 || track >= getNumTracks()) return out;
    float u = 0.0f;
    const int k = getFrameAtTime(localTime, loop, startFrame, endFrame, &u);
    const bool backwards = startFrame > endFrame;
    int m = backwards ? k - 1 : k + 1;
    if (!backwards) {
        // With explicit range ends, a loop blends the last key into the first; without a loop the
        // last key blends with itself, so the pose holds.
        if (loop && m > endFrame) m = startFrame;
        if (m > endFrame) m = endFrame;
    } else {
        if (loop && m < endFrame) m = startFrame;
        if (m < endFrame) m = endFrame;
    }
    const M3DAnimationTrack& t = tracks_[track];
    const int pk = clampKey(k, t.positions.size());
    const int pm = clampKey(m, t.positions.size());
    if (pk >= 0) {
        const Point3D& a = t.positions[pk];
        // pm is a valid index whenever pk is, since both are clamped to the same list.
        const Point3D& b = t.positions[pm];
        MatrixTranslate(out, a + (b - a) * u);
    }
    const int rk = clampKey(k, t.rotations.size());
    const int rm = clampKey(m, t.rotations.size());
    if (rk >= 0) {
        float q[4];
        QuatSlerp(&t.rotations[rk].x, &t.rotations[rm].x, u, q);
        MatrixRotate(out, q);
    }
    return out;
}

void M3DAnimation::bakeFrames(const std::vector<matrix_t>& inverseBindMatrices) {
    const int n = getNumFrames();
    if (tracks_.empty() || n <= 0) return;
    // Indexed by frame, then by track; assign replaces an earlier bake.
    baked_frames_.assign(n, std::vector<matrix_t>(tracks_.size()));
    for (int i = 0; i < n; ++i) {
        for (size_t j = 0; j < tracks_.size(); ++j) {
            const matrix_t key = getKeyMatrix(static_cast<int>(j), i);
            // A bone without a bind matrix keeps its key matrix alone.
            const matrix_t bind = j < inverseBindMatrices.size() ? inverseBindMatrices[j] : matrix_t();
            MatrixMultiply(baked_frames_[i][j], key, bind);
        }
    }
}

ref_ptr<M3DAnimationController> M3DAnimation::createController(double startTime, int startFrame, int endFrame,
                                                               bool keepWhenFinished) {
    return ref_ptr<M3DAnimationController>(
        new M3DAnimationController(this, startTime, startFrame, endFrame, keepWhenFinished));
}
