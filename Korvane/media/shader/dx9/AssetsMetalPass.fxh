// One forward metal pass: the lit albedo (times the vertex colour with
// METAL_VCL; alpha-clipped and cut at the mirror height with METAL_CLIP)
// with the environment reflected by ext_material_params.x unless METAL_LOD.
// METAL_STATIC_LIGHT scales the sun by the baked sun visibility and the
// ambient light by the baked occlusion as far as StaticLightFactor says (0
// without baked light).
pass P0 {
    ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
    AlphaBlendEnable = false;
    vertex {
#include "AssetsMetalVertex.fxh"
    }
    fragment {
        ASSET_FORWARD_LIGHT
        ASSET_FRAGMENT_INPUTS
#ifdef METAL_STATIC_LIGHT
        BAKED_LIGHT_TERMS
#endif
#if defined(METAL_STATIC_LIGHT) || defined(METAL_VCL)
        in vec4 vColour;
#endif
        out vec4 colour;
        void main() {
#ifdef METAL_CLIP
            if (vWorld.y < ClipValue) discard;
#endif
            vec3 n = assetNormal(vNormal);
            vec4 albedo = texture(DiffuseSampler, vTexcoord);
#ifdef METAL_CLIP
            if (albedo.a < 0.5) discard;
#endif
#ifdef METAL_VCL
            albedo *= vColour;
#endif
            vec2 baked = vec2(1.0);
#ifdef METAL_STATIC_LIGHT
            baked = bakedLightTerms(vColour, StaticLightFactor);
#endif
            vec3 light = assetSun(n) * baked.x + AmbientLightColor.rgb * baked.y + assetLocalLights(vWorld, n);
            vec3 shaded = albedo.rgb * light;
#ifndef METAL_LOD
            vec3 view = vWorld - CameraPosition;
            vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
            shaded = mix(shaded, texture(CubeMapSampler, reflected).rgb * light, clamp(ext_material_params.x, 0.0, 1.0));
#endif
            colour = vec4(shaded, albedo.a * FadeAmount);
        }
    }
}
