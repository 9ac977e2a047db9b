// A position-and-texture-coordinate vertex layout, for meshes drawn over the
// terrain that carry a full four-float coordinate set.
#pragma once

class VertexDescription;

// Appends the three-float position and the four-float texture coordinate
// (stride + 28, mask | 17).
void addPositionTexCoordAttributes(VertexDescription& description);
