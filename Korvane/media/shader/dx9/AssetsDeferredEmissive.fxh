// The emissive techniques of AssetsDeferred.hlsl_fx: the colour mask says
// where the surface glows; there the lighting pass adds the albedo unlit.

float EmissiveFactor = 0;
float2 ScreenResolution = {0, 0};
texture reflection_map;
sampler2D ReflectionMapSampler { Texture = <reflection_map>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };

technique EmissiveDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                float glow = clamp(max(texture(ColorMaskSampler, vTexcoord).r, EmissiveFactor), 0.0, 1.0);
                float material = glow > 0.5 ? SecondMaterialId : MaterialId;
                writeGBuffer(albedo.rgb, material, assetNormal(vNormal), assetSpecular(), assetGloss(), 1.0, glow);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

// The glowing part takes the tint.
technique EmissiveCustomColorDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                float glow = clamp(max(texture(ColorMaskSampler, vTexcoord).r, EmissiveFactor), 0.0, 1.0);
                vec3 surface = mix(albedo.rgb, albedo.rgb * TintColor, glow);
                float material = glow > 0.5 ? SecondMaterialId : MaterialId;
                writeGBuffer(surface, material, assetNormal(vNormal), assetSpecular(), assetGloss(), 1.0, glow);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

// The deferred reflection pass: the tinted emissive surface with the
// environment mixed in toward grazing angles (scaled by ext_material_params.x)
// and the planar reflection map, sampled at the pixel's screen position, by
// the reflection amount (ext_material_params.y).
technique EmissiveDeferredReflectionEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 view = vWorld - CameraPosition.xyz;
                vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
                vec3 environment = mix(texture(OldCubeMapSampler, reflected).rgb,
                                       texture(CubeMapSampler, reflected).rgb, clamp(CubeMapFadeVal, 0.0, 1.0));
                vec2 screen = gl_FragCoord.xy / max(ScreenResolution, vec2(1.0));
                vec3 mirrored = texture(ReflectionMapSampler, screen).rgb;
                vec3 surface = albedo.rgb * TintColor;
                float facing = length(view) > 0.0 ? abs(dot(n, normalize(view))) : 1.0;
                float fresnel = pow(1.0 - clamp(facing, 0.0, 1.0), 5.0);
                surface = mix(surface, environment, clamp(fresnel * ext_material_params.x, 0.0, 1.0));
                surface = mix(surface, mirrored, clamp(ext_material_params.y, 0.0, 1.0));
                float glow = clamp(EmissiveFactor, 0.0, 1.0);
                writeGBuffer(surface, MaterialId, n, assetSpecular(), assetGloss(), 1.0, glow);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}
