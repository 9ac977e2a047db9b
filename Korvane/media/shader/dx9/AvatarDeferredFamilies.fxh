// The avatar families in the G-buffer: the body (cloth and skin, its
// regions painted by the custom colours through the masks of tex1), the
// shiny body (the same, glossier and reflecting by Reflectivity) and the head
// (the face tones, as the dull head paints them). The transparent variants cut
// out what Transparency and AlphaFade leave less than half opaque; the dirty
// variants blend toward AvatarDirtColor times the dirt map where
// AvatarDirtAmount reaches the noise volume, and glow by GlowFactor.
float AvatarDirtAmount = 0;
float4 AvatarDirtColor = {0, 0, 0, 0};
float3 AvatarDirtOffset = {0, 0, 0};
float GlowFactor = 0;
float3 GlowFadeInFactor = {1, 1, 1};
texture dirt_map;
texture noise_3d_tex;
sampler2D avatarDirtMap { Texture = <dirt_map>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler3D avatarNoise { Texture = <noise_3d_tex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

#define AVATAR_FAMILY_SURFACE \
    vec3 bodyAlbedo() { \
        vec3 albedo = sampleOr(albedoMap, vTexcoord, vec4(1.0)).rgb * material_params; \
        vec4 m = sampleOr(toneMaskA, vTexcoord, vec4(0.0)); \
        albedo = paint(albedo, CustomColor1, m.r); \
        albedo = paint(albedo, CustomColor2, m.g); \
        albedo = paint(albedo, CustomColor3, m.b); \
        return albedo; \
    } \
    vec3 headAlbedo() { \
        vec3 albedo = sampleOr(albedoMap, vTexcoord, vec4(1.0)).rgb * material_params; \
        albedo = paint(albedo, SkinTone, 1.0); \
        vec4 a = sampleOr(toneMaskA, vTexcoord, vec4(0.0)); \
        vec4 b = sampleOr(toneMaskB, vTexcoord, vec4(0.0)); \
        albedo = paint(albedo, MouthTone, a.r); \
        albedo = paint(albedo, IrisTone, a.g); \
        albedo = paint(albedo, EyeBrowTone, a.b); \
        albedo = paint(albedo, EyeShadowTone, a.a); \
        albedo = paint(albedo, Hair, b.r); \
        albedo = paint(albedo, FacialHair, b.g); \
        albedo = paint(albedo, SkinFeature1Tone, b.b); \
        albedo = paint(albedo, SkinFeature2Tone, b.a); \
        return albedo; \
    } \
    vec3 dirtied(vec3 albedo) { \
        float noise = texture(avatarNoise, (vWorld + AvatarDirtOffset) * 0.5).r; \
        float amount = clamp(AvatarDirtAmount, 0.0, 1.0) * noise; \
        return mix(albedo, AvatarDirtColor.rgb * sampleOr(avatarDirtMap, vTexcoord, vec4(1.0)).rgb, amount); \
    }

technique AvatarDeferredNormalBody {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                vec3 albedo = bodyAlbedo();
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(0.1 * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 8.0, 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AvatarDeferredNormalBodyTransparent {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                float alpha = sampleOr(albedoMap, vTexcoord, vec4(1.0)).a * AlphaFade * (1.0 - clamp(Transparency.x, 0.0, 1.0));
                if (alpha < 0.5) discard;
                vec3 albedo = bodyAlbedo();
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(0.1 * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 8.0, 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AvatarDeferredNormalShinyBody {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                vec3 albedo = bodyAlbedo();
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(clamp(0.3 + 0.7 * Reflectivity.x, 0.0, 1.0) * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 64.0, 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AvatarDeferredNormalShinyBodyTransparent {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                float alpha = sampleOr(albedoMap, vTexcoord, vec4(1.0)).a * AlphaFade * (1.0 - clamp(Transparency.x, 0.0, 1.0));
                if (alpha < 0.5) discard;
                vec3 albedo = bodyAlbedo();
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(clamp(0.3 + 0.7 * Reflectivity.x, 0.0, 1.0) * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 64.0, 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AvatarDeferredNormalHead {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                vec3 albedo = headAlbedo();
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(0.15 * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 12.0, 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AvatarReflectionHead {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                vec3 albedo = headAlbedo();
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(0.15 * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 12.0, 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}

technique AvatarDeferredDirtyBody {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                vec3 albedo = bodyAlbedo();
                albedo = dirtied(albedo);
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(0.1 * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 8.0, 1.0, 0.0);
                accumulation = vec4(albedo * max(GlowFactor, 0.0) * GlowFadeInFactor, 1.0);
            }
        }
    }
}

technique AvatarDeferredDirtyBodyTransparent {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                float alpha = sampleOr(albedoMap, vTexcoord, vec4(1.0)).a * AlphaFade * (1.0 - clamp(Transparency.x, 0.0, 1.0));
                if (alpha < 0.5) discard;
                vec3 albedo = bodyAlbedo();
                albedo = dirtied(albedo);
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(0.1 * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 8.0, 1.0, 0.0);
                accumulation = vec4(albedo * max(GlowFactor, 0.0) * GlowFadeInFactor, 1.0);
            }
        }
    }
}

technique AvatarDeferredDirtyShinyBody {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                vec3 albedo = bodyAlbedo();
                albedo = dirtied(albedo);
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(clamp(0.3 + 0.7 * Reflectivity.x, 0.0, 1.0) * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 64.0, 1.0, 0.0);
                accumulation = vec4(albedo * max(GlowFactor, 0.0) * GlowFadeInFactor, 1.0);
            }
        }
    }
}

technique AvatarDeferredDirtyShinyBodyTransparent {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                float alpha = sampleOr(albedoMap, vTexcoord, vec4(1.0)).a * AlphaFade * (1.0 - clamp(Transparency.x, 0.0, 1.0));
                if (alpha < 0.5) discard;
                vec3 albedo = bodyAlbedo();
                albedo = dirtied(albedo);
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(clamp(0.3 + 0.7 * Reflectivity.x, 0.0, 1.0) * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 64.0, 1.0, 0.0);
                accumulation = vec4(albedo * max(GlowFactor, 0.0) * GlowFadeInFactor, 1.0);
            }
        }
    }
}

technique AvatarDeferredDirtyHead {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_VERTEX }
        fragment {
            AVATAR_FRAGMENT_COMMON
            AVATAR_FAMILY_SURFACE
            void main() {
                vec3 albedo = headAlbedo();
                albedo = dirtied(albedo);
                albedo = clamp(albedo, 0.0, 1.0);
                float specular = clamp(0.15 * ext_material_params.y, 0.0, 1.0);
                writeGBuffer(albedo, GBUFFER_DIFFUSE_MATERIAL, surfaceNormal(), specular, 12.0, 1.0, 0.0);
                accumulation = vec4(albedo * max(GlowFactor, 0.0) * GlowFadeInFactor, 1.0);
            }
        }
    }
}
