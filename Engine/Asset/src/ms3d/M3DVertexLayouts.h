// The three static vertex layouts of asset meshes: position, normal, tangent
// and a half-float texture coordinate (44 bytes), the same with a colour
// (48), and with four blend weights and four bone indices (64).
#pragma once

#include "Renderer/VertexDescription.h"

const VertexDescription& meshVertexDescription();
const VertexDescription& coloredMeshVertexDescription();
const VertexDescription& skinnedMeshVertexDescription();

// The asset layout whose component mask equals the mask, tried in the order
// above; null when none does.
const VertexDescription* assetLayoutForMask(uint32_t componentMask);
