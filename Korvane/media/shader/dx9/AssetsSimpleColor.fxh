// The simple-colour technique of Assets.hlsl_fx: the asset in one tint
// colour, lit as every forward asset is, TintColor x (sun + ambient + local
// lights). No texture is read.
technique SimpleColorEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                colour = vec4(TintColor * light, FadeAmount);
            }
        }
    }
}
