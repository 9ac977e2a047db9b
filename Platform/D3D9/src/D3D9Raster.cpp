// Rasterisation of the software device, by Direct3D 9's rules. Each vertex runs a vertex routine (an effect pass's
// reference shading, or the built-in one) and each pixel a pixel routine; see d3d9_shading.h. The built-in routines
// take a POSITION (FLOAT3 or FLOAT4) as already projected, in clip space, and a POSITIONT as screen pixels; COLOR 0
// (white without one) is interpolated and modulated by stage 0's texture when the declaration has TEXCOORD 0.
// Clip-space primitives are clipped to 0 <= z <= w (and to a guard band around the viewport), so a triangle that
// reaches behind the eye keeps the part in front of it. Pixel centres lie on whole coordinates. Triangles: a centre
// on an edge is drawn only for a top or left edge, so two triangles that share an edge never both draw a pixel on
// it. Lines are one pixel wide under the diamond-exit rule: a pixel is drawn when the line leaves the diamond
// |x - px| + |y - py| < 1/2 around its centre, so a line's last pixel (where it ends inside a diamond) is left to the
// next segment, and D3DRS_LASTPIXEL (on by default) draws it at the end of a list's segment or a strip. A line
// running exactly through diamond corners takes the pixel above or to the left. Points cover the pixel whose centre
// lies in the 1 x 1 square around them, top-left rule included. Pixels go into render target 0 through the
// viewport and the scissor rectangle, with culling, the alpha test, the stencil test with its operations (two-sided
// included), the depth test and write, blending (separate alpha and the blend factor included; the colour is brought
// to eight bits a channel first, except under sRGB writes, where it stays linear until the encode), sRGB writes and
// the colour write mask of the current render states. Pixels that pass every test are counted for occlusion queries.
#include <d3d9_gl.h>
#include <d3dximage/HalfFloat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "D3D9Internal.h"
#include "D3D9Sampler.h"

namespace platform {
namespace d3d9 {

namespace {
// Sub-pixel steps per pixel: screen positions are snapped to this grid, so that the edge functions of two
// triangles sharing an edge are exact negatives of each other and the fill rule can tell which one owns a pixel.
constexpr int kSubPixelBits = 8;
constexpr double kSubPixel = 1 << kSubPixelBits;
// Clip-space x and y are kept within this many times w: far enough outside the viewport that no pixel of it lies
// near a guard-band edge, near enough that snapped coordinates stay small.
constexpr float kGuardBand = 8.f;
// The smallest w kept by clipping, so that no position is divided by zero.
constexpr float kMinW = 1e-6f;
// Pre-transformed positions further out than this many pixels are not drawn (they would overflow the snapping).
constexpr float kMaxScreenCoordinate = 1 << 20;
// A line crossing a column exactly between two diamonds goes to the upper (or left) one, as GPUs have it.
constexpr float kLineTieBias = -1.f / 1024.f;
constexpr int kSamplerStages = 16;
constexpr int kColourLocation = 4;
constexpr int kTexcoordLocation = 6;
const float kZeros[16] = {};

// A vertex in clip space (x, y, z, w) or, once projected, on the screen (x, y in pixels, z the depth, w holding
// 1 / w for perspective-correct varyings).
struct RasterVertex {
    float x, y, z, w;
    float v[kShadingVaryings][4];
};

RasterVertex lerp(const RasterVertex& p, const RasterVertex& q, float t, int varyings) {
    auto mix = [t](float u, float v) { return u + (v - u) * t; };
    RasterVertex out;
    out.x = mix(p.x, q.x);
    out.y = mix(p.y, q.y);
    out.z = mix(p.z, q.z);
    out.w = mix(p.w, q.w);
    for (int k = 0; k < varyings; ++k) {
        for (int c = 0; c < 4; ++c) out.v[k][c] = mix(p.v[k][c], q.v[k][c]);
    }
    return out;
}

// The planes Direct3D 9 clips to, as distances that are >= 0 inside: 0 <= z <= w, w above 0, and x and y inside
// the guard band.
constexpr int kClipPlanes = 7;
float clipDistance(int plane, const RasterVertex& v) {
    switch (plane) {
    case 0: return v.z;
    case 1: return v.w - v.z;
    case 2: return v.w - kMinW;
    case 3: return kGuardBand * v.w - v.x;
    case 4: return kGuardBand * v.w + v.x;
    case 5: return kGuardBand * v.w - v.y;
    default: return kGuardBand * v.w + v.y;
    }
}

// Cuts the clip-space polygon of a triangle to the part Direct3D 9 draws.
void clipTriangle(std::vector<RasterVertex>& polygon, std::vector<RasterVertex>& scratch, int varyings) {
    for (int plane = 0; plane < kClipPlanes && polygon.size() >= 3; ++plane) {
        scratch.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const RasterVertex& p = polygon[i];
            const RasterVertex& q = polygon[(i + 1) % polygon.size()];
            const float dp = clipDistance(plane, p), dq = clipDistance(plane, q);
            if (dp >= 0.f) scratch.push_back(p);
            if ((dp >= 0.f) != (dq >= 0.f)) scratch.push_back(lerp(p, q, dp / (dp - dq), varyings));
        }
        polygon.swap(scratch);
    }
}

// Cuts a clip-space segment to the same planes; false when nothing is left.
bool clipSegment(RasterVertex& p, RasterVertex& q, int varyings) {
    float t0 = 0.f, t1 = 1.f;
    for (int plane = 0; plane < kClipPlanes; ++plane) {
        const float dp = clipDistance(plane, p), dq = clipDistance(plane, q);
        if (dp < 0.f && dq < 0.f) return false;
        if (dp < 0.f) t0 = std::max(t0, dp / (dp - dq));
        if (dq < 0.f) t1 = std::min(t1, dp / (dp - dq));
    }
    if (t0 > t1) return false;
    const RasterVertex a = p, b = q;
    if (t0 > 0.f) p = lerp(a, b, t0, varyings);
    if (t1 < 1.f) q = lerp(a, b, t1, varyings);
    return true;
}

struct SnappedPoint {
    int64_t x, y;
};

// Twice the signed area of (a, b, p) on the sub-pixel grid; positive when p lies clockwise of a -> b on the screen
// (y grows downwards).
int64_t edgeFunction(const SnappedPoint& a, const SnappedPoint& b, const SnappedPoint& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// For a triangle of positive area: a horizontal edge running right is a top edge, an edge running up is a left edge.
bool topLeftEdge(const SnappedPoint& from, const SnappedPoint& to) {
    const int64_t dy = to.y - from.y;
    return dy < 0 || (dy == 0 && to.x > from.x);
}

bool compare(DWORD func, float value, float stored) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < stored;
    case D3DCMP_EQUAL: return value == stored;
    case D3DCMP_LESSEQUAL: return value <= stored;
    case D3DCMP_GREATER: return value > stored;
    case D3DCMP_NOTEQUAL: return value != stored;
    case D3DCMP_GREATEREQUAL: return value >= stored;
    default: return true;
    }
}

// A stencil operation on the stored value, within the format's stencil bits (`top` is their largest value).
unsigned stencilOperation(DWORD op, unsigned stored, unsigned ref, unsigned top) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return 0u;
    case D3DSTENCILOP_REPLACE: return ref & top;
    case D3DSTENCILOP_INCRSAT: return std::min(stored + 1u, top);
    case D3DSTENCILOP_DECRSAT: return stored == 0u ? 0u : stored - 1u;
    case D3DSTENCILOP_INVERT: return ~stored & top;
    case D3DSTENCILOP_INCR: return (stored + 1u) & top;
    case D3DSTENCILOP_DECR: return (stored - 1u) & top;
    default: return stored;
    }
}

// The largest stencil value a depth format holds.
unsigned stencilTop(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D15S1: return 0x1u;
    case D3DFMT_D24X4S4: return 0xFu;
    default: return 0xFFu;
    }
}

float factor(DWORD blend, int channel, const float src[4], const float dst[4], const float constant[4]) {
    switch (blend) {
    case D3DBLEND_ZERO: return 0.f;
    case D3DBLEND_ONE: return 1.f;
    case D3DBLEND_SRCCOLOR: return src[channel];
    case D3DBLEND_INVSRCCOLOR: return 1.f - src[channel];
    case D3DBLEND_SRCALPHA: return src[3];
    case D3DBLEND_INVSRCALPHA: return 1.f - src[3];
    case D3DBLEND_DESTALPHA: return dst[3];
    case D3DBLEND_INVDESTALPHA: return 1.f - dst[3];
    case D3DBLEND_DESTCOLOR: return dst[channel];
    case D3DBLEND_INVDESTCOLOR: return 1.f - dst[channel];
    case D3DBLEND_SRCALPHASAT: return channel == 3 ? 1.f : std::min(src[3], 1.f - dst[3]);
    case D3DBLEND_BLENDFACTOR: return constant[channel];
    case D3DBLEND_INVBLENDFACTOR: return 1.f - constant[channel];
    default: return 1.f;
    }
}

float combine(DWORD op, float s, float d) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return s - d;
    case D3DBLENDOP_REVSUBTRACT: return d - s;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s + d;
    }
}

// One declaration element as the four floats a GL attribute of its type reads; missing components read 0, 0, 1.
void decodeAttribute(BYTE type, const BYTE* p, float out[4]) {
    out[0] = out[1] = out[2] = 0.f;
    out[3] = 1.f;
    auto shorts = [p](int i) {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    };
    auto ushorts = [p](int i) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    };
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4: std::memcpy(out, p, 4u * (type - D3DDECLTYPE_FLOAT1 + 1u)); break;
    case D3DDECLTYPE_D3DCOLOR: {
        D3DCOLOR c;
        std::memcpy(&c, p, 4);
        out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.f;
        out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.f;
        out[2] = static_cast<float>(c & 0xFF) / 255.f;
        out[3] = static_cast<float>(c >> 24) / 255.f;
        break;
    }
    case D3DDECLTYPE_UBYTE4:
        for (int i = 0; i < 4; ++i) out[i] = p[i];
        break;
    case D3DDECLTYPE_UBYTE4N:
        for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.f;
        break;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
        for (int i = 0; i < (type == D3DDECLTYPE_SHORT2 ? 2 : 4); ++i) out[i] = shorts(i);
        break;
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_SHORT4N:
        for (int i = 0; i < (type == D3DDECLTYPE_SHORT2N ? 2 : 4); ++i) out[i] = std::max(shorts(i) / 32767.f, -1.f);
        break;
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_USHORT4N:
        for (int i = 0; i < (type == D3DDECLTYPE_USHORT2N ? 2 : 4); ++i) out[i] = ushorts(i) / 65535.f;
        break;
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: {
        uint32_t bits;
        std::memcpy(&bits, p, 4);
        for (int i = 0; i < 3; ++i) {
            const uint32_t field = (bits >> (10 * i)) & 0x3FF;
            if (type == D3DDECLTYPE_UDEC3) {
                out[i] = static_cast<float>(field);
            } else {
                const int value = field >= 512 ? static_cast<int>(field) - 1024 : static_cast<int>(field);
                out[i] = std::max(static_cast<float>(value) / 511.f, -1.f);
            }
        }
        break;
    }
    case D3DDECLTYPE_FLOAT16_2:
    case D3DDECLTYPE_FLOAT16_4:
        for (int i = 0; i < (type == D3DDECLTYPE_FLOAT16_2 ? 2 : 4); ++i) out[i] = d3dximage::halfToFloat(ushorts(i));
        break;
    default: break;
    }
}

// Where the pixel being shaded lies in its primitive, so that a varying can be evaluated one pixel to the right
// and one below: barycentric weights of a and b (c's is what is left; lines have no c) and their steps.
struct PixelSite {
    const RasterVertex* a = nullptr;
    const RasterVertex* b = nullptr;
    const RasterVertex* c = nullptr;
    float la = 0.f, lb = 0.f;
    float dlaX = 0.f, dlbX = 0.f, dlaY = 0.f, dlbY = 0.f;

    void valueAt(int k, float wa, float wb, float out[2]) const {
        const float wc = c ? 1.f - wa - wb : 0.f;
        const float ka = wa * a->w, kb = wb * b->w, kc = c ? wc * c->w : 0.f;
        const float iw = ka + kb + kc;
        if (iw == 0.f) {
            out[0] = out[1] = 0.f;
            return;
        }
        for (int i = 0; i < 2; ++i) out[i] = (ka * a->v[k][i] + kb * b->v[k][i] + (c ? kc * c->v[k][i] : 0.f)) / iw;
    }
};

// What the routines of one draw read: a register bank, the parameter slots and the prepared samplers.
class DrawInputs final : public ShadingInputs {
public:
    DrawInputs(const float (*bank)[4], const std::vector<int32_t>& registers, const std::vector<int32_t>& stages,
               const StageSampler* samplers, int varyings)
        : bank_(bank), registers_(registers), stages_(stages), samplers_(samplers), varyings_(varyings) {}
    const PixelSite* site = nullptr;

    const float* parameter(int slot) const override {
        if (slot < 0 || static_cast<size_t>(slot) >= registers_.size() || registers_[static_cast<size_t>(slot)] < 0)
            return kZeros;
        return bank_[registers_[static_cast<size_t>(slot)]];
    }
    void sample(int slot, int varying, float u, float v, float out[4]) const override {
        const int stage =
            slot >= 0 && static_cast<size_t>(slot) < stages_.size() ? stages_[static_cast<size_t>(slot)] : -1;
        if (stage < 0 || stage >= kSamplerStages || !samplers_[stage].ready()) {
            out[0] = out[1] = out[2] = 0.f;
            out[3] = 1.f;
            return;
        }
        float d[4] = {0.f, 0.f, 0.f, 0.f};
        if (site && varying >= 0 && varying < varyings_) {
            float here[2], right[2], below[2];
            site->valueAt(varying, site->la, site->lb, here);
            site->valueAt(varying, site->la + site->dlaX, site->lb + site->dlbX, right);
            site->valueAt(varying, site->la + site->dlaY, site->lb + site->dlbY, below);
            d[0] = right[0] - here[0];
            d[1] = right[1] - here[1];
            d[2] = below[0] - here[0];
            d[3] = below[1] - here[1];
        }
        samplers_[stage].sample(u, v, d[0], d[1], d[2], d[3], out);
    }

private:
    const float (*bank_)[4];
    const std::vector<int32_t>& registers_;
    const std::vector<int32_t>& stages_;
    const StageSampler* samplers_;
    int varyings_;
};

// The built-in routines: the position as it comes, the colour and the first texture coordinate passed on, and
// the colour modulated by stage 0's texture when there is a texture coordinate to read it with.
void builtinVertex(const ShadingInputs&, const float (*attributes)[4], ShadingVertexOut& out) {
    std::memcpy(out.position, attributes[0], sizeof out.position);
    std::memcpy(out.varyings[0], attributes[kColourLocation], sizeof out.varyings[0]);
    std::memcpy(out.varyings[1], attributes[kTexcoordLocation], sizeof out.varyings[1]);
}
bool builtinPixel(const ShadingInputs&, const float (*varyings)[4], float colour[4]) {
    std::memcpy(colour, varyings[0], 4 * sizeof(float));
    return true;
}
bool builtinTexturedPixel(const ShadingInputs& in, const float (*varyings)[4], float colour[4]) {
    float texel[4];
    in.sample(0, 1, varyings[1][0], varyings[1][1], texel);
    for (int c = 0; c < 4; ++c) colour[c] = varyings[0][c] * texel[c];
    return true;
}
}  // namespace

void DeviceImpl::setShadingBinding(const ShadingBinding* binding) {
    if (binding && binding->routines) {
        shading_ = std::make_unique<ShadingBinding>(*binding);
    } else {
        shading_.reset();
    }
}

void DeviceImpl::setShadingConstants(bool pixel, UINT start, const float* data, UINT count) {
    if (start >= kShadingRegisters) return;
    count = std::min(count, kShadingRegisters - start);
    std::memcpy(shadingConstants_[pixel ? 1 : 0][start], data, static_cast<size_t>(count) * 4 * sizeof(float));
}

void DeviceImpl::rasterize(const DrawRecord& record) {
    const D3DPRIMITIVETYPE type = record.primitiveType;
    const bool points = type == D3DPT_POINTLIST;
    const bool lines = type == D3DPT_LINELIST || type == D3DPT_LINESTRIP;
    if (!points && !lines && type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return;
    SurfaceImpl* target = renderTargets_[0];
    BYTE probe[16];
    if (!target || target->bytes.empty() || !writeColor(target->format, 0, probe)) return;

    // The declaration's elements by attribute location, the first of each.
    const D3DVERTEXELEMENT9* byLocation[kShadingAttributes] = {};
    for (const D3DVERTEXELEMENT9& e : record.declaration) {
        const int location = vertexAttributeLocation(e.Usage, e.UsageIndex);
        if (location >= 0 && location < kShadingAttributes && !byLocation[location]) byLocation[location] = &e;
    }
    const D3DVERTEXELEMENT9* position = byLocation[0];
    const bool pretransformed = position && position->Usage == D3DDECLUSAGE_POSITIONT;

    // The routines: the pass's, or the built-in ones.
    static const std::vector<int32_t> kNoRegisters;
    static const std::vector<int32_t> kStageZero = {0};
    const ShadingBinding* binding = shading_.get();
    ShadingVertexRoutine vertexRoutine = builtinVertex;
    ShadingPixelRoutine pixelRoutine = builtinPixel;
    int varyings = 2;
    const std::vector<int32_t>* registers = &kNoRegisters;
    const std::vector<int32_t>* stages = &kStageZero;
    StageSampler samplers[kSamplerStages];
    if (binding) {
        vertexRoutine = binding->routines->vertex;
        pixelRoutine = binding->routines->pixel;
        varyings = binding->routines->varyingCount;
        registers = &binding->registers;
        stages = &binding->stages;
        for (int32_t stage : binding->stages) {
            if (stage >= 0 && stage < kSamplerStages && !samplers[stage].ready())
                samplers[stage].prepare(textures_[stage], samplerStates_[stage]);
        }
    } else {
        if (!position || (position->Type != D3DDECLTYPE_FLOAT3 && position->Type != D3DDECLTYPE_FLOAT4)) return;
        if (byLocation[kTexcoordLocation] && samplers[0].prepare(textures_[0], samplerStates_[0]))
            pixelRoutine = builtinTexturedPixel;
    }
    DrawInputs vertexInputs(shadingConstants_[0], *registers, *stages, samplers, varyings);
    DrawInputs pixelInputs(shadingConstants_[1], *registers, *stages, samplers, varyings);

    // Vertex shading.
    const size_t count = record.vertexNumbers.size();
    std::vector<RasterVertex> vertices(count);
    float attributes[kShadingAttributes][4];
    ShadingVertexOut shaded;
    for (size_t i = 0; i < count; ++i) {
        for (int location = 0; location < kShadingAttributes; ++location) {
            float* a = attributes[location];
            a[0] = a[1] = a[2] = 0.f;
            a[3] = 1.f;
            // A vertex without a colour is white, as on the GL device.
            if (location == kColourLocation) a[0] = a[1] = a[2] = 1.f;
            const D3DVERTEXELEMENT9* e = byLocation[location];
            // An element of an unbound stream keeps its default.
            if (!e || e->Stream >= record.strides.size() || !record.strides[e->Stream]) continue;
            decodeAttribute(e->Type, record.vertices[e->Stream].data() + i * record.strides[e->Stream] + e->Offset, a);
        }
        std::memset(&shaded, 0, sizeof shaded);
        vertexRoutine(vertexInputs, attributes, shaded);
        RasterVertex& out = vertices[i];
        out.x = shaded.position[0];
        out.y = shaded.position[1];
        out.z = shaded.position[2];
        out.w = shaded.position[3];
        std::memcpy(out.v, shaded.varyings, sizeof out.v);
        if (!binding && pretransformed) {
            // A pre-transformed FLOAT4 position carries 1 / w itself.
            out.w = position->Type == D3DDECLTYPE_FLOAT4 && out.w > 0.f ? out.w : 1.f;
        }
    }
    const bool screenSpace = !binding && pretransformed;

    const auto& rs = renderStates_;
    const D3DVIEWPORT9& vp = viewport_;
    LONG left = static_cast<LONG>(vp.X), top = static_cast<LONG>(vp.Y);
    LONG right = std::min<LONG>(left + static_cast<LONG>(vp.Width), static_cast<LONG>(target->width));
    LONG bottom = std::min<LONG>(top + static_cast<LONG>(vp.Height), static_cast<LONG>(target->height));
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        left = std::max(left, scissor_.left);
        top = std::max(top, scissor_.top);
        right = std::min(right, scissor_.right);
        bottom = std::min(bottom, scissor_.bottom);
    }
    if (left >= right || top >= bottom) return;
    SurfaceImpl* depth = depthStencil_ && depthStencil_->isDepth() ? depthStencil_ : nullptr;
    const bool depthTest = depth && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    const bool depthWrite = depthTest && rs[D3DRS_ZWRITEENABLE];
    const bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    const bool separateAlpha = blend && rs[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
    // Source alpha over the target, the blend nearly every pass asks for, without the general factors.
    const bool usualBlend = blend && !separateAlpha && rs[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA &&
                            rs[D3DRS_DESTBLEND] == D3DBLEND_INVSRCALPHA && rs[D3DRS_BLENDOP] == D3DBLENDOP_ADD;
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    const DWORD bf = rs[D3DRS_BLENDFACTOR];
    const float blendFactor[4] = {static_cast<float>((bf >> 16) & 0xFF) / 255.f,
                                  static_cast<float>((bf >> 8) & 0xFF) / 255.f, static_cast<float>(bf & 0xFF) / 255.f,
                                  static_cast<float>(bf >> 24) / 255.f};
    const UINT bpp = formatBytesPerPixel(target->format);
    const size_t pitch = target->pitch();
    // The usual targets are read and written directly.
    const bool bgra8 = target->format == D3DFMT_A8R8G8B8 || target->format == D3DFMT_X8R8G8B8;
    const bool withAlpha = target->format == D3DFMT_A8R8G8B8;
    const float minZ = std::min(vp.MinZ, vp.MaxZ), maxZ = std::max(vp.MinZ, vp.MaxZ);
    const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE;
    const float alphaRef = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF);
    const bool srgbWrite = rs[D3DRS_SRGBWRITEENABLE] != FALSE && srgbWritable(target->format);

    auto depthPasses = [&](LONG x, LONG y, float z) {
        if (!depthTest) return true;
        if (static_cast<UINT>(x) >= depth->width || static_cast<UINT>(y) >= depth->height) return false;
        return compare(rs[D3DRS_ZFUNC], z, depth->depth[static_cast<size_t>(y) * depth->width + x]);
    };

    // The stencil test of the depth surface, when it has stencil bits: clockwise triangles, lines and points use the
    // plain states, counter-clockwise triangles the CCW ones in two-sided mode.
    const bool stencilTest = depth && rs[D3DRS_STENCILENABLE] != FALSE && hasStencil(depth->format) &&
                             depth->stencil.size() == static_cast<size_t>(depth->width) * depth->height;
    struct StencilSide {
        DWORD func, fail, zfail, pass;
    };
    const StencilSide clockwiseSide{rs[D3DRS_STENCILFUNC], rs[D3DRS_STENCILFAIL], rs[D3DRS_STENCILZFAIL],
                                    rs[D3DRS_STENCILPASS]};
    const StencilSide counterClockwiseSide = rs[D3DRS_TWOSIDEDSTENCILMODE] != FALSE
                                                 ? StencilSide{rs[D3DRS_CCW_STENCILFUNC], rs[D3DRS_CCW_STENCILFAIL],
                                                               rs[D3DRS_CCW_STENCILZFAIL], rs[D3DRS_CCW_STENCILPASS]}
                                                 : clockwiseSide;
    const unsigned stencilMax = depth ? stencilTop(depth->format) : 0xFFu;
    const unsigned stencilRef = rs[D3DRS_STENCILREF] & stencilMax;
    const unsigned stencilReadMask = rs[D3DRS_STENCILMASK] & stencilMax;
    const unsigned stencilWriteMask = rs[D3DRS_STENCILWRITEMASK] & stencilMax;
    // Set by each triangle before it is filled.
    bool counterClockwise = false;
    // The stencil test, then the depth test, each updating the stored stencil value by its outcome.
    auto stencilAndDepthPass = [&](LONG x, LONG y, float z) {
        if (static_cast<UINT>(x) >= depth->width || static_cast<UINT>(y) >= depth->height) return false;
        BYTE& stored = depth->stencil[static_cast<size_t>(y) * depth->width + x];
        const StencilSide& side = counterClockwise ? counterClockwiseSide : clockwiseSide;
        const unsigned old = stored & stencilMax;
        auto apply = [&](DWORD op) {
            const unsigned value = stencilOperation(op, old, stencilRef, stencilMax);
            stored = static_cast<BYTE>((old & ~stencilWriteMask) | (value & stencilWriteMask));
        };
        if (!compare(side.func, static_cast<float>(stencilRef & stencilReadMask),
                     static_cast<float>(old & stencilReadMask))) {
            apply(side.fail);
            return false;
        }
        if (!depthPasses(x, y, z)) {
            apply(side.zfail);
            return false;
        }
        apply(side.pass);
        return true;
    };

    // Runs the pixel routine on the interpolated varyings and writes what it answers.
    float interpolated[kShadingVaryings][4];
    auto shadePixel = [&](LONG x, LONG y, float z, const PixelSite& site) {
        // Without a stencil test the depth test may come first: shading has no other effect to keep.
        if (!stencilTest && !depthPasses(x, y, z)) return;
        pixelInputs.site = &site;
        float src[4];
        if (!pixelRoutine(pixelInputs, interpolated, src)) return;
        // Alpha is compared in steps of 1/255, as 8-bit alpha would be.
        if (alphaTest &&
            !compare(rs[D3DRS_ALPHAFUNC], std::floor(std::clamp(src[3], 0.f, 1.f) * 255.f + 0.5f), alphaRef))
            return;
        // A pixel the alpha test or the shader dropped leaves the stencil as it was.
        if (stencilTest && !stencilAndDepthPass(x, y, z)) return;
        ++samplesPassed_;
        // The colour reaches the blender at the target's precision, eight bits a channel, as on the hardware; under
        // sRGB writes the colour is blended in linear light and only the encoded value is rounded, so a dark colour
        // is not pushed up to the next encoded step.
        for (int ch = 0; ch < 4; ++ch) {
            const float v = std::clamp(src[ch], 0.f, 1.f);
            src[ch] = srgbWrite && ch < 3 ? v : static_cast<float>(static_cast<int>(v * 255.f + 0.5f)) / 255.f;
        }
        BYTE* texel = target->bytes.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp;
        float dst[4];
        if (bgra8) {
            dst[0] = texel[2] / 255.f;
            dst[1] = texel[1] / 255.f;
            dst[2] = texel[0] / 255.f;
            dst[3] = withAlpha ? texel[3] / 255.f : 1.f;
        } else {
            D3DCOLOR old = 0;
            readColor(target->format, texel, &old);
            dst[0] = static_cast<float>((old >> 16) & 0xFF) / 255.f;
            dst[1] = static_cast<float>((old >> 8) & 0xFF) / 255.f;
            dst[2] = static_cast<float>(old & 0xFF) / 255.f;
            dst[3] = static_cast<float>(old >> 24) / 255.f;
        }
        const float stored[4] = {dst[0], dst[1], dst[2], dst[3]};
        if (srgbWrite) {
            for (int ch = 0; ch < 3; ++ch) dst[ch] = srgbToLinear(dst[ch]);
        }
        float out[4];
        for (int ch = 0; ch < 4; ++ch) {
            if (usualBlend) {
                out[ch] = src[ch] * src[3] + dst[ch] * (1.f - src[3]);
            } else if (blend) {
                const bool alphaOwn = separateAlpha && ch == 3;
                const DWORD sf = rs[alphaOwn ? D3DRS_SRCBLENDALPHA : D3DRS_SRCBLEND];
                const DWORD df = rs[alphaOwn ? D3DRS_DESTBLENDALPHA : D3DRS_DESTBLEND];
                const DWORD op = rs[alphaOwn ? D3DRS_BLENDOPALPHA : D3DRS_BLENDOP];
                out[ch] = combine(op, src[ch] * factor(sf, ch, src, dst, blendFactor),
                                  dst[ch] * factor(df, ch, src, dst, blendFactor));
            } else {
                out[ch] = src[ch];
            }
            if (srgbWrite && ch < 3) out[ch] = linearToSrgb(out[ch]);
            // Write mask bits: 1 red, 2 green, 4 blue, 8 alpha.
            static const DWORD bits[4] = {1u, 2u, 4u, 8u};
            if (!(mask & bits[ch])) out[ch] = stored[ch];
        }
        auto byte = [](float v) { return static_cast<DWORD>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
        if (bgra8) {
            texel[0] = static_cast<BYTE>(byte(out[2]));
            texel[1] = static_cast<BYTE>(byte(out[1]));
            texel[2] = static_cast<BYTE>(byte(out[0]));
            // X bits are written as ones.
            texel[3] = withAlpha ? static_cast<BYTE>(byte(out[3])) : BYTE{0xFF};
        } else {
            writeColor(target->format, D3DCOLOR_ARGB(byte(out[3]), byte(out[0]), byte(out[1]), byte(out[2])), texel);
        }
        if (depthWrite) depth->depth[static_cast<size_t>(y) * depth->width + x] = z;
    };

    auto project = [&](RasterVertex& v) {
        if (screenSpace) return;
        const float inverseW = 1.f / v.w;
        v.x = vp.X + (v.x * inverseW + 1.f) * vp.Width * 0.5f;
        v.y = vp.Y + (1.f - v.y * inverseW) * vp.Height * 0.5f;
        v.z = vp.MinZ + v.z * inverseW * (vp.MaxZ - vp.MinZ);
        v.w = inverseW;
    };
    auto finite = [](const RasterVertex& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
    };
    auto onScreen = [](const RasterVertex& v) {
        return std::fabs(v.x) <= kMaxScreenCoordinate && std::fabs(v.y) <= kMaxScreenCoordinate;
    };

    // One screen triangle (w holding 1 / w), any winding, under the fill rule.
    auto fill = [&](const RasterVertex& va, const RasterVertex& vb0, const RasterVertex& vc0) {
        auto snap = [](const RasterVertex& v) {
            return SnappedPoint{std::llround(v.x * kSubPixel), std::llround(v.y * kSubPixel)};
        };
        const RasterVertex* vb = &vb0;
        const RasterVertex* vc = &vc0;
        SnappedPoint a = snap(va), b = snap(*vb), c = snap(*vc);
        int64_t area = edgeFunction(a, b, c);
        if (area == 0) return;
        if (area < 0) {
            std::swap(vb, vc);
            std::swap(b, c);
            area = -area;
        }
        const bool topLeftA = topLeftEdge(b, c), topLeftB = topLeftEdge(c, a), topLeftC = topLeftEdge(a, b);
        const int64_t scale = static_cast<int64_t>(kSubPixel);
        // Pixel centres (whole coordinates) inside the snapped bounds.
        auto firstCentre = [scale](int64_t v) { return v >= 0 ? (v + scale - 1) / scale : -((-v) / scale); };
        auto lastCentre = [scale](int64_t v) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); };
        const LONG x0 = static_cast<LONG>(std::max<int64_t>(left, firstCentre(std::min({a.x, b.x, c.x}))));
        const LONG x1 = static_cast<LONG>(std::min<int64_t>(right - 1, lastCentre(std::max({a.x, b.x, c.x}))));
        const LONG y0 = static_cast<LONG>(std::max<int64_t>(top, firstCentre(std::min({a.y, b.y, c.y}))));
        const LONG y1 = static_cast<LONG>(std::min<int64_t>(bottom - 1, lastCentre(std::max({a.y, b.y, c.y}))));
        const double inverseArea = 1.0 / static_cast<double>(area);
        PixelSite site;
        site.a = &va;
        site.b = vb;
        site.c = vc;
        // The weights' steps per pixel, from the edge functions' gradients.
        site.dlaX = static_cast<float>(-(c.y - b.y) * scale * inverseArea);
        site.dlaY = static_cast<float>((c.x - b.x) * scale * inverseArea);
        site.dlbX = static_cast<float>(-(a.y - c.y) * scale * inverseArea);
        site.dlbY = static_cast<float>((a.x - c.x) * scale * inverseArea);
        // The edge functions step by a constant from one pixel to the next along a row.
        const int64_t stepA = -(c.y - b.y) * scale, stepB = -(a.y - c.y) * scale, stepC = -(b.y - a.y) * scale;
        for (LONG y = y0; y <= y1; ++y) {
            const SnappedPoint start{static_cast<int64_t>(x0) * scale, static_cast<int64_t>(y) * scale};
            int64_t ea = edgeFunction(b, c, start) - stepA, eb = edgeFunction(c, a, start) - stepB,
                    ec = edgeFunction(a, b, start) - stepC;
            bool entered = false;
            for (LONG x = x0; x <= x1; ++x) {
                ea += stepA;
                eb += stepB;
                ec += stepC;
                const bool inside = ea >= 0 && eb >= 0 && ec >= 0 && (ea != 0 || topLeftA) && (eb != 0 || topLeftB) &&
                                    (ec != 0 || topLeftC);
                if (!inside) {
                    // A triangle crosses a row once: past its far side nothing more is inside.
                    if (entered) break;
                    continue;
                }
                entered = true;
                const float la = static_cast<float>(ea * inverseArea), lb = static_cast<float>(eb * inverseArea);
                const float lc = 1.f - la - lb;
                const float z = std::clamp(la * va.z + lb * vb->z + lc * vc->z, minZ, maxZ);
                // Varyings are interpolated in clip space, as the hardware does.
                const float iw = la * va.w + lb * vb->w + lc * vc->w;
                const float ka = la * va.w / iw, kb = lb * vb->w / iw, kc = lc * vc->w / iw;
                for (int k = 0; k < varyings; ++k) {
                    for (int ch = 0; ch < 4; ++ch)
                        interpolated[k][ch] = ka * va.v[k][ch] + kb * vb->v[k][ch] + kc * vc->v[k][ch];
                }
                site.la = la;
                site.lb = lb;
                shadePixel(x, y, z, site);
            }
        }
    };

    // One screen segment (w holding 1 / w) under the diamond-exit rule; `lastPixel` also draws the pixel whose
    // diamond holds the end.
    auto drawLine = [&](const RasterVertex& p, const RasterVertex& q, bool lastPixel) {
        const float dx = q.x - p.x, dy = q.y - p.y;
        if (dx == 0.f && dy == 0.f) return;
        const bool xMajor = std::fabs(dx) >= std::fabs(dy);
        const float pa = xMajor ? p.x : p.y, pb = xMajor ? p.y : p.x;
        const float da = xMajor ? dx : dy, db = xMajor ? dy : dx;
        const float m = db / da;
        PixelSite site;
        site.a = &p;
        site.b = &q;
        // Along the line one pixel on the major axis is 1 / |da| of it.
        const float step = 1.f / std::fabs(da);
        const float stepX = xMajor ? step : 0.f, stepY = xMajor ? 0.f : step;
        auto drawAt = [&](LONG col, LONG row, float t) {
            const LONG x = xMajor ? col : row, y = xMajor ? row : col;
            if (x < left || x >= right || y < top || y >= bottom) return;
            t = std::clamp(t, 0.f, 1.f);
            const float la = 1.f - t, lb = t;
            const float z = std::clamp(la * p.z + lb * q.z, minZ, maxZ);
            const float iw = la * p.w + lb * q.w;
            const float ka = la * p.w / iw, kb = lb * q.w / iw;
            for (int k = 0; k < varyings; ++k) {
                for (int ch = 0; ch < 4; ++ch) interpolated[k][ch] = ka * p.v[k][ch] + kb * q.v[k][ch];
            }
            site.la = la;
            site.lb = lb;
            // The weight of a falls as the line runs on.
            site.dlaX = -stepX;
            site.dlbX = stepX;
            site.dlaY = -stepY;
            site.dlbY = stepY;
            shadePixel(x, y, z, site);
        };
        const LONG majorLow = xMajor ? left : top, majorHigh = xMajor ? right : bottom;
        float from = std::min(pa, pa + da), to = std::max(pa, pa + da);
        // Only the columns where the line lies across the target's rows are looked at.
        const float minorLow = static_cast<float>(xMajor ? top : left) - 1.f;
        const float minorHigh = static_cast<float>(xMajor ? bottom : right) + 1.f;
        if (db != 0.f) {
            const float ta = (minorLow - pb) / db, tb = (minorHigh - pb) / db;
            const float ma = pa + std::min(ta, tb) * da, mb = pa + std::max(ta, tb) * da;
            from = std::max(from, std::min(ma, mb));
            to = std::min(to, std::max(ma, mb));
        } else if (pb < minorLow || pb > minorHigh) {
            return;
        }
        if (from > to) return;
        const LONG first = std::max<LONG>(majorLow, static_cast<LONG>(std::floor(from)) - 1);
        const LONG last = std::min<LONG>(majorHigh - 1, static_cast<LONG>(std::ceil(to)) + 1);
        for (LONG col = first; col <= last; ++col) {
            const float tc = (static_cast<float>(col) - pa) / da;
            const float crossing = pb + tc * db + kLineTieBias;
            const float row = std::floor(crossing + 0.5f);
            const float e = crossing - row;
            // The offsets s along the major axis (from the column's centre) where the line enters and leaves the
            // diamond: |s| + |e + m s| = 1/2 on either side.
            auto bound = [&](float side) {
                float best = side * 1e30f;
                const float candidates[2][2] = {{0.5f - e, 1.f + side * m}, {0.5f + e, 1.f - side * m}};
                for (int i = 0; i < 2; ++i) {
                    const float denominator = candidates[i][1];
                    if (denominator <= 0.f) continue;
                    const float s = side * candidates[i][0] / denominator;
                    const float minor = e + m * s;
                    if ((i == 0 && minor < -1e-6f) || (i == 1 && minor > 1e-6f)) continue;
                    if (std::fabs(s) < std::fabs(best)) best = s;
                }
                return best;
            };
            const float s0 = bound(-1.f), s1 = bound(1.f);
            const float t0 = (s0 + static_cast<float>(col) - pa) / da, t1 = (s1 + static_cast<float>(col) - pa) / da;
            const float enter = std::min(t0, t1), exit = std::max(t0, t1);
            if (std::max(enter, 0.f) >= std::min(exit, 1.f)) continue;
            const bool leaves = exit <= 1.f;
            if (leaves || lastPixel) drawAt(col, static_cast<LONG>(row), tc);
        }
    };

    auto line = [&](size_t i0, size_t i1, bool lastPixel) {
        counterClockwise = false;
        RasterVertex p = vertices[i0], q = vertices[i1];
        if (!finite(p) || !finite(q)) return;
        if (screenSpace) {
            if (!onScreen(p) || !onScreen(q)) return;
        } else {
            if (!clipSegment(p, q, varyings)) return;
            project(p);
            project(q);
        }
        drawLine(p, q, lastPixel);
    };

    auto point = [&](size_t i) {
        counterClockwise = false;
        RasterVertex v = vertices[i];
        if (!finite(v)) return;
        if (screenSpace) {
            if (!onScreen(v)) return;
        } else {
            for (int plane = 0; plane < kClipPlanes; ++plane) {
                if (clipDistance(plane, v) < 0.f) return;
            }
            project(v);
        }
        // The 1 x 1 square around the point, under the top-left rule.
        const LONG x = static_cast<LONG>(std::ceil(v.x - 0.5f)), y = static_cast<LONG>(std::ceil(v.y - 0.5f));
        if (x < left || x >= right || y < top || y >= bottom) return;
        for (int k = 0; k < varyings; ++k) std::memcpy(interpolated[k], v.v[k], sizeof interpolated[k]);
        PixelSite site;
        site.a = site.b = &v;
        site.la = 1.f;
        shadePixel(x, y, std::clamp(v.z, minZ, maxZ), site);
    };

    // Positive when clockwise on the screen (y grows downwards), the Direct3D 9 front face by default.
    auto signedArea = [](const std::vector<RasterVertex>& polygon) {
        double sum = 0.0;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const RasterVertex& p = polygon[i];
            const RasterVertex& q = polygon[(i + 1) % polygon.size()];
            sum += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
        }
        return sum;
    };

    std::vector<RasterVertex> polygon, scratch;
    auto triangle = [&](size_t i0, size_t i1, size_t i2, bool flip) {
        polygon.assign({vertices[i0], flip ? vertices[i2] : vertices[i1], flip ? vertices[i1] : vertices[i2]});
        for (const RasterVertex& v : polygon) {
            if (!finite(v)) return;
        }
        if (screenSpace) {
            for (const RasterVertex& v : polygon) {
                if (!onScreen(v)) return;
            }
        } else {
            clipTriangle(polygon, scratch, varyings);
            if (polygon.size() < 3) return;
            for (RasterVertex& v : polygon) project(v);
        }
        const double area = signedArea(polygon);
        if (area == 0.0) return;
        if ((rs[D3DRS_CULLMODE] == D3DCULL_CCW && area < 0.0) || (rs[D3DRS_CULLMODE] == D3DCULL_CW && area > 0.0)) {
            return;
        }
        counterClockwise = area < 0.0;
        for (size_t k = 1; k + 1 < polygon.size(); ++k) fill(polygon[0], polygon[k], polygon[k + 1]);
    };

    const bool lastPixel = rs[D3DRS_LASTPIXEL] != FALSE;
    switch (type) {
    case D3DPT_POINTLIST:
        for (size_t i = 0; i < count; ++i) point(i);
        break;
    case D3DPT_LINELIST:
        for (size_t i = 0; i + 1 < count; i += 2) line(i, i + 1, lastPixel);
        break;
    case D3DPT_LINESTRIP:
        for (size_t i = 0; i + 1 < count; ++i) line(i, i + 1, lastPixel && i + 2 == count);
        break;
    case D3DPT_TRIANGLELIST:
        for (size_t i = 0; i + 2 < count; i += 3) triangle(i, i + 1, i + 2, false);
        break;
    case D3DPT_TRIANGLESTRIP:
        for (size_t i = 0; i + 2 < count; ++i) triangle(i, i + 1, i + 2, (i & 1) != 0);
        break;
    default:
        for (size_t i = 1; i + 1 < count; ++i) triangle(0, i, i + 1, false);
        break;
    }
}

}  // namespace d3d9
}  // namespace platform
