// The glass techniques of AssetsDeferred.hlsl_fx. The panes of stages 26
// and 29 are drawn after the lighting pass, lit here by the sun, the ambient
// light and a reflection of the environment over the sky colours, and
// blended over the lit scene; the see-through variant shows the scene copy
// behind it. Damage whitens the pane along a crack pattern. The morph pane is
// drawn in the G-buffer pass (stage 14) and writes the G-buffer like any asset.

float4 LightColor = {1, 1, 1, 1};
float4 AmbientLightColor = {1, 1, 1, 1};
float3 DirFromLight = {0, 0.8, 0.8};
float TerrainSize = 2048;
float4x4 shadow_proj_detail_matrices[4];
float3 SkyTopColor = {0, 0, 0};
float3 SkyHorizonColor = {0, 0, 0};
float DamageAmount = 0;
float2 ScreenSize = {0, 0};
float MorphValue = 0;
// Bound for the shaders that read the terrain and shadow maps; these panes
// take their light from the sun alone and sample neither, nor the noise volume.
texture terrain_lighting;
texture detail_shadow_map;
texture noise_3d_tex;
texture particles;
sampler2D GlassBehindSampler { Texture = <particles>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };

#define GLASS_NORMAL_STRENGTH 0.5
#define GLASS_REFRACTION 0.02
// Cells of the crack pattern per world unit.
#define GLASS_CRACK_SCALE 3.0

#define GLASS_DEFERRED_SHADING \
    vec3 glassMappedNormal(vec3 n) { \
        vec3 tilt = texture(NormalSampler, vTexcoord).xyz * 2.0 - 1.0; \
        return normalize(n + tilt * GLASS_NORMAL_STRENGTH); \
    } \
    float glassCracks(vec3 p) { \
        vec3 cell = fract(p * GLASS_CRACK_SCALE) - 0.5; \
        float edge = 0.5 - max(max(abs(cell.x), abs(cell.y)), abs(cell.z)); \
        float h = fract(sin(dot(floor(p * GLASS_CRACK_SCALE), vec3(12.9898, 78.233, 37.719))) * 43758.5453); \
        return h < DamageAmount ? 1.0 - smoothstep(0.0, 0.05, edge) : 0.0; \
    } \
    vec4 glassColour(vec3 n) { \
        vec4 albedo = texture(DiffuseSampler, vTexcoord); \
        float len = length(DirFromLight); \
        vec3 toSun = len > 0.0 ? DirFromLight / len : vec3(0.0); \
        vec3 light = LightColor.rgb * max(0.0, dot(n, toSun)) + AmbientLightColor.rgb; \
        vec3 view = vWorld - CameraPosition.xyz; \
        vec3 toEye = length(view) > 0.0 ? -normalize(view) : vec3(0.0, 0.0, -1.0); \
        vec3 reflected = reflect(-toEye, n); \
        vec3 sky = mix(SkyHorizonColor, SkyTopColor, clamp(reflected.y, 0.0, 1.0)); \
        vec3 environment = mix(texture(OldCubeMapSampler, reflected).rgb, texture(CubeMapSampler, reflected).rgb, \
                               clamp(CubeMapFadeVal, 0.0, 1.0)); \
        environment = max(environment, sky * (1.0 - clamp(ext_material_params.x, 0.0, 1.0))); \
        float fresnel = pow(1.0 - clamp(abs(dot(n, toEye)), 0.0, 1.0), 5.0); \
        float cracks = glassCracks(vWorld); \
        vec3 shaded = mix(albedo.rgb * light + environment * (0.1 + 0.9 * fresnel), light, cracks); \
        return vec4(shaded, clamp(albedo.a + fresnel + cracks, 0.0, 1.0)); \
    }

// A plain pane.
technique GlassDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            in vec3 vWorld;
            in vec3 vNormal;
            in vec2 vTexcoord;
            vec3 assetNormal(vec3 n) {
                float len = length(n);
                return len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
            }
            GLASS_DEFERRED_SHADING
            out vec4 colour;
            void main() { colour = glassColour(assetNormal(vNormal)); }
        }
    }
}

// A pane whose normal map tilts the reflection.
technique GlassNormalDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            in vec3 vWorld;
            in vec3 vNormal;
            in vec2 vTexcoord;
            vec3 assetNormal(vec3 n) {
                float len = length(n);
                return len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
            }
            GLASS_DEFERRED_SHADING
            out vec4 colour;
            void main() { colour = glassColour(glassMappedNormal(assetNormal(vNormal))); }
        }
    }
}

// A morphing pane, in the G-buffer pass.
technique GlassMorphDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_MORPH_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            GLASS_DEFERRED_SHADING
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 glass = glassColour(n);
                writeGBuffer(glass.rgb, GBUFFER_METALLIC_MATERIAL, n, assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

// A morphing pane with a normal map.
technique GlassNormalMorphDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { ASSET_DEFERRED_MORPH_VERTEX }
        fragment {
            in vec3 vWorld;
            in vec3 vNormal;
            in vec2 vTexcoord;
            vec3 assetNormal(vec3 n) {
                float len = length(n);
                return len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
            }
            GLASS_DEFERRED_SHADING
            out vec4 colour;
            void main() { colour = glassColour(glassMappedNormal(assetNormal(vNormal))); }
        }
    }
}

// See-through: the scene copy behind, refracted by the normal map.
technique GlassNormalParticleBlendDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            in vec3 vWorld;
            in vec3 vNormal;
            in vec2 vTexcoord;
            vec3 assetNormal(vec3 n) {
                float len = length(n);
                return len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
            }
            GLASS_DEFERRED_SHADING
            out vec4 colour;
            void main() {
                vec3 n = glassMappedNormal(assetNormal(vNormal));
                vec4 glass = glassColour(n);
                vec2 screen = gl_FragCoord.xy / max(ScreenSize, vec2(1.0));
                vec3 behind = texture(GlassBehindSampler, screen + n.xz * GLASS_REFRACTION).rgb;
                colour = vec4(mix(behind, glass.rgb, glass.a), 1.0);
            }
        }
    }
}
