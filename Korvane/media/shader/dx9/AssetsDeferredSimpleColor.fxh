// The two-sided and metal-decal techniques of AssetsDeferred.hlsl_fx.

// Double-sided surfaces: both faces are drawn, and the normal of the face
// seen is turned toward the viewer, so the back of a leaf or a flag is lit
// as its front.
#define TWO_SIDED_MAIN \
    void main() { \
        vec4 albedo = texture(DiffuseSampler, vTexcoord); \
        if (kAlphaClip && albedo.a < 0.5) discard; \
        vec3 n = assetNormal(vNormal); \
        if (!gl_FrontFacing) n = -n; \
        writeGBuffer(albedo.rgb, MaterialId, n, assetSpecular(), assetGloss(), 1.0, 0.0); \
        accumulation = vec4(0.0, 0.0, 0.0, 1.0); \
    }

technique AssetTwoSidedDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            const bool kAlphaClip = false;
            TWO_SIDED_MAIN
        }
    }
}

// The same with the diffuse map's alpha cutting holes.
technique AssetTwoSidedClipDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            const bool kAlphaClip = true;
            TWO_SIDED_MAIN
        }
    }
}

// A metal decal lying on another surface: drawn after the surfaces it sits
// on, pulled toward the viewer so it wins the depth test, its diffuse alpha
// cutting its outline, and written as metal (the environment mixed in by the
// cube-map amount).
technique AssetMetalDecalDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false; DepthBias = -0.00002; SlopeScaleDepthBias = -1.0;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                if (albedo.a < 0.5) discard;
                vec3 n = assetNormal(vNormal);
                vec3 view = vWorld - CameraPosition.xyz;
                vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n);
                vec3 environment = mix(texture(OldCubeMapSampler, reflected).rgb,
                                       texture(CubeMapSampler, reflected).rgb, clamp(CubeMapFadeVal, 0.0, 1.0));
                vec3 surface = mix(albedo.rgb, environment, clamp(ext_material_params.x, 0.0, 1.0));
                writeGBuffer(surface, MaterialId, n, assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}
