// The custom-colour techniques of AssetsDeferred.hlsl_fx. TintColor and the
// colour mask are shared with the emissive techniques that follow.

float3 TintColor = {0, 0, 0};
texture color_mask;
sampler2D ColorMaskSampler { Texture = <color_mask>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

// The colour mask's red channel says where the tint (and the second material id) applies.
technique CustomColorDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                float mask = clamp(texture(ColorMaskSampler, vTexcoord).r, 0.0, 1.0);
                vec3 surface = mix(albedo.rgb, albedo.rgb * TintColor, mask);
                float material = mask > 0.5 ? SecondMaterialId : MaterialId;
                writeGBuffer(surface, material, assetNormal(vNormal), assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}
