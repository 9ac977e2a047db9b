// The forward terrain decal kinds, shared by both decal effect files (the
// deferred pipeline draws its forward passes with them too). The including
// file declares ModelViewProjectionMatrix.

// The sun and local-light formulas the assets and the deferred lighting use.
#include "AssetsCommon.fxh"

// The variables every decal kind shares.
float3 DirFromLight = {0, 1, 0};
float4 EyePos = {0, 1, 0, 1};
float AlphaFade = 1;
float3 LightColor = {0.9255, 0.92, 0.95};
float3 AmbientLightColor = {0.34, 0.38, 0.47};
float3 TangentVec = {0, 1, 0};
bool DecalProjection = false;
float TerrainSize = 2048;
float NumLocalLights = 0;
float4 LocalLight0 = {0, 0, 0, 1};
float4 LocalLight1 = {0, 0, 0, 1};
float4 LocalLight2 = {0, 0, 0, 1};
float4 LocalLight3 = {0, 0, 0, 1};
float3 LocalLight0Color = {1, 0, 0};
float3 LocalLight1Color = {0, 1, 0};
float3 LocalLight2Color = {0, 0, 1};
float3 LocalLight3Color = {0, 0, 1};
float3 MaterialParams = {0, 0, 0};
float3 EmissiveColor1 = {1, 1, 1};
float TimerScale = 0;
float EmissiveScale = 1;
float4x4 ViewMatrix;
// Water: near, far and the timer over 512; the screen's size; the depth tint.
float3 linear_depth_params = {0.1, 1000, 0};
float timer = 0;
float4 ScreenResolution = {0, 0, 0, 0};
float WatherDepthScale = 0;
float3 WaterColor1 = {0, 0.084, 0.0074};
float3 WaterColor2 = {0, 0.05, 0.23};

texture color_texture;
texture normal_texture;
texture terrain_normal_texture;
texture cube_map;
sampler2D DecalColour { Texture = <color_texture>; AddressU = Wrap; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D DecalNormal { Texture = <normal_texture>; AddressU = Wrap; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
samplerCUBE DecalCube { Texture = <cube_map>; MinFilter = Linear; MagFilter = Linear; };
texture depthtex;
texture screentex;
texture particles;
texture caustic;
texture foam_texture;
sampler2D WaterDepth { Texture = <depthtex>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D WaterScreen { Texture = <screentex>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D WaterParticles { Texture = <particles>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D WaterCaustics { Texture = <caustic>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D WaterFoam { Texture = <foam_texture>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

// Position, the packed normal with the edge alpha in w, the texture coordinate.
#define DECAL_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec4 aNormalAlpha; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    out vec2 vTexcoord; out float vAlpha; out vec3 vNormal; out vec3 vWorld; \
    void main() { \
        vTexcoord = aTexcoord; \
        vAlpha = aNormalAlpha.w; \
        vec3 n = aNormalAlpha.xyz * 2.0 - 1.0; \
        vNormal = dot(n, n) > 1e-4 ? normalize(n) : vec3(0.0, 1.0, 0.0); \
        vWorld = aPosition; \
        gl_Position = ModelViewProjectionMatrix * vec4(aPosition + vec3(0.0, 0.02, 0.0), 1.0); \
    }

// The ground's frame under the decal, its normal texture bent into it, and
// the sun, the ambient light and the local lights on that normal.
#define DECAL_SHADING \
    in vec2 vTexcoord; in float vAlpha; in vec3 vNormal; in vec3 vWorld; \
    vec3 decalNormal(float strength) { \
        vec3 n = normalize(vNormal); \
        vec3 t = TangentVec - n * dot(TangentVec, n); \
        t = dot(t, t) > 1e-6 ? normalize(t) : normalize(cross(n, vec3(0.0, 0.0, 1.0))); \
        vec3 b = cross(n, t); \
        vec3 m = texture(DecalNormal, vTexcoord).rgb * 2.0 - 1.0; \
        m.xy *= strength; \
        vec3 bent = m.x * t + m.y * b + m.z * n; \
        return dot(bent, bent) > 1e-6 ? normalize(bent) : n; \
    } \
    ASSET_FORWARD_LIGHT \
    vec3 decalLight(vec3 n) { \
        vec3 light = LightColor * max(dot(n, normalize(DirFromLight)), 0.0) + AmbientLightColor; \
        return light + assetLocalLights(vWorld, n); \
    } \
    float decalAlpha(float textureAlpha) { return textureAlpha * vAlpha * clamp(AlphaFade, 0.0, 1.0); }

// A lit decal: its colour texture over the bent normal, blended over the ground.
technique DecalStandard {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                colour = vec4(albedo.rgb * decalLight(decalNormal(1.0)), decalAlpha(albedo.a));
            }
        }
    }
}

// Snow: the texture's alpha lays a bright, slightly blue cover over the ground.
technique DecalSnow {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                vec3 snow = mix(vec3(0.86, 0.9, 0.96), vec3(1.0), albedo.r);
                colour = vec4(snow * decalLight(decalNormal(0.5)), decalAlpha(albedo.a));
            }
        }
    }
}

// Light added to the ground: glows and highlights.
technique DecalAdditive {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 t = texture(DecalColour, vTexcoord);
                colour = vec4(t.rgb, decalAlpha(t.a));
            }
        }
    }
}

// Colour taken from the ground: soot, oil and burnt patches.
technique DecalSubtractive {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One; BlendOp = RevSubtract;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 t = texture(DecalColour, vTexcoord);
                colour = vec4(t.rgb, decalAlpha(t.a));
            }
        }
    }
}

// A glowing decal: its texture in its glow colour, pulsing with the timer scale.
technique DecalEmissive {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 t = texture(DecalColour, vTexcoord);
                float pulse = 0.75 + 0.25 * cos(TimerScale * 6.2831853);
                colour = vec4(t.rgb * EmissiveColor1 * EmissiveScale * pulse, decalAlpha(t.a));
            }
        }
    }
}

// A bumped decal: MaterialParams x bends the normal, y scales the highlight of power z.
technique DecalBump {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                vec3 n = decalNormal(MaterialParams.x);
                vec3 toEye = normalize(EyePos.xyz - vWorld);
                vec3 h = normalize(toEye + normalize(DirFromLight));
                vec3 spec = LightColor * MaterialParams.y * pow(max(dot(n, h), 0.0), max(MaterialParams.z, 1.0)) * 0.25;
                colour = vec4(albedo.rgb * decalLight(n) + spec, decalAlpha(albedo.a));
            }
        }
    }
}

// Tyre trails: the bumped decal, lit from the low light the technique sets.
technique DecalNormalTrail {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                vec3 n = decalNormal(MaterialParams.x);
                colour = vec4(albedo.rgb * decalLight(n), decalAlpha(albedo.a));
            }
        }
    }
}

// Ice: the colour texture under the environment's reflection, stronger at grazing views.
technique DecalIce {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                vec3 n = decalNormal(MaterialParams.x);
                vec3 toEye = normalize(EyePos.xyz - vWorld);
                vec3 reflected = texture(DecalCube, reflect(-toEye, n)).rgb;
                float fresnel = pow(1.0 - max(dot(n, toEye), 0.0), 2.0) * MaterialParams.y;
                vec3 lit = albedo.rgb * decalLight(n);
                colour = vec4(mix(lit, reflected, clamp(fresnel, 0.0, 1.0)), decalAlpha(albedo.a));
            }
        }
    }
}

// Where decals lie: their shape, faded, and no colour.
technique DecalCull {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false; ColorWriteEnable = 0;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                float a = decalAlpha(texture(DecalColour, vTexcoord).a);
                if (a <= 0.0) discard;
                colour = vec4(0.0, 0.0, 0.0, a);
            }
        }
    }
}

// Water over the ground: the screen behind it, bent by the waves of its normal
// texture, tinted from the first to the second water colour as the water
// under the pixel deepens (the depth of the scene less the depth of the
// surface, both made linear with linear_depth_params); the particles drawn so
// far show through.
#define WATER_SURFACE \
    vec2 waterUv(vec2 bend) { \
        vec2 size = max(ScreenResolution.xy, vec2(1.0)); \
        return clamp(gl_FragCoord.xy / size + bend, vec2(0.0), vec2(1.0)); \
    } \
    float linearDepth(float d) { \
        float n = linear_depth_params.x, f = linear_depth_params.y; \
        return n * f / max(f - d * (f - n), 1e-4); \
    } \
    vec3 waterColour(out vec3 n, out float deep, out vec2 uv) { \
        vec2 drift = vec2(timer * TimerScale, timer * TimerScale * 0.7); \
        vec3 m = texture(DecalNormal, vTexcoord * 4.0 + drift).rgb * 2.0 - 1.0; \
        n = normalize(vec3(0.0, 1.0, 0.0) + vec3(m.x, 0.0, m.y) * 0.3); \
        uv = waterUv(m.xy * 0.01); \
        float under = linearDepth(texture(WaterDepth, uv).r) - linearDepth(gl_FragCoord.z); \
        deep = 1.0 - exp(-max(under, 0.0) * max(WatherDepthScale, 0.0)); \
        vec3 tint = mix(WaterColor1, WaterColor2, deep); \
        vec3 behind = texture(WaterScreen, uv).rgb + texture(WaterParticles, uv).rgb; \
        return mix(behind, tint + decalLight(n) * 0.05, deep); \
    }

technique DecalWater {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            WATER_SURFACE
            out vec4 colour;
            void main() {
                vec3 n; float deep; vec2 uv;
                vec3 c = waterColour(n, deep, uv);
                // Caustics shimmer on the shallow bed, foam gathers where the water meets the shore.
                c += texture(WaterCaustics, vWorld.xz * 0.25 + vec2(timer * 0.05)).rgb * (1.0 - deep) * 0.2;
                float foam = texture(WaterFoam, vTexcoord + vec2(timer * 0.01, 0.0)).r * (1.0 - deep);
                c = mix(c, vec3(1.0), clamp(foam * (1.0 - vAlpha) * 2.0, 0.0, 1.0));
                colour = vec4(c, decalAlpha(1.0));
            }
        }
    }
}

technique DecalWaterLow {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            WATER_SURFACE
            out vec4 colour;
            void main() {
                vec3 n; float deep; vec2 uv;
                colour = vec4(waterColour(n, deep, uv), decalAlpha(1.0));
            }
        }
    }
}

// The diffuse-normal, heightfield, rope, beam, fluid and refraction kinds.
float3 ColorTone0 = {1, 1, 1};
float4x4 DetailShadowProjMatrix;
float4 TerrainMaterialColors[6];
float TerrainSlope = 0;
float TerrainSlopeScale = 0;
float3 DisplacementSettings = {0.3, 0, 1};
float2 ScreenSize = {0, 0};
float3 Color0 = {0, 0, 0};
float3 Color1 = {0, 0, 0};
float3 Color2 = {0, 0.13, 0.25};
float3 BeamFading = {0, 0, 0};
float3 EmissiveColor2 = {1, 1, 1};
float4 TerrainTextureResolution = {0, 0, 0, 0};
float DepthScale = 1;
float DeepDepthScale = 1;

texture color_texture_2;
texture detail_shadow_map;
texture material_map_texture;
texture vector_dm_texture;
sampler2D DecalColour2 { Texture = <color_texture_2>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D DecalDetailShadow { Texture = <detail_shadow_map>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D DecalMaterialMap { Texture = <material_map_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D DecalTerrainNormal { Texture = <terrain_normal_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D DecalVectorDM { Texture = <vector_dm_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };

// The terrain's sun shadow over the decal; none while no shadow projection is set (w of 0).
#define DECAL_SUN_SHADOW \
    float sunShadow() { \
        vec4 p = DetailShadowProjMatrix * vec4(vWorld, 1.0); \
        if (abs(p.w) < 1e-6) return 1.0; \
        vec2 uv = p.xy / p.w; \
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 1.0; \
        return texture(DecalDetailShadow, uv).r; \
    } \
    vec3 shadowedLight(vec3 n) { \
        return decalLight(n) - LightColor * max(dot(n, normalize(DirFromLight)), 0.0) * (1.0 - sunShadow()); \
    } \
    vec3 decalSpecular(vec3 n) { \
        vec3 toEye = normalize(EyePos.xyz - vWorld); \
        vec3 h = normalize(toEye + normalize(DirFromLight)); \
        return LightColor * MaterialParams.y * pow(max(dot(n, h), 0.0), max(MaterialParams.z, 1.0)) * 0.25 * sunShadow(); \
    }

// A lit, bumped, toned decal under the terrain's sun shadow.
technique DecalDiffuseNormal {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            DECAL_SUN_SHADOW
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                vec3 n = decalNormal(MaterialParams.x);
                colour = vec4(albedo.rgb * ColorTone0 * shadowedLight(n) + decalSpecular(n), decalAlpha(albedo.a));
            }
        }
    }
}

// The same on an asset's surface: the normal of the surface it lies on, not of the ground.
technique DecalDiffuseNormalOnAsset {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CCW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            DECAL_SUN_SHADOW
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                vec3 n = decalNormal(MaterialParams.x);
                colour = vec4(albedo.rgb * ColorTone0 * shadowedLight(n), decalAlpha(albedo.a));
            }
        }
    }
}

// Dents and scratches: the toned colour taken from the ground, deeper where the bumps face away from the sun.
technique DecalNormalSubtractive {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One; BlendOp = RevSubtract;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 t = texture(DecalColour, vTexcoord);
                vec3 n = decalNormal(MaterialParams.x);
                float away = 1.0 - 0.5 * max(dot(n, normalize(DirFromLight)), 0.0);
                colour = vec4(t.rgb * ColorTone0 * away, decalAlpha(t.a));
            }
        }
    }
}

// Tyre trails with their own colour and normal, lit from the trail's low light.
technique DecalDiffuseNormalTrail {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                vec3 n = decalNormal(MaterialParams.x);
                colour = vec4(albedo.rgb * ColorTone0 * decalLight(n), decalAlpha(albedo.a));
            }
        }
    }
}

// Toned by the terrain materials under it: the material map's weights over the first four colours, the fifth on
// slopes steeper than the first material's slope.
technique DecalDiffuseNormalTerrainColored {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            DECAL_SUN_SHADOW
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DecalColour, vTexcoord);
                vec3 n = decalNormal(MaterialParams.x);
                vec4 w = texture(DecalMaterialMap, vWorld.xz / max(TerrainSize, 1.0));
                float sum = w.r + w.g + w.b + w.a;
                vec3 tone = sum > 1e-4 ? (w.r * TerrainMaterialColors(0).rgb + w.g * TerrainMaterialColors(1).rgb +
                                          w.b * TerrainMaterialColors(2).rgb + w.a * TerrainMaterialColors(3).rgb) / sum
                                       : TerrainMaterialColors(0).rgb;
                float steep = clamp((1.0 - normalize(vNormal).y - TerrainSlope) * TerrainSlopeScale, 0.0, 1.0);
                tone = mix(tone, TerrainMaterialColors(4).rgb, steep);
                colour = vec4(albedo.rgb * ColorTone0 * tone * shadowedLight(n), decalAlpha(albedo.a));
            }
        }
    }
}

// Height decals, drawn into the cached terrain heights: the height texture's red channel times the
// displacement scale (x) plus its offset (y), weighted by the fade and the edge.
#define DECAL_HEIGHT \
    in vec2 vTexcoord; in float vAlpha; in vec3 vNormal; in vec3 vWorld; \
    float decalHeight() { \
        return texture(DecalNormal, vTexcoord).r * DisplacementSettings.x + DisplacementSettings.y; \
    } \
    float heightWeight(float mask) { return mask * vAlpha * clamp(AlphaFade, 0.0, 1.0); }

technique DecalHF {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_HEIGHT
            out vec4 colour;
            void main() { colour = vec4(vec3(decalHeight()), heightWeight(1.0)); }
        }
    }
}

// The colour texture's alpha masks where the heights change.
technique DecalHFMask {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_HEIGHT
            out vec4 colour;
            void main() { colour = vec4(vec3(decalHeight()), heightWeight(texture(DecalColour, vTexcoord).a)); }
        }
    }
}

// Cuts the heights down to the decal's: craters and trenches.
technique DecalHFMin {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; BlendOp = Min;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_HEIGHT
            out vec4 colour;
            void main() {
                float w = heightWeight(1.0);
                colour = vec4(vec3(mix(1.0, decalHeight(), w)), 1.0);
            }
        }
    }
}

// Vector displacement: the displacement texture's three channels (centred on 0.5) turned along the decal's
// tangent, scaled by DisplacementSettings x.
#define DECAL_VECTOR_DISPLACEMENT \
    vec3 displacement() { \
        vec3 d = (texture(DecalVectorDM, vTexcoord).rgb - 0.5) * 2.0 * DisplacementSettings.x; \
        vec3 t = dot(TangentVec, TangentVec) > 1e-6 ? normalize(TangentVec) : vec3(1.0, 0.0, 0.0); \
        vec3 b = normalize(cross(vec3(0.0, 1.0, 0.0), t) + vec3(1e-6)); \
        return t * d.x + vec3(0.0, d.y, 0.0) + b * d.z; \
    }

technique DecalHFVector {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_HEIGHT
            DECAL_VECTOR_DISPLACEMENT
            out vec4 colour;
            void main() {
                colour = vec4(displacement() * 0.5 + 0.5, heightWeight(texture(DecalColour, vTexcoord).a));
            }
        }
    }
}

// Adds its displacement to what the earlier decals left.
technique DecalAddHFVector {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_HEIGHT
            DECAL_VECTOR_DISPLACEMENT
            out vec4 colour;
            void main() {
                colour = vec4(max(displacement(), vec3(0.0)), heightWeight(texture(DecalColour, vTexcoord).a));
            }
        }
    }
}

// Tyres press their trail into the heights, masked by the trail's colour alpha.
technique DecalTrailHF {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One; BlendOp = RevSubtract;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_HEIGHT
            out vec4 colour;
            void main() {
                float depth = texture(DecalNormal, vTexcoord).r * 0.05;
                colour = vec4(vec3(depth), heightWeight(texture(DecalColour, vTexcoord).a));
            }
        }
    }
}

// Ropes and beams: the screen position for the particles drawn so far.
#define DECAL_SCREEN \
    vec2 screenUv() { return clamp(gl_FragCoord.xy / max(ScreenSize, vec2(1.0)), vec2(0.0), vec2(1.0)); }

// A rope: its lit texture, swaying a little with the time, under the smoke and sparks drawn over it.
technique DecalRope {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            DECAL_SCREEN
            out vec4 colour;
            void main() {
                vec2 uv = vTexcoord + vec2(0.0, 0.01 * sin(mod(timer, 6.2831853) + vTexcoord.x * 12.0));
                vec4 albedo = texture(DecalColour, uv);
                vec3 c = albedo.rgb * decalLight(decalNormal(1.0));
                vec4 p = texture(WaterParticles, screenUv());
                colour = vec4(mix(c, p.rgb, clamp(p.a, 0.0, 1.0) * 0.5), decalAlpha(albedo.a));
            }
        }
    }
}

// A beam of light along the trail: from the first colour at its core to the second at its rim, its strength
// (BeamFading x) fading out along the trail by BeamFading y.
#define DECAL_BEAM \
    vec3 beamColour(float pulse) { \
        float rim = abs(vTexcoord.y * 2.0 - 1.0); \
        return mix(Color0, Color1, rim) * pulse; \
    } \
    float beamAlpha(float textureAlpha) { \
        float strength = clamp(BeamFading.x, 0.0, 1.0); \
        float along = clamp(1.0 - vTexcoord.x * clamp(BeamFading.y, 0.0, 1.0), 0.0, 1.0); \
        return decalAlpha(textureAlpha) * strength * along; \
    }

technique DecalTrailBeam {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            DECAL_BEAM
            out vec4 colour;
            void main() {
                vec4 t = texture(DecalColour, vTexcoord);
                colour = vec4(beamColour(1.0), beamAlpha(t.a));
            }
        }
    }
}

// Its colours shift with the time along the beam.
technique DecalTrailBeamColorVariance {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            DECAL_BEAM
            out vec4 colour;
            void main() {
                vec4 t = texture(DecalColour, vTexcoord);
                float shift = 0.5 + 0.5 * sin(mod(timer * 3.0, 6.2831853) + vTexcoord.x * 6.0);
                colour = vec4(mix(Color0, Color1, shift), beamAlpha(t.a));
            }
        }
    }
}

// The beam's texture in its colours, the particles drawn so far glowing through.
technique DecalTrailBeamTextured {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            DECAL_BEAM
            DECAL_SCREEN
            out vec4 colour;
            void main() {
                vec4 t = texture(DecalColour, vTexcoord + vec2(-mod(timer, 64.0) * 0.5, 0.0));
                vec3 p = texture(WaterParticles, screenUv()).rgb;
                colour = vec4(t.rgb * beamColour(1.0) + p * 0.25, beamAlpha(t.a));
            }
        }
    }
}

// Reading back the screen: its position and the linear depth of what lies behind.
#define DECAL_SCREEN_READ \
    vec2 readUv(vec2 bend) { \
        vec2 size = max(ScreenResolution.xy, vec2(1.0)); \
        return clamp(gl_FragCoord.xy / size + bend, vec2(0.0), vec2(1.0)); \
    } \
    float linearDepthOf(float d) { \
        float n = linear_depth_params.x, f = linear_depth_params.y; \
        return n * f / max(f - d * (f - n), 1e-4); \
    } \
    float depthBelow(vec2 uv) { \
        return max(linearDepthOf(texture(WaterDepth, uv).r) - linearDepthOf(gl_FragCoord.z), 0.0); \
    }

// A glowing fluid: two flow textures drifting downhill (the terrain normal map's slope, its texel size from
// TerrainTextureResolution) at the timer scale blend its two colours, brightest where it runs deep; the screen
// behind shows through where it is thin.
technique DecalEmissiveFluid {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment {
            DECAL_SHADING
            DECAL_SCREEN_READ
            out vec4 colour;
            void main() {
                float flow = linear_depth_params.z * TimerScale;
                vec2 texel = vec2(0.5) / max(TerrainTextureResolution.y, 1.0);
                // The terrain normal map keeps the normal's z in red and its x in blue.
                vec4 tn = texture(DecalTerrainNormal, vWorld.xz / max(TerrainSize, 1.0) + texel);
                vec2 slope = vec2(tn.b, tn.r) * 2.0 - 1.0;
                vec2 downhill = dot(slope, slope) > 1e-4 ? normalize(slope) : vec2(1.0, 0.0);
                float a = texture(DecalColour, vTexcoord + downhill * flow).r;
                float b = texture(DecalColour2, vTexcoord * 1.7 - vec2(0.0, flow * 0.6)).r;
                vec3 glow = mix(EmissiveColor1, EmissiveColor2, clamp(b, 0.0, 1.0)) * (0.5 + a) * EmissiveScale;
                vec2 uv = readUv(vec2(a - 0.5, b - 0.5) * 0.01);
                float deep = 1.0 - exp(-depthBelow(uv));
                vec3 behind = texture(WaterScreen, uv).rgb + texture(WaterParticles, uv).rgb;
                colour = vec4(mix(behind, glow, clamp(0.35 + deep, 0.0, 1.0)), decalAlpha(1.0));
            }
        }
    }
}

// Refraction: the screen behind bent by the normal texture, tinted from the first colour to the second as what
// lies behind deepens (DepthScale near, DeepDepthScale far), with a touch of the environment's reflection.
#define DECAL_REFRACTION(BEND) \
    DECAL_SHADING \
    DECAL_SCREEN_READ \
    out vec4 colour; \
    void main() { \
        vec3 m = texture(DecalNormal, vTexcoord).rgb * 2.0 - 1.0; \
        vec2 uv = readUv(m.xy * (BEND)); \
        float below = depthBelow(uv); \
        float near = 1.0 - exp(-below * max(DepthScale, 0.0)); \
        float far = 1.0 - exp(-below * max(DeepDepthScale, 0.0) * 0.1); \
        vec3 behind = texture(WaterScreen, uv).rgb + texture(WaterParticles, uv).rgb; \
        vec3 tint = mix(Color1, Color2, far); \
        vec3 n = decalNormal(1.0); \
        vec3 toEye = normalize(EyePos.xyz - vWorld); \
        vec3 sky = texture(DecalCube, reflect(-toEye, n)).rgb; \
        vec3 c = mix(behind, tint, near * 0.5) + sky * 0.1 * texture(DecalColour2, vTexcoord).r; \
        colour = vec4(c, decalAlpha(texture(DecalColour, vTexcoord).a)); \
    }

technique DecalRefractive {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment { DECAL_REFRACTION(0.02) }
    }
}

technique DecalRefractiveDisplacement {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { DECAL_VERTEX }
        fragment { DECAL_REFRACTION(0.02 * DisplacementSettings.x) }
    }
}
