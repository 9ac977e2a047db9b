// Queries of the GL device: events are fences, time stamps GL time-stamp
// queries (nanoseconds), occlusion queries count the samples that passed.
// Disjoint and frequency queries answer as on the software device.
#pragma once

#include <epoxy/gl.h>

#include "D3D9Internal.h"

namespace platform {
namespace d3d9 {

class GlDevice;

class GlQueryImpl : public ComObject<IDirect3DQuery9>, public DeviceChild {
public:
    GlQueryImpl(GlDevice* device, D3DQUERYTYPE type);
    ~GlQueryImpl() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    D3DQUERYTYPE GetType() override { return type_; }
    DWORD GetDataSize() override;
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;
    // The device drops the GL objects of a lost context without deleting them.
    void forgetGlObjects();

private:
    GlDevice* gl() const;
    void deleteGlObjects();

    D3DQUERYTYPE type_;
    GLuint query_ = 0;
    GLsync fence_ = nullptr;
    bool issued_ = false;
    bool begun_ = false;
    // Polls answered S_FALSE first, as setQueryLatency asks.
    int pollsLeft_ = 0;
};

}  // namespace d3d9
}  // namespace platform
