/*
 * Runs Direct3D queries on GL objects in an issue-then-poll cycle: Issue starts or ends a
 * measurement, and GetData answers S_FALSE until the result can be read without waiting. The flags
 * begun_ and issued_ hold a query's place in that cycle. A GL query object is made once and
 * reused, while an event's fence is replaced at each issue. Both calls take the state lock and
 * need the owning GlDevice, which is told when a query is made and released.
 */
#include "gl/GlQuery.h"

#include <cstring>

#include "gl/GlDevice.h"

namespace platform {
namespace d3d9 {

GlQueryImpl::GlQueryImpl(GlDevice* device, D3DQUERYTYPE type) : DeviceChild(device, D3DPOOL_DEFAULT, 0), type_(type) {
    device->queryCreated(this);
}

// Deleting GL objects needs a current context, so the names go to the device instead of being
// deleted here. Without a device they are simply dropped.
GlQueryImpl::~GlQueryImpl() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (GlDevice* device = gl()) {
        device->queryReleased(this, query_, fence_);
        query_ = 0;
        fence_ = nullptr;
    }
}

GlDevice* GlQueryImpl::gl() const { return dynamic_cast<GlDevice*>(device_); }

// Afterwards the query counts as not issued, and the next Issue makes new GL objects.
void GlQueryImpl::forgetGlObjects() {
    query_ = 0;
    fence_ = nullptr;
    issued_ = begun_ = false;
}

DWORD GlQueryImpl::GetDataSize() { return queryDataSize(type_); }

HRESULT GlQueryImpl::Issue(DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    GlDevice* device = gl();
    if (!device) return D3DERR_INVALIDCALL;
    const bool end = (flags & D3DISSUE_END) != 0, begin = (flags & D3DISSUE_BEGIN) != 0;
    // Exactly one of the two flags must be set; both or neither is refused.
    if (end == begin) return D3DERR_INVALIDCALL;
    // These two types measure a span and need a begin before their end; the others mark a moment
    // and take an end alone.
    const bool spans = type_ == D3DQUERYTYPE_OCCLUSION || type_ == D3DQUERYTYPE_TIMESTAMPDISJOINT;
    if (begin && !spans) return D3DERR_INVALIDCALL;
    if (end && spans && !begun_) return D3DERR_INVALIDCALL;
    if (!device->glCall("issue a query")) return D3D_OK;
    if (begin) {
        if (type_ == D3DQUERYTYPE_OCCLUSION) {
            if (!query_) glGenQueries(1, &query_);
            glBeginQuery(GL_SAMPLES_PASSED, query_);
        }
        begun_ = true;
        issued_ = false;
        return D3D_OK;
    }
    switch (type_) {
    case D3DQUERYTYPE_OCCLUSION: glEndQuery(GL_SAMPLES_PASSED); break;
    case D3DQUERYTYPE_TIMESTAMP:
        if (!query_) glGenQueries(1, &query_);
        glQueryCounter(query_, GL_TIMESTAMP);
        break;
    case D3DQUERYTYPE_EVENT:
        if (fence_) glDeleteSync(fence_);
        fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        break;
    default: break;
    }
    begun_ = false;
    issued_ = true;
    // With a latency of 2, the next two GetData calls answer S_FALSE before GL is asked.
    pollsLeft_ = queryLatency();
    return D3D_OK;
}

HRESULT GlQueryImpl::GetData(void* data, DWORD size, DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    GlDevice* device = gl();
    if (!device) return D3DERR_INVALIDCALL;
    if (device->cooperation() != DeviceImpl::Cooperation::Ok || device->contextLost()) return D3DERR_DEVICELOST;
    // Null data skips the size check, so a caller can poll for completion alone.
    if (data && size < GetDataSize()) return D3DERR_INVALIDCALL;
    if (!issued_) return begun_ ? S_FALSE : D3DERR_INVALIDCALL;
    if (pollsLeft_ > 0) {
        --pollsLeft_;
        return S_FALSE;
    }
    if (!device->glCall("read a query")) return S_FALSE;
    uint64_t value = 0;
    switch (type_) {
    case D3DQUERYTYPE_EVENT: {
        if (!fence_) return S_FALSE;
        // The zero timeout makes this a poll. Without a flush the fence may still sit in the
        // command queue, and polling could go on without end.
        const GLenum state = glClientWaitSync(fence_, (flags & D3DGETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (state == GL_TIMEOUT_EXPIRED) return S_FALSE;
        value = TRUE;
        break;
    }
    case D3DQUERYTYPE_OCCLUSION:
    case D3DQUERYTYPE_TIMESTAMP: {
        if (flags & D3DGETDATA_FLUSH) glFlush();
        GLint available = 0;
        glGetQueryObjectiv(query_, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) return S_FALSE;
        GLuint64 result = 0;
        glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &result);
        value = result;
        break;
    }
    // GL time stamps count nanoseconds, hence a thousand million ticks a second.
    case D3DQUERYTYPE_TIMESTAMPFREQ: value = 1000000000ull; break;
    default: value = FALSE; break;
    }
    if (data) {
        if (GetDataSize() == sizeof(uint64_t)) {
            std::memcpy(data, &value, sizeof value);
        } else {
            // Types with a four-byte answer get the low 32 bits of the value.
            const DWORD narrow = static_cast<DWORD>(value);
            std::memcpy(data, &narrow, sizeof narrow);
        }
    }
    return D3D_OK;
}

}  // namespace d3d9
}  // namespace platform
