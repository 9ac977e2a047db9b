// Rasterisation of the software device. Without shaders a vertex's POSITION
// (FLOAT3 or FLOAT4) is taken as already projected, in clip space, and a
// POSITIONT as screen pixels; COLOR 0 (D3DCOLOR) is interpolated across the
// triangle. Triangles go into render target 0 through the viewport and the
// scissor rectangle, with culling, the depth test and write, alpha blending
// and the colour write mask of the current render states.
#include "D3D9Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace d3d9 {

namespace {
struct RasterVertex {
    float x, y, z;
    float r, g, b, a;
};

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

    const D3DVIEWPORT9& vp = viewport_;
    const size_t count = record.vertexNumbers.size();
    std::vector<RasterVertex> vertices(count);
    std::vector<bool> usable(count, true);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* p =
            record.vertices[position->Stream].data() + i * record.strides[position->Stream] + position->Offset;
        float v[4] = {0.f, 0.f, 0.f, 1.f};
        std::memcpy(v, p, position->Type == D3DDECLTYPE_FLOAT4 ? 16 : 12);
        RasterVertex& out = vertices[i];
        if (position->Usage == D3DDECLUSAGE_POSITIONT) {
            out.x = v[0];
            out.y = v[1];
            out.z = v[2];
        } else {
            if (!(v[3] > 0.f)) {
                usable[i] = false;
                continue;
            }
            out.x = vp.X + (v[0] / v[3] + 1.f) * vp.Width * 0.5f;
            out.y = vp.Y + (1.f - v[1] / v[3]) * vp.Height * 0.5f;
            out.z = vp.MinZ + (v[2] / v[3]) * (vp.MaxZ - vp.MinZ);
        }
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

    auto triangle = [&](size_t i0, size_t i1, size_t i2, bool flip) {
        if (!usable[i0] || !usable[i1] || !usable[i2]) return;
        const RasterVertex& a = vertices[i0];
        const RasterVertex& b = flip ? vertices[i2] : vertices[i1];
        const RasterVertex& c = flip ? vertices[i1] : vertices[i2];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area == 0.f) return;
        // Positive area is clockwise on the screen (y grows downwards).
        if ((rs[D3DRS_CULLMODE] == D3DCULL_CCW && area < 0.f) || (rs[D3DRS_CULLMODE] == D3DCULL_CW && area > 0.f)) {
            return;
        }
        const LONG x0 = std::max(left, static_cast<LONG>(std::floor(std::min({a.x, b.x, c.x}))));
        const LONG x1 = std::min(right, static_cast<LONG>(std::ceil(std::max({a.x, b.x, c.x}))));
        const LONG y0 = std::max(top, static_cast<LONG>(std::floor(std::min({a.y, b.y, c.y}))));
        const LONG y1 = std::min(bottom, static_cast<LONG>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (LONG y = y0; y < y1; ++y) {
            for (LONG x = x0; x < x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                const float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                const float w2 = 1.f - w0 - w1;
                if (w0 < 0.f || w1 < 0.f || w2 < 0.f) continue;
                const float z = w0 * a.z + w1 * b.z + w2 * c.z;
                const size_t di = static_cast<size_t>(y) * (depth ? depth->width : 0) + static_cast<size_t>(x);
                if (depthTest) {
                    if (static_cast<UINT>(x) >= depth->width || static_cast<UINT>(y) >= depth->height) continue;
                    if (!compare(rs[D3DRS_ZFUNC], z, depth->depth[di])) continue;
                }
                float src[4] = {w0 * a.r + w1 * b.r + w2 * c.r, w0 * a.g + w1 * b.g + w2 * c.g,
                                w0 * a.b + w1 * b.b + w2 * c.b, w0 * a.a + w1 * b.a + w2 * c.a};
                BYTE* texel =
                    target->bytes.data() + static_cast<size_t>(y) * target->pitch() + static_cast<size_t>(x) * bpp;
                D3DCOLOR old = 0;
                readColor(target->format, texel, &old);
                const float dst[4] = {static_cast<float>((old >> 16) & 0xFF) / 255.f,
                                      static_cast<float>((old >> 8) & 0xFF) / 255.f,
                                      static_cast<float>(old & 0xFF) / 255.f, static_cast<float>(old >> 24) / 255.f};
                float out[4];
                for (int ch = 0; ch < 4; ++ch) {
                    out[ch] = blend ? combine(rs[D3DRS_BLENDOP], src[ch] * factor(rs[D3DRS_SRCBLEND], ch, src, dst),
                                              dst[ch] * factor(rs[D3DRS_DESTBLEND], ch, src, dst))
                                    : src[ch];
                    // Write mask bits: 1 red, 2 green, 4 blue, 8 alpha.
                    static const DWORD bits[4] = {1u, 2u, 4u, 8u};
                    if (!(mask & bits[ch])) out[ch] = dst[ch];
                }
                auto byte = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
                writeColor(target->format, D3DCOLOR_ARGB(byte(out[3]), byte(out[0]), byte(out[1]), byte(out[2])),
                           texel);
                if (depthWrite) depth->depth[di] = z;
            }
        }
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
