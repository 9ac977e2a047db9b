// The nearest-first order of chunk quadtree nodes for the terrain's ray test:
// the ray's origin is stored as the reference point, then the candidate
// nodes are sorted with compareNodeDistance. Main thread only.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"

void setNodeDistanceReference(const Point3D& point);
const Point3D& getNodeDistanceReference();
// Whether the centre of node a's box lies nearer to the reference point than
// that of node b.
bool compareNodeDistance(uint32_t a, uint32_t b);
