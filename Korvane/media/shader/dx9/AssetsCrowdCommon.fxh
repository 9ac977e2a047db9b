// What the crowd techniques share: the atlas of bone matrices, one frame a
// row and one matrix a four-texel run, sampled at row AtlasConfigRegister.y.
// AtlasConfigRegister.x is the spectator's phase, .z a value of its own.
float4 AtlasConfigRegister = {0, 0, 0, 0};
texture bone_matrices_linear;
sampler2D CrowdAtlasSampler { Texture = <bone_matrices_linear>; AddressU = Clamp; AddressV = Wrap; MinFilter = Point; MagFilter = Point; };

// The skinned vertex of a crowd member before its model matrix; unskinned without weights, a bone texture or
// vertex texture fetch.
#define CROWD_ATLAS_SKINNING \
    layout(location = ATTR_BLENDWEIGHT) in vec4 aWeights; \
    layout(location = ATTR_BLENDINDICES) in vec4 aIndices; \
    mat4 crowdBone(int bone, float v) { \
        ivec2 size = textureSize(CrowdAtlasSampler, 0); \
        if (size.x < 4) return mat4(1.0); \
        float w = float(size.x); \
        return mat4(texture(CrowdAtlasSampler, vec2((float(4 * bone) + 0.5) / w, v)), \
                    texture(CrowdAtlasSampler, vec2((float(4 * bone) + 1.5) / w, v)), \
                    texture(CrowdAtlasSampler, vec2((float(4 * bone) + 2.5) / w, v)), \
                    texture(CrowdAtlasSampler, vec2((float(4 * bone) + 3.5) / w, v))); \
    } \
    mat4 crowdSkin() { \
        float total = aWeights.x + aWeights.y + aWeights.z + aWeights.w; \
        if (total <= 0.0) return mat4(1.0); \
        mat4 sum = mat4(0.0); \
        for (int k = 0; k < 4; ++k) sum += aWeights[k] * crowdBone(int(aIndices[k]), AtlasConfigRegister.y); \
        return sum * (1.0 / total); \
    }

#ifdef DISABLE_VERTEX_TEXTURE_FETCH
#define CROWD_SKIN_MATRIX mat4(1.0)
#else
#define CROWD_SKIN_MATRIX crowdSkin()
#endif

#define CROWD_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    out vec3 vWorld; \
    out vec3 vNormal; \
    out vec2 vTexcoord; \
    CROWD_ATLAS_SKINNING \
    void main() { \
        mat4 skin = CROWD_SKIN_MATRIX; \
        vec4 world = ModelMatrix * (skin * vec4(aPosition, 1.0)); \
        vWorld = world.xyz; \
        vNormal = (ModelMatrix * (skin * vec4(aNormal, 0.0))).xyz; \
        vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }
