// The G-buffer fragments of the items avatars wear, shared by
// AvatarAssetsDeferred.hlsl_fx and AssetsDeferred.hlsl_fx. Every item is a
// metallic diffuse surface (MaterialId, 1.0, as the technique sets it).
#ifndef AVATAR_ITEMS_DEFERRED_FXH
#define AVATAR_ITEMS_DEFERRED_FXH 1

#define AVATAR_ITEM_GBUFFER_OUTPUTS \
    GBUFFER_WRITE \
    layout(location = 3) out vec4 accumulation; \
    AVATAR_ITEM_SURFACE \
    in vec3 vWorld; \
    in vec3 vNormal; \
    in vec2 vTexcoord; \
    float itemSpecular() { return clamp(texture(SpecularSampler, vTexcoord).r * material_params.x, 0.0, 1.0); } \
    float itemGloss() { return clamp(material_params.y, 0.0, 1.0) * 128.0; }

// The mirror image exists only for what stands above the ground.
#define AVATAR_ITEM_REFLECTED_INPUTS in float vGroundSide;
#define AVATAR_ITEM_GROUND_CLIP if (vGroundSide < 0.0) discard;

// Dull: the albedo in TintColor.
#define AVATAR_ITEM_DULL_BODY \
    vec4 albedo = texture(DiffuseSampler, vTexcoord); \
    writeGBuffer(clamp(albedo.rgb * TintColor, 0.0, 1.0), MaterialId, itemNormal(vNormal), itemSpecular(), \
                 itemGloss(), 1.0, 0.0); \
    accumulation = vec4(0.0, 0.0, 0.0, 1.0);

#endif
