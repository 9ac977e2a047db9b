// Rasterisation of the software device, by Direct3D 9's rules. Without shaders a vertex's POSITION (FLOAT3 or
// FLOAT4) is taken as already projected, in clip space, and a POSITIONT as screen pixels; COLOR 0 (D3DCOLOR) is
// interpolated across the triangle. Clip-space triangles are clipped to 0 <= z <= w (and to a guard band around the
// viewport), so a triangle that reaches behind the eye keeps the part in front of it. Pixel centres lie on whole
// coordinates, and a centre on an edge is drawn only for a top or left edge, so two triangles that share an edge
// never both draw a pixel on it. Triangles go into render target 0 through the viewport and the scissor rectangle,
// with culling, the alpha test, the depth test and write, alpha blending, sRGB writes and the colour write mask of
// the current render states.
#include "D3D9Internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

// A vertex in clip space (x, y, z, w) or, once projected, on the screen (x, y in pixels, z the depth, w holding
// 1 / w for perspective-correct colours); the colour channels are 0 to 1.
struct RasterVertex {
    float x, y, z, w;
    float r, g, b, a;
};

RasterVertex lerp(const RasterVertex& p, const RasterVertex& q, float t) {
    auto mix = [t](float u, float v) { return u + (v - u) * t; };
    return {mix(p.x, q.x), mix(p.y, q.y), mix(p.z, q.z), mix(p.w, q.w),
            mix(p.r, q.r), mix(p.g, q.g), mix(p.b, q.b), mix(p.a, q.a)};
}

// Cuts the polygon to the side of a plane where distance(vertex) >= 0.
template <class Distance>
void clipPolygon(std::vector<RasterVertex>& polygon, Distance distance) {
    std::vector<RasterVertex> out;
    out.reserve(polygon.size() + 1);
    for (size_t i = 0; i < polygon.size(); ++i) {
        const RasterVertex& p = polygon[i];
        const RasterVertex& q = polygon[(i + 1) % polygon.size()];
        const float dp = distance(p), dq = distance(q);
        if (dp >= 0.f) out.push_back(p);
        if ((dp >= 0.f) != (dq >= 0.f)) out.push_back(lerp(p, q, dp / (dp - dq)));
    }
    polygon.swap(out);
}

// The clip-space polygon of a triangle cut to the part Direct3D 9 draws: 0 <= z <= w, w above 0, and x and y
// inside the guard band.
void clipTriangle(std::vector<RasterVertex>& polygon) {
    clipPolygon(polygon, [](const RasterVertex& v) { return v.z; });
    clipPolygon(polygon, [](const RasterVertex& v) { return v.w - v.z; });
    clipPolygon(polygon, [](const RasterVertex& v) { return v.w - kMinW; });
    clipPolygon(polygon, [](const RasterVertex& v) { return kGuardBand * v.w - v.x; });
    clipPolygon(polygon, [](const RasterVertex& v) { return kGuardBand * v.w + v.x; });
    clipPolygon(polygon, [](const RasterVertex& v) { return kGuardBand * v.w - v.y; });
    clipPolygon(polygon, [](const RasterVertex& v) { return kGuardBand * v.w + v.y; });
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

float factor(DWORD blend, int channel, const float src[4], const float dst[4]) {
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
}  // namespace

void DeviceImpl::rasterize(const DrawRecord& record) {
    if (record.primitiveType != D3DPT_TRIANGLELIST && record.primitiveType != D3DPT_TRIANGLESTRIP &&
        record.primitiveType != D3DPT_TRIANGLEFAN) {
        return;
    }
    SurfaceImpl* target = renderTargets_[0];
    BYTE probe[16];
    if (!target || target->bytes.empty() || !writeColor(target->format, 0, probe)) return;
    const D3DVERTEXELEMENT9* position = nullptr;
    const D3DVERTEXELEMENT9* colour = nullptr;
    for (const D3DVERTEXELEMENT9& e : record.declaration) {
        if (!position && (e.Usage == D3DDECLUSAGE_POSITION || e.Usage == D3DDECLUSAGE_POSITIONT) && e.UsageIndex == 0 &&
            (e.Type == D3DDECLTYPE_FLOAT3 || e.Type == D3DDECLTYPE_FLOAT4)) {
            position = &e;
        }
        if (!colour && e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0 && e.Type == D3DDECLTYPE_D3DCOLOR)
            colour = &e;
    }
    if (!position) return;
    const bool pretransformed = position->Usage == D3DDECLUSAGE_POSITIONT;

    const D3DVIEWPORT9& vp = viewport_;
    const size_t count = record.vertexNumbers.size();
    std::vector<RasterVertex> vertices(count);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* p =
            record.vertices[position->Stream].data() + i * record.strides[position->Stream] + position->Offset;
        float v[4] = {0.f, 0.f, 0.f, 1.f};
        std::memcpy(v, p, position->Type == D3DDECLTYPE_FLOAT4 ? 16 : 12);
        RasterVertex& out = vertices[i];
        out.x = v[0];
        out.y = v[1];
        out.z = v[2];
        // A pre-transformed FLOAT4 position carries 1 / w itself.
        out.w = pretransformed ? (position->Type == D3DDECLTYPE_FLOAT4 && v[3] > 0.f ? v[3] : 1.f) : v[3];
        D3DCOLOR c = 0xFFFFFFFFu;
        if (colour) {
            std::memcpy(
                &c, record.vertices[colour->Stream].data() + i * record.strides[colour->Stream] + colour->Offset, 4);
        }
        out.a = static_cast<float>(c >> 24) / 255.f;
        out.r = static_cast<float>((c >> 16) & 0xFF) / 255.f;
        out.g = static_cast<float>((c >> 8) & 0xFF) / 255.f;
        out.b = static_cast<float>(c & 0xFF) / 255.f;
    }

    const auto& rs = renderStates_;
    LONG left = static_cast<LONG>(vp.X), top = static_cast<LONG>(vp.Y);
    LONG right = std::min<LONG>(left + static_cast<LONG>(vp.Width), static_cast<LONG>(target->width));
    LONG bottom = std::min<LONG>(top + static_cast<LONG>(vp.Height), static_cast<LONG>(target->height));
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        left = std::max(left, scissor_.left);
        top = std::max(top, scissor_.top);
        right = std::min(right, scissor_.right);
        bottom = std::min(bottom, scissor_.bottom);
    }
    SurfaceImpl* depth = depthStencil_ && depthStencil_->isDepth() ? depthStencil_ : nullptr;
    const bool depthTest = depth && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    const bool depthWrite = depthTest && rs[D3DRS_ZWRITEENABLE];
    const bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    const UINT bpp = formatBytesPerPixel(target->format);
    const float minZ = std::min(vp.MinZ, vp.MaxZ), maxZ = std::max(vp.MinZ, vp.MaxZ);
    const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE;
    const float alphaRef = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF);
    const bool srgbWrite = rs[D3DRS_SRGBWRITEENABLE] != FALSE && srgbWritable(target->format);

    auto shade = [&](LONG x, LONG y, float z, const float src[4]) {
        // The alpha test comes first, in steps of 1/255: a pixel it rejects writes neither colour nor depth.
        if (alphaTest &&
            !compare(rs[D3DRS_ALPHAFUNC], std::floor(std::clamp(src[3], 0.f, 1.f) * 255.f + 0.5f), alphaRef)) {
            return;
        }
        const size_t di = static_cast<size_t>(y) * (depth ? depth->width : 0) + static_cast<size_t>(x);
        if (depthTest) {
            if (static_cast<UINT>(x) >= depth->width || static_cast<UINT>(y) >= depth->height) return;
            if (!compare(rs[D3DRS_ZFUNC], z, depth->depth[di])) return;
        }
        BYTE* texel = target->bytes.data() + static_cast<size_t>(y) * target->pitch() + static_cast<size_t>(x) * bpp;
        D3DCOLOR old = 0;
        readColor(target->format, texel, &old);
        const float stored[4] = {static_cast<float>((old >> 16) & 0xFF) / 255.f,
                                 static_cast<float>((old >> 8) & 0xFF) / 255.f, static_cast<float>(old & 0xFF) / 255.f,
                                 static_cast<float>(old >> 24) / 255.f};
        // With sRGB writes the target holds encoded colour: blending reads it as linear light and the result is
        // encoded again. Alpha is never encoded.
        float dst[4] = {stored[0], stored[1], stored[2], stored[3]};
        if (srgbWrite) {
            for (int ch = 0; ch < 3; ++ch) dst[ch] = srgbToLinear(stored[ch]);
        }
        float out[4];
        for (int ch = 0; ch < 4; ++ch) {
            out[ch] = blend ? combine(rs[D3DRS_BLENDOP], src[ch] * factor(rs[D3DRS_SRCBLEND], ch, src, dst),
                                      dst[ch] * factor(rs[D3DRS_DESTBLEND], ch, src, dst))
                            : src[ch];
            if (srgbWrite && ch < 3) out[ch] = linearToSrgb(out[ch]);
            // Write mask bits: 1 red, 2 green, 4 blue, 8 alpha.
            static const DWORD bits[4] = {1u, 2u, 4u, 8u};
            if (!(mask & bits[ch])) out[ch] = stored[ch];
        }
        auto byte = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        writeColor(target->format, D3DCOLOR_ARGB(byte(out[3]), byte(out[0]), byte(out[1]), byte(out[2])), texel);
        if (depthWrite) depth->depth[di] = z;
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
        for (LONG y = y0; y <= y1; ++y) {
            for (LONG x = x0; x <= x1; ++x) {
                const SnappedPoint p{static_cast<int64_t>(x) * scale, static_cast<int64_t>(y) * scale};
                const int64_t ea = edgeFunction(b, c, p), eb = edgeFunction(c, a, p), ec = edgeFunction(a, b, p);
                if (ea < 0 || eb < 0 || ec < 0) continue;
                if ((ea == 0 && !topLeftA) || (eb == 0 && !topLeftB) || (ec == 0 && !topLeftC)) continue;
                const float la = static_cast<float>(ea * inverseArea), lb = static_cast<float>(eb * inverseArea);
                const float lc = 1.f - la - lb;
                const float z = std::clamp(la * va.z + lb * vb->z + lc * vc->z, minZ, maxZ);
                // Colours are interpolated in clip space, as the hardware does.
                const float iw = la * va.w + lb * vb->w + lc * vc->w;
                const float ka = la * va.w / iw, kb = lb * vb->w / iw, kc = lc * vc->w / iw;
                const float src[4] = {ka * va.r + kb * vb->r + kc * vc->r, ka * va.g + kb * vb->g + kc * vc->g,
                                      ka * va.b + kb * vb->b + kc * vc->b, ka * va.a + kb * vb->a + kc * vc->a};
                shade(x, y, z, src);
            }
        }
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

    std::vector<RasterVertex> polygon;
    auto triangle = [&](size_t i0, size_t i1, size_t i2, bool flip) {
        polygon.assign({vertices[i0], flip ? vertices[i2] : vertices[i1], flip ? vertices[i1] : vertices[i2]});
        for (const RasterVertex& v : polygon) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) return;
        }
        if (pretransformed) {
            for (const RasterVertex& v : polygon) {
                if (std::fabs(v.x) > kMaxScreenCoordinate || std::fabs(v.y) > kMaxScreenCoordinate) return;
            }
        } else {
            clipTriangle(polygon);
            if (polygon.size() < 3) return;
            for (RasterVertex& v : polygon) {
                const float inverseW = 1.f / v.w;
                v.x = vp.X + (v.x * inverseW + 1.f) * vp.Width * 0.5f;
                v.y = vp.Y + (1.f - v.y * inverseW) * vp.Height * 0.5f;
                v.z = vp.MinZ + v.z * inverseW * (vp.MaxZ - vp.MinZ);
                v.w = inverseW;
            }
        }
        const double area = signedArea(polygon);
        if (area == 0.0) return;
        if ((rs[D3DRS_CULLMODE] == D3DCULL_CCW && area < 0.0) || (rs[D3DRS_CULLMODE] == D3DCULL_CW && area > 0.0)) {
            return;
        }
        for (size_t k = 1; k + 1 < polygon.size(); ++k) fill(polygon[0], polygon[k], polygon[k + 1]);
    };

    if (record.primitiveType == D3DPT_TRIANGLELIST) {
        for (size_t i = 0; i + 2 < count; i += 3) triangle(i, i + 1, i + 2, false);
    } else if (record.primitiveType == D3DPT_TRIANGLESTRIP) {
        for (size_t i = 0; i + 2 < count; ++i) triangle(i, i + 1, i + 2, (i & 1) != 0);
    } else {
        for (size_t i = 1; i + 1 < count; ++i) triangle(0, i, i + 1, false);
    }
}

}  // namespace d3d9
}  // namespace platform
