/*
 * Moves a camera point out of ceilings, ground and walls, or pulls it in to where something blocks
 * its line of sight. Both functions change the point in place and ask about the world only through
 * a probe; the short overloads build one over the engine's physics and terrain for the length of
 * the call. The push works in a fixed order, ceiling or floor, then walls, then terrain, each step
 * starting from the point the last one left.
 */
#include "Graphics/cameras/ObstacleClearance.h"

#include <algorithm>

#include "Physic/PhysicEngine.h"
#include "Physic/RaycastManager.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/GraphicsRunningHost.h"

namespace {
// Longer than kGroundProbeHeight, so the downward ray from above still reaches 10 units below the
// point.
constexpr float kVerticalRayLength = 110.0f;
constexpr float kCeilingProbeLift = 0.5f;     // the upward ray starts this far above the ground below
constexpr float kGroundProbeHeight = 100.0f;  // the downward ray starts this far above the point
constexpr float kWallRayLength = 10.0f;
constexpr float kWallClearance = 0.25f;
constexpr float kSightShare = 0.95f;  // hits nearer than this share of the distance move the point

class EngineProbe : public CameraObstacleProbe {
public:
    bool raycastAssets(const Point3D& origin, const Point3D& direction, float length, Point3D& hit,
                       Point3D& normal) override {
        PhysicEngine* physics = graphics_host::physics();
        RaycastManager* rays = physics ? physics->getRaycastManager() : nullptr;
        unsigned modelType = 0;
        return rays && rays->raycastAssets(origin, direction, length, hit, normal, modelType);
    }
    bool highestGround(const Point3D& point, float& height) override {
        AbstractTerrain* terrain = AbstractTerrain::current();
        if (!terrain) return false;
        height = terrain->getMaxSurfaceHeight(point);
        return true;
    }
    bool terrainHeight(float x, float z, float& height) override {
        AbstractTerrain* terrain = AbstractTerrain::current();
        return terrain && terrain->getHeight(x, z, height);
    }
};
}  // namespace

bool pushCameraClearOfObstacles(Point3D& point, float margin) {
    EngineProbe probe;
    return pushCameraClearOfObstacles(point, margin, probe);
}

bool pushCameraClearOfObstacles(Point3D& point, float margin, CameraObstacleProbe& probe) {
    bool moved = false;
    const Point3D down(0.0f, -1.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    Point3D hit, normal;

    // Under a ceiling the point goes below it; otherwise onto whatever lies beneath.
    const Point3D base = probe.raycastAssets(point, down, kVerticalRayLength, hit, normal) ? hit : point;
    // The lift keeps the ray from starting on the floor just hit. With a ceiling at 4 and a margin
    // of 0.5 a point at 3.8 comes down to 3.5, while one at 2 keeps its height and still counts as
    // moved.
    if (probe.raycastAssets(base + Point3D(0.0f, kCeilingProbeLift, 0.0f), up, kVerticalRayLength, hit, normal)) {
        point = Point3D(hit.x, std::min(hit.y - margin, point.y), hit.z);
        moved = true;
    } else if (probe.raycastAssets(point + Point3D(0.0f, kGroundProbeHeight, 0.0f), down, kVerticalRayLength, hit,
                                   normal) &&
               hit.y > point.y - margin) {
        point = Point3D(hit.x, hit.y + margin, hit.z);
        moved = true;
    }

    // Walls close by push the point out along their faces, each ray from
    // where the rays before it left the point.
    const Point3D sides[4] = {Point3D(1, 0, 0), Point3D(-1, 0, 0), Point3D(0, 0, -1), Point3D(0, 0, 1)};
    for (const Point3D& side : sides) {
        // The ray is longer than the clearance, so only hits closer than 0.25 count. The push adds
        // 0.25 to the gap: a wall 0.1 away, faced squarely, ends 0.35 away.
        if (probe.raycastAssets(point, side, kWallRayLength, hit, normal) && (hit - point).mag() < kWallClearance) {
            point = point + normal * kWallClearance;
            moved = true;
        }
    }

    // Last, because the pushes above may have carried the point over higher terrain; here the
    // ground wins over the ceiling.
    float ground = 0.0f;
    if (probe.highestGround(point, ground) && ground + margin > point.y) {
        point.y = ground + margin;
        moved = true;
    }
    return moved;
}

bool clearCameraSightLine(Point3D& point, Point3D origin, float margin) {
    EngineProbe probe;
    return clearCameraSightLine(point, origin, margin, probe);
}

bool clearCameraSightLine(Point3D& point, Point3D origin, float margin, CameraObstacleProbe& probe) {
    float ground = 0.0f;
    if (!probe.terrainHeight(point.x, point.z, ground)) ground = 0.0f;
    if (ground + margin > point.y) point.y = ground + margin;

    const Point3D towards = point - origin;
    const float distance = towards.mag();
    // The direction is divided by this distance, so a point on the origin has no line to test.
    if (distance == 0.0f) return false;
    Point3D hit, normal;
    if (!probe.raycastAssets(origin, towards * (1.0f / distance), distance, hit, normal)) return false;
    // At distance 10 a hit at 6 moves the point there, raised by the margin; one at 9.8 leaves it
    // in place, yet both answer true.
    if ((hit - origin).mag() < kSightShare * distance) point = Point3D(hit.x, hit.y + margin, hit.z);
    return true;
}
