// The software device's shading state and its rasterisation entry; the rasteriser itself, and the rules it
// draws by, are in D3D9Rasterizer.h.
#include <algorithm>
#include <cstring>
#include <memory>

#include "D3D9Internal.h"
#include "D3D9Rasterizer.h"

namespace platform {
namespace d3d9 {

void DeviceImpl::setShadingBinding(const ShadingBinding* binding) {
    if (binding && binding->routines) {
        shading_ = std::make_unique<ShadingBinding>(*binding);
    } else {
        shading_.reset();
    }
}

void DeviceImpl::suspendShading() { suspendedShading_ = std::move(shading_); }

void DeviceImpl::resumeShading() {
    if (suspendedShading_) shading_ = std::move(suspendedShading_);
}

void DeviceImpl::setShadingConstants(bool pixel, UINT start, const float* data, UINT count) {
    if (start >= kShadingRegisters) return;
    count = std::min(count, kShadingRegisters - start);
    std::memcpy(shadingConstants_[pixel ? 1 : 0][start], data, static_cast<size_t>(count) * 4 * sizeof(float));
}

void DeviceImpl::rasterize(const DrawRecord& record) { Rasterizer(*this, record).draw(); }

}  // namespace d3d9
}  // namespace platform
