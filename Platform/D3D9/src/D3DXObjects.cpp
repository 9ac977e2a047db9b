#include <d3dx9.h>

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
        if (stack_.size() <= 1) return D3DERR_INVALIDCALL;
        stack_.pop_back();
        return D3D_OK;
    }
    HRESULT Push() override {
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
        if (device_->cooperation() != DeviceImpl::Cooperation::Ok) return D3D_OK;
        records.push_back(LineRecord{std::vector<D3DXVECTOR2>(vertices, vertices + count), color, width_, antialias_});
        return D3D_OK;
    }
    HRESULT End() override {
        std::lock_guard<DeviceLock> guard(stateLock());
        if (!begun_) return D3DERR_INVALIDCALL;
        begun_ = false;
        return D3D_OK;
    }
    HRESULT SetWidth(float width) override {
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
    bool begun_ = false;
    bool lost_ = false;
    float width_ = 1.f;
    BOOL antialias_ = FALSE;
};

std::vector<LineRecord> takeLineRecords(ID3DXLine* line) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* impl = dynamic_cast<Line*>(line);
    if (!impl) return {};
    std::vector<LineRecord> out;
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
    if (HRESULT hr = platform::d3d9::injectedFailure("D3DXCreateLine"); FAILED(hr)) return hr;
    auto* impl = dynamic_cast<platform::d3d9::DeviceImpl*>(device);
    if (!impl) return D3DERR_INVALIDCALL;
    *line = new platform::d3d9::Line(impl);
    return D3D_OK;
}
