// The glass techniques of Assets.hlsl_fx: lit panes blended over what lies
// behind them, reflecting the environment (the incoming cube map blended from
// the outgoing one by CubeMapFadeVal) more strongly at grazing angles. The
// morph variants are drawn with the morph stream bound by the technique.

// "particles" and ScreenSize are declared with the emissive techniques.
texture old_cube_map;
float CubeMapFadeVal = 1;
float CubeMapMultAmount = 1;
samplerCUBE OldCubeMapSampler { Texture = <old_cube_map>; MinFilter = Linear; MagFilter = Linear; };

// How far the normal map tilts the pane's normal, and the see-through
// variant's refraction offset in screen units.
#define GLASS_NORMAL_STRENGTH 0.5
#define GLASS_REFRACTION 0.02

// The glass colour for a normal: albedo x light plus the Fresnel-weighted
// reflection; alpha grows with the fade amount and the reflection.
#define GLASS_SHADING \
    vec3 glassMappedNormal(vec3 n) { \
        vec3 tilt = texture(NormalSampler, vTexcoord).xyz * 2.0 - 1.0; \
        return normalize(n + tilt * GLASS_NORMAL_STRENGTH); \
    } \
    vec4 glassColour(vec3 n) { \
        vec4 albedo = texture(DiffuseSampler, vTexcoord); \
        vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n); \
        vec3 view = vWorld - CameraPosition; \
        vec3 toEye = length(view) > 0.0 ? -normalize(view) : vec3(0.0, 0.0, -1.0); \
        vec3 reflected = reflect(-toEye, n); \
        vec3 environment = mix(texture(OldCubeMapSampler, reflected).rgb, texture(CubeMapSampler, reflected).rgb, \
                               clamp(CubeMapFadeVal, 0.0, 1.0)); \
        float fresnel = pow(1.0 - clamp(abs(dot(n, toEye)), 0.0, 1.0), 5.0); \
        float amount = clamp(CubeMapMultAmount, 0.0, 1.0); \
        vec3 shaded = albedo.rgb * light + environment * amount * (0.1 + 0.9 * fresnel); \
        return vec4(shaded, clamp(albedo.a * FadeAmount + fresnel * amount, 0.0, 1.0)); \
    }

// A plain pane.
technique GlassEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            GLASS_SHADING
            out vec4 colour;
            void main() { colour = glassColour(assetNormal(vNormal)); }
        }
    }
}

// A pane whose normal map tilts the reflection.
technique GlassNormalEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            GLASS_SHADING
            out vec4 colour;
            void main() { colour = glassColour(glassMappedNormal(assetNormal(vNormal))); }
        }
    }
}

// A morphing pane.
technique GlassMorphEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_MORPH_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            GLASS_SHADING
            out vec4 colour;
            void main() { colour = glassColour(assetNormal(vNormal)); }
        }
    }
}

// A morphing pane with a normal map.
technique GlassNormalMorphEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_MORPH_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            GLASS_SHADING
            out vec4 colour;
            void main() { colour = glassColour(glassMappedNormal(assetNormal(vNormal))); }
        }
    }
}

// See-through: the scene behind, refracted a little, under the glass colour.
technique GlassTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = false;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            GLASS_SHADING
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 glass = glassColour(n);
                vec2 screen = gl_FragCoord.xy / max(ScreenSize, vec2(1.0));
                vec3 behind = texture(ParticlesSampler, screen + n.xz * GLASS_REFRACTION).rgb;
                colour = vec4(mix(behind, glass.rgb, glass.a), 1.0);
            }
        }
    }
}
