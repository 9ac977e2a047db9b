// The second-stream layouts of mesh bases: the morph target (positions and
// normals of usage index 1, 24 bytes), the static-lighting colours (4 bytes)
// and the declarations that draw stream 0 of a mesh layout with each.
#pragma once

#include "Renderer/VertexDescription.h"

const VertexDescription& morphStreamVertexDescription();
const VertexDescription& morphDeclarationVertexDescription();
const VertexDescription& coloredMorphDeclarationVertexDescription();
const VertexDescription& lightingStreamVertexDescription();
const VertexDescription& lightingDeclarationVertexDescription();
