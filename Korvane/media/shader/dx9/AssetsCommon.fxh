// What the asset effect files share: the transform of a mesh vertex into the
// world and the light sum of the forward techniques, which follows the light
// formulas of the deferred lighting pass (sun cosine, ambient, and each local
// light's colour x (1 - d / R) x cosine).

// The world position and normal of the vertex under ModelMatrix, and its clip-space position.
#define ASSET_VERTEX_TRANSFORM \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    out vec3 vWorld; \
    out vec3 vNormal; \
    out vec2 vTexcoord; \
    void assetTransform() { \
        vec4 world = ModelMatrix * vec4(aPosition, 1.0); \
        vWorld = world.xyz; \
        vNormal = (ModelMatrix * vec4(aNormal, 0.0)).xyz; \
        vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }

// As ASSET_VERTEX_TRANSFORM for a morph chunk: the second stream's position and normal are the target, blended
// in by MorphValue (0 the first stream's shape, 1 the target's).
#define ASSET_MORPH_VERTEX_TRANSFORM \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    layout(location = ATTR_POSITION1) in vec3 aTargetPosition; \
    layout(location = ATTR_NORMAL1) in vec3 aTargetNormal; \
    out vec3 vWorld; \
    out vec3 vNormal; \
    out vec2 vTexcoord; \
    void assetTransform() { \
        float morph = clamp(MorphValue, 0.0, 1.0); \
        vec4 world = ModelMatrix * vec4(mix(aPosition, aTargetPosition, morph), 1.0); \
        vWorld = world.xyz; \
        vNormal = (ModelMatrix * vec4(mix(aNormal, aTargetNormal, morph), 0.0)).xyz; \
        vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }

#define ASSET_FRAGMENT_INPUTS \
    in vec3 vWorld; \
    in vec3 vNormal; \
    in vec2 vTexcoord;

// Needs LightColor, AmbientLightColor, DirFromLight, NumLocalLights and LocalLight0..3 with their colours.
#define ASSET_FORWARD_LIGHT \
    vec3 assetRadial(vec3 world, vec3 n, vec4 light, vec3 colour) { \
        vec3 toLight = light.xyz - world; \
        float d = length(toLight); \
        if (d > light.w || light.w <= 0.0) return vec3(0.0); \
        if (d == 0.0) return colour; \
        return colour * (1.0 - d / light.w) * max(0.0, dot(n, toLight / d)); \
    } \
    vec3 assetSun(vec3 n) { \
        float len = length(DirFromLight); \
        vec3 toSun = len > 0.0 ? DirFromLight / len : vec3(0.0); \
        return LightColor.rgb * max(0.0, dot(n, toSun)); \
    } \
    vec3 assetLocalLights(vec3 world, vec3 n) { \
        int count = int(NumLocalLights); \
        vec3 sum = vec3(0.0); \
        if (count > 0) sum += assetRadial(world, n, LocalLight0, LocalLight0Color); \
        if (count > 1) sum += assetRadial(world, n, LocalLight1, LocalLight1Color); \
        if (count > 2) sum += assetRadial(world, n, LocalLight2, LocalLight2Color); \
        if (count > 3) sum += assetRadial(world, n, LocalLight3, LocalLight3Color); \
        return sum; \
    } \
    vec3 assetNormal(vec3 n) { \
        float len = length(n); \
        return len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0); \
    }
