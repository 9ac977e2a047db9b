// The vertex-colour, snow and solid-colour techniques. Vertex colours are
// tinted by ext_material_params.rgb (the material's colour over 255); the
// shadowed variant darkens the sun where the detail shadow map is nearer the
// sun than the pixel. Snow whitens what faces up; solid colour is the
// material colour alone, lit.
#define ASSET_SUN_SHADOW \
    float assetSunShadow(vec3 world) { \
        vec4 p = shadow_proj_detail_matrices(0) * vec4(world, 1.0); \
        if (p.w <= 0.0) return 1.0; \
        vec3 q = p.xyz / p.w; \
        vec2 uv = vec2(q.x * 0.5 + 0.5, 0.5 - q.y * 0.5); \
        if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return 1.0; \
        return texture(ShadowSampler, uv).r + 0.002 < q.z ? 0.35 : 1.0; \
    }

technique VertexColorShadowEffect {
#define VERTEX_COLOUR_SHADOWED
#include "AssetsVertexColorPass.fxh"
#undef VERTEX_COLOUR_SHADOWED
}

technique VertexColorEffect {
#include "AssetsVertexColorPass.fxh"
}

technique SnowEffect {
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
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                // Snow lies where the surface faces up, fully from about 45 degrees on.
                float snow = smoothstep(0.35, 0.75, n.y);
                vec3 surface = mix(albedo.rgb, vec3(0.95, 0.97, 1.0), snow);
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                colour = vec4(surface * light, albedo.a * FadeAmount);
            }
        }
    }
}

technique SolidColorEffect {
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
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                colour = vec4(material_params.rgb * light, FadeAmount);
            }
        }
    }
}
