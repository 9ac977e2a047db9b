// The forward terrain decal kinds, shared by both decal effect files (the
// deferred pipeline draws its forward passes with them too). The including
// file declares ModelViewProjectionMatrix.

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
    vec3 localLight(vec4 light, vec3 colour, vec3 n) { \
        vec3 d = light.xyz - vWorld; \
        float fall = clamp(1.0 - length(d) / max(light.w, 1e-3), 0.0, 1.0); \
        return colour * fall * max(dot(n, normalize(d + vec3(0.0, 1e-4, 0.0))), 0.0); \
    } \
    vec3 decalLight(vec3 n) { \
        vec3 light = LightColor * max(dot(n, normalize(DirFromLight)), 0.0) + AmbientLightColor; \
        if (NumLocalLights > 0.5) light += localLight(LocalLight0, LocalLight0Color, n); \
        if (NumLocalLights > 1.5) light += localLight(LocalLight1, LocalLight1Color, n); \
        if (NumLocalLights > 2.5) light += localLight(LocalLight2, LocalLight2Color, n); \
        if (NumLocalLights > 3.5) light += localLight(LocalLight3, LocalLight3Color, n); \
        return light; \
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
