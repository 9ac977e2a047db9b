// The G-buffer vehicle techniques: the body colours (Color0 over the whole
// body, or placed by the colour mask in the mask technique: red, green and
// blue weigh Color0, Color1 and Color2, each multiplying the albedo), the
// environment reflected by ext_material_params.y, darkened where
// DamageAmount reaches the 3-D noise; the transparent ones cut out what is
// less than half opaque.
float3 Color0 = {1, 1, 1};
float3 Color1 = {1, 1, 1};
float3 Color2 = {1, 1, 1};
float RimAmount = 0;
// The livery is read half a level sharper than its footprint asks: its smaller levels keep a far car from breaking
// into scattered texels, and the bias keeps the stripes and the door number crisp at a middle distance.
#define VEHICLE_LIVERY_LOD_BIAS -0.5
texture noise_normal_3d_tex;
sampler3D VehicleNoiseSampler { Texture = <noise_3d_tex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
// Set per draw from the reflection amount and the damage: each pass is built for both values of each, so a body
// with nothing reflected or no damage never starts the cube-map or noise fetch (a branch on the amounts alone
// still runs both sides on a software rasteriser).
bool VehicleReflects = true;
bool VehicleDamaged = true;
#define VEHICLE_REFLECTION_AND_DAMAGE \
    if (VehicleReflects) { \
        vec3 view = vWorld - CameraPosition.xyz; \
        vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n); \
        surface = mix(surface, texture(CubeMapSampler, reflected).rgb, clamp(ext_material_params.y, 0.0, 1.0)); \
    } \
    if (VehicleDamaged) { \
        float noise = texture(VehicleNoiseSampler, vWorld * 0.25).r; \
        surface *= 1.0 - clamp(DamageAmount, 0.0, 1.0) * (0.5 + 0.5 * noise); \
    }

technique AssetVehicleDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; StencilEnable = false;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord, VEHICLE_LIVERY_LOD_BIAS);
                vec3 m = vec3(1.0, 0.0, 0.0);
                vec3 surface = albedo.rgb * mix(vec3(1.0), Color0, m.r) * mix(vec3(1.0), Color1, m.g) *
                               mix(vec3(1.0), Color2, m.b);
                VEHICLE_REFLECTION_AND_DAMAGE
                writeGBuffer(surface, MaterialId, n, assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AssetVehicleMorphDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; StencilEnable = false;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_MORPH_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord, VEHICLE_LIVERY_LOD_BIAS);
                vec3 m = vec3(1.0, 0.0, 0.0);
                vec3 surface = albedo.rgb * mix(vec3(1.0), Color0, m.r) * mix(vec3(1.0), Color1, m.g) *
                               mix(vec3(1.0), Color2, m.b);
                VEHICLE_REFLECTION_AND_DAMAGE
                writeGBuffer(surface, MaterialId, n, assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AssetVehicleDeferredTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; StencilEnable = false;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord, VEHICLE_LIVERY_LOD_BIAS);
                if (albedo.a < 0.5) discard;
                vec3 m = vec3(1.0, 0.0, 0.0);
                vec3 surface = albedo.rgb * mix(vec3(1.0), Color0, m.r) * mix(vec3(1.0), Color1, m.g) *
                               mix(vec3(1.0), Color2, m.b);
                VEHICLE_REFLECTION_AND_DAMAGE
                writeGBuffer(surface, MaterialId, n, assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AssetVehicleTransparentMorphDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; StencilEnable = false;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_MORPH_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord, VEHICLE_LIVERY_LOD_BIAS);
                if (albedo.a < 0.5) discard;
                vec3 m = vec3(1.0, 0.0, 0.0);
                vec3 surface = albedo.rgb * mix(vec3(1.0), Color0, m.r) * mix(vec3(1.0), Color1, m.g) *
                               mix(vec3(1.0), Color2, m.b);
                VEHICLE_REFLECTION_AND_DAMAGE
                writeGBuffer(surface, MaterialId, n, assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AssetVehicleMaskDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None; StencilEnable = false;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_MORPH_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord, VEHICLE_LIVERY_LOD_BIAS);
                vec3 m = clamp(texture(ColorMaskSampler, vTexcoord).rgb, 0.0, 1.0);
                vec3 surface = albedo.rgb * mix(vec3(1.0), Color0, m.r) * mix(vec3(1.0), Color1, m.g) *
                               mix(vec3(1.0), Color2, m.b);
                VEHICLE_REFLECTION_AND_DAMAGE
                writeGBuffer(surface, MaterialId, n, assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}
