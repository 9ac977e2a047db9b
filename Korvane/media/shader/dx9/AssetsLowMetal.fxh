// The low-quality metal techniques, one a row of switches; the pass fragment
// reads the METAL_* switches each technique defines around it. Register
// skinning reads at most METAL_REGISTER_BONES bone matrices. The texture-skinned
// row is the items' technique of the same name (the avatar fragment).
#ifndef METAL_REGISTER_BONES
#define METAL_REGISTER_BONES 24
#endif
float4x4 BoneMatrices[METAL_REGISTER_BONES];

technique MetalStaticLightLODLowEffect {
#define METAL_STATIC_LIGHT
#define METAL_LOD
#include "AssetsLowMetalPass.fxh"
#undef METAL_STATIC_LIGHT
#undef METAL_LOD
}

technique MetalStaticLightLowEffect {
#define METAL_STATIC_LIGHT
#include "AssetsLowMetalPass.fxh"
#undef METAL_STATIC_LIGHT
}

technique MetalLODLowEffect {
#define METAL_LOD
#include "AssetsLowMetalPass.fxh"
#undef METAL_LOD
}

technique MetalClippingLowEffect {
#define METAL_CLIP
#include "AssetsLowMetalPass.fxh"
#undef METAL_CLIP
}

technique MetalMorphLowEffect {
#define METAL_MORPH
#include "AssetsLowMetalPass.fxh"
#undef METAL_MORPH
}

technique MetalSkinningRegLowEffect {
#define METAL_SKIN_REG
#include "AssetsLowMetalPass.fxh"
#undef METAL_SKIN_REG
}

technique MetalVCLLowEffect {
#define METAL_VCL
#include "AssetsLowMetalPass.fxh"
#undef METAL_VCL
}

technique MetalLowEffect {
#include "AssetsLowMetalPass.fxh"
}
