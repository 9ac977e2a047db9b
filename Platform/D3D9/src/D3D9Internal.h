// The software device's objects. One process-wide recursive lock guards all
// of them, so the engine may call from its render and loading threads.
#pragma once

#include <d3d9.h>
#include <d3d9_platform.h>
#include <d3d9_shading.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace d3d9 {

// The lock every device call takes. A thread that already holds it (an
// effect's pass calling the device, a draw from user memory calling its own
// draw) takes it again by counting; the first take and the last release cost
// one atomic operation each, and a thread that finds the lock held sleeps on
// the lock's word until the holder lets go.
class DeviceLock {
public:
    // What names the calling thread to the lock: the address of a thread's
    // own variable, found without a call.
    static uintptr_t self() {
        static thread_local char tag;
        return reinterpret_cast<uintptr_t>(&tag);
    }
    void lock() {
        const uintptr_t me = self();
        if (takeAgain(me)) return;
        if (!takeFree()) wait();
        hold(me);
    }
    bool try_lock() {
        const uintptr_t me = self();
        if (takeAgain(me)) return true;
        if (!takeFree()) return false;
        hold(me);
        return true;
    }
    // Every take so far, again ones included; read by the holder. Every call
    // that changes what a device or its resources hold takes the lock, so two
    // readings one take apart saw nothing change in between.
    uint64_t takes() const { return takes_; }
    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(0, std::memory_order_relaxed);
        if (word_.exchange(kFree, std::memory_order_release) == kWaitedFor) word_.notify_one();
    }

private:
    static constexpr uint32_t kFree = 0, kHeld = 1, kWaitedFor = 2;
    // Only this thread stores its own name, so reading it back means it holds the lock.
    bool takeAgain(uintptr_t me) {
        if (owner_.load(std::memory_order_relaxed) != me) return false;
        ++depth_;
        ++takes_;
        return true;
    }
    bool takeFree() {
        uint32_t free = kFree;
        return word_.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void hold(uintptr_t me) {
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
        ++takes_;
    }
    // Until the lock comes free: a short spin, as most holds are one short
    // call, then sleeps. A thread that sleeps marks the word, so the release
    // that frees it wakes a sleeper.
    void wait() {
        for (int spin = 0; spin < 64; ++spin) {
            uint32_t free = kFree;
            if (word_.load(std::memory_order_relaxed) == kFree &&
                word_.compare_exchange_weak(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        while (word_.exchange(kWaitedFor, std::memory_order_acquire) != kFree) word_.wait(kWaitedFor);
    }
    std::atomic<uint32_t> word_{kFree};
    std::atomic<uintptr_t> owner_{0};
    // Guarded by the lock: only the holder reads or writes them.
    unsigned depth_ = 0;
    uint64_t takes_ = 0;
};

// Constant-initialised and never torn down, so a call from any static's
// destructor still finds it.
inline constinit DeviceLock deviceLock{};
inline DeviceLock& stateLock() { return deviceLock; }
std::atomic<long>& liveObjects();
// How many failures tests have armed, read without the lock: every device
// call asks, and almost always none is. Constant-initialised, so it holds
// before any other static is made.
extern std::atomic<size_t> armedFailureCount;
HRESULT takeArmedFailure(const char* method);
// The HRESULT a test asked the named method to fail with, or S_OK.
inline HRESULT injectedFailure(const char* method) {
    if (armedFailureCount.load(std::memory_order_acquire) == 0) return S_OK;
    return takeArmedFailure(method);
}
// A number for a call site's method name, the same in every device: the
// name's first use in the process gives it the next one.
size_t callSlot(const char* method);
// Counts a call to the named method on this device; the slot is found once per call site.
#define D3D9_COUNT_CALL(name)                                             \
    do {                                                                  \
        static const size_t callSlot_ = ::platform::d3d9::callSlot(name); \
        count(callSlot_, name);                                           \
    } while (0)
int queryLatency();

template <class Interface>
class ComObject : public Interface {
public:
    ComObject() { ++liveObjects(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ~ComObject() override { --liveObjects(); }

private:
    std::atomic<ULONG> references_{1};
};

class DeviceImpl;
class FrameWriter;

// A resource or object that belongs to a device; the device forgets it on
// release, and a device released first leaves it without one.
class DeviceChild {
public:
    explicit DeviceChild(DeviceImpl* device, D3DPOOL pool, UINT videoBytes);
    virtual ~DeviceChild();
    DeviceChild(const DeviceChild&) = delete;
    DeviceChild& operator=(const DeviceChild&) = delete;
    void detach() { device_ = nullptr; }
    DeviceImpl* device() const { return device_; }
    D3DPOOL pool() const { return pool_; }
    HRESULT getDevice(IDirect3DDevice9** device);
    // Numbered from 1 in the order made, across devices.
    UINT id() const { return id_; }
    // The GL device's copy of a buffer, found at each draw without a look-up; null until it has one, and again
    // once the device drops it. Only that device reads or writes it.
    void* gpuMirror = nullptr;

protected:
    DeviceImpl* device_;
    D3DPOOL pool_;
    UINT videoBytes_;
    UINT id_;
};

UINT formatBytesPerPixel(D3DFORMAT format);
bool isDepthFormat(D3DFORMAT format);
bool hasStencil(D3DFORMAT format);
UINT declTypeSize(BYTE type);
// Writes a D3DCOLOR into one texel of the format; false for formats that do
// not hold colours this way.
bool writeColor(D3DFORMAT format, D3DCOLOR color, BYTE* texel);
bool readColor(D3DFORMAT format, const BYTE* texel, D3DCOLOR* color);
// The sRGB transfer curve, on channel values from 0 to 1: an sRGB-encoded
// value to linear light and back. Both devices convert with it, so that sRGB
// reads and writes agree between them.
float srgbToLinear(float encoded);
float linearToSrgb(float linear);
// Whether the format's colour channels may be sRGB-encoded: the 8-bit RGB
// formats and, for reads, the block formats made of them.
bool srgbWritable(D3DFORMAT format);
bool srgbReadable(D3DFORMAT format);

// Storage whose container leaves the elements as the heap gives them: what
// the heap gives is chosen by `kZeroed`.
//
// Buffers take theirs from malloc, not cleared: a loader that takes the
// whole of a new buffer at its first lock writes every byte itself, and
// clearing the bytes first would double what it pays, whether calloc finds
// fresh pages or clears reused ones. A buffer is cleared once, lazily, the
// first time anything else may read bytes nobody wrote (`defineBytes`).
//
// Surfaces and volumes take theirs from calloc: their texels are zeros from
// the start, as Direct3D gives them, and calloc hands large blocks over as
// fresh pages the kernel zeroes on first touch, so a render target the CPU
// never reads costs no clear and no memory (vector's own value-initialisation
// would write every byte). Such a block is sized once, when made: regrown in
// place, its vector would show old bytes instead of zeros.
template <class T, bool kZeroed>
struct HeapBytesAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = HeapBytesAllocator<U, kZeroed>;
    };
    HeapBytesAllocator() = default;
    template <class U>
    HeapBytesAllocator(const HeapBytesAllocator<U, kZeroed>&) noexcept {}
    T* allocate(std::size_t count) {
        const std::size_t n = count ? count : 1;
        void* p = kZeroed ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const HeapBytesAllocator<U, kZeroed>&) const noexcept {
        return true;
    }
};
using BufferBytes = std::vector<BYTE, HeapBytesAllocator<BYTE, false>>;
using TexelBytes = std::vector<BYTE, HeapBytesAllocator<BYTE, true>>;

// A new buffer's bytes are as malloc left them until the first of: a lock of
// the whole buffer for writing (the locker then owns every byte, as a new
// buffer's contents are undefined on hardware), or anything that may read
// them: a partial or read-only lock, binding it for draws, a test's look at
// them. Those clear it to zeros first, so every read is deterministic.
void defineBytes(BufferBytes& bytes, bool& unwritten);

// A buffer keeps its last locks for tests to read; a dynamic buffer is locked every frame for as long as the
// program runs, so older records are dropped.
using LockRecords = std::deque<LockRecord>;
constexpr size_t kMaxLockRecords = 256;

class VertexBufferImpl : public ComObject<IDirect3DVertexBuffer9>, public DeviceChild {
public:
    VertexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    // Clears the bytes if nothing has defined them yet (see `defineBytes`).
    void define() { defineBytes(bytes, unwritten); }

    BufferBytes bytes;
    bool unwritten = true;
    DWORD usage;
    DWORD fvf;
    int lockCount = 0;
    DWORD priority_ = 0;
    LockRecords locks;
};

class IndexBufferImpl : public ComObject<IDirect3DIndexBuffer9>, public DeviceChild {
public:
    IndexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    UINT indexSize() const { return format == D3DFMT_INDEX32 ? 4u : 2u; }

    // Clears the bytes if nothing has defined them yet (see `defineBytes`).
    void define() {
        if (unwritten) spans.clear();
        defineBytes(bytes, unwritten);
    }

    BufferBytes bytes;
    bool unwritten = true;
    DWORD usage;
    D3DFORMAT format;
    int lockCount = 0;
    DWORD priority_ = 0;
    LockRecords locks;
    // The smallest and largest index of each range (first index << 32 | count) drawn since the bytes last could
    // change: a lock, an unlock or their first definition forgets them all.
    std::unordered_map<uint64_t, std::pair<UINT, UINT>> spans;
};

// Bytes of one row (one row of 4x4 blocks for compressed formats) and the
// number of rows of a surface of the format.
UINT surfaceRowPitch(D3DFORMAT format, UINT width);
UINT surfaceRowCount(D3DFORMAT format, UINT height);
bool isBlockFormat(D3DFORMAT format);

class SurfaceImpl : public ComObject<IDirect3DSurface9>, public DeviceChild {
public:
    SurfaceImpl(DeviceImpl* device, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                UINT videoBytes);
    // A level of a texture: shares the texture's count and dies with it.
    void setContainer(IDirect3DBaseTexture9* container) { container_ = container; }
    IDirect3DBaseTexture9* container() const { return container_; }
    void destroy() { delete this; }
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    UINT pitch() const { return surfaceRowPitch(format, width); }
    UINT rows() const { return surfaceRowCount(format, height); }
    bool isDepth() const { return isDepthFormat(format); }
    // Whether the surface has CPU bytes to lock or draw into in software.
    bool hasColourBytes() const { return !isDepth() && static_cast<size_t>(pitch()) * rows() > 0; }
    // The CPU copy is made on first use: most surfaces are only ever drawn
    // by the GPU, and filling megabytes nobody reads slows every start.
    bool hasCpuCopy() const { return !bytes_.empty() || !depth_.empty(); }
    TexelBytes& bytes() {
        if (bytes_.empty() && hasColourBytes()) bytes_ = TexelBytes(static_cast<size_t>(pitch()) * rows());
        return bytes_;
    }
    std::vector<float>& depth() {
        makeDepthCopy();
        return depth_;
    }
    std::vector<BYTE>& stencil() {
        makeDepthCopy();
        return stencil_;
    }
    // The CPU bytes as they stand, for readers that made them already.
    const TexelBytes& madeBytes() const { return bytes_; }
    // Depth and stencil a reader sees at a pixel, without making the copy.
    float depthAt(size_t i) const { return depth_.empty() ? 1.0f : depth_[i]; }
    BYTE stencilAt(size_t i) const { return stencil_.empty() ? 0 : stencil_[i]; }

    UINT width;
    UINT height;
    D3DFORMAT format;
    DWORD usage;
    DWORD priority_ = 0;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    DWORD multiSampleQuality = 0;
    bool lockable = true;
    bool locked = false;

private:
    void makeDepthCopy() {
        if (!depth_.empty() || !isDepth()) return;
        // A new depth surface reads as far, stencil 0.
        const size_t pixels = static_cast<size_t>(width) * height;
        depth_.assign(pixels, 1.0f);
        stencil_.assign(pixels, 0);
    }

    // Colour surfaces: rows of texels (block rows for compressed formats);
    // depth surfaces: a float depth and a stencil byte per pixel. Empty until
    // first used, when they take a new surface's contents (zeros; far, 0).
    TexelBytes bytes_;
    std::vector<float> depth_;
    std::vector<BYTE> stencil_;
    IDirect3DBaseTexture9* container_ = nullptr;
};

class VolumeImpl : public ComObject<IDirect3DVolume9> {
public:
    VolumeImpl(IDirect3DBaseTexture9* container, DeviceImpl* device, UINT width, UINT height, UINT depth,
               D3DFORMAT format, DWORD usage, D3DPOOL pool, bool lockable);
    void destroy() { delete this; }
    ULONG AddRef() override { return container_->AddRef(); }
    ULONG Release() override { return container_->Release(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox() override;
    UINT rowPitch() const { return surfaceRowPitch(format, width); }
    size_t slicePitch() const { return static_cast<size_t>(rowPitch()) * surfaceRowCount(format, height); }

    IDirect3DBaseTexture9* container_;
    DeviceImpl* device_;
    UINT width, height, depth;
    D3DFORMAT format;
    DWORD usage;
    D3DPOOL pool;
    bool lockable;
    bool locked = false;
    TexelBytes bytes;
};

// What the three texture kinds share: usage, format, pool and a priority.
template <class Interface>
class TextureBase : public ComObject<Interface>, public DeviceChild {
public:
    TextureBase(DeviceImpl* device, DWORD usage, D3DFORMAT format, D3DPOOL pool, UINT levels, UINT videoBytes)
        : DeviceChild(device, pool, videoBytes), usage_(usage), format_(format), levelCount_(levels) {}
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    DWORD SetPriority(DWORD priority) override {
        DWORD old = priority_;
        priority_ = priority;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    DWORD GetLevelCount() override { return levelCount_; }
    DWORD usage() const { return usage_; }
    D3DFORMAT format() const { return format_; }
    UINT levels() const { return levelCount_; }

protected:
    DWORD usage_;
    D3DFORMAT format_;
    UINT levelCount_;
    DWORD priority_ = 0;
};

class TextureImpl : public TextureBase<IDirect3DTexture9> {
public:
    TextureImpl(DeviceImpl* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                UINT videoBytes);
    ~TextureImpl() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    SurfaceImpl* level(UINT i) const { return i < levels_.size() ? levels_[i] : nullptr; }

private:
    std::vector<SurfaceImpl*> levels_;
};

class CubeTextureImpl : public TextureBase<IDirect3DCubeTexture9> {
public:
    CubeTextureImpl(DeviceImpl* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                    UINT videoBytes);
    ~CubeTextureImpl() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    SurfaceImpl* surface(UINT face, UINT level) const {
        return face < 6 && level < levels() ? faces_[face][level] : nullptr;
    }

private:
    std::vector<SurfaceImpl*> faces_[6];
};

class VolumeTextureImpl : public TextureBase<IDirect3DVolumeTexture9> {
public:
    VolumeTextureImpl(DeviceImpl* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                      D3DFORMAT format, D3DPOOL pool, UINT videoBytes);
    ~VolumeTextureImpl() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    VolumeImpl* volume(UINT i) const { return i < levels_.size() ? levels_[i] : nullptr; }

private:
    std::vector<VolumeImpl*> levels_;
};

class VertexDeclarationImpl : public ComObject<IDirect3DVertexDeclaration9>, public DeviceChild {
public:
    VertexDeclarationImpl(DeviceImpl* device, std::vector<D3DVERTEXELEMENT9> elements);
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) override;

    // Without the end element.
    std::vector<D3DVERTEXELEMENT9> elements;
};

// The bytes GetData answers for a query of the type, the same for the reference and the GL queries; 0 for a
// type neither makes.
DWORD queryDataSize(D3DQUERYTYPE type);

class QueryImpl : public ComObject<IDirect3DQuery9>, public DeviceChild {
public:
    QueryImpl(DeviceImpl* device, D3DQUERYTYPE type);
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    D3DQUERYTYPE GetType() override { return type_; }
    DWORD GetDataSize() override;
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;

private:
    D3DQUERYTYPE type_;
    bool issued_ = false;
    bool begun_ = false;
    int pollsLeft_ = 0;
    uint64_t stamp_ = 0;
    // Occlusion: the device's passed-pixel count at the begin, and the pixels passed up to the end.
    uint64_t samplesAtBegin_ = 0;
    uint64_t samples_ = 0;
};

// What a state block keeps; the textures hold a reference each.
struct DeviceStates {
    std::array<DWORD, 256> renderStates{};
    DWORD samplerStates[21][14] = {};
    IDirect3DBaseTexture9* textures[21] = {};
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
};

class StateBlockImpl : public ComObject<IDirect3DStateBlock9>, public DeviceChild {
public:
    explicit StateBlockImpl(DeviceImpl* device);
    ~StateBlockImpl() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    HRESULT Capture() override;
    HRESULT Apply() override;

private:
    void releaseTextures();
    DeviceStates states_;
};

class Direct3DImpl : public ComObject<IDirect3D9Ex> {
public:
    Direct3DImpl();
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** device) override;
    HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                           D3DPRESENT_PARAMETERS* presentationParameters, D3DDISPLAYMODEEX* fullscreenDisplayMode,
                           IDirect3DDevice9Ex** device) override;

    const AdapterConfig& config() const { return config_; }

private:
    HRESULT createDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* fullscreenMode, bool ex, DeviceImpl** device);
    AdapterConfig config_;
};

void fillCaps(const AdapterConfig& config, D3DCAPS9* caps);
HRESULT checkResourceFormat(const AdapterConfig& config, DWORD usage, D3DRESOURCETYPE resourceType,
                            D3DFORMAT checkFormat);
bool formatListed(const std::vector<D3DFORMAT>& list, D3DFORMAT format);

class DeviceImpl : public ComObject<IDirect3DDevice9Ex> {
public:
    enum class Cooperation { Ok, Lost, NotReset };

    DeviceImpl(const AdapterConfig& config, bool ex, HWND focusWindow, DWORD behaviorFlags);
    ~DeviceImpl() override;
    // Checks and completes presentation parameters; D3D_OK or the error.
    HRESULT validate(D3DPRESENT_PARAMETERS* pp, const D3DDISPLAYMODEEX* fullscreenMode) const;
    HRESULT build(const D3DPRESENT_PARAMETERS& pp);

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                              HANDLE* sharedHandle) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* depthStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** depthStencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                            UINT vertexStreamZeroStride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override;
    HRESULT PresentEx(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion,
                      DWORD flags) override;
    HRESULT ResetEx(D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* fullscreenMode) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture, HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;
    // Whether the adapter takes the format for a resource of the kind and usage.
    HRESULT checkFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const;

    // Bookkeeping shared with the resources.
    void adopt(DeviceChild* child) { children_.insert(child); }
    virtual void forget(DeviceChild* child) { children_.erase(child); }
    // Hooks for a device that keeps copies of the resources on a GPU; the
    // software device holds every byte in memory and needs none of them.
    virtual void bufferUnlocked(DeviceChild*, const LockRecord&) {}
    virtual void surfaceUnlocked(SurfaceImpl*) {}
    virtual void volumeUnlocked(VolumeImpl*) {}
    // Called before the bytes of a surface are read on the CPU.
    virtual void surfaceRead(SurfaceImpl*) {}
    // The effect pass's reference shading (null: the built-in colour path)
    // and the float constant registers its routines read.
    void setShadingBinding(const ShadingBinding* binding);
    void setShadingConstants(bool pixel, UINT start, const float* data, UINT count);
    // Between these two, draws take the built-in path whatever program or
    // shading an effect pass has bound; resume puts that back (the D3DX line
    // object's quads).
    virtual void suspendShading();
    virtual void resumeShading();
    bool reserveVideoMemory(UINT bytes);
    void releaseVideoMemory(UINT bytes) { videoUsed_ -= bytes; }
    // Each call site numbers its method name once (callSlot); the device
    // keeps that slot's counter, so counting a call is an index and an add.
    void count(size_t slot, const char* method) {
        if (slot < slotCounters_.size() && slotCounters_[slot]) {
            ++*slotCounters_[slot];
            return;
        }
        countFirst(slot, method);
    }
    // A site's first call on this device finds its counter.
    void countFirst(size_t slot, const char* method);
    void resetCounts() {
        for (auto& [method, calls] : calls_) calls = 0;
    }
    // The kept draw records, oldest first; the log is then empty.
    std::vector<DrawRecord> takeRecords();
    // Whether draws go into the log; turned off, the log keeps what it has.
    void setKeepRecords(bool keep) { keepRecords_ = keep; }
    UINT drawsDone() const { return drawsDone_; }
    UINT stencilWritingDraws() const { return stencilWritingDraws_; }
    // The thread that writes the presented frames (PLATFORM_D3D9_FRAMES_QUEUE), once a frame went to it; else null.
    FrameWriter* frameWriter() const { return frameWriter_.get(); }
    // A sampler state as set, even on a pure device (whose GetSamplerState refuses); 0 for an unknown one.
    DWORD samplerStateSet(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
        const int slot = samplerSlot(sampler);
        return slot < 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET ? 0 : samplerStates_[slot][type];
    }
    Cooperation cooperation() const { return cooperation_; }
    void setCooperation(Cooperation c) { cooperation_ = c; }
    // Pixels the software rasteriser has let through every test since the device was made (occlusion queries).
    uint64_t samplesPassed() const { return samplesPassed_; }
    // Changes whenever a texture or sampler state set on the device changes what a stage holds.
    uint64_t samplerVersion() const { return samplerVersion_; }
    // A render state as the device holds it, pure or not: what an effect reads to put back after its pass.
    bool heldRenderState(D3DRENDERSTATETYPE state, DWORD* value) const {
        if (!value || static_cast<size_t>(state) >= renderStates_.size()) return false;
        *value = renderStates_[state];
        return true;
    }

    std::map<std::string, int> calls_;
    // PLATFORM_D3D9_RECORD_LIMIT, read when the device is made.
    size_t recordLimit_;
    UINT presents_ = 0;
    UINT lostTestsLeft_ = 0;

protected:
    // The argument checks every device's Clear makes, and the rectangles it then writes.
    HRESULT checkClear(DWORD count, const D3DRECT* rects, DWORD flags, float z) const;
    std::vector<D3DRECT> clearAreas(DWORD count, const D3DRECT* rects) const;
    static constexpr int kSamplerSlots = 21;
    friend class StateBlockImpl;
    friend class Rasterizer;
    static constexpr int kStreams = 16;
    static constexpr int kRenderTargets = 4;
    struct Stream {
        VertexBufferImpl* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    void defaultStates();
    void unbindAll();
    static int samplerSlot(DWORD sampler);
    template <class T>
    static void bind(T*& slot, T* object) {
        if (object) object->AddRef();
        if (slot) slot->Release();
        slot = object;
    }
    HRESULT checkDrawState(UINT vertexCountNeeded, UINT firstVertex, bool indexed, DrawRecord& record);
    // Keeps the record in the log; `record` is left with the storage of the
    // one it replaces, for the next draw to fill.
    void recordDraw(DrawRecord& record);
    // Draws the record's points, lines and triangles into render target 0 (D3D9Rasterizer.h).
    virtual void rasterize(const DrawRecord& record);
    // Whether rasterize reads the record's vertex bytes, rather than the
    // device's own copy of the bound buffers.
    virtual bool rastersFromRecord() const { return true; }
    void writeFrameImage();
    void fullViewport();

    AdapterConfig config_;
    bool ex_;
    HWND focusWindow_;
    DWORD behaviorFlags_;
    D3DPRESENT_PARAMETERS pp_{};
    Cooperation cooperation_ = Cooperation::Ok;
    SurfaceImpl* backBuffer_ = nullptr;
    SurfaceImpl* autoDepth_ = nullptr;
    SurfaceImpl* renderTargets_[kRenderTargets] = {};
    SurfaceImpl* depthStencil_ = nullptr;
    std::array<DWORD, 256> renderStates_{};
    // Counts changes of renderStates_, so a device can tell it has seen them all.
    uint64_t renderStateVersion_ = 0;
    DWORD samplerStates_[kSamplerSlots][14] = {};
    IDirect3DBaseTexture9* textures_[kSamplerSlots] = {};
    // Counts changes of samplerStates_ and textures_ (from 1), so a device can tell it has seen them all.
    uint64_t samplerVersion_ = 1;
    // Counts changes of viewport_ and scissor_ (from 1).
    uint64_t viewportVersion_ = 1;
    // The device object of each bound texture, or null.
    DeviceChild* textureOwners_[kSamplerSlots] = {};
    Stream streams_[kStreams];
    IndexBufferImpl* indices_ = nullptr;
    VertexDeclarationImpl* declaration_ = nullptr;
    // The strides of the last declaration and streams found fit to draw from;
    // empty once either is set again, so the next draw checks them afresh.
    std::vector<UINT> checkedStrides_;
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    bool inScene_ = false;
    uint64_t videoUsed_ = 0;
    std::set<DeviceChild*> children_;
    std::unique_ptr<ShadingBinding> shading_;
    std::unique_ptr<ShadingBinding> suspendedShading_;
    // Vertex and pixel banks, with a few zero registers past the end so that a routine reading a
    // matrix at the last register stays inside.
    static constexpr UINT kShadingRegisters = 256;
    float shadingConstants_[2][kShadingRegisters + 4][4] = {};
    uint64_t samplesPassed_ = 0;

private:
    // Made at the first frame PLATFORM_D3D9_FRAMES_QUEUE sends to it; gone, every frame written, before the device.
    std::unique_ptr<FrameWriter> frameWriter_;
    std::vector<int*> slotCounters_;
    // The draw log, a ring of at most recordLimit_ records from recordsHead_;
    // records leave it only when taken, so a full ring reuses their storage.
    std::vector<DrawRecord> records_;
    size_t recordsHead_ = 0;
    size_t recordsKept_ = 0;
    // The reference device logs every draw unless told otherwise; other
    // devices only when a caller asks (keepDrawRecords).
    bool keepRecords_ = true;
    // The lock's takes and the thread at the end of the last draw that passed its checks.
    uint64_t lastDrawTakes_ = 0;
    // The lock's name for the thread that made the last draw (DeviceLock::self), or 0.
    uintptr_t lastDrawThread_ = 0;
    UINT drawsDone_ = 0;
    // Draws carried out while the stencil test was on with some bits and an operation that could change them.
    UINT stencilWritingDraws_ = 0;
    // The record the current draw fills.
    DrawRecord drawing_;
    // The buffer DrawPrimitiveUP streams its vertices through, each draw's over the last one's storage (a discard
    // lock, which the GL device orphans), made afresh only for a draw larger than it: a buffer made and released
    // per draw cost the HUD's text a GL buffer object for every line. Dropped at a reset and with the device.
    VertexBufferImpl* upVertices_ = nullptr;
    void dropUpVertices();

protected:
    DrawRecord& freshRecord();
    // The draw being made follows the last one on the same thread with
    // nothing taking the lock between them, and no record is kept: the state
    // that draw checked and applied holds unchanged. Set for each draw.
    bool repeatDraw_ = false;
};

// The device PLATFORM_D3D9_DEVICE (or setDeviceKind) asks for: the GL
// device, or the software one when asked or when GL cannot start.
DeviceImpl* makeDevice(const AdapterConfig& config, bool ex, HWND focusWindow, DWORD behaviorFlags);

}  // namespace d3d9
}  // namespace platform
