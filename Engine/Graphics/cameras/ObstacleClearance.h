// Keeping a camera point out of the scenery: above the objects and the ground
// and clear of walls (pushCameraClearOfObstacles), or in front of whatever
// stands between it and the looked-at point (clearCameraSightLine).
#pragma once

#include "Kernel/Point3D.h"

// What the two functions ask of the scene: rays against its assets and the
// ground height of the terrain. The running engine's physics and terrain by
// default; tests hand in their own.
class CameraObstacleProbe {
public:
    virtual ~CameraObstacleProbe() = default;
    // The closest asset hit within the length, with the normal of the face hit.
    virtual bool raycastAssets(const Point3D& origin, const Point3D& direction, float length, Point3D& hit,
                               Point3D& normal) = 0;
    // The highest ground (terrain, decals, sea) at the point; false without a terrain.
    virtual bool highestGround(const Point3D& point, float& height) = 0;
    // The terrain's height at (x, z); false without a terrain.
    virtual bool terrainHeight(float x, float z, float& height) = 0;
};

// True when the point was moved.
bool pushCameraClearOfObstacles(Point3D& point, float margin);
bool pushCameraClearOfObstacles(Point3D& point, float margin, CameraObstacleProbe& probe);
// True when the sight ray from origin hit an object, whether or not the point moved.
bool clearCameraSightLine(Point3D& point, Point3D origin, float margin);
bool clearCameraSightLine(Point3D& point, Point3D origin, float margin, CameraObstacleProbe& probe);
