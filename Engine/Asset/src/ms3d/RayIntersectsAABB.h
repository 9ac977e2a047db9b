// Separating-axis test of a half-line against a box, for the tree walks of
// meshes and scenes. An empty (reset) box is never hit.
#pragma once

#include "Core/Kernel/AABB.h"
#include "Core/Kernel/Intersection.h"

bool rayIntersectsAABB(const Ray& ray, const AABB& box);
