// The morph and outline techniques: meshes blended toward the target on
// their second stream by MorphValue, shaded as vehicles (the environment
// reflected by the specular map, darkened where DamageAmount reaches the 3-D
// noise). The outline draws a shell pushed out along the normals by
// BorderThickness in TintColor first, then the dirtied body, shaken by
// VibrationAmount. DirtAmount, DirtColor, DirtOffset, dirt_map and
// noise_3d_tex are the avatar and emissive fragments'.
float DamageAmount = 0;
float VibrationAmount = 0;
float BorderThickness = 0.011;
float4x4 AnimationMatrix;

#define ASSET_MORPH_SHAPE \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    layout(location = ATTR_POSITION1) in vec3 aTargetPosition; \
    layout(location = ATTR_NORMAL1) in vec3 aTargetNormal; \
    out vec3 vWorld; \
    out vec3 vNormal; \
    out vec2 vTexcoord; \
    void morphTransform(float push, float shake) { \
        float morph = clamp(MorphValue, 0.0, 1.0); \
        vec3 n = mix(aNormal, aTargetNormal, morph); \
        float len = length(n); \
        vec3 unit = len > 0.0 ? n / len : vec3(0.0); \
        vec3 p = mix(aPosition, aTargetPosition, morph) + unit * push; \
        p.y += shake; \
        vec4 world = ModelMatrix * vec4(p, 1.0); \
        vWorld = world.xyz; \
        vNormal = (ModelMatrix * vec4(n, 0.0)).xyz; \
        vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }

// As ASSET_MORPH_SHAPE, the body shaken by the vibration (a second stream, when the chunk has one, is the
// morph target).
#define ASSET_VEHICLE_SHAPE \
    ASSET_MORPH_SHAPE \
    VEHICLE_SHAKE \
    void vehicleTransform() { \
        morphTransform(0.0, 0.0); \
        vec4 world = vec4(vWorld + vehicleShake(), 1.0); \
        vWorld = world.xyz; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }

#define ASSET_VEHICLE_SURFACE \
    vec3 vehicleSurface(vec3 albedo, vec3 n, vec3 light) { \
        vec3 shaded = albedo * light; \
        vec3 view = vWorld - CameraPosition; \
        vec3 reflected = reflect(length(view) > 0.0 ? normalize(view) : vec3(0.0, 0.0, 1.0), n); \
        float amount = clamp(texture(SpecularSampler, vTexcoord).r * 0.5, 0.0, 1.0); \
        shaded = mix(shaded, texture(CubeMapSampler, reflected).rgb * light, amount); \
        float noise = texture(NoiseSampler, vWorld * 0.25).r; \
        float damage = clamp(DamageAmount, 0.0, 1.0); \
        return shaded * (1.0 - damage * (0.5 + 0.5 * noise)); \
    }

// The car bodies, wheels and parts are closed shells: their back faces are never seen, so they are culled
// rather than shaded and hidden (on a software rasteriser that halves the car's pixel work).
technique VehicleEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = false;
        vertex {
            ASSET_VEHICLE_SHAPE
            void main() { vehicleTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            ASSET_VEHICLE_SURFACE
            VEHICLE_PAINT
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord, VEHICLE_LIVERY_LOD_BIAS);
                vec3 surface = vehiclePaint(albedo.rgb, vTexcoord);
                if (vehiclePainted()) {
                    float dirt = clamp(DirtAmount, 0.0, 1.0) * texture(NoiseSampler, (vWorld + DirtOffset) * 0.5).r;
                    surface = mix(surface, DirtColor.rgb * texture(DirtSampler, vTexcoord).rgb, dirt);
                }
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                colour = vec4(vehicleSurface(surface, n, light), albedo.a * FadeAmount);
            }
        }
    }
}

// The see-through body: as VehicleEffect, blended over what lies behind it.
technique VehicleTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            ASSET_VEHICLE_SHAPE
            void main() { vehicleTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            ASSET_VEHICLE_SURFACE
            VEHICLE_PAINT
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord, VEHICLE_LIVERY_LOD_BIAS);
                vec3 surface = vehiclePaint(albedo.rgb, vTexcoord);
                if (vehiclePainted()) {
                    float dirt = clamp(DirtAmount, 0.0, 1.0) * texture(NoiseSampler, (vWorld + DirtOffset) * 0.5).r;
                    surface = mix(surface, DirtColor.rgb * texture(DirtSampler, vTexcoord).rgb, dirt);
                }
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                colour = vec4(vehicleSurface(surface, n, light), albedo.a * FadeAmount);
            }
        }
    }
}

technique AssetOutlineEffect {
    // The border: the back faces of a shell just outside the shape, in the tint.
    pass Border {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = CW;
        AlphaBlendEnable = false;
        vertex {
            ASSET_MORPH_SHAPE
            void main() { morphTransform(BorderThickness, 0.0); }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() { colour = vec4(TintColor, FadeAmount); }
        }
    }
    // The body, dirtied toward DirtColor by DirtAmount and shaken by VibrationAmount.
    pass Body {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex {
            ASSET_MORPH_SHAPE
            void main() { morphTransform(0.0, VibrationAmount * 0.01); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            ASSET_VEHICLE_SURFACE
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                float dirt = clamp(DirtAmount, 0.0, 1.0) * texture(NoiseSampler, (vWorld + DirtOffset) * 0.5).r;
                vec3 surface = mix(albedo.rgb, DirtColor.rgb * texture(DirtSampler, vTexcoord).rgb, dirt);
                vec3 light = assetSun(n) + AmbientLightColor.rgb + assetLocalLights(vWorld, n);
                colour = vec4(vehicleSurface(surface, n, light), albedo.a * FadeAmount);
            }
        }
    }
}
