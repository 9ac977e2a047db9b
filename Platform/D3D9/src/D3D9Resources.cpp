/*
 * Holds the contents of buffers and surfaces in CPU memory and answers locks and queries on them.
 * An object registers with its device when it is made and signs off, returning its video memory,
 * when it is destroyed. A lock hands out a pointer straight into the stored bytes, and the
 * matching unlock tells the device what may have changed. Queries take their results from the
 * device's running sample count and a steady clock. State shared with the device is touched under
 * the one state lock, and the free functions at the end read the same stores by way of the public
 * interfaces.
 */
#include "D3D9Internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace platform {
namespace d3d9 {

namespace {
// Atomic because a constructor draws its id in the initialiser list, before it takes the state
// lock.
std::atomic<UINT> nextChildId{1};
}  // namespace

// A null device is accepted: the object then works unregistered, and later code tests device_
// before using it.
DeviceChild::DeviceChild(DeviceImpl* device, D3DPOOL pool, UINT videoBytes)
    : device_(device), pool_(pool), videoBytes_(videoBytes), id_(nextChildId.fetch_add(1)) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (device_) device_->adopt(this);
}

// Gives back exactly the byte count passed at construction, so videoBytes_ must stay unchanged in
// between or the device's account drifts.
DeviceChild::~DeviceChild() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (device_) {
        device_->releaseVideoMemory(videoBytes_);
        device_->forget(this);
    }
}

// The caller receives a reference of its own and must release it. On failure the output pointer is
// left as it was.
HRESULT DeviceChild::getDevice(IDirect3DDevice9** device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!device || !device_) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

// Zeroes a buffer the first time somebody needs defined contents, so that creating it costs no
// clearing. The flag makes later calls free and protects data written since.
void defineBytes(BufferBytes& bytes, bool& unwritten) {
    if (!unwritten) return;
    if (!bytes.empty()) std::memset(bytes.data(), 0, bytes.size());
    unwritten = false;
}

namespace {
// The common part of both buffer types' Lock; the caller holds the state lock. A size of 0 means
// everything from the offset on: with 100 bytes and offset 40 it becomes 60, while an explicit 61
// is refused. A refused call leaves the lock count and the history alone.
HRESULT lockRange(BufferBytes& bytes, bool& unwritten, int& lockCount, LockRecords& locks, UINT offset, UINT size,
                  void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    const UINT length = static_cast<UINT>(bytes.size());
    if (offset > length) return D3DERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    // Compares with what is left instead of adding offset and size, since that sum could wrap
    // around in 32 bits. The subtraction cannot, as the offset was checked first.
    if (size > length - offset) return D3DERR_INVALIDCALL;
    // A whole lock for writing defines every byte itself; any other clears what nobody wrote yet.
    if (offset == 0 && size == length && !(flags & D3DLOCK_READONLY)) {
        unwritten = false;
    } else {
        defineBytes(bytes, unwritten);
    }
    // Locks may nest: each success counts one and needs its own Unlock.
    ++lockCount;
    // The history is bounded: once full, it loses its oldest record for the new one.
    if (locks.size() == kMaxLockRecords) locks.pop_front();
    locks.push_back(LockRecord{offset, size, flags});
    *data = bytes.data() + offset;
    return D3D_OK;
}
}  // namespace

// Only the default pool is charged to video memory; buffers in other pools register with 0 bytes.
VertexBufferImpl::VertexBufferImpl(DeviceImpl* device, UINT length, DWORD usage_, DWORD fvf_, D3DPOOL pool)
    : DeviceChild(device, pool, pool == D3DPOOL_DEFAULT ? length : 0), bytes(length), usage(usage_), fvf(fvf_) {}

DWORD VertexBufferImpl::SetPriority(DWORD priority) {
    DWORD old = priority_;
    priority_ = priority;
    return old;
}

// An injected failure returns before lockRange runs, so neither the data pointer nor the lock
// state changes.
HRESULT VertexBufferImpl::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (HRESULT hr = injectedFailure("VertexBuffer::Lock"); FAILED(hr)) return hr;
    return lockRange(bytes, unwritten, lockCount, locks, offset, size, data, flags);
}

HRESULT VertexBufferImpl::Unlock() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (lockCount <= 0) return D3DERR_INVALIDCALL;
    --lockCount;
    // The newest record tells the device which range and flags the lock had, so the record must
    // still be in the history at this point.
    if (device_ && !locks.empty()) device_->bufferUnlocked(this, locks.back());
    return D3D_OK;
}

HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage;
    desc->Pool = pool_;
    desc->Size = static_cast<UINT>(bytes.size());
    desc->FVF = fvf;
    return D3D_OK;
}

IndexBufferImpl::IndexBufferImpl(DeviceImpl* device, UINT length, DWORD usage_, D3DFORMAT format_, D3DPOOL pool)
    : DeviceChild(device, pool, pool == D3DPOOL_DEFAULT ? length : 0), bytes(length), usage(usage_), format(format_) {}

DWORD IndexBufferImpl::SetPriority(DWORD priority) {
    DWORD old = priority_;
    priority_ = priority;
    return old;
}

HRESULT IndexBufferImpl::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (HRESULT hr = injectedFailure("IndexBuffer::Lock"); FAILED(hr)) return hr;
    // Dropped before the range is even checked, so a refused lock empties them too. Unlock clears
    // them again, for any that were made while the lock was open.
    spans.clear();
    return lockRange(bytes, unwritten, lockCount, locks, offset, size, data, flags);
}

HRESULT IndexBufferImpl::Unlock() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (lockCount <= 0) return D3DERR_INVALIDCALL;
    --lockCount;
    // What was written through the lock's pointer is read from here on.
    spans.clear();
    if (device_ && !locks.empty()) device_->bufferUnlocked(this, locks.back());
    return D3D_OK;
}

HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage;
    desc->Pool = pool_;
    desc->Size = static_cast<UINT>(bytes.size());
    return D3D_OK;
}

// The caller works out videoBytes, unlike for buffers, whose constructors derive it from length
// and pool.
SurfaceImpl::SurfaceImpl(DeviceImpl* device, UINT width_, UINT height_, D3DFORMAT format_, DWORD usage_, D3DPOOL pool,
                         UINT videoBytes)
    : DeviceChild(device, pool, videoBytes), width(width_), height(height_), format(format_), usage(usage_) {}

// A surface inside a container has no count of its own in use: references go to the container, so
// holding the surface keeps the container alive.
ULONG SurfaceImpl::AddRef() {
    if (container_) return container_->AddRef();
    return ComObject<IDirect3DSurface9>::AddRef();
}

// Must choose the same counter as AddRef, or one count would leak and the other drop too far.
ULONG SurfaceImpl::Release() {
    if (container_) return container_->Release();
    return ComObject<IDirect3DSurface9>::Release();
}

DWORD SurfaceImpl::SetPriority(DWORD priority) {
    DWORD old = priority_;
    priority_ = priority;
    return old;
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage;
    desc->Pool = pool_;
    desc->MultiSampleType = multiSample;
    desc->MultiSampleQuality = multiSampleQuality;
    desc->Width = width;
    desc->Height = height;
    return D3D_OK;
}

// Allows one lock at a time, where buffers nest. The result is cleared before any later check can
// fail, so a failed call never leaves a stale pointer in it. The flags are ignored.
HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!lockedRect) return D3DERR_INVALIDCALL;
    lockedRect->pBits = nullptr;
    lockedRect->Pitch = 0;
    if (HRESULT hr = injectedFailure("Surface::LockRect"); FAILED(hr)) return hr;
    if (locked || !hasColourBytes() || !lockable || multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    // Comes before bytes() is used below, so that the device can act on the surface before the
    // pointer is handed out.
    if (device_) device_->surfaceRead(this);
    UINT x = 0, y = 0;
    if (rect) {
        // Right and bottom are exclusive: a surface 100 wide accepts right = 100 but not 101.
        // Empty and inverted rectangles are refused.
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width) ||
            rect->bottom > static_cast<LONG>(height) || rect->left >= rect->right || rect->top >= rect->bottom) {
            return D3DERR_INVALIDCALL;
        }
        x = static_cast<UINT>(rect->left);
        y = static_cast<UINT>(rect->top);
        // Compressed surfaces lock whole blocks.
        if (isBlockFormat(format) && ((x & 3) || (y & 3))) return D3DERR_INVALIDCALL;
    }
    // Set only after the rectangle has passed, so a refused one leaves the surface unlocked.
    locked = true;
    lockedRect->Pitch = static_cast<INT>(pitch());
    if (isBlockFormat(format)) {
        // The pitch spans a row of 4 x 4 blocks here: y = 8 lies two block rows down, at 2 *
        // pitch(). The row pitch of a surface x texels wide is the byte offset of column x.
        lockedRect->pBits = bytes().data() + static_cast<size_t>(y / 4) * pitch() + surfaceRowPitch(format, x);
    } else {
        lockedRect->pBits = bytes().data() + static_cast<size_t>(y) * pitch() + x * formatBytesPerPixel(format);
    }
    return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!locked) return D3DERR_INVALIDCALL;
    // Cleared before the device is told, so the device sees a surface that is already unlocked.
    locked = false;
    if (device_) device_->surfaceUnlocked(this);
    return D3D_OK;
}

VertexDeclarationImpl::VertexDeclarationImpl(DeviceImpl* device, std::vector<D3DVERTEXELEMENT9> elements_)
    : DeviceChild(device, D3DPOOL_MANAGED, 0), elements(std::move(elements_)) {}

// The stored elements lack the end marker, which is added here and counted: three elements report
// 4. A null output asks for the count alone. The incoming count is not read, so the array must
// have room for them all.
HRESULT VertexDeclarationImpl::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* numElements) {
    if (!numElements) return D3DERR_INVALIDCALL;
    const UINT count = static_cast<UINT>(elements.size() + 1);
    if (out) {
        std::memcpy(out, elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
        out[elements.size()] = D3DVERTEXELEMENT9 D3DDECL_END();
    }
    *numElements = count;
    return D3D_OK;
}

QueryImpl::QueryImpl(DeviceImpl* device, D3DQUERYTYPE type) : DeviceChild(device, D3DPOOL_DEFAULT, 0), type_(type) {}

// These sizes must match what GetData copies for each type, because its check of the caller's
// buffer relies on them.
DWORD queryDataSize(D3DQUERYTYPE type) {
    switch (type) {
    case D3DQUERYTYPE_EVENT:
    case D3DQUERYTYPE_TIMESTAMPDISJOINT: return sizeof(BOOL);
    case D3DQUERYTYPE_OCCLUSION: return sizeof(DWORD);
    case D3DQUERYTYPE_TIMESTAMP:
    case D3DQUERYTYPE_TIMESTAMPFREQ: return sizeof(uint64_t);
    default: return 0;
    }
}

DWORD QueryImpl::GetDataSize() { return queryDataSize(type_); }

// Moves a query through its states: BEGIN makes it begun, END makes it issued with a result fixed
// at that moment. Exactly one of the two flags must be given.
HRESULT QueryImpl::Issue(DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    const bool end = (flags & D3DISSUE_END) != 0, begin = (flags & D3DISSUE_BEGIN) != 0;
    if (end == begin) return D3DERR_INVALIDCALL;
    // Events and time stamps mark a point; the disjoint and occlusion queries span.
    const bool spans = type_ == D3DQUERYTYPE_TIMESTAMPDISJOINT || type_ == D3DQUERYTYPE_OCCLUSION;
    if (begin) {
        if (!spans) return D3DERR_INVALIDCALL;
        // Remembers the device's running total, so that END can subtract it: 1000 here and 1250 at
        // the end give 250 samples.
        if (type_ == D3DQUERYTYPE_OCCLUSION && device_) samplesAtBegin_ = device_->samplesPassed();
        begun_ = true;
        // Takes back an earlier result, so GetData reports S_FALSE until the new END.
        issued_ = false;
        return D3D_OK;
    }
    if (spans && !begun_) return D3DERR_INVALIDCALL;
    // The device draws at once, so the count is known at the end.
    if (type_ == D3DQUERYTYPE_OCCLUSION) samples_ = device_ ? device_->samplesPassed() - samplesAtBegin_ : 0;
    begun_ = false;
    issued_ = true;
    // Reloaded at every END, so each result is held back for the full number of polls.
    pollsLeft_ = queryLatency();
    // Nanoseconds, which is why GetData reports a frequency of 1000000000 ticks a second.
    stamp_ = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    return D3D_OK;
}

// A lost device is reported ahead of any fault in the arguments. A query that has begun but not
// ended is pending, while one never issued is an error.
HRESULT QueryImpl::GetData(void* data, DWORD size, DWORD) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!device_) return D3DERR_INVALIDCALL;
    if (device_->cooperation() != DeviceImpl::Cooperation::Ok) return D3DERR_DEVICELOST;
    if (data && size < GetDataSize()) return D3DERR_INVALIDCALL;
    if (!issued_) return begun_ ? S_FALSE : D3DERR_INVALIDCALL;
    // Each poll uses up one step of the latency: with 2, two calls return S_FALSE and the third
    // delivers.
    if (pollsLeft_ > 0) {
        --pollsLeft_;
        return S_FALSE;
    }
    // A null pointer only asks whether the result is ready. Results are copied with memcpy since
    // the caller's buffer need not be aligned for their type.
    if (data) {
        switch (type_) {
        case D3DQUERYTYPE_EVENT: {
            BOOL done = TRUE;
            std::memcpy(data, &done, sizeof done);
            break;
        }
        case D3DQUERYTYPE_TIMESTAMPDISJOINT: {
            // The stamps come from a steady clock, so they are never reported as disjoint.
            BOOL disjoint = FALSE;
            std::memcpy(data, &disjoint, sizeof disjoint);
            break;
        }
        case D3DQUERYTYPE_OCCLUSION: {
            // More pixels than a DWORD counts saturate.
            const DWORD samples = static_cast<DWORD>(std::min<uint64_t>(samples_, 0xFFFFFFFFu));
            std::memcpy(data, &samples, sizeof samples);
            break;
        }
        case D3DQUERYTYPE_TIMESTAMP: std::memcpy(data, &stamp_, sizeof stamp_); break;
        case D3DQUERYTYPE_TIMESTAMPFREQ: {
            uint64_t frequency = 1000000000ull;
            std::memcpy(data, &frequency, sizeof frequency);
            break;
        }
        default: break;
        }
    }
    return S_OK;
}

// Returns a copy made under the lock, so later locks cannot disturb it. Null, or a buffer of
// another implementation, fails the cast and gives an empty list.
std::vector<LockRecord> lockHistory(IDirect3DVertexBuffer9* buffer) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* impl = dynamic_cast<VertexBufferImpl*>(buffer);
    return impl ? std::vector<LockRecord>(impl->locks.begin(), impl->locks.end()) : std::vector<LockRecord>();
}

std::vector<LockRecord> lockHistory(IDirect3DIndexBuffer9* buffer) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* impl = dynamic_cast<IndexBufferImpl*>(buffer);
    return impl ? std::vector<LockRecord>(impl->locks.begin(), impl->locks.end()) : std::vector<LockRecord>();
}

std::vector<BYTE> bufferBytes(IDirect3DVertexBuffer9* buffer) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* impl = dynamic_cast<VertexBufferImpl*>(buffer);
    if (!impl) return {};
    // Comes before the copy, so that bytes nobody has written are settled first.
    impl->define();
    return std::vector<BYTE>(impl->bytes.begin(), impl->bytes.end());
}

std::vector<BYTE> bufferBytes(IDirect3DIndexBuffer9* buffer) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* impl = dynamic_cast<IndexBufferImpl*>(buffer);
    if (!impl) return {};
    impl->define();
    return std::vector<BYTE>(impl->bytes.begin(), impl->bytes.end());
}

// Returns the pixel's raw bits, not a converted colour: a 16-bit format fills the low half and
// leaves the rest 0, and a format wider than four bytes gives its first four. A failed check also
// returns 0, so that value alone does not prove a black pixel.
DWORD surfacePixel(IDirect3DSurface9* surface, UINT x, UINT y) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* impl = dynamic_cast<SurfaceImpl*>(surface);
    if (!impl || !impl->hasColourBytes() || x >= impl->width || y >= impl->height) return 0;
    if (impl->device()) impl->device()->surfaceRead(impl);
    const UINT bpp = formatBytesPerPixel(impl->format);
    DWORD value = 0;
    std::memcpy(&value, impl->bytes().data() + static_cast<size_t>(y) * impl->pitch() + x * bpp, std::min(bpp, 4u));
    return value;
}

float surfaceDepth(IDirect3DSurface9* surface, UINT x, UINT y) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* impl = dynamic_cast<SurfaceImpl*>(surface);
    if (!impl || !impl->isDepth() || x >= impl->width || y >= impl->height) return 0.f;
    if (impl->device()) impl->device()->surfaceRead(impl);
    // Depth values are indexed by width, one per pixel, and not by the byte pitch that colour rows
    // use.
    return impl->depthAt(static_cast<size_t>(y) * impl->width + x);
}

}  // namespace d3d9
}  // namespace platform
