// What the shaders of the items avatars wear share: the skinning from the
// bone-matrix texture (one matrix row per texel, four texels a bone, in row
// 0), optional textures that read as "none" when unbound, and the avatar
// dirt. Skinned vertices go through ModelMatrix into the world.
#ifndef AVATAR_ITEMS_COMMON_FXH
#define AVATAR_ITEMS_COMMON_FXH 1

#define AVATAR_ITEM_VERTEX_INPUTS \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    layout(location = ATTR_BLENDWEIGHT) in vec4 aWeights; \
    layout(location = ATTR_BLENDINDICES) in vec4 aIndices;

// Without a bone texture (or with vertex texture fetch disabled) the mesh is rigid.
#define AVATAR_ITEM_SKINNING \
    mat4 avatarBone(int bone) { \
        ivec2 size = textureSize(BoneMatrixSampler, 0); \
        if (size.x < 4 * (bone + 1)) return mat4(1.0); \
        return mat4(texelFetch(BoneMatrixSampler, ivec2(4 * bone, 0), 0), \
                    texelFetch(BoneMatrixSampler, ivec2(4 * bone + 1, 0), 0), \
                    texelFetch(BoneMatrixSampler, ivec2(4 * bone + 2, 0), 0), \
                    texelFetch(BoneMatrixSampler, ivec2(4 * bone + 3, 0), 0)); \
    } \
    mat4 avatarSkin() { \
        float total = aWeights.x + aWeights.y + aWeights.z + aWeights.w; \
        if (total <= 0.0 || textureSize(BoneMatrixSampler, 0).x < 4) return mat4(1.0); \
        mat4 sum = mat4(0.0); \
        for (int k = 0; k < 4; ++k) sum += aWeights[k] * avatarBone(int(aIndices[k])); \
        return sum * (1.0 / total); \
    }

#ifdef DISABLE_VERTEX_TEXTURE_FETCH
#define AVATAR_ITEM_SKIN_MATRIX mat4(1.0)
#else
#define AVATAR_ITEM_SKIN_MATRIX avatarSkin()
#endif

// The item in the world: vWorld, vNormal, vTexcoord and the clip position.
#define AVATAR_ITEM_VERTEX \
    AVATAR_ITEM_VERTEX_INPUTS \
    AVATAR_ITEM_SKINNING \
    out vec3 vWorld; \
    out vec3 vNormal; \
    out vec2 vTexcoord; \
    void main() { \
        mat4 skin = AVATAR_ITEM_SKIN_MATRIX; \
        vec4 world = ModelMatrix * (skin * vec4(aPosition, 1.0)); \
        vWorld = world.xyz; \
        vNormal = (ModelMatrix * (skin * vec4(aNormal, 0.0))).xyz; \
        vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }

// The same mirrored in the ground: ReflectionMatrix after the model matrix;
// vGroundSide keeps the unmirrored height above the ground for the clip.
#define AVATAR_ITEM_REFLECTED_VERTEX \
    AVATAR_ITEM_VERTEX_INPUTS \
    AVATAR_ITEM_SKINNING \
    out vec3 vWorld; \
    out vec3 vNormal; \
    out vec2 vTexcoord; \
    out float vGroundSide; \
    void main() { \
        mat4 skin = AVATAR_ITEM_SKIN_MATRIX; \
        vec4 world = ModelMatrix * (skin * vec4(aPosition, 1.0)); \
        vGroundSide = dot(world.xyz - TrackPosition, TrackNormal); \
        vec4 mirrored = ReflectionMatrix * world; \
        vWorld = mirrored.xyz; \
        vNormal = (ReflectionMatrix * (ModelMatrix * (skin * vec4(aNormal, 0.0)))).xyz; \
        vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * mirrored; \
    }

// A sampler without a texture reads opaque black; that texel stands for "no map".
#define AVATAR_ITEM_SURFACE \
    vec4 sampleOr(sampler2D s, vec2 uv, vec4 fallback) { \
        vec4 t = texture(s, uv); \
        return t == vec4(0.0, 0.0, 0.0, 1.0) ? fallback : t; \
    } \
    vec3 itemNormal(vec3 n) { \
        float len = length(n); \
        return len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0); \
    }

// The terrain's dirt over the albedo: DirtAmount, broken up by the noise volume
// at the world position moved by DirtOffset, in DirtColor times the dirt map.
#define AVATAR_ITEM_DIRT \
    vec3 avatarDirt(vec3 albedo, vec3 world, vec2 uv) { \
        if (DirtAmount <= 0.0) return albedo; \
        vec4 n = texture(NoiseSampler, world * 0.25 + DirtOffset); \
        float noise = n == vec4(0.0, 0.0, 0.0, 1.0) ? 0.5 : n.r; \
        float amount = clamp(DirtAmount * (0.5 + noise) * DirtColor.a, 0.0, 1.0); \
        vec3 dirt = DirtColor.rgb * sampleOr(DirtSampler, uv, vec4(1.0)).rgb; \
        return mix(albedo, dirt, amount); \
    }

#endif
