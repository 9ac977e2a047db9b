// What the sky box and the sky dome build alike: their vertex layouts and
// the sun quad the sun technique places.
#pragma once

#include "Kernel/ref_ptr.h"

class Effect;
class VertexBuffer;
class VertexDescription;
class Point3D;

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

// What the sky box and the sky dome do alike to draw their sun: publish its
// position, size and colour (the environment's sun flare colour times its
// diffuse colour while the sun is above the horizon, else black) for the sun
// technique, then draw the quad with the sun effect as seen from the origin.
// After the drawing the owner's sun colour becomes 1 - night factor in every
// channel once the night has begun. Nothing without an effect or a quad.
// The fog pass's sun: when the environment draws one, the current sky
// dome's (sky dome mode) or sky box's sun; false when none was drawn.
bool renderSkySun();
// Whether renderSkySun would draw: the switch, a sky entity of the mode and
// the sun effect are there.
bool sunWillShow();

void drawSun(Effect* sunEffect, VertexBuffer* quad, const Point3D& position, float size, Point3D& sunColour);

}  // namespace sky_geometry
