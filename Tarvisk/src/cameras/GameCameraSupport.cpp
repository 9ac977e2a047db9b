#include "Tarvisk/cameras/GameCameraSupport.h"

#include <cmath>

#include "Core/Physic/PhysicEngine.h"
#include "Engine/AbstractTerrain.h"
#include "Engine/GameEngine.h"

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

bool closestShape(const Point3D& origin, const Point3D& direction, float length, Point3D& hit) {
    GameEngine* engine = GameEngine::getGameEngine();
    PhysicEngine* physics = engine != nullptr ? engine->getPhysicEngine() : nullptr;
    return physics != nullptr && length > 0.0f && physics->rayCastClosestShape(origin, direction, length, hit);
}
}  // namespace GameCamera
