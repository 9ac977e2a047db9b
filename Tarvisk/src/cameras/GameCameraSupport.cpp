#include "Tarvisk/cameras/GameCameraSupport.h"

#include <algorithm>
#include <cmath>

#include "Physic/PhysicEngine.h"
#include "PxPhysicsAPI.h"
#include "Graphics/AbstractTerrain.h"
#include "EngineCore/GameEngine.h"

namespace GameCamera {
namespace {
constexpr uint32_t kRandomStart = 5;
constexpr uint32_t kRandomFactor = 16807;
uint32_t random_state = kRandomStart;
}  // namespace

const Point3D& ShakeSpring::step(float dt) { return step(dt, std::pow(kShakeDampingBase, 30.0f * dt)); }

const Point3D& ShakeSpring::step(float dt, float damping) {
    offset += velocity * dt;
    velocity = (velocity - offset * (stiffness * dt)) * damping;
    return offset;
}

void ShakeSpring::kick(const Point3D& direction, float impulse) {
    Point3D n = direction;
    n.normalize();
    velocity = n * impulse;
}

float random(float min, float max) {
    random_state *= kRandomFactor;
    const float unit = static_cast<float>(random_state & 0x7fffffffu) / 2147483648.0f;
    return unit * (max - min) + min;
}

void resetRandom() { random_state = kRandomStart; }
uint32_t randomState() { return random_state; }

bool terrainHeight(float x, float z, float& height) {
    AbstractTerrain* terrain = AbstractTerrain::current();
    return terrain != nullptr && terrain->getHeight(x, z, height);
}

Point3D groundBelow(const Point3D& point) {
    Point3D ground = point;
    float h = 0.0f;
    if (terrainHeight(point.x, point.z, h)) ground.y = h;
    return ground;
}

float frameTimeMs() {
    GameEngine* engine = GameEngine::getGameEngine();
    return engine != nullptr ? engine->getCurrentFrameTime() : 0.0f;
}

namespace {
constexpr physx::PxU32 kMostTouches = 64;
// Halvings of the step in which the sphere first touches something: a hundredth of the clearance is enough.
constexpr int kRefinements = 6;
// Steps one wider sphere stands for: it holds their spheres, so when it touches nothing new none of them is
// blocked and one query answers for them all. A little wider than they need, for rounding.
constexpr int kCoverSteps = 5;
constexpr float kCoverMargin = 1.02f;

// The touches one query hands back, shared by the queries of a thread: the hit type clears itself on
// construction, and a frame's spheres would clear a list of them each.
physx::PxOverlapHit* touchBuffer() {
    thread_local physx::PxOverlapHit buffer[kMostTouches];
    return buffer;
}

struct SphereTouches {
    // Only the first count are set: the list is not cleared before a query.
    const physx::PxRigidActor* actors[kMostTouches];
    physx::PxU32 count = 0;
    bool scenery = false;  // a static shape, or more shapes than the list holds

    void take(const physx::PxScene& scene, const Point3D& centre, float radius) {
        physx::PxOverlapBuffer buffer(touchBuffer(), kMostTouches);
        const physx::PxTransform pose(physx::PxVec3(centre.x, centre.y, centre.z));
        const bool fitted = scene.overlap(physx::PxSphereGeometry(radius), pose, buffer);
        count = 0;
        scenery = !fitted && buffer.getNbTouches() >= kMostTouches;
        for (physx::PxU32 i = 0; i < buffer.getNbTouches(); ++i) {
            const physx::PxOverlapHit& hit = buffer.getTouch(i);
            // A trigger is no body an eye can be inside of.
            if (hit.shape != nullptr && (hit.shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) != 0) continue;
            if (hit.actor == nullptr || hit.actor->getType() == physx::PxActorType::eRIGID_STATIC) scenery = true;
            actors[count++] = hit.actor;
        }
    }
    bool holds(const physx::PxRigidActor* actor) const {
        return std::find(actors, actors + count, actor) != actors + count;
    }
};
}  // namespace

bool keepEyeClear(const Point3D& target, Point3D& eye, float radius) {
    const physx::PxScene* scene = PhysicEngine::getScene();
    const Point3D line = eye - target;
    const float length = line.mag();
    if (scene == nullptr || !(radius > 0.0f) || !(length > 0.0f) || !std::isfinite(length)) return false;
    // On the stack: a camera's frame allocates nothing.
    SphereTouches start, here;
    start.take(*scene, target, radius);
    if (start.scenery) return false;
    const auto touchesNew = [&](const SphereTouches& touches) {
        if (touches.scenery) return true;
        for (physx::PxU32 i = 0; i < touches.count; ++i) {
            if (!start.holds(touches.actors[i])) return true;
        }
        return false;
    };
    const auto blocked = [&](float t) {
        here.take(*scene, target + line * t, radius);
        return touchesNew(here);
    };
    // Steps of the radius: the spheres of two neighbouring steps overlap, so nothing thicker than a point slips
    // between them.
    const int steps = static_cast<int>(std::ceil(length / radius));
    const auto stepAt = [&](int i) { return std::min(static_cast<float>(i) * radius / length, 1.0f); };
    float free = 0.0f;
    int i = 1;
    while (i <= steps) {
        const int last = std::min(i + kCoverSteps - 1, steps);
        if (last > i) {
            const Point3D first = target + line * stepAt(i);
            const Point3D end = target + line * stepAt(last);
            here.take(*scene, (first + end) * 0.5f, ((end - first).mag() * 0.5f + radius) * kCoverMargin);
            if (!touchesNew(here)) {
                free = stepAt(last);
                i = last + 1;
                continue;
            }
        }
        for (; i <= last; ++i) {
            const float t = stepAt(i);
            if (!blocked(t)) {
                free = t;
                continue;
            }
            float touching = t;
            for (int k = 0; k < kRefinements; ++k) {
                const float middle = 0.5f * (free + touching);
                if (blocked(middle)) {
                    touching = middle;
                } else {
                    free = middle;
                }
            }
            eye = target + line * free;
            return true;
        }
    }
    return false;
}

bool closestShape(const Point3D& origin, const Point3D& direction, float length, Point3D& hit) {
    GameEngine* engine = GameEngine::getGameEngine();
    PhysicEngine* physics = engine != nullptr ? engine->getPhysicEngine() : nullptr;
    return physics != nullptr && length > 0.0f && physics->rayCastClosestShape(origin, direction, length, hit);
}
}  // namespace GameCamera
