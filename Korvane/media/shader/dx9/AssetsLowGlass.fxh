// The low-quality glass techniques of AssetsLow.hlsl_fx: the low light over
// the diffuse map with a little of the environment, blended half see-through
// (the low set has no fade amount). The morph variants are drawn with the
// morph stream bound by the technique.

float MorphValue = 0;

// The pane's opacity and the share of the environment it reflects.
#define GLASS_LOW_OPACITY 0.5
#define GLASS_LOW_REFLECTION 0.25

// A plain pane.
technique GlassLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_LOW_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 view = vWorld - CameraPosition;
                vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
                float amount = clamp(ext_material_params.x, 0.0, 1.0) * GLASS_LOW_REFLECTION;
                vec3 shaded = albedo.rgb * assetLowLight(n) + texture(CubeMapSampler, reflected).rgb * amount;
                colour = vec4(shaded, albedo.a * GLASS_LOW_OPACITY);
            }
        }
    }
}

// A pane with a normal map (the low set reads none).
technique GlassNormalLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_LOW_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 view = vWorld - CameraPosition;
                vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
                float amount = clamp(ext_material_params.x, 0.0, 1.0) * GLASS_LOW_REFLECTION;
                vec3 shaded = albedo.rgb * assetLowLight(n) + texture(CubeMapSampler, reflected).rgb * amount;
                colour = vec4(shaded, albedo.a * GLASS_LOW_OPACITY);
            }
        }
    }
}

// A morphing pane.
technique GlassMorphLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_MORPH_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_LOW_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 view = vWorld - CameraPosition;
                vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
                float amount = clamp(ext_material_params.x, 0.0, 1.0) * GLASS_LOW_REFLECTION;
                vec3 shaded = albedo.rgb * assetLowLight(n) + texture(CubeMapSampler, reflected).rgb * amount;
                colour = vec4(shaded, albedo.a * GLASS_LOW_OPACITY);
            }
        }
    }
}

// A morphing pane with a normal map.
technique GlassNormalMorphLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_MORPH_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_LOW_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 view = vWorld - CameraPosition;
                vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
                float amount = clamp(ext_material_params.x, 0.0, 1.0) * GLASS_LOW_REFLECTION;
                vec3 shaded = albedo.rgb * assetLowLight(n) + texture(CubeMapSampler, reflected).rgb * amount;
                colour = vec4(shaded, albedo.a * GLASS_LOW_OPACITY);
            }
        }
    }
}

// A see-through pane (the low set reads no scene copy).
technique GlassTransparentLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_LOW_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec3 view = vWorld - CameraPosition;
                vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
                float amount = clamp(ext_material_params.x, 0.0, 1.0) * GLASS_LOW_REFLECTION;
                vec3 shaded = albedo.rgb * assetLowLight(n) + texture(CubeMapSampler, reflected).rgb * amount;
                colour = vec4(shaded, albedo.a * GLASS_LOW_OPACITY);
            }
        }
    }
}
