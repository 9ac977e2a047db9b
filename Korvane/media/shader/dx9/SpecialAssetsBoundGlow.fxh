// The out-of-bounds and glow techniques of SpecialAssets.hlsl_fx.

float3 BouncePosition = {0, 0, 0};

// Grid lines per texture unit and their width; how far (world units) a bounce
// lights the wall; how deep (view units) the wall fades into what it meets.
#define BOUND_GRID_LINES 16.0
#define BOUND_LINE_WIDTH 0.08
#define BOUND_BOUNCE_REACH 20.0
#define BOUND_SOFT_DEPTH 2.0

// The boundary wall: the last screen image behind it, tinted toward Color1
// along a noisy grid, brighter near the bounce position of the viewport, and
// fading out where the wall meets the scene.
technique OutOfBoundEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            SPECIAL_LINEAR_DEPTH
            out vec4 colour;
            void main() {
                vec2 screen = gl_FragCoord.xy / max(ScreenResolution.xy, vec2(1.0));
                vec3 behind = texture(BoundScreenSampler, screen).rgb;
                vec2 cell = fract(vTexcoord * BOUND_GRID_LINES);
                float line = max(step(1.0 - BOUND_LINE_WIDTH, cell.x), step(1.0 - BOUND_LINE_WIDTH, cell.y));
                float noise = texture(Noise2DSampler, vTexcoord).r;
                float bounce = clamp(1.0 - length(vWorld - BouncePosition) / BOUND_BOUNCE_REACH, 0.0, 1.0);
                float stored = texture(BoundDepthSampler, screen).r;
                float own = specialLinearDepth(gl_FragCoord.z);
                // Without a depth image (nothing stored) the wall meets nothing.
                float soft = stored > 0.0 ? clamp((specialLinearDepth(stored) - own) / BOUND_SOFT_DEPTH, 0.0, 1.0)
                                          : 1.0;
                float glow = clamp((0.25 + 0.75 * line) * (0.5 + 0.5 * noise) + bounce, 0.0, 1.0) * soft;
                colour = vec4(mix(behind, Color1, glow), 1.0);
            }
        }
    }
}

// How far the halo pass pushes the surface out along its normal.
#define GLOW_HALO_WIDTH 0.05
#define GLOW_SOFT_DEPTH 1.0

// Glowing meshes, in two passes added over the scene: a halo just outside the
// surface, strongest at the silhouette, then the core reflecting the
// environment; both tinted, rippled by the noise at the drifting Timer offset
// and softened where they meet the scene (the last linear depth on "spec").
technique AssetGlowEffect {
    pass Halo {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            layout(location = ATTR_NORMAL) in vec3 aNormal;
            layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord;
            out vec3 vWorld;
            out vec3 vNormal;
            out vec2 vTexcoord;
            void main() {
                vec3 n = (ModelMatrix * vec4(aNormal, 0.0)).xyz;
                float len = length(n);
                n = len > 0.0 ? n / len : vec3(0.0);
                vec4 world = ModelMatrix * vec4(aPosition, 1.0) + vec4(n * GLOW_HALO_WIDTH, 0.0);
                vWorld = world.xyz;
                vNormal = n;
                vTexcoord = aTexcoord;
                gl_Position = ModelViewProjectionMatrix * world;
            }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            SPECIAL_LINEAR_DEPTH
            out vec4 colour;
            void main() {
                vec3 n = length(vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 1.0, 0.0);
                vec3 view = vWorld - CameraPosition;
                vec3 toEye = length(view) > 0.0 ? -normalize(view) : vec3(0.0, 0.0, -1.0);
                float rim = pow(1.0 - clamp(abs(dot(n, toEye)), 0.0, 1.0), 2.0);
                float ripple = texture(Noise2DSampler, vTexcoord + Timer.xy).r;
                vec2 screen = gl_FragCoord.xy / max(Timer.zw, vec2(1.0));
                float scene = texture(SpecularSampler, screen).r;
                // Without a depth image (nothing stored) the glow meets nothing.
                float soft = scene > 0.0 ? clamp((scene - specialLinearDepth(gl_FragCoord.z)) / GLOW_SOFT_DEPTH, 0.0, 1.0)
                                         : 1.0;
                colour = vec4(TintColor * (0.5 + 0.5 * ripple), rim * soft);
            }
        }
    }
    pass Core {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            SPECIAL_LINEAR_DEPTH
            out vec4 colour;
            void main() {
                vec3 n = length(vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 1.0, 0.0);
                vec3 view = vWorld - CameraPosition;
                vec3 toEye = length(view) > 0.0 ? -normalize(view) : vec3(0.0, 0.0, -1.0);
                vec3 environment = texture(CubeMapSampler, reflect(-toEye, n)).rgb;
                float ripple = texture(Noise2DSampler, vTexcoord * 2.0 - Timer.yx).r;
                vec2 screen = gl_FragCoord.xy / max(Timer.zw, vec2(1.0));
                float scene = texture(SpecularSampler, screen).r;
                // Without a depth image (nothing stored) the glow meets nothing.
                float soft = scene > 0.0 ? clamp((scene - specialLinearDepth(gl_FragCoord.z)) / GLOW_SOFT_DEPTH, 0.0, 1.0)
                                         : 1.0;
                vec3 glow = TintColor * (0.5 + 0.5 * ripple) + environment * clamp(ext_material_params.x, 0.0, 1.0);
                colour = vec4(glow, 0.5 * soft);
            }
        }
    }
}
