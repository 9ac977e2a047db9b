// What the world around a car tells its physics step, given by whoever puts the car in that world: whether a
// terrain is there, the direction the sunlight falls in, and the terrain's normal and surface under a wheel. The
// physics reads no terrain, environment or material map of its own, so it builds on the physics engine alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Kernel/Point3D.h"

class VehicleSurroundings {
public:
    virtual ~VehicleSurroundings() = default;
    // Without a terrain the car counts as lit and no wheel reads the ground's normal or surface.
    virtual bool hasTerrain() const = 0;
    // The direction the sunlight travels in; false when nothing tells it, and no shadow ray is cast this frame.
    virtual bool sunLightDirection(Point3D& direction) const = 0;
    // The terrain's normal (not made unit length) at x, z; false where the terrain gives none.
    virtual bool terrainNormal(float x, float z, Point3D& normal) const = 0;
    // The terrain's surface under the given wheel at the point: its material id, and the id of the physic material
    // whose grip the tyre takes (-1 when it names none). False when no terrain material covers the point.
    virtual bool terrainSurface(size_t wheel, const Point3D& at, int32_t& surfaceId, int32_t& physicMaterialId) = 0;
};
