// The part of a shadow cascade's window that no lookup reads, filled with the nearest depth before the casters are
// drawn: their fragments there then fail the depth test before their program runs. On a rasteriser that shades
// every covered pixel that is most of the cascades' cost, since the slice's outline covers about half its window.
// Defined with the cascades, in CascadedShadowMaps.cpp.
#pragma once

#include <d3d9.h>

#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"

namespace shadow_depth_mask {

// Triangles in the job's clip space (x, y; z 0, the near plane) covering, within the clip square, every point outside
// one of `walls` (world planes along the light, positive inside: the caster walls, already widened by the lookup's
// reach). `viewProjection` takes world points to clip space (row vectors), `inside` is a world point inside every
// wall. Empty when the walls give no outline.
std::vector<Point3D> outsideWalls(const std::vector<Point4D>& walls, const Point3D& lightDirection,
                                  const matrix_t& viewProjection, const Point3D& inside);

// Draws the triangles at the near plane into the bound depth, no colour written, through the device's built-in
// shading; every state it changes is put back. False when there was nothing to draw or the device refused.
bool draw(IDirect3DDevice9* device, const std::vector<Point3D>& triangles);
// The same on the current renderer's device.
bool drawOnCurrentRenderer(const std::vector<Point3D>& triangles);

}  // namespace shadow_depth_mask
