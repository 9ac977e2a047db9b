// One G-buffer metal pass: the albedo (times the vertex colour with
// METAL_VCL) mixed with the environment, blended from the old map by
// CubeMapFadeVal, by ext_material_params.x unless METAL_LOD. With
// METAL_STATIC_LIGHT the baked light times StaticLightFactor lands in the
// accumulation target; with METAL_TWO_MATERIALS a vertex alpha above one
// half takes SecondMaterialId.
pass P0 {
    ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
    AlphaBlendEnable = false;
    vertex {
#include "AssetsMetalVertex.fxh"
    }
    fragment {
        ASSET_DEFERRED_FRAGMENT_INPUTS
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
            writeGBuffer(surface, material, n, assetSpecular(), assetGloss(), 1.0, 0.0);
#ifdef METAL_STATIC_LIGHT
            accumulation = vec4(surface * vColour.rgb * clamp(StaticLightFactor, 0.0, 1.0), 1.0);
#else
            accumulation = vec4(0.0, 0.0, 0.0, 1.0);
#endif
        }
    }
}
