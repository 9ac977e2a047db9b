// The G-buffer as every deferred effect reads and writes it; the layout is
// described in GBufferLayout.txt beside this file.
// A file that only writes the G-buffer may leave its samplers out, to keep
// its own stages.
#ifndef GBUFFER_WRITE_ONLY
texture gbuffer_texture_0;
texture gbuffer_texture_1;
texture gbuffer_texture_2;
texture gbuffer_depth_texture;
sampler2D GBufferAlbedo { Texture = <gbuffer_texture_0>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D GBufferNormal { Texture = <gbuffer_texture_1>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D GBufferSurface { Texture = <gbuffer_texture_2>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D GBufferDepth { Texture = <gbuffer_depth_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
#endif

// From a screen texture coordinate and the stored depth back to the world.
float4x4 InvViewProjection;
float4 CameraPosition = {0, 0, 0, 1};

#define GBUFFER_EMISSIVE_MATERIAL 0.0
#define GBUFFER_DIFFUSE_MATERIAL 0.2
#define GBUFFER_TERRAIN_MATERIAL 0.6
#define GBUFFER_METALLIC_MATERIAL 1.0

// Unpacking, for the lighting pass.
// The coordinate uv given is the pixel's centre, a texel's corner (it also gives the point's position): the
// texels are read at their centres, as a corner read by point sampling falls on either side by the quad's
// rounding (the pixels of one of its two triangles took their up-left neighbour's texels).
#define GBUFFER_READ \
    struct GSample { vec3 albedo; float material; vec3 normal; float specular; float gloss; float occlusion; \
                     float emissive; vec3 position; }; \
    GSample readGBuffer(vec2 uv) { \
        GSample g; \
        vec2 texel = uv + 0.5 / vec2(textureSize(GBufferAlbedo, 0)); \
        vec4 c0 = texture(GBufferAlbedo, texel); \
        vec4 c1 = texture(GBufferNormal, texel); \
        vec4 c2 = texture(GBufferSurface, texel); \
        float depth = texture(GBufferDepth, texel).r; \
        g.albedo = c0.rgb; \
        g.material = c0.a; \
        vec3 n = c1.rgb * 2.0 - 1.0; \
        float len = length(n); \
        g.normal = len > 0.0 ? n / len : vec3(0.0); \
        g.specular = c1.a; \
        g.gloss = c2.r * 128.0; \
        g.occlusion = c2.g; \
        g.emissive = c2.b; \
        vec4 w = InvViewProjection * vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0); \
        g.position = w.xyz / w.w; \
        return g; \
    }

// Packing, for the techniques that fill the G-buffer: three colour outputs.
#define GBUFFER_WRITE \
    layout(location = 0) out vec4 gbuffer0; \
    layout(location = 1) out vec4 gbuffer1; \
    layout(location = 2) out vec4 gbuffer2; \
    void writeGBuffer(vec3 albedo, float material, vec3 normal, float specular, float gloss, float occlusion, \
                      float emissive) { \
        gbuffer0 = vec4(albedo, material); \
        gbuffer1 = vec4(normalize(normal) * 0.5 + 0.5, specular); \
        gbuffer2 = vec4(gloss / 128.0, occlusion, emissive, 0.0); \
    }

// The full-screen quad of the lighting pass.
#define GBUFFER_QUAD_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    out vec2 vTexcoord; \
    void main() { vTexcoord = aTexcoord; gl_Position = vec4(aPosition.xy, 0.0, 1.0); }
