// The registry of reference shading routines, and the calls that hand an
// effect pass's routines and registers to the reference device.
#include <map>
#include <mutex>

#include "D3D9Internal.h"
#include "D3D9ShadingBuiltins.h"
#include "d3d9_shading.h"

namespace platform {
namespace d3d9 {

namespace {

using Registry = std::map<std::string, std::shared_ptr<const ShadingRoutines>>;

// A function-local static is built on the first call, so the lock exists even if a static
// initialiser elsewhere registers shading before main.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

// Callers hold registryLock.
Registry& registry() {
    // The lambda runs once, on the first call. The internal entries are therefore in place before
    // the first name is added, and a caller who registers one of their names replaces that entry.
    static Registry routines = [] {
        Registry internal;
        addInternalShading(internal);
        return internal;
    }();
    return routines;
}

// Gives null for a null device as well as for one of another kind, so callers need a single test.
DeviceImpl* referenceDevice(IDirect3DDevice9* device) {
    if (!device || deviceKind(device) != DeviceKind::Reference) return nullptr;
    return dynamic_cast<DeviceImpl*>(device);
}

}  // namespace

bool registerShading(const std::string& name, const ShadingRoutines& routines) {
    if (name.empty() || !routines.vertex || !routines.pixel || routines.varyingCount < 0 ||
        routines.varyingCount > kShadingVaryings)
        return false;
    std::lock_guard<std::mutex> guard(registryLock());
    // Stores a fresh const copy. A name already present gets the new set, while holders of the old
    // pointer keep the old one intact.
    registry()[name] = std::make_shared<const ShadingRoutines>(routines);
    return true;
}

void unregisterShading(const std::string& name) {
    std::lock_guard<std::mutex> guard(registryLock());
    registry().erase(name);
}

std::shared_ptr<const ShadingRoutines> findShading(const std::string& name) {
    std::lock_guard<std::mutex> guard(registryLock());
    const Registry& routines = registry();
    auto it = routines.find(name);
    // The shared pointer is copied while the lock is held, so the routines outlive a later
    // unregisterShading of the same name.
    return it == routines.end() ? nullptr : it->second;
}

HRESULT setReferenceShading(IDirect3DDevice9* device, const ShadingBinding* binding) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* reference = referenceDevice(device);
    if (!reference) return D3DERR_NOTAVAILABLE;
    // The two lists run parallel to the parameters, one register and one stage for each; -1 is
    // accepted in both.
    if (binding && binding->routines &&
        (binding->registers.size() != binding->routines->parameters.size() ||
         binding->stages.size() != binding->routines->parameters.size()))
        return D3DERR_INVALIDCALL;
    // A null binding skips the checks and is handed on as null.
    if (binding) {
        for (int32_t r : binding->registers) {
            if (r < -1 || r >= 256) return D3DERR_INVALIDCALL;
        }
        for (int32_t s : binding->stages) {
            if (s < -1 || s >= 16) return D3DERR_INVALIDCALL;
        }
    }
    reference->setShadingBinding(binding);
    return D3D_OK;
}

HRESULT setReferenceConstantsF(IDirect3DDevice9* device, bool pixelStage, UINT startRegister, const float* data,
                               UINT vector4fCount) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* reference = referenceDevice(device);
    if (!reference) return D3DERR_NOTAVAILABLE;
    if (!data && vector4fCount) return D3DERR_INVALIDCALL;
    // The sum is taken in 64 bits, since in 32 a huge start register could wrap to a small total.
    // Start 250 with 6 vectors reaches 256 and passes; 7 is refused.
    if (static_cast<uint64_t>(startRegister) + vector4fCount > 256) return D3DERR_INVALIDCALL;
    reference->setShadingConstants(pixelStage, startRegister, data, vector4fCount);
    return D3D_OK;
}

}  // namespace d3d9
}  // namespace platform
