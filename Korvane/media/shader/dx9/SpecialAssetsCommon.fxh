// The parameters the ice, fluid, out-of-bounds and glow techniques of
// SpecialAssets.hlsl_fx share with the other special assets. The block
// guarded by SPECIAL_VERTEX is the set the energy-layer fragment declares as
// well: whichever fragment comes first declares it, under the same names and
// sampler names, so the file holds each once.

#ifndef SPECIAL_VERTEX
// ModelMatrix first, as in the other asset files: direct register writes find it at register 0.
float4x4 ModelMatrix;
float4x4 ModelViewProjectionMatrix;
float3 DirFromLight = {0, 0.8, 0.8};
float3 CameraPosition = {0, 0, 0};
float4 LightColor = {1, 1, 1, 1};
float4 AmbientLightColor = {1, 1, 1, 1};
float4 material_params = {0, 0, 0, 0};
float4 ext_material_params = {0, 0, 0, 0};
float TerrainSize = 2048;
float2 ScreenResolution = {0, 0};
float NumLocalLights = 0;
float3 Color1 = {0.4, 1, 0.5};
float3 Color2 = {1, 1, 1};
float2 LinearDepthParams = {0.1, 1000};
float AnimationTimer = 0;
float FadeAmount = 0;

texture screentex;
texture depthtex;
texture noise_2d_tex;
texture noise_3d_tex;
texture tex;
texture norm;
sampler2D ScreenColour { Texture = <screentex>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D ScreenDepth { Texture = <depthtex>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D Noise2D { Texture = <noise_2d_tex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler3D Noise3D { Texture = <noise_3d_tex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D PowerupTexture { Texture = <tex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D HazeNormal { Texture = <norm>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
#endif

// Only these techniques read them.
float4 LocalLight0 = {0, 0, 0, 0};
float4 LocalLight1 = {0, 0, 0, 0};
float4 LocalLight2 = {0, 0, 0, 0};
float4 LocalLight3 = {0, 0, 0, 0};
float3 LocalLight0Color = {1, 0, 0};
float3 LocalLight1Color = {0, 1, 0};
float3 LocalLight2Color = {0, 0, 1};
float3 LocalLight3Color = {0, 0, 1};
float3 TintColor = {0, 0, 0};
float4 Timer = {0, 0, 0, 0};
float4x4 shadow_proj_detail_matrices[4];
texture spec;
texture detail_shadow_map;
texture terrain_lighting;
texture cube_map;
sampler2D SpecialSpecular { Texture = <spec>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
samplerCUBE SpecialCubeMap { Texture = <cube_map>; MinFilter = Linear; MagFilter = Linear; };

// One sampler per texture: the techniques below read the shared ones by their own names.
#define DiffuseSampler PowerupTexture
#define NormalSampler HazeNormal
#define SpecularSampler SpecialSpecular
#define CubeMapSampler SpecialCubeMap
#define Noise2DSampler Noise2D
#define BoundScreenSampler ScreenColour
#define BoundDepthSampler ScreenDepth

// The view-space depth of a stored projection depth, for the camera range in LinearDepthParams.
#define SPECIAL_LINEAR_DEPTH \
    float specialLinearDepth(float d) { \
        float near = LinearDepthParams.x, far = LinearDepthParams.y; \
        float denominator = far - d * (far - near); \
        return abs(denominator) < 1e-7 ? far : near * far / denominator; \
    }
