// The ice technique of SpecialAssets.hlsl_fx: the ice colour runs from Color1
// to Color2 with the depth the view travels through it (DepthScale, deeper at
// grazing angles), shimmers with AnimationTimer, is lit as the plain asset and
// reflects the environment by CubeMapAmount (and toward grazing angles by
// FresnelScale).

// AnimationTimer, Color1 and Color2 are shared parameters of the file.
float DepthScale = 0;
float FresnelScale = 0;
float CubeMapAmount = 0;

// The shimmer's strength and its spatial frequency.
#define ICE_SHIMMER 0.1
#define ICE_SHIMMER_SCALE 0.7

technique AssetIceEffect {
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
                vec3 view = vWorld - CameraPosition;
                vec3 toEye = length(view) > 0.0 ? -normalize(view) : vec3(0.0, 0.0, -1.0);
                float facing = clamp(abs(dot(n, toEye)), 0.0, 1.0);
                float shimmer = ICE_SHIMMER * sin(AnimationTimer + dot(vWorld, vec3(ICE_SHIMMER_SCALE)));
                float depth = clamp(DepthScale * (1.0 - facing) + shimmer, 0.0, 1.0);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 ice = mix(Color1, Color2, depth) * albedo.rgb;
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                vec3 environment = texture(CubeMapSampler, reflect(-toEye, n)).rgb;
                float reflection = clamp(CubeMapAmount + FresnelScale * pow(1.0 - facing, 5.0), 0.0, 1.0);
                colour = vec4(mix(ice * light, environment, reflection), albedo.a);
            }
        }
    }
}
