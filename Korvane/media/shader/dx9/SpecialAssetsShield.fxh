// Energy layers drawn after fog over the finished colour: the car shield's
// shell with its impact ripples, the shield's glow layer and the heat-haze
// body of a power-up. They read the last screen colour (and, for the shields,
// its depth) that the post chain keeps.

float4x4 ModelViewProjectionMatrix;
float4x4 ModelMatrix;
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
float4 ImpactBouncePosition[4];
float2 LinearDepthParams = {0.1, 1000};
float Percentage = 0;
float AnimationTimer = 0;
float FadeAmount = 0;
float4 HeatHazeParams = {0, 0, 0, 0};
float4 TexSize = {0, 0, 0, 0};
float4 ViewportRegion = {0, 0, 1, 1};
float3 PowerupScale = {0, 0, 0};
float4 AtlasCell = {0, 0, 0, 0};
float2 ImpostorExtent = {0, 0};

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

#define SPECIAL_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    out vec3 vWorld; out vec3 vNormal; out vec2 vTexcoord; out vec4 vClip; \
    void main() { \
        vec4 world = ModelMatrix * vec4(aPosition, 1.0); \
        vWorld = world.xyz; \
        vNormal = (ModelMatrix * vec4(aNormal, 0.0)).xyz; \
        vTexcoord = aTexcoord; \
        vClip = ModelViewProjectionMatrix * world; \
        gl_Position = vClip; \
    }

#define SPECIAL_FRAGMENT_COMMON \
    in vec3 vWorld; in vec3 vNormal; in vec2 vTexcoord; in vec4 vClip; \
    vec2 screenUv() { \
        vec2 ndc = vClip.xy / vClip.w; \
        return ViewportRegion.xy + vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5) * ViewportRegion.zw; \
    } \
    float linearDepth(float d) { \
        float n = LinearDepthParams.x, f = LinearDepthParams.y; \
        return n * f / max(f - d * (f - n), 1e-6); \
    } \
    float rim(vec3 n) { \
        vec3 toEye = normalize(CameraPosition - vWorld); \
        return pow(1.0 - abs(dot(normalize(n), toEye)), 2.0); \
    } \
    float impactRipples() { \
        float sum = 0.0; \
        for (int i = 0; i < 4; ++i) { \
            vec4 hit = ImpactBouncePosition(i); \
            if (hit.w <= 0.0) continue; \
            float d = length(vWorld - hit.xyz); \
            sum += hit.w * max(0.0, 1.0 - d) * (0.6 + 0.4 * sin(d * 25.0 - AnimationTimer * 6.2831853)); \
        } \
        return sum; \
    }

// The shield shell: the scene behind it shows through, bent by the volume
// noise; its rim, the impact ripples and the line where it cuts the scene
// glow in Color1, all scaled by the shield's remaining strength.
technique AssetShieldBounceEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { SPECIAL_VERTEX }
        fragment {
            SPECIAL_FRAGMENT_COMMON
            out vec4 colour;
            void main() {
                vec3 n = normalize(vNormal);
                float noise = texture(Noise3D, vec3(vTexcoord * 2.0, AnimationTimer)).r;
                float grain = texture(Noise2D, vTexcoord * 4.0 + vec2(AnimationTimer)).r;
                vec2 uv = screenUv();
                vec2 bend = (vec2(noise, grain) - 0.5) * 0.02 * Percentage;
                vec3 behind = texture(ScreenColour, uv + bend).rgb;
                float sceneDepth = linearDepth(texture(ScreenDepth, uv).r);
                float ownDepth = linearDepth(gl_FragCoord.z);
                float cut = 1.0 - clamp(abs(sceneDepth - ownDepth) * 2.0, 0.0, 1.0);
                float glow = (rim(n) * (0.5 + noise) + cut + impactRipples()) * Percentage;
                colour = vec4(behind + Color1 * glow, 1.0);
            }
        }
    }
}

// The shield's glow layer: the carbon weave lit from within in Color1,
// stronger toward the rim and around the impacts, added to the scene.
technique AssetShieldGlowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
        vertex { SPECIAL_VERTEX }
        fragment {
            SPECIAL_FRAGMENT_COMMON
            out vec4 colour;
            void main() {
                vec3 n = normalize(vNormal);
                float weave = texture(Noise2D, vTexcoord * 8.0).r;
                float noise = texture(Noise3D, vec3(vTexcoord, weave)).r;
                vec2 uv = screenUv();
                float sceneDepth = linearDepth(texture(ScreenDepth, uv).r);
                float ownDepth = linearDepth(gl_FragCoord.z);
                float cut = 1.0 - clamp(abs(sceneDepth - ownDepth) * 2.0, 0.0, 1.0);
                float glow = rim(n) * (0.4 + 0.6 * weave) * (0.5 + noise) + cut * 0.5 + impactRipples();
                colour = vec4(Color1 * glow, 1.0);
            }
        }
    }
}

// The power-up body: the scene behind it wobbles through the haze normal
// texture, scrolled by the heat-haze phase, and its own texture shows in a
// blend of Color1 and Color2 over it.
//
// An impostor (a cell given) is the shared quad stood upright on the power-up's
// place and turned about the vertical to face the camera: its second texture
// coordinate is the corner (-0.5 to 0.5 across, 0 to 1 up) in units of the
// extent the atlas camera framed, and its first reads the power-up's cell of the
// atlas, whose bottom centre is the model's origin.
#define POWERUP_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    layout(location = ATTR_TEXCOORD1) in vec2 aCorner; \
    out vec3 vWorld; out vec3 vNormal; out vec2 vTexcoord; out vec4 vClip; \
    void main() { \
        vec4 world; \
        if (AtlasCell.z > 0.0) { \
            vec3 centre = (ModelMatrix * vec4(0.0, 0.0, 0.0, 1.0)).xyz; \
            vec3 toEye = vec3(CameraPosition.x - centre.x, 0.0, CameraPosition.z - centre.z); \
            vec3 facing = dot(toEye, toEye) > 1e-8 ? normalize(toEye) : vec3(1.0, 0.0, 0.0); \
            vec3 across = vec3(facing.z, 0.0, -facing.x); \
            world = vec4(centre + across * (aCorner.x * ImpostorExtent.x) + \
                             vec3(0.0, aCorner.y * ImpostorExtent.y, 0.0), 1.0); \
            vNormal = facing; \
            vTexcoord = AtlasCell.xy + aTexcoord * AtlasCell.zw; \
        } else { \
            world = ModelMatrix * vec4(aPosition, 1.0); \
            vNormal = (ModelMatrix * vec4(aNormal, 0.0)).xyz; \
            vTexcoord = aTexcoord; \
        } \
        vWorld = world.xyz; \
        vClip = ModelViewProjectionMatrix * world; \
        gl_Position = vClip; \
    }

technique PowerupEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { POWERUP_VERTEX }
        fragment {
            SPECIAL_FRAGMENT_COMMON
            out vec4 colour;
            void main() {
                vec2 phase = vec2(HeatHazeParams.z, HeatHazeParams.z * 0.7);
                vec2 wobble = texture(HazeNormal, vTexcoord + phase).rg * 2.0 - 1.0;
                vec2 texel = TexSize.x > 0.0 ? vec2(1.0 / TexSize.x, 1.0 / max(TexSize.y, 1.0)) : vec2(0.0);
                float strength = 4.0 + 12.0 * PowerupScale.x;
                vec2 uv = screenUv() + wobble * texel * strength;
                vec3 behind = texture(ScreenColour, uv).rgb;
                vec4 own = texture(PowerupTexture, vTexcoord);
                vec3 tint = mix(Color2, Color1, own.r);
                float edge = rim(normalize(vNormal));
                colour = vec4(mix(behind, tint * own.rgb + tint * edge, clamp(own.a * (1.0 - FadeAmount), 0.0, 1.0)), 1.0);
            }
        }
    }
}
