// What the sky box and the sky dome build alike: their vertex layouts and
// the sun quad the sun technique places.
#pragma once

#include "Core/Kernel/ref_ptr.h"

class VertexBuffer;
class VertexDescription;

namespace sky_geometry {

// Position (3 floats) and colour (4 floats).
const VertexDescription* positionColourLayout();
constexpr int kPositionColourFloats = 7;
// Position (3 floats) and a 4-float texture coordinate.
const VertexDescription* positionTexCoordLayout();
constexpr int kSunQuadVertices = 5;

// A static triangle-strip buffer of the layout, or empty without a renderer.
ref_ptr<VertexBuffer> createStrip(const char* name, const VertexDescription* layout, int vertices);
// The sun quad: only the texture coordinates of its four corners are set.
ref_ptr<VertexBuffer> buildSunQuad(const char* name);

}  // namespace sky_geometry
