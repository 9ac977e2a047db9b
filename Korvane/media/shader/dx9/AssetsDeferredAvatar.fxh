// The deferred reflection techniques of dull avatar items: the dull G-buffer
// surface of the item mirrored in the ground under it.
#include "AvatarItemsCommon.fxh"
#include "AvatarItemsDeferred.fxh"

// TintColor is the custom-colour fragment's, declared once in this file; the
// techniques set it on every chunk.
float3 TrackNormal = {0, 0, 0};
float TrackHeight = 0;
float3 TrackPosition = {0, 0, 0};
float4x4 ReflectionMatrix;
texture bone_matrices;
sampler2D BoneMatrixSampler { Texture = <bone_matrices>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };

technique AssetSkinningTexDullDeferredReflectionEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_ITEM_REFLECTED_VERTEX }
        fragment {
            AVATAR_ITEM_GBUFFER_OUTPUTS
            AVATAR_ITEM_REFLECTED_INPUTS
            void main() {
                AVATAR_ITEM_GROUND_CLIP
                AVATAR_ITEM_DULL_BODY
            }
        }
    }
}

technique MetalSkinningAvatarAssetDeferredTransparentReflectionEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_ITEM_REFLECTED_VERTEX }
        fragment {
            AVATAR_ITEM_GBUFFER_OUTPUTS
            AVATAR_ITEM_REFLECTED_INPUTS
            void main() {
                AVATAR_ITEM_GROUND_CLIP
                AVATAR_ITEM_DULL_BODY
            }
        }
    }
}

technique DullSkinningAvatarAssetDefferedReflectionEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_ITEM_REFLECTED_VERTEX }
        fragment {
            AVATAR_ITEM_GBUFFER_OUTPUTS
            AVATAR_ITEM_REFLECTED_INPUTS
            void main() {
                AVATAR_ITEM_GROUND_CLIP
                AVATAR_ITEM_DULL_BODY
            }
        }
    }
}
