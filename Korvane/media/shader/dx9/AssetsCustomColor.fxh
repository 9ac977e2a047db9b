// The custom-colour and static-light techniques of Assets.hlsl_fx.

// The albedo tinted by TintColor, lit as the plain asset, with the environment
// reflected by the cube-map amount (ext_material_params.x).
technique CustomColorEffect {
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
                vec3 tinted = albedo.rgb * TintColor;
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                vec3 view = vWorld - CameraPosition;
                vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
                vec3 environment = texture(CubeMapSampler, reflected).rgb;
                colour = vec4(tinted * light + environment * clamp(ext_material_params.x, 0.0, 1.0),
                              albedo.a * FadeAmount);
            }
        }
    }
}

// Baked lighting: the instance's light buffer arrives as the second stream's
// colour and stands in for the local lights; its sun visibility scales the sun
// and its ambient occlusion the ambient light.
technique BasicStaticLightEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex {
            ASSET_VERTEX_TRANSFORM
            layout(location = ATTR_COLOR0) in vec4 aStaticLight;
            out vec4 vStaticLight;
            void main() {
                assetTransform();
                vStaticLight = aStaticLight;
            }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            BAKED_LIGHT_TERMS
            in vec4 vStaticLight;
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                vec2 baked = bakedLightTerms(vStaticLight, StaticLightFactor);
                vec3 light = assetSun(n) * baked.x + AmbientLightColor.rgb * baked.y;
                colour = vec4(albedo.rgb * light, albedo.a * FadeAmount);
            }
        }
    }
}
