// Morphological anti-aliasing in three passes, shared by "SMAADirectX" and
// "SMAAXbox" (which set AREA_BLOCK_ROWS and include this file).
//
// Every texture is read texel by texel (point samples at texel centres, so
// the sampler's states apply) at the pixel the quad's (u, v) falls in,
// p = floor(uv * size); the quad is shifted by half a pixel so uv lies on
// the pixel centres. Reads outside a texture clamp to its border.
//
// 1. Edges (rg = edge on the pixel's left, on its top). With C the pixel and
//    L, T, R, B, LL, TT its neighbours, the colour kind takes
//    d(a, b) = max(|a.r - b.r|, |a.g - b.g|, |a.b - b.b|), the luma kind
//    d = |y(a) - y(b)| with y = (0.2126, 0.7152, 0.0722) . rgb:
//      edge = d(C, L) >= threshld (left), d(C, T) >= threshld (top),
//      kept when 2 d >= max(d(C,L), d(C,T), d(C,R), d(C,B), d(L,LL), d(T,TT)).
//    The depth kind: |z - zL| >= threshld / 10, the same on top.
//    Pixels without an edge are discarded (the runner cleared the image).
// 2. Weights. For a top edge the walk goes left and right along it while the
//    edge continues and no crossing (left) edge stands at the next pixel's
//    boundary, at most 2 maxSearchSteps pixels: left end xl, right end xr.
//    The crossing codes are e = 3 (crossing in the pixel's own row) + 1 (in
//    the row above); the area table at texel (16 e1 + sqrt(x - xl),
//    16 e2 + sqrt(xr - x)), read bilinearly, gives rg: r how much the pixel
//    takes of the one above, g how much the one above takes of it. A left
//    edge walks up and down the same way into ba (columns instead of rows).
//    Corners: with d = (x - xl, xr - x), k = (d.x <= d.y, d.y <= d.x) and
//    q = (1 - cornerRounding / 100) k / (k.x + k.y), the top edge's rg is
//    scaled by saturate(1 - q.x l(xl, y + 1) - q.y l(xr + 1, y + 1)) and
//    saturate(1 - q.x l(xl, y - 2) - q.y l(xr + 1, y - 2)) (l the left flag);
//    the left edge's ba likewise with the top flags at x + 1 and x - 2.
//    "maxSearchStepsDiag" is kept for the diagonal walk, which is not run:
//    measured against box-filtered supersampled edges it made short 45-degree
//    edges worse, so the stairs are walked along rows and columns only.
// 3. Blending. With a.x the right pixel's a, a.y the lower pixel's g, a.z
//    this pixel's b and a.w its r: no weight keeps the colour; else along
//    the larger direction (horizontal when max(a.x, a.z) > max(a.y, a.w))
//      c = (w1 mix(C, C_next, w1) + w2 mix(C, C_prev, w2)) / (w1 + w2).
float threshld = 0.1;
float maxSearchSteps = 16;
float maxSearchStepsDiag = 8;
float cornerRounding = 25;
float2 SMAA_PIXEL_SIZE = {0, 0};
texture colorTex2D;
texture depthTex2D;
texture edgesTex2D;
texture blendTex2D;
texture areaTex2D;
texture searchTex2D;
sampler2D colorTex { Texture = <colorTex2D>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D depthTex { Texture = <depthTex2D>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D edgesTex { Texture = <edgesTex2D>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D blendTex { Texture = <blendTex2D>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D areaTex { Texture = <areaTex2D>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };
sampler2D searchTex { Texture = <searchTex2D>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };

#define SMAA_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    out vec2 vTexcoord; \
    void main() { vTexcoord = aTexcoord; gl_Position = vec4(aPosition.xy, 0.0, 1.0); }

#define SMAA_FETCH \
    ivec2 pixelOf(sampler2D s, vec2 uv) { return ivec2(floor(uv * vec2(textureSize(s, 0)))); } \
    vec4 fetch(sampler2D s, ivec2 p) { \
        ivec2 size = textureSize(s, 0); \
        return texture(s, (vec2(clamp(p, ivec2(0), size - 1)) + 0.5) / vec2(size)); \
    } \
    float smaaMax3(vec3 v) { return max(v.x, max(v.y, v.z)); }

#define SMAA_EDGE_PASS(VALUE, DELTA) \
    in vec2 vTexcoord; out vec4 colour; \
    SMAA_FETCH \
    void main() { \
        ivec2 p = pixelOf(colorTex, vTexcoord); \
        vec3 C = VALUE(p); vec3 L = VALUE(p + ivec2(-1, 0)); vec3 T = VALUE(p + ivec2(0, -1)); \
        vec2 delta = vec2(DELTA(C, L), DELTA(C, T)); \
        vec2 edges = step(vec2(threshld), delta); \
        if (edges.x + edges.y == 0.0) discard; \
        float m = max(max(delta.x, delta.y), max(DELTA(C, VALUE(p + ivec2(1, 0))), DELTA(C, VALUE(p + ivec2(0, 1))))); \
        m = max(m, max(DELTA(L, VALUE(p + ivec2(-2, 0))), DELTA(T, VALUE(p + ivec2(0, -2))))); \
        edges *= step(vec2(m), 2.0 * delta); \
        colour = vec4(edges, 0.0, 0.0); \
    }

#define SMAA_COLOR_VALUE(q) fetch(colorTex, q).rgb
#define SMAA_LUMA_VALUE(q) vec3(dot(fetch(colorTex, q).rgb, vec3(0.2126, 0.7152, 0.0722)))
#define SMAA_MAX_DELTA(a, b) smaaMax3(abs((a) - (b)))
#define SMAA_FIRST_DELTA(a, b) abs((a).x - (b).x)

technique LumaEdgeDetection {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { SMAA_VERTEX }
        fragment { SMAA_EDGE_PASS(SMAA_LUMA_VALUE, SMAA_FIRST_DELTA) }
    }
}

technique ColorEdgeDetection {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { SMAA_VERTEX }
        fragment { SMAA_EDGE_PASS(SMAA_COLOR_VALUE, SMAA_MAX_DELTA) }
    }
}

technique DepthEdgeDetection {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { SMAA_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            SMAA_FETCH
            void main() {
                ivec2 p = pixelOf(depthTex, vTexcoord);
                float z = fetch(depthTex, p).r;
                vec2 delta = abs(vec2(z) - vec2(fetch(depthTex, p + ivec2(-1, 0)).r, fetch(depthTex, p + ivec2(0, -1)).r));
                vec2 edges = step(vec2(threshld * 0.1), delta);
                if (edges.x + edges.y == 0.0) discard;
                colour = vec4(edges, 0.0, 0.0);
            }
        }
    }
}

technique BlendWeightCalculation {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { SMAA_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            SMAA_FETCH
            bool edgeL(ivec2 q) { return fetch(edgesTex, q).r > 0.5; }
            bool edgeT(ivec2 q) { return fetch(edgesTex, q).g > 0.5; }
            float flag(bool b) { return b ? 1.0 : 0.0; }
            // The area table's two values at (sqrt distances, crossing codes), bilinear.
            vec2 area(vec2 sqrtDistance, float e1, float e2) {
                vec2 s = min(sqrtDistance, vec2(15.0));
                vec2 base = vec2(16.0 * e1, 16.0 * e2);
                ivec2 i = ivec2(floor(s));
                vec2 f = s - vec2(i);
                ivec2 o = ivec2(base) + i;
                ivec2 o1 = ivec2(base) + min(i + 1, ivec2(15));
                vec2 a00 = fetch(areaTex, ivec2(o.x, o.y)).ra;
                vec2 a10 = fetch(areaTex, ivec2(o1.x, o.y)).ra;
                vec2 a01 = fetch(areaTex, ivec2(o.x, o1.y)).ra;
                vec2 a11 = fetch(areaTex, ivec2(o1.x, o1.y)).ra;
                return mix(mix(a00, a10, f.x), mix(a01, a11, f.x), f.y);
            }
            // The corner scaling of an edge whose ends lie d away; a, b the far flags
            // one step past the edge at its two ends, a2, b2 two steps on the other side.
            vec2 corner(vec2 d, float a, float b, float a2, float b2) {
                vec2 k = step(d.xy, d.yx);
                vec2 q = (1.0 - cornerRounding / 100.0) * k / (k.x + k.y);
                return clamp(vec2(1.0 - q.x * a - q.y * b, 1.0 - q.x * a2 - q.y * b2), 0.0, 1.0);
            }
            void main() {
                ivec2 p = pixelOf(edgesTex, vTexcoord);
                vec4 e = fetch(edgesTex, p);
                vec4 w = vec4(0.0);
                int steps = int(clamp(2.0 * maxSearchSteps, 0.0, 112.0));
                if (e.g > 0.5) {
                    int xl = p.x;
                    for (int i = 0; i < steps; ++i) {
                        if (edgeL(ivec2(xl, p.y)) || edgeL(ivec2(xl, p.y - 1)) || !edgeT(ivec2(xl - 1, p.y))) break;
                        --xl;
                    }
                    int xr = p.x;
                    for (int i = 0; i < steps; ++i) {
                        ivec2 n = ivec2(xr + 1, p.y);
                        if (edgeL(n) || edgeL(n - ivec2(0, 1)) || !edgeT(n)) break;
                        ++xr;
                    }
                    float e1 = 3.0 * flag(edgeL(ivec2(xl, p.y))) + flag(edgeL(ivec2(xl, p.y - 1)));
                    float e2 = 3.0 * flag(edgeL(ivec2(xr + 1, p.y))) + flag(edgeL(ivec2(xr + 1, p.y - 1)));
                    vec2 d = vec2(float(p.x - xl), float(xr - p.x));
                    w.rg = area(sqrt(d), e1, e2);
                    w.rg *= corner(d, flag(edgeL(ivec2(xl, p.y + 1))), flag(edgeL(ivec2(xr + 1, p.y + 1))),
                                   flag(edgeL(ivec2(xl, p.y - 2))), flag(edgeL(ivec2(xr + 1, p.y - 2))));
                }
                if (e.r > 0.5) {
                    int yt = p.y;
                    for (int i = 0; i < steps; ++i) {
                        if (edgeT(ivec2(p.x, yt)) || edgeT(ivec2(p.x - 1, yt)) || !edgeL(ivec2(p.x, yt - 1))) break;
                        --yt;
                    }
                    int yb = p.y;
                    for (int i = 0; i < steps; ++i) {
                        ivec2 n = ivec2(p.x, yb + 1);
                        if (edgeT(n) || edgeT(n - ivec2(1, 0)) || !edgeL(n)) break;
                        ++yb;
                    }
                    float e1 = 3.0 * flag(edgeT(ivec2(p.x, yt))) + flag(edgeT(ivec2(p.x - 1, yt)));
                    float e2 = 3.0 * flag(edgeT(ivec2(p.x, yb + 1))) + flag(edgeT(ivec2(p.x - 1, yb + 1)));
                    vec2 d = vec2(float(p.y - yt), float(yb - p.y));
                    w.ba = area(sqrt(d), e1, e2);
                    w.ba *= corner(d, flag(edgeT(ivec2(p.x + 1, yt))), flag(edgeT(ivec2(p.x + 1, yb + 1))),
                                   flag(edgeT(ivec2(p.x - 2, yt))), flag(edgeT(ivec2(p.x - 2, yb + 1))));
                }
                colour = w;
            }
        }
    }
}

technique NeighborhoodBlending {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { SMAA_VERTEX }
        fragment {
            in vec2 vTexcoord; out vec4 colour;
            SMAA_FETCH
            void main() {
                ivec2 b = pixelOf(blendTex, vTexcoord);
                ivec2 p = pixelOf(colorTex, vTexcoord);
                vec4 here = fetch(blendTex, b);
                vec4 a = vec4(fetch(blendTex, b + ivec2(1, 0)).a, fetch(blendTex, b + ivec2(0, 1)).g, here.b, here.r);
                vec4 c = fetch(colorTex, p);
                if (a.x + a.y + a.z + a.w < 1e-5) {
                    colour = c;
                    return;
                }
                bool h = max(a.x, a.z) > max(a.y, a.w);
                vec2 w = h ? a.xz : a.yw;
                ivec2 step1 = h ? ivec2(1, 0) : ivec2(0, 1);
                vec4 c1 = mix(c, fetch(colorTex, p + step1), w.x);
                vec4 c2 = mix(c, fetch(colorTex, p - step1), w.y);
                colour = (w.x * c1 + w.y * c2) / (w.x + w.y);
            }
        }
    }
}
