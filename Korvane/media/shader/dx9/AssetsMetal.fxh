// The forward metal techniques, one a row of switches; the pass fragment
// reads the METAL_* switches each technique defines around it. Register
// skinning reads at most METAL_REGISTER_BONES bone matrices. The texture-skinned
// row is the items' technique of the same name (the avatar fragment).
#ifndef METAL_REGISTER_BONES
#define METAL_REGISTER_BONES 24
#endif
float4x4 BoneMatrices[METAL_REGISTER_BONES];

technique MetalStaticLightLODEffect {
#define METAL_STATIC_LIGHT
#define METAL_LOD
#include "AssetsMetalPass.fxh"
#undef METAL_STATIC_LIGHT
#undef METAL_LOD
}

technique MetalStaticLightEffect {
#define METAL_STATIC_LIGHT
#include "AssetsMetalPass.fxh"
#undef METAL_STATIC_LIGHT
}

technique MetalLODEffect {
#define METAL_LOD
#include "AssetsMetalPass.fxh"
#undef METAL_LOD
}

technique MetalClippingEffect {
#define METAL_CLIP
#include "AssetsMetalPass.fxh"
#undef METAL_CLIP
}

technique MetalMorphEffect {
#define METAL_MORPH
#include "AssetsMetalPass.fxh"
#undef METAL_MORPH
}

technique MetalSkinningRegEffect {
#define METAL_SKIN_REG
#include "AssetsMetalPass.fxh"
#undef METAL_SKIN_REG
}

technique MetalVCLEffect {
#define METAL_VCL
#include "AssetsMetalPass.fxh"
#undef METAL_VCL
}

technique MetalEffect {
#include "AssetsMetalPass.fxh"
}
