#include "D3D9Rasterizer.h"

#include <d3d9_gl.h>
#include <d3dximage/HalfFloat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace d3d9 {

namespace {
// Sub-pixel steps per pixel: screen positions are snapped to this grid, so that the edge functions of two
// triangles sharing an edge are exact negatives of each other and the fill rule can tell which one owns a pixel.
constexpr int kSubPixelBits = 8;
constexpr double kSubPixel = 1 << kSubPixelBits;
constexpr int64_t kSubPixelScale = static_cast<int64_t>(kSubPixel);
// Clip-space x and y are kept within this many times w: far enough outside the viewport that no pixel of it lies
// near a guard-band edge, near enough that snapped coordinates stay small.
constexpr float kGuardBand = 8.f;
// The smallest w kept by clipping, so that no position is divided by zero.
constexpr float kMinW = 1e-6f;
// Pre-transformed positions further out than this many pixels are not drawn (they would overflow the snapping).
constexpr float kMaxScreenCoordinate = 1 << 20;
// A line crossing a column exactly between two diamonds goes to the upper (or left) one, as GPUs have it.
constexpr float kLineTieBias = -1.f / 1024.f;
constexpr int kColourLocation = 4;
constexpr int kTexcoordLocation = 6;
const float kZeros[16] = {};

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

SnappedPoint snap(const RasterVertex& v) {
    return SnappedPoint{std::llround(v.x * kSubPixel), std::llround(v.y * kSubPixel)};
}

// The first and last pixel centres (whole coordinates) at or inside a snapped bound.
int64_t firstCentre(int64_t v) { return v >= 0 ? (v + kSubPixelScale - 1) / kSubPixelScale : -((-v) / kSubPixelScale); }
int64_t lastCentre(int64_t v) { return v >= 0 ? v / kSubPixelScale : -((-v + kSubPixelScale - 1) / kSubPixelScale); }

bool finite(const RasterVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

bool onScreen(const RasterVertex& v) {
    return std::fabs(v.x) <= kMaxScreenCoordinate && std::fabs(v.y) <= kMaxScreenCoordinate;
}

// Positive when clockwise on the screen (y grows downwards), the Direct3D 9 front face by default.
double signedArea(const std::vector<RasterVertex>& polygon) {
    double sum = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const RasterVertex& p = polygon[i];
        const RasterVertex& q = polygon[(i + 1) % polygon.size()];
        sum += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return sum;
}

// The offset s along the major axis (from a column's centre) where a line of slope m, crossing the column e off
// the centre on the minor axis, enters (side -1) or leaves (side 1) the centre's diamond: |s| + |e + m s| = 1/2.
float diamondBound(float side, float e, float m) {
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
}

// Eight bits of a colour channel.
DWORD channelByte(float v) { return static_cast<DWORD>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }
}  // namespace

void PixelSite::valueAt(int k, float wa, float wb, float out[2]) const {
    const float wc = c ? 1.f - wa - wb : 0.f;
    const float ka = wa * a->w, kb = wb * b->w, kc = c ? wc * c->w : 0.f;
    const float iw = ka + kb + kc;
    if (iw == 0.f) {
        out[0] = out[1] = 0.f;
        return;
    }
    for (int i = 0; i < 2; ++i) out[i] = (ka * a->v[k][i] + kb * b->v[k][i] + (c ? kc * c->v[k][i] : 0.f)) / iw;
}

const float* DrawInputs::parameter(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= registers_->size() || (*registers_)[static_cast<size_t>(slot)] < 0)
        return kZeros;
    return bank_[(*registers_)[static_cast<size_t>(slot)]];
}

void DrawInputs::sample(int slot, int varying, float u, float v, float out[4]) const {
    const int stage =
        slot >= 0 && static_cast<size_t>(slot) < stages_->size() ? (*stages_)[static_cast<size_t>(slot)] : -1;
    if (stage < 0 || stage >= kRasterSamplerStages || !samplers_[stage].ready()) {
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

Rasterizer::Rasterizer(DeviceImpl& device, const DrawRecord& record)
    : device_(device), record_(record), rs_(device.renderStates_), vp_(device.viewport_) {}

void Rasterizer::draw() {
    if (!findTarget()) return;
    findElements();
    if (!bindRoutines()) return;
    shadeVertices();
    if (!findPixelArea()) return;
    readPixelStates();
    readStencilStates();
    drawPrimitives();
}

bool Rasterizer::findTarget() {
    const D3DPRIMITIVETYPE type = record_.primitiveType;
    if (type != D3DPT_POINTLIST && type != D3DPT_LINELIST && type != D3DPT_LINESTRIP && type != D3DPT_TRIANGLELIST &&
        type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return false;
    target_ = device_.renderTargets_[0];
    BYTE probe[16];
    return target_ && target_->hasColourBytes() && writeColor(target_->format, 0, probe);
}

void Rasterizer::findElements() {
    for (const D3DVERTEXELEMENT9& e : record_.declaration) {
        const int location = vertexAttributeLocation(e.Usage, e.UsageIndex);
        if (location >= 0 && location < kShadingAttributes && !byLocation_[location]) byLocation_[location] = &e;
    }
    position_ = byLocation_[0];
    pretransformed_ = position_ && position_->Usage == D3DDECLUSAGE_POSITIONT;
}

// The pass's routines with the samplers of its stages, or the built-in ones, which need a position to project.
bool Rasterizer::bindRoutines() {
    static const std::vector<int32_t> kNoRegisters;
    static const std::vector<int32_t> kStageZero = {0};
    binding_ = device_.shading_.get();
    vertexRoutine_ = builtinVertex;
    pixelRoutine_ = builtinPixel;
    const std::vector<int32_t>* registers = &kNoRegisters;
    const std::vector<int32_t>* stages = &kStageZero;
    if (binding_) {
        vertexRoutine_ = binding_->routines->vertex;
        pixelRoutine_ = binding_->routines->pixel;
        varyings_ = binding_->routines->varyingCount;
        registers = &binding_->registers;
        stages = &binding_->stages;
        for (int32_t stage : binding_->stages) {
            if (stage >= 0 && stage < kRasterSamplerStages && !samplers_[stage].ready())
                samplers_[stage].prepare(device_.textures_[stage], device_.samplerStates_[stage]);
        }
    } else {
        if (!position_ || (position_->Type != D3DDECLTYPE_FLOAT3 && position_->Type != D3DDECLTYPE_FLOAT4))
            return false;
        if (byLocation_[kTexcoordLocation] && samplers_[0].prepare(device_.textures_[0], device_.samplerStates_[0]))
            pixelRoutine_ = builtinTexturedPixel;
    }
    vertexInputs_ = DrawInputs(device_.shadingConstants_[0], registers, stages, samplers_, varyings_);
    pixelInputs_ = DrawInputs(device_.shadingConstants_[1], registers, stages, samplers_, varyings_);
    return true;
}

void Rasterizer::fetchAttributes(size_t vertex, float (*attributes)[4]) const {
    for (int location = 0; location < kShadingAttributes; ++location) {
        float* a = attributes[location];
        a[0] = a[1] = a[2] = 0.f;
        a[3] = 1.f;
        // A vertex without a colour is white, as on the GL device.
        if (location == kColourLocation) a[0] = a[1] = a[2] = 1.f;
        const D3DVERTEXELEMENT9* e = byLocation_[location];
        // An element of an unbound stream keeps its default.
        if (!e || e->Stream >= record_.strides.size() || !record_.strides[e->Stream]) continue;
        decodeAttribute(e->Type, record_.vertices[e->Stream].data() + vertex * record_.strides[e->Stream] + e->Offset,
                        a);
    }
}

void Rasterizer::shadeVertices() {
    const size_t count = record_.vertexNumbers.size();
    vertices_.resize(count);
    float attributes[kShadingAttributes][4];
    ShadingVertexOut shaded;
    for (size_t i = 0; i < count; ++i) {
        fetchAttributes(i, attributes);
        std::memset(&shaded, 0, sizeof shaded);
        vertexRoutine_(vertexInputs_, attributes, shaded);
        RasterVertex& out = vertices_[i];
        out.x = shaded.position[0];
        out.y = shaded.position[1];
        out.z = shaded.position[2];
        out.w = shaded.position[3];
        std::memcpy(out.v, shaded.varyings, sizeof out.v);
        if (!binding_ && pretransformed_) {
            // A pre-transformed FLOAT4 position carries 1 / w itself.
            out.w = position_->Type == D3DDECLTYPE_FLOAT4 && out.w > 0.f ? out.w : 1.f;
        }
    }
    screenSpace_ = !binding_ && pretransformed_;
}

bool Rasterizer::findPixelArea() {
    left_ = static_cast<LONG>(vp_.X);
    top_ = static_cast<LONG>(vp_.Y);
    right_ = std::min<LONG>(left_ + static_cast<LONG>(vp_.Width), static_cast<LONG>(target_->width));
    bottom_ = std::min<LONG>(top_ + static_cast<LONG>(vp_.Height), static_cast<LONG>(target_->height));
    if (rs_[D3DRS_SCISSORTESTENABLE]) {
        const RECT& scissor = device_.scissor_;
        left_ = std::max(left_, scissor.left);
        top_ = std::max(top_, scissor.top);
        right_ = std::min(right_, scissor.right);
        bottom_ = std::min(bottom_, scissor.bottom);
    }
    return left_ < right_ && top_ < bottom_;
}

void Rasterizer::readPixelStates() {
    depth_ = device_.depthStencil_ && device_.depthStencil_->isDepth() ? device_.depthStencil_ : nullptr;
    depthTest_ = depth_ && rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
    depthWrite_ = depthTest_ && rs_[D3DRS_ZWRITEENABLE];
    blend_ = rs_[D3DRS_ALPHABLENDENABLE] != FALSE;
    separateAlpha_ = blend_ && rs_[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
    usualBlend_ = blend_ && !separateAlpha_ && rs_[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA &&
                  rs_[D3DRS_DESTBLEND] == D3DBLEND_INVSRCALPHA && rs_[D3DRS_BLENDOP] == D3DBLENDOP_ADD;
    mask_ = rs_[D3DRS_COLORWRITEENABLE];
    const DWORD bf = rs_[D3DRS_BLENDFACTOR];
    blendFactor_[0] = static_cast<float>((bf >> 16) & 0xFF) / 255.f;
    blendFactor_[1] = static_cast<float>((bf >> 8) & 0xFF) / 255.f;
    blendFactor_[2] = static_cast<float>(bf & 0xFF) / 255.f;
    blendFactor_[3] = static_cast<float>(bf >> 24) / 255.f;
    bpp_ = formatBytesPerPixel(target_->format);
    pitch_ = target_->pitch();
    bgra8_ = target_->format == D3DFMT_A8R8G8B8 || target_->format == D3DFMT_X8R8G8B8;
    withAlpha_ = target_->format == D3DFMT_A8R8G8B8;
    minZ_ = std::min(vp_.MinZ, vp_.MaxZ);
    maxZ_ = std::max(vp_.MinZ, vp_.MaxZ);
    alphaTest_ = rs_[D3DRS_ALPHATESTENABLE] != FALSE;
    alphaRef_ = static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF);
    srgbWrite_ = rs_[D3DRS_SRGBWRITEENABLE] != FALSE && srgbWritable(target_->format);
}

void Rasterizer::readStencilStates() {
    stencilTest_ = depth_ && rs_[D3DRS_STENCILENABLE] != FALSE && hasStencil(depth_->format) &&
                   depth_->stencil().size() == static_cast<size_t>(depth_->width) * depth_->height;
    clockwiseSide_ =
        StencilSide{rs_[D3DRS_STENCILFUNC], rs_[D3DRS_STENCILFAIL], rs_[D3DRS_STENCILZFAIL], rs_[D3DRS_STENCILPASS]};
    counterClockwiseSide_ = rs_[D3DRS_TWOSIDEDSTENCILMODE] != FALSE
                                ? StencilSide{rs_[D3DRS_CCW_STENCILFUNC], rs_[D3DRS_CCW_STENCILFAIL],
                                              rs_[D3DRS_CCW_STENCILZFAIL], rs_[D3DRS_CCW_STENCILPASS]}
                                : clockwiseSide_;
    stencilMax_ = depth_ ? stencilTop(depth_->format) : 0xFFu;
    stencilRef_ = rs_[D3DRS_STENCILREF] & stencilMax_;
    stencilReadMask_ = rs_[D3DRS_STENCILMASK] & stencilMax_;
    stencilWriteMask_ = rs_[D3DRS_STENCILWRITEMASK] & stencilMax_;
}

void Rasterizer::drawPrimitives() {
    const size_t count = vertices_.size();
    const bool lastPixel = rs_[D3DRS_LASTPIXEL] != FALSE;
    switch (record_.primitiveType) {
    case D3DPT_POINTLIST:
        for (size_t i = 0; i < count; ++i) drawPoint(i);
        break;
    case D3DPT_LINELIST:
        for (size_t i = 0; i + 1 < count; i += 2) drawLine(i, i + 1, lastPixel);
        break;
    case D3DPT_LINESTRIP:
        for (size_t i = 0; i + 1 < count; ++i) drawLine(i, i + 1, lastPixel && i + 2 == count);
        break;
    case D3DPT_TRIANGLELIST:
        for (size_t i = 0; i + 2 < count; i += 3) drawTriangle(i, i + 1, i + 2, false);
        break;
    case D3DPT_TRIANGLESTRIP:
        for (size_t i = 0; i + 2 < count; ++i) drawTriangle(i, i + 1, i + 2, (i & 1) != 0);
        break;
    default:
        for (size_t i = 1; i + 1 < count; ++i) drawTriangle(0, i, i + 1, false);
        break;
    }
}

void Rasterizer::project(RasterVertex& v) const {
    if (screenSpace_) return;
    const float inverseW = 1.f / v.w;
    v.x = vp_.X + (v.x * inverseW + 1.f) * vp_.Width * 0.5f;
    v.y = vp_.Y + (1.f - v.y * inverseW) * vp_.Height * 0.5f;
    v.z = vp_.MinZ + v.z * inverseW * (vp_.MaxZ - vp_.MinZ);
    v.w = inverseW;
}

void Rasterizer::drawPoint(size_t i) {
    counterClockwise_ = false;
    RasterVertex v = vertices_[i];
    if (!finite(v)) return;
    if (screenSpace_) {
        if (!onScreen(v)) return;
    } else {
        for (int plane = 0; plane < kClipPlanes; ++plane) {
            if (clipDistance(plane, v) < 0.f) return;
        }
        project(v);
    }
    // The 1 x 1 square around the point, under the top-left rule.
    const LONG x = static_cast<LONG>(std::ceil(v.x - 0.5f)), y = static_cast<LONG>(std::ceil(v.y - 0.5f));
    if (x < left_ || x >= right_ || y < top_ || y >= bottom_) return;
    for (int k = 0; k < varyings_; ++k) std::memcpy(interpolated_[k], v.v[k], sizeof interpolated_[k]);
    PixelSite site;
    site.a = site.b = &v;
    site.la = 1.f;
    shadePixel(x, y, std::clamp(v.z, minZ_, maxZ_), site);
}

void Rasterizer::drawLine(size_t i0, size_t i1, bool lastPixel) {
    counterClockwise_ = false;
    RasterVertex p = vertices_[i0], q = vertices_[i1];
    if (!finite(p) || !finite(q)) return;
    if (screenSpace_) {
        if (!onScreen(p) || !onScreen(q)) return;
    } else {
        if (!clipSegment(p, q, varyings_)) return;
        project(p);
        project(q);
    }
    walkSegment(p, q, lastPixel);
}

void Rasterizer::drawTriangle(size_t i0, size_t i1, size_t i2, bool flip) {
    polygon_.assign({vertices_[i0], flip ? vertices_[i2] : vertices_[i1], flip ? vertices_[i1] : vertices_[i2]});
    for (const RasterVertex& v : polygon_) {
        if (!finite(v)) return;
    }
    if (screenSpace_) {
        for (const RasterVertex& v : polygon_) {
            if (!onScreen(v)) return;
        }
    } else {
        clipTriangle(polygon_, scratch_, varyings_);
        if (polygon_.size() < 3) return;
        for (RasterVertex& v : polygon_) project(v);
    }
    const double area = signedArea(polygon_);
    if (area == 0.0 || cullsTriangle(area)) return;
    counterClockwise_ = area < 0.0;
    for (size_t k = 1; k + 1 < polygon_.size(); ++k) fillTriangle(polygon_[0], polygon_[k], polygon_[k + 1]);
}

bool Rasterizer::cullsTriangle(double area) const {
    return (rs_[D3DRS_CULLMODE] == D3DCULL_CCW && area < 0.0) || (rs_[D3DRS_CULLMODE] == D3DCULL_CW && area > 0.0);
}

// One screen triangle (w holding 1 / w), any winding, wound clockwise on the snapped grid; false for one of no area.
bool Rasterizer::setUpTriangle(const RasterVertex& va, const RasterVertex& vb, const RasterVertex& vc,
                               TriangleSetup& setup) const {
    setup.va = &va;
    setup.vb = &vb;
    setup.vc = &vc;
    SnappedPoint a = snap(va), b = snap(vb), c = snap(vc);
    int64_t area = edgeFunction(a, b, c);
    if (area == 0) return false;
    if (area < 0) {
        std::swap(setup.vb, setup.vc);
        std::swap(b, c);
        area = -area;
    }
    setup.a = a;
    setup.b = b;
    setup.c = c;
    setup.topLeftA = topLeftEdge(b, c);
    setup.topLeftB = topLeftEdge(c, a);
    setup.topLeftC = topLeftEdge(a, b);
    // Pixel centres (whole coordinates) inside the snapped bounds.
    setup.x0 = static_cast<LONG>(std::max<int64_t>(left_, firstCentre(std::min({a.x, b.x, c.x}))));
    setup.x1 = static_cast<LONG>(std::min<int64_t>(right_ - 1, lastCentre(std::max({a.x, b.x, c.x}))));
    setup.y0 = static_cast<LONG>(std::max<int64_t>(top_, firstCentre(std::min({a.y, b.y, c.y}))));
    setup.y1 = static_cast<LONG>(std::min<int64_t>(bottom_ - 1, lastCentre(std::max({a.y, b.y, c.y}))));
    setup.inverseArea = 1.0 / static_cast<double>(area);
    // The edge functions step by a constant from one pixel to the next along a row.
    const int64_t scale = kSubPixelScale;
    setup.stepA = -(c.y - b.y) * scale;
    setup.stepB = -(a.y - c.y) * scale;
    setup.stepC = -(b.y - a.y) * scale;
    return true;
}

void Rasterizer::fillTriangle(const RasterVertex& va, const RasterVertex& vb, const RasterVertex& vc) {
    TriangleSetup setup;
    if (!setUpTriangle(va, vb, vc, setup)) return;
    const SnappedPoint &a = setup.a, &b = setup.b, &c = setup.c;
    const int64_t scale = kSubPixelScale;
    PixelSite site;
    site.a = setup.va;
    site.b = setup.vb;
    site.c = setup.vc;
    // The weights' steps per pixel, from the edge functions' gradients.
    site.dlaX = static_cast<float>(-(c.y - b.y) * scale * setup.inverseArea);
    site.dlaY = static_cast<float>((c.x - b.x) * scale * setup.inverseArea);
    site.dlbX = static_cast<float>(-(a.y - c.y) * scale * setup.inverseArea);
    site.dlbY = static_cast<float>((a.x - c.x) * scale * setup.inverseArea);
    for (LONG y = setup.y0; y <= setup.y1; ++y) walkTriangleRow(setup, y, site);
}

void Rasterizer::walkTriangleRow(const TriangleSetup& setup, LONG y, PixelSite& site) {
    const int64_t scale = kSubPixelScale;
    const SnappedPoint start{static_cast<int64_t>(setup.x0) * scale, static_cast<int64_t>(y) * scale};
    int64_t ea = edgeFunction(setup.b, setup.c, start) - setup.stepA,
            eb = edgeFunction(setup.c, setup.a, start) - setup.stepB,
            ec = edgeFunction(setup.a, setup.b, start) - setup.stepC;
    bool entered = false;
    for (LONG x = setup.x0; x <= setup.x1; ++x) {
        ea += setup.stepA;
        eb += setup.stepB;
        ec += setup.stepC;
        const bool inside = ea >= 0 && eb >= 0 && ec >= 0 && (ea != 0 || setup.topLeftA) &&
                            (eb != 0 || setup.topLeftB) && (ec != 0 || setup.topLeftC);
        if (!inside) {
            // A triangle crosses a row once: past its far side nothing more is inside.
            if (entered) break;
            continue;
        }
        entered = true;
        shadeTrianglePixel(setup, x, y, ea, eb, site);
    }
}

void Rasterizer::shadeTrianglePixel(const TriangleSetup& setup, LONG x, LONG y, int64_t ea, int64_t eb,
                                    PixelSite& site) {
    const RasterVertex &va = *setup.va, &vb = *setup.vb, &vc = *setup.vc;
    const float la = static_cast<float>(ea * setup.inverseArea), lb = static_cast<float>(eb * setup.inverseArea);
    const float lc = 1.f - la - lb;
    const float z = std::clamp(la * va.z + lb * vb.z + lc * vc.z, minZ_, maxZ_);
    // Varyings are interpolated in clip space, as the hardware does.
    const float iw = la * va.w + lb * vb.w + lc * vc.w;
    const float ka = la * va.w / iw, kb = lb * vb.w / iw, kc = lc * vc.w / iw;
    for (int k = 0; k < varyings_; ++k) {
        for (int ch = 0; ch < 4; ++ch) interpolated_[k][ch] = ka * va.v[k][ch] + kb * vb.v[k][ch] + kc * vc.v[k][ch];
    }
    site.la = la;
    site.lb = lb;
    shadePixel(x, y, z, site);
}

// One screen segment (w holding 1 / w) under the diamond-exit rule; `lastPixel` also draws the pixel whose
// diamond holds the end.
void Rasterizer::walkSegment(const RasterVertex& p, const RasterVertex& q, bool lastPixel) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    if (dx == 0.f && dy == 0.f) return;
    SegmentSetup setup;
    setup.p = &p;
    setup.q = &q;
    setup.xMajor = std::fabs(dx) >= std::fabs(dy);
    setup.pa = setup.xMajor ? p.x : p.y;
    setup.pb = setup.xMajor ? p.y : p.x;
    setup.da = setup.xMajor ? dx : dy;
    setup.db = setup.xMajor ? dy : dx;
    setup.m = setup.db / setup.da;
    // Along the line one pixel on the major axis is 1 / |da| of it.
    const float step = 1.f / std::fabs(setup.da);
    setup.stepX = setup.xMajor ? step : 0.f;
    setup.stepY = setup.xMajor ? 0.f : step;
    LONG first = 0, last = -1;
    if (!segmentColumns(setup, first, last)) return;
    PixelSite site;
    site.a = &p;
    site.b = &q;
    for (LONG col = first; col <= last; ++col) segmentColumn(setup, col, lastPixel, site);
}

// Only the columns where the line lies across the target's rows are looked at; false when there are none.
bool Rasterizer::segmentColumns(const SegmentSetup& setup, LONG& first, LONG& last) const {
    const float pa = setup.pa, pb = setup.pb, da = setup.da, db = setup.db;
    const LONG majorLow = setup.xMajor ? left_ : top_, majorHigh = setup.xMajor ? right_ : bottom_;
    float from = std::min(pa, pa + da), to = std::max(pa, pa + da);
    const float minorLow = static_cast<float>(setup.xMajor ? top_ : left_) - 1.f;
    const float minorHigh = static_cast<float>(setup.xMajor ? bottom_ : right_) + 1.f;
    if (db != 0.f) {
        const float ta = (minorLow - pb) / db, tb = (minorHigh - pb) / db;
        const float ma = pa + std::min(ta, tb) * da, mb = pa + std::max(ta, tb) * da;
        from = std::max(from, std::min(ma, mb));
        to = std::min(to, std::max(ma, mb));
    } else if (pb < minorLow || pb > minorHigh) {
        return false;
    }
    if (from > to) return false;
    first = std::max<LONG>(majorLow, static_cast<LONG>(std::floor(from)) - 1);
    last = std::min<LONG>(majorHigh - 1, static_cast<LONG>(std::ceil(to)) + 1);
    return true;
}

// The pixel of one column whose diamond the line crosses, drawn when the line leaves the diamond (or ends in it,
// for the last pixel).
void Rasterizer::segmentColumn(const SegmentSetup& setup, LONG col, bool lastPixel, PixelSite& site) {
    const float pa = setup.pa, da = setup.da;
    const float tc = (static_cast<float>(col) - pa) / da;
    const float crossing = setup.pb + tc * setup.db + kLineTieBias;
    const float row = std::floor(crossing + 0.5f);
    const float e = crossing - row;
    const float s0 = diamondBound(-1.f, e, setup.m), s1 = diamondBound(1.f, e, setup.m);
    const float t0 = (s0 + static_cast<float>(col) - pa) / da, t1 = (s1 + static_cast<float>(col) - pa) / da;
    const float enter = std::min(t0, t1), exit = std::max(t0, t1);
    if (std::max(enter, 0.f) >= std::min(exit, 1.f)) return;
    const bool leaves = exit <= 1.f;
    if (leaves || lastPixel) shadeSegmentPixel(setup, col, static_cast<LONG>(row), tc, site);
}

void Rasterizer::shadeSegmentPixel(const SegmentSetup& setup, LONG col, LONG row, float t, PixelSite& site) {
    const LONG x = setup.xMajor ? col : row, y = setup.xMajor ? row : col;
    if (x < left_ || x >= right_ || y < top_ || y >= bottom_) return;
    const RasterVertex &p = *setup.p, &q = *setup.q;
    t = std::clamp(t, 0.f, 1.f);
    const float la = 1.f - t, lb = t;
    const float z = std::clamp(la * p.z + lb * q.z, minZ_, maxZ_);
    const float iw = la * p.w + lb * q.w;
    const float ka = la * p.w / iw, kb = lb * q.w / iw;
    for (int k = 0; k < varyings_; ++k) {
        for (int ch = 0; ch < 4; ++ch) interpolated_[k][ch] = ka * p.v[k][ch] + kb * q.v[k][ch];
    }
    site.la = la;
    site.lb = lb;
    // The weight of a falls as the line runs on.
    site.dlaX = -setup.stepX;
    site.dlbX = setup.stepX;
    site.dlaY = -setup.stepY;
    site.dlbY = setup.stepY;
    shadePixel(x, y, z, site);
}

// Runs the pixel routine on the interpolated varyings and writes what it answers.
void Rasterizer::shadePixel(LONG x, LONG y, float z, const PixelSite& site) {
    // Without a stencil test the depth test may come first: shading has no other effect to keep.
    if (!stencilTest_ && !depthPasses(x, y, z)) return;
    pixelInputs_.site = &site;
    float src[4];
    if (!pixelRoutine_(pixelInputs_, interpolated_, src)) return;
    // Alpha is compared in steps of 1/255, as 8-bit alpha would be.
    if (alphaTest_ &&
        !compare(rs_[D3DRS_ALPHAFUNC], std::floor(std::clamp(src[3], 0.f, 1.f) * 255.f + 0.5f), alphaRef_))
        return;
    // A pixel the alpha test or the shader dropped leaves the stencil as it was.
    if (stencilTest_ && !stencilAndDepthPass(x, y, z)) return;
    ++device_.samplesPassed_;
    toBlenderPrecision(src);
    BYTE* texel = target_->bytes().data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bpp_;
    float stored[4];
    readTarget(texel, stored);
    float dst[4] = {stored[0], stored[1], stored[2], stored[3]};
    if (srgbWrite_) {
        for (int ch = 0; ch < 3; ++ch) dst[ch] = srgbToLinear(dst[ch]);
    }
    float out[4];
    blendColour(src, dst, stored, out);
    writeTarget(texel, out);
    if (depthWrite_) depth_->depth()[static_cast<size_t>(y) * depth_->width + x] = z;
}

bool Rasterizer::depthPasses(LONG x, LONG y, float z) const {
    if (!depthTest_) return true;
    if (static_cast<UINT>(x) >= depth_->width || static_cast<UINT>(y) >= depth_->height) return false;
    return compare(rs_[D3DRS_ZFUNC], z, depth_->depth()[static_cast<size_t>(y) * depth_->width + x]);
}

// The stencil test, then the depth test, each updating the stored stencil value by its outcome.
bool Rasterizer::stencilAndDepthPass(LONG x, LONG y, float z) {
    if (static_cast<UINT>(x) >= depth_->width || static_cast<UINT>(y) >= depth_->height) return false;
    BYTE& stored = depth_->stencil()[static_cast<size_t>(y) * depth_->width + x];
    const StencilSide& side = counterClockwise_ ? counterClockwiseSide_ : clockwiseSide_;
    const unsigned old = stored & stencilMax_;
    auto apply = [&](DWORD op) {
        const unsigned value = stencilOperation(op, old, stencilRef_, stencilMax_);
        stored = static_cast<BYTE>((old & ~stencilWriteMask_) | (value & stencilWriteMask_));
    };
    if (!compare(side.func, static_cast<float>(stencilRef_ & stencilReadMask_),
                 static_cast<float>(old & stencilReadMask_))) {
        apply(side.fail);
        return false;
    }
    if (!depthPasses(x, y, z)) {
        apply(side.zfail);
        return false;
    }
    apply(side.pass);
    return true;
}

// The colour reaches the blender at the target's precision, eight bits a channel, as on the hardware; under sRGB
// writes the colour is blended in linear light and only the encoded value is rounded, so a dark colour is not
// pushed up to the next encoded step.
void Rasterizer::toBlenderPrecision(float src[4]) const {
    for (int ch = 0; ch < 4; ++ch) {
        const float v = std::clamp(src[ch], 0.f, 1.f);
        src[ch] = srgbWrite_ && ch < 3 ? v : static_cast<float>(static_cast<int>(v * 255.f + 0.5f)) / 255.f;
    }
}

void Rasterizer::readTarget(const BYTE* texel, float dst[4]) const {
    if (bgra8_) {
        dst[0] = texel[2] / 255.f;
        dst[1] = texel[1] / 255.f;
        dst[2] = texel[0] / 255.f;
        dst[3] = withAlpha_ ? texel[3] / 255.f : 1.f;
    } else {
        D3DCOLOR old = 0;
        readColor(target_->format, texel, &old);
        dst[0] = static_cast<float>((old >> 16) & 0xFF) / 255.f;
        dst[1] = static_cast<float>((old >> 8) & 0xFF) / 255.f;
        dst[2] = static_cast<float>(old & 0xFF) / 255.f;
        dst[3] = static_cast<float>(old >> 24) / 255.f;
    }
}

// The blended colour (dst in linear light under sRGB writes), encoded again for sRGB writes, with the channels
// the write mask leaves out kept as stored.
void Rasterizer::blendColour(const float src[4], const float dst[4], const float stored[4], float out[4]) const {
    // Write mask bits: 1 red, 2 green, 4 blue, 8 alpha.
    static const DWORD bits[4] = {1u, 2u, 4u, 8u};
    for (int ch = 0; ch < 4; ++ch) {
        if (usualBlend_) {
            out[ch] = src[ch] * src[3] + dst[ch] * (1.f - src[3]);
        } else if (blend_) {
            const bool alphaOwn = separateAlpha_ && ch == 3;
            const DWORD sf = rs_[alphaOwn ? D3DRS_SRCBLENDALPHA : D3DRS_SRCBLEND];
            const DWORD df = rs_[alphaOwn ? D3DRS_DESTBLENDALPHA : D3DRS_DESTBLEND];
            const DWORD op = rs_[alphaOwn ? D3DRS_BLENDOPALPHA : D3DRS_BLENDOP];
            out[ch] = combine(op, src[ch] * factor(sf, ch, src, dst, blendFactor_),
                              dst[ch] * factor(df, ch, src, dst, blendFactor_));
        } else {
            out[ch] = src[ch];
        }
        if (srgbWrite_ && ch < 3) out[ch] = linearToSrgb(out[ch]);
        if (!(mask_ & bits[ch])) out[ch] = stored[ch];
    }
}

void Rasterizer::writeTarget(BYTE* texel, const float out[4]) const {
    if (bgra8_) {
        texel[0] = static_cast<BYTE>(channelByte(out[2]));
        texel[1] = static_cast<BYTE>(channelByte(out[1]));
        texel[2] = static_cast<BYTE>(channelByte(out[0]));
        // X bits are written as ones.
        texel[3] = withAlpha_ ? static_cast<BYTE>(channelByte(out[3])) : BYTE{0xFF};
    } else {
        writeColor(target_->format,
                   D3DCOLOR_ARGB(channelByte(out[3]), channelByte(out[0]), channelByte(out[1]), channelByte(out[2])),
                   texel);
    }
}

}  // namespace d3d9
}  // namespace platform
