// The ice technique of SpecialAssetsDeferred.hlsl_fx: the ice colour from
// Color1 to Color2 by the view's depth through it, the environment mixed in
// by CubeMapAmount (and FresnelScale toward grazing angles), where the colour
// mask allows, into the G-buffer.

float3 Color1 = {0, 0, 0};
float3 Color2 = {0, 0, 0};
float DepthScale = 0;
float FresnelScale = 0;
float CubeMapAmount = 0;
float4 ScreenResolution = {0, 0, 0, 0};

technique AssetIceEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { SPECIAL_DEFERRED_VERTEX }
        fragment {
            SPECIAL_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec3 n = specialNormal(vNormal);
                vec3 view = vWorld - CameraPosition.xyz;
                vec3 toEye = length(view) > 0.0 ? -normalize(view) : vec3(0.0, 0.0, -1.0);
                float facing = clamp(abs(dot(n, toEye)), 0.0, 1.0);
                float depth = clamp(DepthScale * (1.0 - facing), 0.0, 1.0);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 ice = mix(Color1, Color2, depth) * albedo.rgb;
                vec3 environment = texture(CubeMapSampler, reflect(-toEye, n)).rgb;
                float mask = texture(ColorMaskSampler, vTexcoord).r;
                float reflection = clamp((CubeMapAmount + FresnelScale * pow(1.0 - facing, 5.0)) * mask, 0.0, 1.0);
                writeGBuffer(mix(ice, environment, reflection), MaterialId, n, specialSpecular(), specialGloss(), 1.0,
                             0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}
