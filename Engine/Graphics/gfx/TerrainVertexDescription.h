// Vertex layouts shared by the terrain: the 12-byte chunk vertex (height,
// morph target height, vertex number; x and z follow from the number and
// the chunk's placement), a position-only layout, and the single elements
// they are made of.
#pragma once

#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"

// "TexCoord" 0: one float (component bit 16).
const VertexElement* vertexAttributeTexCoord0Float1();
// "TexCoord" 1: one float (component bit 32).
const VertexElement* vertexAttributeTexCoord1Float1();
// "TexCoord" 2: two signed 16-bit integers (component bit 64).
const VertexElement* vertexAttributeTexCoord2Short2();
// "Normal" 0: three floats.
const VertexElement* vertexAttributeNormal();

// Appends the three chunk elements in vertex order (stride 12, mask 112).
void addTerrainVertexAttributes(VertexDescription& description);
// The process-wide chunk layout; filled on the first call that asks for it.
const VertexDescription* terrainVertexDescription(bool fill);
// One float3 position per vertex.
const VertexDescription* positionVertexDescription();
