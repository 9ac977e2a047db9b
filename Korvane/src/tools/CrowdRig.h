// The crowd's rig: a small humanoid of seven bones in centimetres, standing
// on its origin with y up and facing along z, and its five animations, given
// as each bone's pose relative to its parent at every frame. The crowd media
// generator writes the figure and the animations from it as FBX scenes; the
// crowd tests work out from it, on their own, the skinning matrices the
// baked animation textures must hold.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace crowdrig {

struct Bone {
    const char* name;
    int parent;        // -1 for the root
    glm::vec3 offset;  // from the parent at rest, no turn at rest
};

constexpr int kBones = 7;
// Parents always come before their children.
inline const std::array<Bone, kBones>& bones() {
    static const std::array<Bone, kBones> list = {{
        {"hips", -1, {0.0f, 92.0f, 0.0f}},
        {"spine", 0, {0.0f, 12.0f, 0.0f}},
        {"head", 1, {0.0f, 46.0f, 0.0f}},
        {"arm_left", 1, {24.0f, 40.0f, 0.0f}},
        {"arm_right", 1, {-24.0f, 40.0f, 0.0f}},
        {"leg_left", 0, {10.0f, -4.0f, 0.0f}},
        {"leg_right", 0, {-10.0f, -4.0f, 0.0f}},
    }};
    return list;
}

// The body part each bone carries, as a box in the figure's own space.
struct Part {
    glm::vec3 lo, hi;
};
inline const std::array<Part, kBones>& parts() {
    static const std::array<Part, kBones> list = {{
        {{-19.0f, 84.0f, -12.0f}, {19.0f, 102.0f, 12.0f}},
        {{-21.0f, 102.0f, -13.0f}, {21.0f, 148.0f, 13.0f}},
        {{-12.0f, 150.0f, -12.0f}, {12.0f, 176.0f, 12.0f}},
        {{21.0f, 90.0f, -5.0f}, {29.0f, 148.0f, 5.0f}},
        {{-29.0f, 90.0f, -5.0f}, {-21.0f, 148.0f, 5.0f}},
        {{3.0f, 0.0f, -7.0f}, {17.0f, 86.0f, 7.0f}},
        {{-17.0f, 0.0f, -7.0f}, {-3.0f, 86.0f, 7.0f}},
    }};
    return list;
}

// The files' own frame rate: their key times are frames over it.
constexpr int kFramesPerSecond = 24;

// The five scenes, by the crowd's animation id: the idle loop, then ducking
// from an object behind (leaning one way, then the other) and stepping back
// from one in front (one way, then the other).
enum class Motion { Idle, DuckLeft, DuckRight, StepLeft, StepRight };
struct Scene {
    const char* file;
    const char* take;
    Motion motion;
    int frames;
};
constexpr int kScenes = 5;
inline const std::array<Scene, kScenes>& scenes() {
    // The idle loop's last frame is its first again; the reactions hold their last pose.
    static const std::array<Scene, kScenes> list = {{
        {"spectator_animations.fbx", "idle", Motion::Idle, 101},
        {"sp_avoid_02.fbx", "duck_left", Motion::DuckLeft, 100},
        {"sp_avoid_02_right.fbx", "duck_right", Motion::DuckRight, 100},
        {"sp_avoid_01.fbx", "step_left", Motion::StepLeft, 100},
        {"sp_avoid_01_right.fbx", "step_right", Motion::StepRight, 100},
    }};
    return list;
}

// A bone's pose relative to its parent.
struct Pose {
    glm::vec3 translation;
    glm::quat rotation;
};

// How far into a reaction the figure is: eased in over the first 24 frames, then held.
inline float reach(int frame) {
    const float t = std::clamp(static_cast<float>(frame) / 24.0f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline Pose pose(Motion motion, int bone, int frame) {
    const Bone& b = bones()[static_cast<size_t>(bone)];
    glm::vec3 turn(0.0f);  // about x, y and z, in radians
    glm::vec3 move(0.0f);
    if (motion == Motion::Idle) {
        const float phase = 2.0f * 3.14159265f * static_cast<float>(frame) / 100.0f;
        const float s = std::sin(phase);
        if (bone == 0) move.y = 1.5f * (1.0f - std::cos(2.0f * phase)) * 0.5f;
        if (bone == 1) turn.z = 0.05f * s;
        if (bone == 2) turn.y = 0.3f * s;
        if (bone == 3) turn.x = 0.15f * s;
        if (bone == 4) turn.x = -0.15f * s;
    } else if (motion == Motion::DuckLeft || motion == Motion::DuckRight) {
        const float c = reach(frame);
        const float side = motion == Motion::DuckLeft ? 1.0f : -1.0f;
        // Down on bent knees, bowed forward, leaning away, hands over the head.
        if (bone == 0) move.y = -30.0f * c;
        if (bone == 1) turn = {0.55f * c, 0.0f, 0.25f * side * c};
        if (bone == 2) turn.x = 0.35f * c;
        if (bone == 3) turn.z = 1.9f * c;
        if (bone == 4) turn.z = -1.9f * c;
        if (bone == 5 || bone == 6) turn.x = -0.5f * c;
    } else {
        const float c = reach(frame);
        const float side = motion == Motion::StepLeft ? 1.0f : -1.0f;
        // A step aside, leaning back, arms up in front.
        if (bone == 0) move.x = 25.0f * side * c;
        if (bone == 1) turn = {-0.3f * c, 0.0f, -0.15f * side * c};
        if (bone == 2) turn.x = -0.2f * c;
        if (bone == 3 || bone == 4) turn.x = -1.3f * c;
        if (bone == 5) turn.z = 0.25f * side * c;
        if (bone == 6) turn.z = 0.25f * side * c;
    }
    return Pose{b.offset + move, glm::quat(turn)};
}

inline glm::mat4 localMatrix(const Pose& p) {
    glm::mat4 m = glm::mat4_cast(p.rotation);
    m[3] = glm::vec4(p.translation, 1.0f);
    return m;
}

// A bone's place in the figure's space at a frame.
inline glm::mat4 global(Motion motion, int bone, int frame) {
    glm::mat4 m = localMatrix(pose(motion, bone, frame));
    for (int p = bones()[static_cast<size_t>(bone)].parent; p >= 0; p = bones()[static_cast<size_t>(p)].parent) {
        m = localMatrix(pose(motion, p, frame)) * m;
    }
    return m;
}

// A bone's place at rest: the offsets of its chain, no turns.
inline glm::vec3 restPosition(int bone) {
    glm::vec3 at(0.0f);
    for (int p = bone; p >= 0; p = bones()[static_cast<size_t>(p)].parent) at += bones()[static_cast<size_t>(p)].offset;
    return at;
}

}  // namespace crowdrig
