// The G-buffer metal techniques, one a row of switches; the pass fragment
// reads the METAL_* switches each technique defines around it. Register
// skinning reads at most METAL_REGISTER_BONES bone matrices.
#ifndef METAL_REGISTER_BONES
#define METAL_REGISTER_BONES 24
#endif
float4x4 BoneMatrices[METAL_REGISTER_BONES];
// Vertex-coloured surfaces are tinted by ColorMaskSampler (the custom-colour fragment's), white when a draw
// brings no mask.

technique MetalStaticLodDeferredEffect {
#define METAL_STATIC_LIGHT
#define METAL_LOD
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_STATIC_LIGHT
#undef METAL_LOD
}

technique MetalStaticDeferredEffect {
#define METAL_STATIC_LIGHT
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_STATIC_LIGHT
}

technique AssetLodDeferredEffect {
#define METAL_LOD
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_LOD
}

technique AssetMetalClipDeferredEffect {
#define METAL_CLIP
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_CLIP
}

technique AssetMetalMorphDeferredEffect {
#define METAL_MORPH
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_MORPH
}

technique AssetSkinningTexDeferredEffect {
#define METAL_SKIN_TEX
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_SKIN_TEX
}

technique AssetSkinningRegDeferredEffect {
#define METAL_SKIN_REG
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_SKIN_REG
}

technique AssetVCLDeferredEffect {
#define METAL_VCL
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_VCL
}

technique AssetMetalDeferredEffect {
#include "AssetsDeferredMetalPass.fxh"
}

technique AssetMetalTwoMaterialDeferredEffect {
#define METAL_TWO_MATERIALS
#include "AssetsDeferredMetalPass.fxh"
#undef METAL_TWO_MATERIALS
}
