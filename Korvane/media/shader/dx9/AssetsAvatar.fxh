// The forward techniques of the items avatars wear: lit as the other asset
// techniques (sun, ambient and, when opaque, the local lights), skinned from
// the bone-matrix texture, dirtied by the terrain. Dull items take TintColor;
// metal ones reflect the environment by their specular map. Transparent ones
// blend over what is behind them.
#include "AvatarItemsCommon.fxh"

// DirtOffset and noise_3d_tex are the emissive fragment's, declared once in this file.

float DirtAmount = 0;
float4 DirtColor = {0, 0, 0, 0};
texture bone_matrices;
texture dirt_map;
texture dirt_normal_map;
sampler2D BoneMatrixSampler { Texture = <bone_matrices>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D DirtSampler { Texture = <dirt_map>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D DirtNormalSampler { Texture = <dirt_normal_map>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler3D NoiseSampler { Texture = <noise_3d_tex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

#define AVATAR_ITEM_FORWARD_FRAGMENT(LOCAL_LIGHTS, TINT, METAL) \
    ASSET_FORWARD_LIGHT \
    AVATAR_ITEM_SURFACE \
    AVATAR_ITEM_DIRT \
    ASSET_FRAGMENT_INPUTS \
    out vec4 colour; \
    void main() { \
        vec3 n = itemNormal(vNormal); \
        vec4 albedo = texture(DiffuseSampler, vTexcoord); \
        vec3 surface = avatarDirt(albedo.rgb, vWorld, vTexcoord) * TINT; \
        vec3 light = assetSun(n) + AmbientLightColor.rgb; \
        if (LOCAL_LIGHTS) light += assetLocalLights(vWorld, n); \
        vec3 shaded = surface * light; \
        if (METAL) { \
            vec3 view = vWorld - CameraPosition; \
            vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n); \
            float amount = clamp(texture(SpecularSampler, vTexcoord).r * 0.5, 0.0, 1.0); \
            shaded = mix(shaded, texture(CubeMapSampler, reflected).rgb * light, amount); \
        } \
        colour = vec4(shaded, albedo.a * FadeAmount); \
    }

technique DullSkinningTexEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_ITEM_VERTEX }
        fragment { AVATAR_ITEM_FORWARD_FRAGMENT(true, TintColor, false) }
    }
}

technique DullSkinningAvatarAssetEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_ITEM_VERTEX }
        fragment { AVATAR_ITEM_FORWARD_FRAGMENT(true, TintColor, false) }
    }
}

technique DullSkinningTexTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { AVATAR_ITEM_VERTEX }
        fragment { AVATAR_ITEM_FORWARD_FRAGMENT(false, TintColor, false) }
    }
}

technique DullSkinningAvatarAssetTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { AVATAR_ITEM_VERTEX }
        fragment { AVATAR_ITEM_FORWARD_FRAGMENT(false, TintColor, false) }
    }
}

technique MetalSkinningTexEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_ITEM_VERTEX }
        fragment { AVATAR_ITEM_FORWARD_FRAGMENT(true, vec3(1.0), true) }
    }
}

technique MetalSkinningAvatarAssetEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_ITEM_VERTEX }
        fragment { AVATAR_ITEM_FORWARD_FRAGMENT(true, vec3(1.0), true) }
    }
}

technique MetalSkinningTexTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { AVATAR_ITEM_VERTEX }
        fragment { AVATAR_ITEM_FORWARD_FRAGMENT(false, vec3(1.0), true) }
    }
}

technique MetalSkinningAvatarAssetTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { AVATAR_ITEM_VERTEX }
        fragment { AVATAR_ITEM_FORWARD_FRAGMENT(false, vec3(1.0), true) }
    }
}
