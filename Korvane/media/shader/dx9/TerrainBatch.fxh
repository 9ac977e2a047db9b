// The terrain batch: a chunk drawn from the texture cache. The node's cached
// colour texture covers the world rectangle in BatchTexturePose (x and z
// origin, x and z extent); the chunk's own rectangle is BatchNodePose; the
// height morphs from the vertex's own height to its parent level's by
// GeoMorphValue. A fine grain breaks up the cached texels where the node has a
// heightfield texture, projected along the face's main axis (so a cliff gets
// grain across it, not streaks of the ground's grain down it) and finer on
// steep faces, where the cached texels are stretched most; and the terrain's
// shadow map (a light fraction in its red channel, placed by
// DetailShadowProjMatrices(0)) darkens the sun. Nothing below ClipValue is
// drawn. An unbound map leaves its term out. A chunk
// vertex is either the compact one, placed from its number, or the terrain
// entity's own, which carries its world position (BatchWorldVertex); the
// latter has no parent height and is drawn as it stands.
#include "TerrainChunkPlacement.fxh"

float4 EyePos = {0, 0, 0, 0};
float4 BatchTexturePose = {0, 0, 0, 0};
float4 BatchParentTexturePose = {0, 0, 0, 0};
float GeoMorphValue = 0;
bool UseBatchGrainTex = true;
bool BatchWorldVertex = false;
float4x4 DetailShadowProjMatrices[4];
float4x4 ModelViewMatrix;
float4x4 ProjectionMatrix;

texture basic_normal_texture;
texture batch_texture;
texture batch_normal_texture;
texture batch_material_texture;
texture batch_hf_texture;
texture batch_parent_hf_texture;
texture batch_grain_texture;
texture detail_linear_shadow_map;
sampler2D BasicNormalMap { Texture = <basic_normal_texture>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D BatchColourMap { Texture = <batch_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D BatchNormalMap { Texture = <batch_normal_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D BatchMaterialMap { Texture = <batch_material_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D BatchHeightMap { Texture = <batch_hf_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D BatchParentHeightMap { Texture = <batch_parent_hf_texture>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D BatchGrainMap { Texture = <batch_grain_texture>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D BatchShadowMap { Texture = <detail_linear_shadow_map>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };

#define BATCH_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_TEXCOORD0) in float aHeight; \
    layout(location = ATTR_TEXCOORD1) in float aParentHeight; \
    layout(location = ATTR_TEXCOORD2) in vec2 aVertex; \
    out vec3 vWorld; \
    CHUNK_PLACEMENT \
    void main() { \
        vWorld = BatchWorldVertex \
                     ? aPosition \
                     : chunkPosition(mix(aHeight, aParentHeight, clamp(GeoMorphValue, 0.0, 1.0)), aVertex.x); \
        gl_Position = ModelViewProjectionMatrix * vec4(vWorld, 1.0); \
    }

#define BATCH_FUNCTIONS \
    bool bound(sampler2D s) { return textureSize(s, 0).x > 0; } \
    vec2 poseUv(vec4 pose, vec2 xz) { \
        return vec2(pose.z != 0.0 ? (xz.x - pose.x) / pose.z : 0.0, pose.w != 0.0 ? (xz.y - pose.y) / pose.w : 0.0); \
    } \
    float batchGrainAt(vec3 world, float scale, vec3 w) { \
        return w.x * texture(BatchGrainMap, world.zy * scale).r + w.y * texture(BatchGrainMap, world.xz * scale).r + \
               w.z * texture(BatchGrainMap, world.xy * scale).r; \
    } \
    vec3 batchAlbedo(vec3 world) { \
        vec3 albedo = texture(BatchColourMap, poseUv(BatchTexturePose, world.xz)).rgb; \
        if (UseBatchGrainTex && bound(BatchGrainMap)) { \
            vec3 fn = cross(dFdx(world), dFdy(world)); \
            vec3 w = length(fn) > 0.0 ? pow(abs(normalize(fn)), vec3(4.0)) : vec3(0.0, 1.0, 0.0); \
            w /= max(w.x + w.y + w.z, 1e-4); \
            float steep = 1.0 - w.y; \
            float grain = batchGrainAt(world, 0.25, w); \
            grain = mix(grain, 0.5 * grain + 0.5 * batchGrainAt(world, 1.1, w), steep); \
            albedo *= 0.75 + 0.5 * grain; \
        } \
        return albedo; \
    } \
    float batchShadow(vec3 world) { \
        if (!bound(BatchShadowMap)) return 1.0; \
        vec4 p = DetailShadowProjMatrices(0) * vec4(world, 1.0); \
        if (p.w <= 0.0) return 1.0; \
        vec2 q = p.xy / p.w; \
        vec2 uv = vec2(q.x * 0.5 + 0.5, 0.5 - q.y * 0.5); \
        if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return 1.0; \
        return texture(BatchShadowMap, uv).r; \
    } \
    vec3 faceNormal(vec3 world) { \
        vec3 n = cross(dFdy(world), dFdx(world)); \
        float len = length(n); \
        n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0); \
        return n.y < 0.0 ? -n : n; \
    }
