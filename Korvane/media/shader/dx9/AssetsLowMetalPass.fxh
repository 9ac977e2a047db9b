// One low metal pass: the low light (with METAL_STATIC_LIGHT the sun scaled by
// the baked sun visibility and the ambient light by the baked occlusion) over the albedo, with the environment reflected
// by ext_material_params.x unless METAL_LOD.
pass P0 {
    ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
    AlphaBlendEnable = false;
    vertex {
#include "AssetsMetalVertex.fxh"
    }
    fragment {
        ASSET_LOW_LIGHT
        ASSET_FRAGMENT_INPUTS
#ifdef METAL_STATIC_LIGHT
        BAKED_LIGHT_TERMS
#endif
#if defined(METAL_STATIC_LIGHT) || defined(METAL_VCL)
        in vec4 vColour;
#endif
        out vec4 colour;
        void main() {
            vec3 n = assetNormal(vNormal);
            vec4 albedo = texture(DiffuseSampler, vTexcoord);
#ifdef METAL_CLIP
            if (albedo.a < 0.5) discard;
#endif
#ifdef METAL_VCL
            albedo *= vColour;
#endif
#ifdef METAL_STATIC_LIGHT
            vec2 baked = bakedLightTerms(vColour, 1.0);
            float len = length(DirFromLight);
            vec3 toSun = len > 0.0 ? DirFromLight / len : vec3(0.0);
            vec3 light = LightColor.rgb * max(0.0, dot(n, toSun)) * baked.x + AmbientLightColor.rgb * baked.y;
#else
            vec3 light = assetLowLight(n);
#endif
            vec3 shaded = albedo.rgb * light;
#ifndef METAL_LOD
            vec3 view = vWorld - CameraPosition;
            vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
            shaded = mix(shaded, texture(CubeMapSampler, reflected).rgb * light, clamp(ext_material_params.x, 0.0, 1.0));
#endif
            colour = vec4(shaded, albedo.a);
        }
    }
}
