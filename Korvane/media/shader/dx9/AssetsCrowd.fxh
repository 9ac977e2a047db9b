// The forward crowd technique: a spectator posed from its animation atlas,
// lit by the sun, the ambient light and its nearby lights.
#include "AssetsCrowdCommon.fxh"

technique MetalSkinningAtlasEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { CROWD_VERTEX }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                colour = vec4(albedo.rgb * light, albedo.a * FadeAmount);
            }
        }
    }
}
