// The terrain-material asset variants: one technique for each number of
// current terrain materials (kCount), with the weights from the point's height
// or, for gradient mapping (kGradient), from its slope; lit by the sun (with
// the baked light stream (kStaticLight) its sun visibility scales the sun and
// its occlusion the ambient light) and by up to four nearby lights.
// The local lights are declared with the terrain's own in the including file.
float4x4 shadow_proj_detail_matrices[4];
texture sh_detail_shadow_map;
texture normal_texture;

#define ASSET_COUNT_FRAGMENT \
    in vec3 vWorld; in vec3 vNormal; in vec4 vStaticLight; \
    out vec4 colour; \
    vec3 countBlend(vec2 uv, vec4 weights) { \
        vec3 sum = vec3(0.0); \
        float total = 0.0; \
        if (kCount > 0) { sum += weights.x * texture(Material0, uv).rgb * MaterialColor0.rgb; total += weights.x; } \
        if (kCount > 1) { sum += weights.y * texture(Material1, uv).rgb * MaterialColor1.rgb; total += weights.y; } \
        if (kCount > 2) { sum += weights.z * texture(Material2, uv).rgb * MaterialColor2.rgb; total += weights.z; } \
        if (kCount > 3) { sum += weights.w * texture(Material3, uv).rgb * MaterialColor3.rgb; total += weights.w; } \
        return kCount == 0 ? vec3(1.0) : (total > 0.0 ? sum / total : sum); \
    } \
    vec3 radial(vec3 n, vec4 light, vec3 c) { \
        vec3 toLight = light.xyz - vWorld; \
        float d = length(toLight); \
        if (light.w <= 0.0 || d > light.w) return vec3(0.0); \
        if (d == 0.0) return c; \
        return c * (1.0 - d / light.w) * max(0.0, dot(n, toLight / d)); \
    } \
    void main() { \
        float len = length(vNormal); \
        vec3 n = len > 0.0 ? vNormal / len : vec3(0.0, 1.0, 0.0); \
        vec2 uv = vWorld.xz / max(TerrainSize, 1.0) * 64.0; \
        float h = kGradient ? 1.0 - clamp(n.y, 0.0, 1.0) : clamp(vWorld.y * 0.05, 0.0, 1.0); \
        vec4 weights = vec4(1.0 - h, h, h * h, h * h * h); \
        vec2 baked = kStaticLight ? vStaticLight.rg : vec2(1.0); \
        vec3 light = LightColor.rgb * max(0.0, dot(n, normalize(DirFromLight))) * baked.x + \
                     AmbientLightColor.rgb * baked.y; \
        int lights = int(NumLocalLights); \
        if (lights > 0) light += radial(n, LocalLight0, LocalLight0Color); \
        if (lights > 1) light += radial(n, LocalLight1, LocalLight1Color); \
        if (lights > 2) light += radial(n, LocalLight2, LocalLight2Color); \
        if (lights > 3) light += radial(n, LocalLight3, LocalLight3Color); \
        colour = vec4(countBlend(uv, weights) * light, 1.0); \
    }

technique TerrainAssetNormalOne {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = false; const bool kGradient = false; const int kCount = 1; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetNormalTwo {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = false; const bool kGradient = false; const int kCount = 2; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetNormalThree {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = false; const bool kGradient = false; const int kCount = 3; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetNormalFour {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = false; const bool kGradient = false; const int kCount = 4; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetStaticOne {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 1; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetStaticTwo {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 2; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetStaticThree {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 3; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetStaticFour {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 4; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetGradientStaticOne {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 1; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetGradientStaticTwo {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 2; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetGradientStaticThree {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 3; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetGradientStaticFour {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 4; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainAssetGradientStaticBasic {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 0; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleStaticOne {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 1; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleStaticTwo {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 2; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleStaticThree {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 3; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleStaticFour {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 4; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleStaticBasic {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = false; const int kCount = 0; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleGradientStaticTwo {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 2; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleGradientStaticThree {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 3; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleGradientStaticFour {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 4; ASSET_COUNT_FRAGMENT }
    }
}

technique TerrainModuleGradientStaticBasic {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; AlphaBlendEnable = false;
        vertex { ASSET_VERTEX }
        fragment { const bool kStaticLight = true; const bool kGradient = true; const int kCount = 0; ASSET_COUNT_FRAGMENT }
    }
}
