// The current terrain materials as every blending program reads them: up to
// four textures and colours, their count and their slots in the material map,
// and their blend by a vertex's four weights.
float NumMaterials = 0;
float4 MaterialMapIds = {0, 0, 0, 0};
float4 MaterialColor0 = {1, 1, 1, 1};
float4 MaterialColor1 = {1, 1, 1, 1};
float4 MaterialColor2 = {1, 1, 1, 1};
float4 MaterialColor3 = {1, 1, 1, 1};

texture diffuse_texture_0;
texture diffuse_texture_1;
texture diffuse_texture_2;
texture diffuse_texture_3;
// Each sampler names its mip filter: a state left out keeps whatever the stage's last user set, and a material's
// filtering would follow the slot a chunk's program puts it in. The materials are read from their nearest mip
// level: far ground does not shimmer, and on the software rasteriser it costs less than the top level (blending
// two levels cost a quarter of the ground's draws more).
sampler2D Material0 { Texture = <diffuse_texture_0>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; MipFilter = Point; };
sampler2D Material1 { Texture = <diffuse_texture_1>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; MipFilter = Point; };
sampler2D Material2 { Texture = <diffuse_texture_2>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; MipFilter = Point; };
sampler2D Material3 { Texture = <diffuse_texture_3>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; MipFilter = Point; };

// A program of a fixed layer count blends that many: under a constant count the layers past it are not sampled.
#define MATERIAL_BLEND_FUNCTIONS \
    vec3 blendLayers(vec2 uv, vec4 weights, int count) { \
        vec3 sum = vec3(0.0); \
        float total = 0.0; \
        if (count > 0) { sum += weights.x * texture(Material0, uv).rgb * MaterialColor0.rgb; total += weights.x; } \
        if (count > 1) { sum += weights.y * texture(Material1, uv).rgb * MaterialColor1.rgb; total += weights.y; } \
        if (count > 2) { sum += weights.z * texture(Material2, uv).rgb * MaterialColor2.rgb; total += weights.z; } \
        if (count > 3) { sum += weights.w * texture(Material3, uv).rgb * MaterialColor3.rgb; total += weights.w; } \
        return total > 0.0 ? sum / total : sum; \
    } \
    vec3 blendMaterials(vec2 uv, vec4 weights) { return blendLayers(uv, weights, int(NumMaterials)); }
