// The fluid emissive technique of SpecialAssets.hlsl_fx: the lit albedo with
// a glow that flows between EmissiveColor1 and EmissiveColor2 along the
// texture, moved on by AnimationTimer, times EmissiveScale.

float3 EmissiveColor1 = {0, 0, 0};
float3 EmissiveColor2 = {0, 0, 0};
float EmissiveScale = 0;

// Waves of the flow along v and u, and their speed per timer unit.
#define FLUID_WAVES_V 12.0
#define FLUID_WAVES_U 5.0
#define FLUID_SPEED 6.0

technique AssetEmissiveFluidEffect {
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
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                float wave = 0.5 + 0.5 * sin(AnimationTimer * FLUID_SPEED + vTexcoord.y * FLUID_WAVES_V +
                                             vTexcoord.x * FLUID_WAVES_U);
                vec3 glow = mix(EmissiveColor1, EmissiveColor2, wave) * EmissiveScale;
                vec3 light = assetSun(n) + AmbientLightColor.rgb;
                colour = vec4(albedo.rgb * light + glow * albedo.rgb, albedo.a);
            }
        }
    }
}
