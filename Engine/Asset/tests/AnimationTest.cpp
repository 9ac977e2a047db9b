/*
 * Checks key-frame playback, track sampling and the bone matrices used for skinning against frames
 * counted by hand and against the same sums done with GLM. The helpers build animations of random
 * keys from fixed seeds and translate between the engine's row-vector matrices and GLM's
 * column-vector ones. Keys play at 30 a second, so 30 of them last one second, and most expected
 * frames are a time multiplied by 30.
 */
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DAnimationController.h"
#include "Asset/ms3d/M3DSkeleton.h"

namespace {

// Four normal values scaled to length 1 give an evenly spread random rotation. q and -q turn
// alike, so the sign change at the end alters no rotation.
Point4D unitQuat(std::mt19937& rng) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    Point4D q(n(rng), n(rng), n(rng), n(rng));
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = Point4D(q.x / len, q.y / len, q.z / len, q.w / len);
    // Positive w keeps neighbouring keys on the same side for the slerp check.
    if (q.w < 0) q = Point4D(-q.x, -q.y, -q.z, -q.w);
    return q;
}

// An animation of the given tracks, each with `keys` random keys.
ref_ptr<M3DAnimation> randomAnimation(int tracks, int keys, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-5.0f, 5.0f);
    ref_ptr<M3DAnimation> a(new M3DAnimation());
    a->tracks_.resize(tracks);
    for (M3DAnimationTrack& t : a->tracks_) {
        for (int k = 0; k < keys; ++k) {
            t.positions.emplace_back(pos(rng), pos(rng), pos(rng));
            t.rotations.push_back(unitQuat(rng));
        }
    }
    return a;
}

glm::mat4 glmKey(const Point3D& p, const Point4D& q) {
    // GLM's quaternion constructor takes w first, while Point4D keeps it last. The product turns
    // first and then moves.
    return glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z)) * glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z));
}

// Row r of the engine's row-vector matrix is column r of the column-vector one.
void expectSame(const matrix_t& m, const glm::mat4& g, float tolerance) {
    // GLM indexes by column first, so g[r][c] is already the transposed element. The translation
    // is at m[12] to m[14] on one side and in g[3] on the other.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[4 * r + c], g[r][c], tolerance) << r << "," << c;
    }
}

TEST(AnimationTest, FrameAtTimeWithTheAllowance) {
    auto a = randomAnimation(1, 30, 1);
    float fraction = 1.0f;
    EXPECT_EQ(a->getFrameAtTime(0.5, true, -1, -1, &fraction), 15);
    EXPECT_NEAR(fraction, 0.0f, 1e-5f);
    // 0.4999 s is frame 14.997. The allowance already counts it as frame 15, which leaves a
    // fraction of about -0.003, so callers can get a slightly negative value.
    EXPECT_EQ(a->getFrameAtTime(0.4999, true, -1, -1, &fraction), 15);
    EXPECT_LT(fraction, 0.0f);
    EXPECT_GT(fraction, -0.01f);
    EXPECT_FLOAT_EQ(a->getDuration(), 1.0f);
    EXPECT_FLOAT_EQ(a->getTimeOfFrame(15.0f), 0.5f);
}

struct RangeCase {
    const char* name;
    bool loop;
    int start;
    int end;
    double time;
    int frame;
};

TEST(AnimationTest, FrameRangesLoopedClampedAndBackwards) {
    auto a = randomAnimation(1, 30, 2);
    // Frames 0 to 9 make ten, so 0.4 s, or 12 steps, loops to 12 - 10 = 2. Backwards from 10, 0.1
    // s is 3 steps and shows 7; looping over the nine frames from 10 to 2, 0.3 s is 9 steps and
    // ends on 10 again. A range of -1 to -1 means all frames, and a time below 0 shows the start
    // frame.
    const RangeCase cases[] = {
        {"loop wraps", true, 0, 9, 0.4, 2},
        {"clamped stays at the end", false, 0, 9, 0.4, 9},
        {"backwards starts at the start", false, 10, 2, 0.0, 10},
        {"backwards steps down", false, 10, 2, 0.1, 7},
        {"backwards stops at the end", false, 10, 2, 5.0, 2},
        {"backwards loops", true, 10, 2, 0.3, 10 - (9 % 9)},
        {"all frames", false, -1, -1, 0.5, 15},
        {"early clock shows the start", false, 3, 9, -1.0, 3},
        {"early clock backwards", true, 9, 3, -1.0, 9},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(a->getFrameAtTime(c.time, c.loop, c.start, c.end), c.frame) << c.name;
    }
}

TEST(AnimationTest, ControllerPlaysBackwardsAndFinishes) {
    auto a = randomAnimation(1, 30, 3);
    auto c = a->createController(100.0, 10, 2, false);
    c->setLoop(false);
    std::vector<int> shown;
    for (int step = 0; step <= 12; ++step) {
        // The extra millisecond, 0.03 of a frame, keeps rounding in step / 30.0 from showing the
        // frame before. Step 8 reaches frame 2, and later steps stay there.
        c->update(100.0 + step / 30.0 + 0.001);
        shown.push_back(c->getCurrentFrame());
    }
    const std::vector<int> expected = {10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 2, 2, 2};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(c->isFinished());
    // Once a controller that does not loop has finished, update reports nothing new to show.
    EXPECT_FALSE(c->update(200.0));
}

TEST(AnimationTest, ControllerRangeDefaultsAndPose) {
    auto a = randomAnimation(2, 30, 4);
    auto toEnd = a->createController(0.0, -5, -1, true);
    // A start below 0 becomes 0 and an end of -1 becomes the last key, 29.
    EXPECT_EQ(toEnd->getStartFrame(), 0);
    EXPECT_EQ(toEnd->getEndFrame(), 29);
    EXPECT_FALSE(toEnd->hasPose());
    EXPECT_TRUE(toEnd->update(1.0 / 30.0 + 0.001));
    EXPECT_TRUE(toEnd->hasPose());
    // The length of a range counts the steps between its ends, 29 here. The range 0 to 0 below
    // stands for the whole animation and gets its full second.
    EXPECT_FLOAT_EQ(toEnd->getPlayLength(), 29.0f / 30.0f);
    auto whole = a->createController(0.0, 0, 0, false);
    EXPECT_EQ(whole->getEndFrame(), 0);
    EXPECT_FLOAT_EQ(whole->getPlayLength(), 1.0f);
    // Equal although start time and last argument differ: the comparison goes by the resolved
    // range, here 0 to 29 on both sides.
    EXPECT_TRUE(*toEnd == *a->createController(5.0, 0, 29, false));
    EXPECT_FALSE(*toEnd == *whole);
}

TEST(AnimationTest, ForcedFrameIsClampedAndAlwaysShown) {
    auto a = randomAnimation(1, 30, 5);
    auto c = a->createController(0.0, 0, 20, false);
    // 100 is cut to the end of the range, 20. From then on the clock has no say, and each update
    // returns true even though the frame stays the same.
    c->clampAnimationFrame(100);
    for (double t : {0.0, 0.1, 3.0}) {
        EXPECT_TRUE(c->update(t));
        EXPECT_EQ(c->getCurrentFrame(), 20);
    }
    EXPECT_FLOAT_EQ(static_cast<float>(c->getLocalTime()), 20.0f / 30.0f);
}

TEST(AnimationTest, EarlyClocksAndEmptyAnimationsAreGuarded) {
    ref_ptr<M3DAnimation> empty(new M3DAnimation());
    EXPECT_EQ(empty->getNumFrames(), 0);
    EXPECT_EQ(empty->getDuration(), 0.0f);
    auto c = empty->createController(0.0, 0, -1, false);
    c->update(10.0);
    matrix_t m;
    m.m[3] = 5.0f;
    // There is no track to read, so the call only has to return without touching a key.
    c->getTrackMatrix(0, true, m);
    EXPECT_EQ(empty->getFrameAtTime(3.0, true, 0, -1), 0);

    auto a = randomAnimation(1, 30, 6);
    auto early = a->createController(50.0, 4, 12, false);
    // The clock stands 40 seconds before the start time, so the controller holds its start frame,
    // 4.
    early->update(10.0);
    EXPECT_EQ(early->getCurrentFrame(), 4);
    matrix_t sampled;
    early->getTrackMatrix(0, true, sampled);
    expectSame(sampled, glmKey(a->tracks_[0].positions[4], a->tracks_[0].rotations[4]), 1e-5f);
}

TEST(AnimationTest, KeysAreClampedPerTrack) {
    auto a = randomAnimation(2, 10, 7);
    // The second track has fewer keys than the first, and no rotations.
    a->tracks_[1].positions.resize(4);
    a->tracks_[1].rotations.clear();
    // Key 9 lies past the track's four positions and falls back to the last, index 3. Without
    // rotations the matrix is a pure translation.
    const matrix_t last = a->getKeyMatrix(1, 9);
    glm::mat4 expected = glm::translate(
        glm::mat4(1.0f),
        glm::vec3(a->tracks_[1].positions[3].x, a->tracks_[1].positions[3].y, a->tracks_[1].positions[3].z));
    expectSame(last, expected, 1e-6f);
    expectSame(a->sampleTrack(1, 0.25, false, 0, 9), expected, 1e-6f);
    // A track that does not exist gives the exact identity, hence the tolerance of 0.
    expectSame(a->getKeyMatrix(5, 0), glm::mat4(1.0f), 0.0f);
}

TEST(AnimationTest, KeyAndSampledMatricesMatchGlm) {
    auto a = randomAnimation(3, 12, 8);
    for (int track = 0; track < 3; ++track) {
        const M3DAnimationTrack& t = a->tracks_[track];
        for (int k = 0; k < 12; ++k)
            expectSame(a->getKeyMatrix(track, k), glmKey(t.positions[k], t.rotations[k]), 1e-5f);
        // Between keys 4 and 5, a third of the way.
        const double time = (4.0 + 1.0 / 3.0) / 30.0;
        float u = 0.0f;
        // The fraction for the GLM side comes from the animation itself, so both sides blend with
        // the same value, about one third.
        ASSERT_EQ(a->getFrameAtTime(time, false, 0, 11, &u), 4);
        const Point3D& p4 = t.positions[4];
        const Point3D& p5 = t.positions[5];
        const glm::vec3 p = glm::mix(glm::vec3(p4.x, p4.y, p4.z), glm::vec3(p5.x, p5.y, p5.z), u);
        const Point4D& q4 = t.rotations[4];
        const Point4D& q5 = t.rotations[5];
        const glm::quat q = glm::slerp(glm::quat(q4.w, q4.x, q4.y, q4.z), glm::quat(q5.w, q5.x, q5.y, q5.z), u);
        expectSame(a->sampleTrack(track, time, false, 0, 11), glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(q),
                   1e-4f);
    }
}

TEST(AnimationTest, InverseBindAndBakedFramesMatchGlm) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(-3.0f, 3.0f);
    M3DSkeleton skeleton;
    skeleton.resize(3);
    std::vector<glm::mat4> binds;
    for (int i = 0; i < 3; ++i) {
        M3DBoneTransform& b = skeleton.bone_transforms_[i];
        const Point4D q = unitQuat(rng);
        b.rotation[0] = q.x;
        b.rotation[1] = q.y;
        b.rotation[2] = q.z;
        b.rotation[3] = q.w;
        b.translation[0] = pos(rng);
        b.translation[1] = pos(rng);
        b.translation[2] = pos(rng);
        b.scale[0] = 7.0f;  // not used by the bind matrix
        // The kernel's quaternion matrix is the transposed rotation, so the
        // bind pose turns by the conjugate of the stored quaternion.
        const Point4D conjugate(-q.x, -q.y, -q.z, q.w);
        binds.push_back(glm::inverse(glmKey(Point3D(b.translation[0], b.translation[1], b.translation[2]), conjugate)));
        // Makes a chain: bone 0 is the root with parent -1, and each further bone hangs on the one
        // before it.
        skeleton.parents_[i] = i - 1;
    }
    EXPECT_TRUE(skeleton.hasValidParents());
    skeleton.computeInverseBindMatrices();
    ASSERT_EQ(skeleton.inverse_bind_matrices_.size(), 3u);
    for (int i = 0; i < 3; ++i) expectSame(skeleton.inverse_bind_matrices_[i], binds[i], 1e-4f);

    auto a = randomAnimation(3, 6, 10);
    a->bakeFrames(skeleton.inverse_bind_matrices_);
    ASSERT_EQ(a->baked_frames_.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        for (int j = 0; j < 3; ++j) {
            const M3DAnimationTrack& t = a->tracks_[j];
            // Indexed by frame, then bone. The inverse bind matrix acts first and the key second,
            // and no parent is multiplied in, so the tracks are taken as they are.
            expectSame(a->baked_frames_[k][j], glmKey(t.positions[k], t.rotations[k]) * binds[j], 1e-4f);
        }
    }
}

TEST(AnimationTest, BadParentsAreFound) {
    M3DSkeleton s;
    s.resize(3);
    s.parents_ = {-1, 0, 1};
    EXPECT_TRUE(s.hasValidParents());
    // With three bones the highest valid parent is 2.
    s.parents_ = {-1, 0, 3};
    EXPECT_FALSE(s.hasValidParents());
    // Each index is in range, but the parents run in a circle, 0 to 2 to 1 to 0, and no bone is a
    // root.
    s.parents_ = {2, 0, 1};
    EXPECT_FALSE(s.hasValidParents());
    // Only -1 marks a root; other negative numbers are refused.
    s.parents_ = {-1, -7, 0};
    EXPECT_FALSE(s.hasValidParents());
}

}  // namespace
