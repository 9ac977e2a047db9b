// The low-quality forward technique of metal avatar items: the low light over
// the dirtied albedo, skinned from the bone-matrix texture.
#include "AvatarItemsCommon.fxh"

float DirtAmount = 0;
float4 DirtColor = {0, 0, 0, 0};
float3 DirtOffset = {0, 0, 0};
texture bone_matrices;
texture dirt_map;
texture dirt_normal_map;
texture noise_3d_tex;
sampler2D BoneMatrixSampler { Texture = <bone_matrices>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D DirtSampler { Texture = <dirt_map>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D DirtNormalSampler { Texture = <dirt_normal_map>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler3D NoiseSampler { Texture = <noise_3d_tex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

technique MetalSkinningTexLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_ITEM_VERTEX }
        fragment {
            ASSET_LOW_LIGHT
            AVATAR_ITEM_SURFACE
            AVATAR_ITEM_DIRT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 surface = avatarDirt(albedo.rgb, vWorld, vTexcoord);
                colour = vec4(surface * assetLowLight(itemNormal(vNormal)), albedo.a);
            }
        }
    }
}
