// The 20-byte terrain decal vertex shared by the decals and their techniques:
// a float3 position, the packed normal with the alpha in four bytes, and the
// texture coordinate as two half floats.
#pragma once

#include <cstdint>

#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"

// "Normal" 0: four unsigned bytes, normalised (component bit 2). Also the
// normal of the terrain tracks and vertex trails.
const VertexElement* vertexAttributeNormalPacked();
// "TexCoord" 0: two half floats (component bit 16).
const VertexElement* vertexAttributeTexCoordPacked();

// Appends position, packed normal and packed texture coordinate (stride 20,
// mask 19).
void addDecalVertexAttributes(VertexDescription& description);
// The process-wide decal layout; filled on the first call that asks for it.
const VertexDescription* decalVertexDescription(bool fill);

// A float as a half float, rounded to nearest even; magnitudes beyond the
// half range, and NaN, give the largest finite code (0x7BFF) with the sign,
// so that a stretched texture repeat never turns into infinity or NaN.
uint16_t packHalfFloat(float value);
