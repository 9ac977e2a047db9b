/*
 * Provides two D3DX helper objects, a matrix stack and a line drawer, and the create functions
 * that hand them out as interfaces. The stack's matrix calls work on the last entry of a vector. A
 * line draw, made under the device state lock, first records its parameters, then turns its
 * segments into triangles and draws them with the device's states saved and put back around it.
 * takeLineRecords drains those records.
 */
#include <d3dx9.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "D3D9Internal.h"

namespace platform {
namespace d3d9 {
namespace {

class MatrixStack : public ComObject<ID3DXMatrixStack> {
public:
    MatrixStack() {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        stack_.push_back(identity);
    }
    HRESULT Pop() override {
        // The last entry stays, so stack_.back() remains valid for the other methods.
        if (stack_.size() <= 1) return D3DERR_INVALIDCALL;
        stack_.pop_back();
        return D3D_OK;
    }
    HRESULT Push() override {
        // Duplicates the top, so changes made after Push are undone by the matching Pop. The
        // vector may move its storage here, which ends the life of a pointer got earlier from
        // GetTop().
        stack_.push_back(stack_.back());
        return D3D_OK;
    }
    HRESULT LoadIdentity() override {
        D3DXMatrixIdentity(&stack_.back());
        return D3D_OK;
    }
    HRESULT LoadMatrix(const D3DXMATRIX* m) override {
        if (!m) return D3DERR_INVALIDCALL;
        stack_.back() = *m;
        return D3D_OK;
    }
    HRESULT MultMatrix(const D3DXMATRIX* m) override {
        if (!m) return D3DERR_INVALIDCALL;
        // Top times m: with row vectors, m acts after what the stack holds. MultMatrixLocal puts m
        // first, so it acts before. With a scale of 2 on top, Translate(1, 0, 0) moves by 1 while
        // TranslateLocal(1, 0, 0) moves by 2.
        D3DXMatrixMultiply(&stack_.back(), &stack_.back(), m);
        return D3D_OK;
    }
    HRESULT MultMatrixLocal(const D3DXMATRIX* m) override {
        if (!m) return D3DERR_INVALIDCALL;
        D3DXMatrixMultiply(&stack_.back(), m, &stack_.back());
        return D3D_OK;
    }
    HRESULT RotateAxis(const D3DXVECTOR3* axis, float angle) override {
        if (!axis) return D3DERR_INVALIDCALL;
        D3DXMATRIX r;
        return MultMatrix(D3DXMatrixRotationAxis(&r, axis, angle));
    }
    HRESULT RotateAxisLocal(const D3DXVECTOR3* axis, float angle) override {
        if (!axis) return D3DERR_INVALIDCALL;
        D3DXMATRIX r;
        return MultMatrixLocal(D3DXMatrixRotationAxis(&r, axis, angle));
    }
    HRESULT Scale(float x, float y, float z) override {
        D3DXMATRIX s;
        return MultMatrix(D3DXMatrixScaling(&s, x, y, z));
    }
    HRESULT ScaleLocal(float x, float y, float z) override {
        D3DXMATRIX s;
        return MultMatrixLocal(D3DXMatrixScaling(&s, x, y, z));
    }
    HRESULT Translate(float x, float y, float z) override {
        D3DXMATRIX t;
        return MultMatrix(D3DXMatrixTranslation(&t, x, y, z));
    }
    HRESULT TranslateLocal(float x, float y, float z) override {
        D3DXMATRIX t;
        return MultMatrixLocal(D3DXMatrixTranslation(&t, x, y, z));
    }
    D3DXMATRIX* GetTop() override { return &stack_.back(); }

private:
    std::vector<D3DXMATRIX> stack_;
};

}  // namespace

class Line : public ComObject<ID3DXLine>, public DeviceChild {
public:
    explicit Line(DeviceImpl* device) : DeviceChild(device, D3DPOOL_MANAGED, 0) {}
    ~Line() override {
        if (declaration_) declaration_->Release();
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    HRESULT Begin() override {
        std::lock_guard<DeviceLock> guard(stateLock());
        if (begun_ || lost_ || !device_) return D3DERR_INVALIDCALL;
        begun_ = true;
        return D3D_OK;
    }
    HRESULT Draw(const D3DXVECTOR2* vertices, DWORD count, D3DCOLOR color) override {
        std::lock_guard<DeviceLock> guard(stateLock());
        if (!vertices || count < 2 || lost_ || !device_) return D3DERR_INVALIDCALL;
        // While the device is not cooperative, the call succeeds without recording or drawing.
        if (device_->cooperation() != DeviceImpl::Cooperation::Ok) return D3D_OK;
        // Recorded before drawing, so the entry stays even if drawQuads fails. It keeps its own
        // copy of the points and the width and antialias setting of this moment.
        records.push_back(LineRecord{std::vector<D3DXVECTOR2>(vertices, vertices + count), color, width_, antialias_});
        return drawQuads(vertices, count, color);
    }
    HRESULT End() override {
        std::lock_guard<DeviceLock> guard(stateLock());
        if (!begun_) return D3DERR_INVALIDCALL;
        begun_ = false;
        return D3D_OK;
    }
    HRESULT SetWidth(float width) override {
        // Written as a negated test so that NaN is refused along with zero and negative widths.
        if (!(width > 0.f)) return D3DERR_INVALIDCALL;
        width_ = width;
        return D3D_OK;
    }
    float GetWidth() override { return width_; }
    HRESULT SetAntialias(BOOL antialias) override {
        antialias_ = antialias ? TRUE : FALSE;
        return D3D_OK;
    }
    BOOL GetAntialias() override { return antialias_; }
    HRESULT OnLostDevice() override {
        // An open Begin is dropped here, so a following End fails; Begin and Draw fail until
        // OnResetDevice.
        lost_ = true;
        begun_ = false;
        return D3D_OK;
    }
    HRESULT OnResetDevice() override {
        lost_ = false;
        return D3D_OK;
    }

    std::vector<LineRecord> records;

private:
    // The layout must match the declaration in drawQuads: four floats at offset 0 and the colour
    // at offset 16, 20 bytes per vertex.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };

    // Each segment becomes a screen-space quad of the line's width, centred
    // on it, drawn blended through the device's built-in path; the
    // declaration, stream 0, the states it sets and the shading an effect
    // pass has bound are put back after.
    HRESULT drawQuads(const D3DXVECTOR2* points, DWORD count, D3DCOLOR color) {
        std::vector<Vertex> quads;
        // Draw has checked count >= 2, so count - 1 does not wrap. Six vertices per segment is an
        // upper limit, as zero-length segments add none.
        quads.reserve(static_cast<size_t>(count - 1) * 6);
        const float half = width_ * 0.5f;
        for (DWORD i = 0; i + 1 < count; ++i) {
            const float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // Repeated points have no direction; dividing by their length of 0 would give no
            // usable normal.
            if (!(length > 0.f)) continue;
            // The normal (-dy, dx) is scaled to half the width. From (0, 0) to (10, 0) with width
            // 4 it is (0, 2), so the quad spans y from -2 to 2.
            const float nx = -dy / length * half, ny = dx / length * half;
            const Vertex a{points[i].x + nx, points[i].y + ny, 0.f, 1.f, color};
            const Vertex b{points[i + 1].x + nx, points[i + 1].y + ny, 0.f, 1.f, color};
            const Vertex c{points[i + 1].x - nx, points[i + 1].y - ny, 0.f, 1.f, color};
            const Vertex d{points[i].x - nx, points[i].y - ny, 0.f, 1.f, color};
            for (const Vertex& v : {a, b, c, a, c, d}) quads.push_back(v);
        }
        if (quads.empty()) return D3D_OK;
        if (!declaration_) {
            const D3DVERTEXELEMENT9 elements[] = {
                {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
                {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                D3DDECL_END()};
            // Made on first use and kept until the destructor; a failure returns before device
            // state has been changed.
            if (HRESULT hr = device_->CreateVertexDeclaration(elements, &declaration_); FAILED(hr)) return hr;
        }
        // Paired by index with kValues, so an entry added to one needs its partner in the other.
        static const D3DRENDERSTATETYPE kStates[] = {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,      D3DRS_DESTBLEND,
                                                     D3DRS_BLENDOP,          D3DRS_ZENABLE,       D3DRS_CULLMODE,
                                                     D3DRS_ALPHATESTENABLE,  D3DRS_STENCILENABLE, D3DRS_FILLMODE};
        static const DWORD kValues[] = {
            TRUE,  D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, D3DZB_FALSE, D3DCULL_NONE, FALSE,
            FALSE, D3DFILL_SOLID};
        constexpr size_t kStateCount = sizeof kStates / sizeof kStates[0];
        DWORD saved[kStateCount] = {};
        for (size_t i = 0; i < kStateCount; ++i) {
            device_->heldRenderState(kStates[i], &saved[i]);
            device_->SetRenderState(kStates[i], kValues[i]);
        }
        IDirect3DVertexDeclaration9* previous = nullptr;
        device_->GetVertexDeclaration(&previous);
        // DrawPrimitiveUP clears stream 0, hence the binding is read first. Both getters add a
        // reference, which is released once the binding is put back.
        IDirect3DVertexBuffer9* stream = nullptr;
        UINT offset = 0, stride = 0;
        device_->GetStreamSource(0, &stream, &offset, &stride);
        device_->SetVertexDeclaration(declaration_);
        device_->suspendShading();
        // The result is held back so that the restore steps below run on failure too.
        const HRESULT hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(quads.size() / 3),
                                                    quads.data(), sizeof(Vertex));
        device_->resumeShading();
        device_->SetVertexDeclaration(previous);
        if (previous) previous->Release();
        device_->SetStreamSource(0, stream, offset, stride);
        if (stream) stream->Release();
        for (size_t i = 0; i < kStateCount; ++i) device_->SetRenderState(kStates[i], saved[i]);
        return hr;
    }

    bool begun_ = false;
    bool lost_ = false;
    float width_ = 1.f;
    BOOL antialias_ = FALSE;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
};

std::vector<LineRecord> takeLineRecords(ID3DXLine* line) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* impl = dynamic_cast<Line*>(line);
    if (!impl) return {};
    std::vector<LineRecord> out;
    // The swap hands over the records and leaves the line's list empty, so a second call returns
    // only what was drawn since.
    out.swap(impl->records);
    return out;
}

}  // namespace d3d9
}  // namespace platform

HRESULT D3DXCreateMatrixStack(DWORD, ID3DXMatrixStack** stack) {
    if (!stack) return D3DERR_INVALIDCALL;
    *stack = new platform::d3d9::MatrixStack();
    return D3D_OK;
}

HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line) {
    if (!line) return D3DERR_INVALIDCALL;
    *line = nullptr;
    // Asked before the device is checked; `*line` is already null, so a failure leaves no stale
    // pointer.
    if (HRESULT hr = platform::d3d9::injectedFailure("D3DXCreateLine"); FAILED(hr)) return hr;
    auto* impl = dynamic_cast<platform::d3d9::DeviceImpl*>(device);
    if (!impl) return D3DERR_INVALIDCALL;
    *line = new platform::d3d9::Line(impl);
    return D3D_OK;
}
