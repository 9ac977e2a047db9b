// One vertex-colour pass: the vertex colour times the material tint, lit;
// with VERTEX_COLOUR_SHADOWED the sun is shadowed by the detail shadow map.
pass P0 {
    ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
    AlphaBlendEnable = false;
    vertex {
        ASSET_VERTEX_TRANSFORM
        layout(location = ATTR_COLOR0) in vec4 aColour;
        out vec4 vColour;
        void main() {
            assetTransform();
            vColour = aColour;
        }
    }
    fragment {
        ASSET_FORWARD_LIGHT
        ASSET_SUN_SHADOW
        ASSET_FRAGMENT_INPUTS
        in vec4 vColour;
        out vec4 colour;
        void main() {
            vec3 n = assetNormal(vNormal);
#ifdef VERTEX_COLOUR_SHADOWED
            float shadow = assetSunShadow(vWorld);
#else
            float shadow = 1.0;
#endif
            vec3 light = assetSun(n) * shadow + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
            colour = vec4(vColour.rgb * ext_material_params.rgb * light, vColour.a * FadeAmount);
        }
    }
}
