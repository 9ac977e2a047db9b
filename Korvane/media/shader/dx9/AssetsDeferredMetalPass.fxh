// One G-buffer metal pass: the albedo (times the vertex colour with
// METAL_VCL) mixed with the environment, blended from the old map by
// CubeMapFadeVal, by ext_material_params.x unless METAL_LOD. With
// METAL_STATIC_LIGHT the baked ambient occlusion, as far as StaticLightFactor
// says, is the G-buffer's occlusion, which the light passes darken by; with METAL_TWO_MATERIALS a vertex alpha above one
// half takes SecondMaterialId.
pass P0 {
    ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
    AlphaBlendEnable = false;
    vertex {
#include "AssetsMetalVertex.fxh"
    }
    fragment {
        ASSET_DEFERRED_FRAGMENT_INPUTS
#ifdef METAL_STATIC_LIGHT
        BAKED_LIGHT_TERMS
#endif
#if defined(METAL_STATIC_LIGHT) || defined(METAL_VCL) || defined(METAL_TWO_MATERIALS)
        in vec4 vColour;
#endif
        void main() {
            vec3 n = assetNormal(vNormal);
            vec4 albedo = texture(DiffuseSampler, vTexcoord);
#ifdef METAL_CLIP
            if (albedo.a < 0.5) discard;
#endif
#ifdef METAL_VCL
            albedo *= vColour * texture(ColorMaskSampler, vTexcoord);
#endif
            vec3 surface = albedo.rgb;
#ifndef METAL_LOD
            vec3 view = vWorld - CameraPosition.xyz;
            vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
            vec3 environment = mix(texture(OldCubeMapSampler, reflected).rgb,
                                   texture(CubeMapSampler, reflected).rgb, clamp(CubeMapFadeVal, 0.0, 1.0));
            surface = mix(surface, environment, clamp(ext_material_params.x, 0.0, 1.0));
#endif
            float material = MaterialId;
#ifdef METAL_TWO_MATERIALS
            if (vColour.a > 0.5) material = SecondMaterialId;
#endif
            float occlusion = 1.0;
#ifdef METAL_STATIC_LIGHT
            occlusion = bakedLightTerms(vColour, StaticLightFactor).y;
#endif
            writeGBuffer(surface, material, n, assetSpecular(), assetGloss(), occlusion, 0.0);
            accumulation = vec4(0.0, 0.0, 0.0, 1.0);
        }
    }
}
