
// Assets of the ground: the mesh normal turned toward the terrain's normal map
// where the mesh faces up (and bent by the asset normal texture in the Normal
// techniques), lit by the sun through the terrain's shadow or, with the baked
// light stream (kStaticLight), through its sun visibility with the ambient
// light scaled by its occlusion, tinted by the terrain lighting and broken up by
// the noise texture. An unbound map leaves its term out.
float3 CameraPosition = {0, 0, 0};
texture detail_linear_shadow_map;
texture terrain_lighting;
texture normal_texture;
texture asset_normal_texture;
sampler2D TerrainShadowSampler { Texture = <detail_linear_shadow_map>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D TerrainLightingSampler { Texture = <terrain_lighting>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D TerrainNormalSampler { Texture = <normal_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D AssetNormalSampler { Texture = <asset_normal_texture>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

#define TERRAIN_ASSET_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    layout(location = ATTR_COLOR0) in vec4 aStaticLight; \
    out vec3 vWorld; out vec3 vNormal; out vec2 vTexcoord; out vec4 vStaticLight; \
    void main() { \
        vec4 world = AssetModelMatrix * vec4(aPosition, 1.0); \
        vWorld = world.xyz; \
        vNormal = (AssetModelMatrix * vec4(aNormal, 0.0)).xyz; \
        vTexcoord = aTexcoord; \
        vStaticLight = aStaticLight; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }

#define TERRAIN_ASSET_FRAGMENT \
    in vec3 vWorld; in vec3 vNormal; in vec2 vTexcoord; in vec4 vStaticLight; \
    out vec4 colour; \
    bool bound(sampler2D s) { return textureSize(s, 0).x > 0; } \
    void main() { \
        float len = length(vNormal); \
        vec3 n = len > 0.0 ? vNormal / len : vec3(0.0, 1.0, 0.0); \
        vec2 uv = vWorld.xz / max(TerrainSize, 1.0) + 0.5; \
        if (bound(TerrainNormalSampler)) { \
            vec3 t = texture(TerrainNormalSampler, uv).rgb * 2.0 - 1.0; \
            vec3 ground = length(t) > 0.0 ? normalize(vec3(t.x, abs(t.z), t.y)) : n; \
            n = normalize(mix(n, ground, clamp(n.y, 0.0, 1.0))); \
        } \
        if (kNormal && bound(AssetNormalSampler)) { \
            vec3 a = texture(AssetNormalSampler, vTexcoord).rgb * 2.0 - 1.0; \
            n = normalize(n + 0.5 * vec3(a.x, 0.0, a.y)); \
        } \
        float shadow = bound(TerrainShadowSampler) ? texture(TerrainShadowSampler, uv).r : 1.0; \
        float toSun = max(0.0, dot(n, length(DirFromLight) > 0.0 ? normalize(DirFromLight) : vec3(0.0))); \
        vec2 baked = kStaticLight ? vStaticLight.rg : vec2(shadow, 1.0); \
        vec3 light = LightColor.rgb * toSun * baked.x + AmbientLightColor.rgb * baked.y; \
        vec3 albedo = vec3(0.5); \
        if (bound(TerrainLightingSampler)) albedo *= texture(TerrainLightingSampler, uv).rgb * 2.0; \
        if (bound(NoiseSampler)) albedo *= 0.75 + 0.5 * texture(NoiseSampler, vWorld.xz * 0.1).r; \
        colour = vec4(albedo * light, 1.0); \
    }

technique TerrainAsset {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { TERRAIN_ASSET_VERTEX }
        fragment { const bool kStaticLight = false; const bool kNormal = false; TERRAIN_ASSET_FRAGMENT }
    }
}

technique AssetTerrainNormal {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { TERRAIN_ASSET_VERTEX }
        fragment { const bool kStaticLight = false; const bool kNormal = true; TERRAIN_ASSET_FRAGMENT }
    }
}

technique StaticTerrainAsset {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { TERRAIN_ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kNormal = false; TERRAIN_ASSET_FRAGMENT }
    }
}

technique StaticTerrainModule {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { TERRAIN_ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kNormal = false; TERRAIN_ASSET_FRAGMENT }
    }
}

technique AssetTerrainNormalStatic {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { TERRAIN_ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kNormal = true; TERRAIN_ASSET_FRAGMENT }
    }
}
