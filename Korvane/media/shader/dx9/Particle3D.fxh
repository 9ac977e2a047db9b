// What the shaded three-dimensional particles share: a mesh particle's
// position, normal and atlas coordinates, its texture, and the particle light
// along the sun (which the normal of a sphere particle takes from its
// position about the particle's centre at the origin of its mesh).
float4x4 ModelViewProjectionMatrix;
float3 ambient_color = {0, 0, 0};
float3 diffuse_color = {0, 0, 0};
float3 light_dir = {0, 1, 0};
texture Texture0;
sampler2D ParticleMap { Texture = <Texture0>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

#define PARTICLE3D_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    out vec3 vPosition; out vec3 vNormal; out vec2 vTexcoord; \
    void main() { \
        vPosition = aPosition; vNormal = aNormal; vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * vec4(aPosition, 1.0); \
    }

#define PARTICLE3D_LIGHT \
    in vec3 vPosition; in vec3 vNormal; in vec2 vTexcoord; \
    out vec4 colour; \
    vec3 lightOf(vec3 n) { \
        float l = length(n) > 0.0 ? max(dot(normalize(n), light_dir), 0.0) : 1.0; \
        return ambient_color + diffuse_color * l; \
    }
