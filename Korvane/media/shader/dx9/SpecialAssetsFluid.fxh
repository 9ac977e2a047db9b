// The fluid emissive technique of SpecialAssets.hlsl_fx: the surface is its
// own light, flowing between EmissiveColor1 and EmissiveColor2 along the
// texture coordinates, moved on by AnimationTimer, times EmissiveScale. No
// map is bound for it and no light reaches it.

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
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                float wave = 0.5 + 0.5 * sin(AnimationTimer * FLUID_SPEED + vTexcoord.y * FLUID_WAVES_V +
                                             vTexcoord.x * FLUID_WAVES_U);
                colour = vec4(mix(EmissiveColor1, EmissiveColor2, wave) * EmissiveScale, 1.0);
            }
        }
    }
}
