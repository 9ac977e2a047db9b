// The game-event overlays of the post chain: impact colour split and burst,
// camera shake and shot, the video look, the under-water look, the rider
// speed blur and the tape rewind. Included by the post chain's effect file,
// whose quad vertex, samplers and textures they share.

// Height of the viewport drawn, in the lines of a 720-line screen.
float ViewportHeight = 720;
// The impact's colour split (0 to 1) and its over-bright burst.
float RgbShiftValue = 0;
float OverbloomValue = 0;
// Tick, jitter x, jitter y, strength of the shake; its bounce direction.
float4 CameraShakeTick = {0, 0, 0, 0};
float3 BounceDir = {0, 0, 0};
// Tick, 0, strength, frame time / 100 of the shot.
float4 CameraShotTick = {0, 0, 0, 0};
// Horizontal red, vertical green and horizontal blue split of the video look.
float3 chrom_aberr = {0, 0, 0};
// The under-water look's strength, wandering between 0 and 1.
float intensity = 0;
// Tick, direction shown, winding speed, frame time / 100 of the rewind;
// its parameters (z a new random value each frame).
float4 RewindTick = {0, 0, 0, 0};
float4 RewindParams = {1, 0.2, 0, 1};
// The speed blur also takes the chain's matrices and camera motion.
float VeloMult = 0;
float rider_distance = 0.45;
texture rewindscreentex;
texture screentex_wrap;
texture perlintex;
sampler2D rewindLinear { Texture = <rewindscreentex>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D screenWrapLinear { Texture = <screentex_wrap>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D offsetWrap { Texture = <offsettex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };
sampler2D perlinWrap { Texture = <perlintex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

// The noise texture tiles every 256 lines of the viewport.
#define OVERLAY_NOISE_UV (vTexcoord * vec2(ViewportHeight / 256.0))

// Impact: the red and blue channels are read 2 % of the picture's width to
// either side times the shift s, the whole picture bent by the noise n
// (-1 to 1) by s / 100 (the camera only), and brightened by the burst o:
// rgb' = split (1 + o).
#define IMPACT_SPLIT \
    float s = clamp(RgbShiftValue, 0.0, 1.0); \
    vec2 uv = vTexcoord + bend * s * 0.01; \
    vec2 d = vec2(s * 0.02, 0.0); \
    vec4 scene = texture(screenLinear, uv); \
    vec3 split = vec3(texture(screenLinear, uv + d).r, scene.g, texture(screenLinear, uv - d).b); \
    colour = vec4(split * (1.0 + OverbloomValue), scene.a);

technique ImpactCamPostEffect {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            void main() {
                vec2 bend = texture(offsetWrap, OVERLAY_NOISE_UV).rg * 2.0 - 1.0;
                IMPACT_SPLIT
            }
        }
    }
}

technique ImpactRgbShiftEffect {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            void main() {
                vec2 bend = vec2(0.0);
                IMPACT_SPLIT
            }
        }
    }
}

// Shake: the picture moves by the bounce direction times 0.004 sin(2 tick)
// and by the jitter times 0.2 min(strength, 1).
technique CameraShake {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            void main() {
                vec2 bounce = BounceDir.xy * 0.004 * sin(CameraShakeTick.x * 2.0);
                vec2 jitter = CameraShakeTick.yz * 0.2 * min(CameraShakeTick.w, 1.0);
                colour = texture(rewindLinear, vTexcoord + bounce + jitter);
            }
        }
    }
}

// Shot: the picture, wrapping at its edges, jolts by a tenth of the bounce
// direction and is bent by the normal map by strength / 100.
technique CameraShot {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            void main() {
                vec2 n = texture(offsetWrap, OVERLAY_NOISE_UV).rg * 2.0 - 1.0;
                vec2 jolt = BounceDir.xy * 0.1 + n * CameraShotTick.z * 0.01 * sin(CameraShotTick.x + CameraShotTick.w);
                colour = texture(screenWrapLinear, vTexcoord + jolt);
            }
        }
    }
}

// Video: red read chrom_aberr.x x 5 % of the width to the right, green
// chrom_aberr.y x 5 % of the height up, blue chrom_aberr.z x 5 % to the left.
technique VideoPostEffect {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            void main() {
                vec3 a = chrom_aberr * 0.05;
                colour = vec4(texture(screenLinear, vTexcoord + vec2(a.x, 0.0)).r,
                              texture(screenLinear, vTexcoord + vec2(0.0, a.y)).g,
                              texture(screenLinear, vTexcoord - vec2(a.z, 0.0)).b,
                              texture(screenLinear, vTexcoord).a);
            }
        }
    }
}

// Under water: the picture bent by the water normal n (-1 to 1) by
// (0.5 + intensity) x 0.8 % and mixed towards the sea's green-blue
// (0.05, 0.3, 0.4) by k = 0.3 + 0.4 d, d the scene depth (0 to 1).
technique UnderWaterPostEffect {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            void main() {
                vec2 n = texture(offsetWrap, OVERLAY_NOISE_UV).rg * 2.0 - 1.0;
                vec4 scene = texture(screenLinear, vTexcoord + n * (0.5 + intensity) * 0.008);
                float k = clamp(0.3 + 0.4 * texture(depthPoint, vTexcoord).r, 0.0, 1.0);
                colour = vec4(mix(scene.rgb, vec3(0.05, 0.3, 0.4), k), scene.a);
            }
        }
    }
}

// Speed blur: four taps along the line from the picture's centre, spread by
// VeloMult / 20; near the rider (depth below rider_distance) it is not blurred.
technique RiderSpeedBlur {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            void main() {
                float near = step(rider_distance, texture(depthPoint, vTexcoord).r);
                vec2 d = (vTexcoord - 0.5) * VeloMult * 0.05 * near;
                vec4 sum = vec4(0.0);
                for (int i = 0; i < 4; ++i) sum += texture(screenLinear, vTexcoord - d * float(i));
                colour = sum * 0.25;
            }
        }
    }
}

// Rewind: the picture rolls up by speed x tick / 512 x 2 % of its height,
// its lines torn sideways by the noise by up to 1 % of the width, and a
// third of min(speed, 1) of the tape noise frame replaces it; paused, the
// speed reads 0.1.
technique Rewind {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            void main() {
                float strength = min(RewindTick.z, 1.0);
                float tear = texture(perlinWrap, vec2(vTexcoord.y * 4.0, RewindParams.z)).r - 0.5;
                float grain = texture(offsetWrap, vTexcoord * 3.0 + RewindParams.z).r - 0.5;
                vec2 uv = vTexcoord + vec2((tear + grain * 0.2) * 0.02 * strength,
                                           RewindTick.z * RewindTick.x / 512.0 * 0.02);
                vec4 scene = texture(rewindLinear, uv);
                float tape = texture(noiseWrap, vTexcoord * 2.0 + vec2(0.0, RewindParams.z)).r;
                colour = vec4(mix(scene.rgb, vec3(tape), strength / 3.0), scene.a);
            }
        }
    }
}
