/*
 * Holds the process-wide state and the adapter-level entry points of a Direct3D 9 device
 * implemented in software. Creation starts at the two global functions at the end, which make a
 * Direct3DImpl; its device methods funnel into createDevice, which checks the request, then
 * validates and builds a DeviceImpl. The adapter configuration, armed failures and query latency
 * sit in one shared struct and are read and changed under stateLock(). Between these are the
 * format helpers: they answer capability queries here and give the rasteriser its texel sizes,
 * stencil support, colour conversion and sRGB curves.
 */
#include "D3D9Internal.h"

#include <platform_settings.h>
#include <d3dximage/PixelConverter.h>
#include <d3dximage/SurfaceFormat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace d3d9 {

namespace {
// One armed failure: the result to hand out and how many more calls receive it. An entry kept in
// the map has times above zero, since failCalls erases for zero or less and takeArmedFailure
// erases on reaching zero.
struct Failure {
    HRESULT hr;
    int times;
};

struct Globals {
    // Atomic because liveObjects() hands out a reference to it, so it can be changed without the
    // state lock that guards the other members.
    std::atomic<long> live{0};
    // False until a configuration is set or first asked for; adapterConfig() fills in the defaults
    // while it is false.
    bool configSet = false;
    AdapterConfig config;
    // Its size is kept in armedFailureCount.
    std::map<std::string, Failure> failures;
    int queryLatency = 0;
};

// The struct is allocated once and never deleted, so code that runs during static destruction can
// still reach the counter and the lock-guarded state.
Globals& globals() {
    static Globals* g = new Globals();
    return *g;
}

// The one adapter format the queries below accept; GetAdapterDisplayMode reports the same value,
// so a caller that passes the reported format back gets past that check.
const D3DFORMAT kDisplayFormat = D3DFMT_X8R8G8B8;

// Formats the software device stores as plain texels.
const D3DFORMAT kColorFormats[] = {
    D3DFMT_A8R8G8B8,    D3DFMT_X8R8G8B8,     D3DFMT_A8B8G8R8,
    D3DFMT_X8B8G8R8,    D3DFMT_R5G6B5,       D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5,    D3DFMT_A4R4G4B4,     D3DFMT_A8,
    D3DFMT_L8,          D3DFMT_A8L8,         D3DFMT_L16,
    D3DFMT_G16R16,      D3DFMT_A16B16G16R16, D3DFMT_A2R10G10B10,
    D3DFMT_A2B10G10R10, D3DFMT_V8U8,         D3DFMT_Q8W8V8U8,
    D3DFMT_R16F,        D3DFMT_G16R16F,      D3DFMT_A16B16G16R16F,
    D3DFMT_R32F,        D3DFMT_G32R32F,      D3DFMT_A32B32G32R32F,
};
// A subset of kColorFormats: a format can be usable as a texture and still be refused as a target,
// as D3DFMT_A8 and D3DFMT_L8 are.
const D3DFORMAT kRenderTargetFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,      D3DFMT_A8B8G8R8,     D3DFMT_R5G6B5,        D3DFMT_A2R10G10B10,
    D3DFMT_G16R16,   D3DFMT_R16F,          D3DFMT_G16R16F,      D3DFMT_A16B16G16R16F, D3DFMT_R32F,
    D3DFMT_G32R32F,  D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16,
};
const D3DFORMAT kBlockFormats[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};

// The array is taken by reference so that its length N is deduced; a table can grow without a
// separate count to update.
template <size_t N>
bool inTable(const D3DFORMAT (&table)[N], D3DFORMAT format) {
    return std::find(std::begin(table), std::end(table), format) != std::end(table);
}
}  // namespace

std::atomic<long>& liveObjects() { return globals().live; }

// A copy of failures.size() that can be read without the lock. Each function that changes the map
// stores the new size before it releases the lock, and a new one must do the same or the two drift
// apart.
std::atomic<size_t> armedFailureCount{0};

// Uses up one armed failure of the named method, or returns S_OK when none is left. After
// failCalls("CreateDevice", hr, 2), the first call returns hr and leaves times at 1, the second
// returns hr and erases the entry, and the third returns S_OK.
HRESULT takeArmedFailure(const char* method) {
    Globals& g = globals();
    std::lock_guard<DeviceLock> guard(stateLock());
    auto it = g.failures.find(method);
    if (it == g.failures.end() || it->second.times <= 0) return S_OK;
    // Copied out first, because the erase on the next line may destroy the entry that holds it.
    HRESULT hr = it->second.hr;
    if (--it->second.times == 0) g.failures.erase(it);
    armedFailureCount.store(g.failures.size(), std::memory_order_release);
    return hr;
}

// Gives each distinct pointer a stable number, counting up from 0 in order of first use. The key
// is the address and not the text, so equal names at different addresses get different slots, and
// a name must stay at its address for as long as its slot matters.
size_t callSlot(const char* method) {
    static std::mutex lock;
    static std::unordered_map<const char*, size_t>* slots = new std::unordered_map<const char*, size_t>();
    std::lock_guard<std::mutex> guard(lock);
    // The size is read before the insertion, so the first name gets 0 and the next 1. For a name
    // already present emplace inserts nothing and returns the existing entry.
    return slots->emplace(method, slots->size()).first->second;
}

int queryLatency() {
    std::lock_guard<DeviceLock> guard(stateLock());
    return globals().queryLatency;
}

AdapterConfig defaultAdapterConfig() {
    AdapterConfig config;
    // Formats offered for depth textures, a shorter list than the one for depth surfaces below:
    // DF24, for example, is accepted as a surface but not as a texture.
    config.depthTextureFormats = {static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z')), D3DFMT_D24S8, D3DFMT_D24X8,
                                  D3DFMT_D16};
    config.depthSurfaceFormats = {D3DFMT_D16,
                                  D3DFMT_D24X8,
                                  D3DFMT_D24S8,
                                  D3DFMT_D32,
                                  D3DFMT_D24FS8,
                                  static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z')),
                                  static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '2', '4')),
                                  static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '1', '6'))};
    const int megabytes = settingInt("D3D9_VIDEO_MEMORY_MB", 512);
    // The clamp keeps the byte count within 32 bits: 4000 << 20 is 4194304000, which fits, while
    // 4096 << 20 would wrap to 0. The default of 512 gives 536870912 bytes, and a zero or negative
    // setting counts as 1 MB.
    config.videoMemoryBytes = static_cast<UINT>(std::clamp(megabytes, 1, 4000)) << 20;
    return config;
}

void setAdapterConfig(const AdapterConfig& config) {
    std::lock_guard<DeviceLock> guard(stateLock());
    globals().config = config;
    // Keeps adapterConfig() from replacing this configuration with the defaults.
    globals().configSet = true;
}

// Builds the defaults on first use and returns a copy. A Direct3DImpl takes that copy in its
// constructor, so a later setAdapterConfig() affects objects created afterwards and not those that
// already exist.
AdapterConfig adapterConfig() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!globals().configSet) {
        globals().config = defaultAdapterConfig();
        globals().configSet = true;
    }
    return globals().config;
}

// Arms a method to fail its next `times` calls. Arming it again replaces the earlier result and
// count instead of adding to them, and a count of zero or less disarms it.
void failCalls(const std::string& method, HRESULT hr, int times) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (times <= 0) {
        globals().failures.erase(method);
    } else {
        globals().failures[method] = Failure{hr, times};
    }
    armedFailureCount.store(globals().failures.size(), std::memory_order_release);
}

void clearFailures() {
    std::lock_guard<DeviceLock> guard(stateLock());
    globals().failures.clear();
    armedFailureCount.store(0, std::memory_order_release);
}

void setQueryLatency(int polls) {
    std::lock_guard<DeviceLock> guard(stateLock());
    globals().queryLatency = std::max(0, polls);
}

size_t liveObjectCount() { return static_cast<size_t>(globals().live.load()); }

bool formatListed(const std::vector<D3DFORMAT>& list, D3DFORMAT format) {
    return std::find(list.begin(), list.end(), format) != list.end();
}

// Bytes from one texel to the next within a row. The rasteriser multiplies x by this to find the
// texel that writeColor fills, so it has to agree with the size the image layer encodes. The image
// layer's answer is preferred; the switch covers formats for which it reports fewer than 8 bits,
// and unlisted ones count as 4 bytes.
UINT formatBytesPerPixel(D3DFORMAT format) {
    const uint32_t bits = d3dximage::bitsPerPixel(static_cast<d3dximage::SurfaceFormat>(format));
    if (bits >= 8 && !isBlockFormat(format)) return bits / 8;
    switch (format) {
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_P8:
    case D3DFMT_R3G3B2:
    case D3DFMT_A4L4: return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_A8P8:
    case D3DFMT_INDEX16: return 2;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    default: return 4;
    }
}

// Classifies a format as depth, whether or not the adapter offers it; support is decided by the
// configuration's lists. D3DFMT_D32F_LOCKABLE, for instance, is a depth format here but is absent
// from the default lists.
bool isDepthFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_D32_LOCKABLE: return true;
    default:
        return format == static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z')) ||
               format == static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '2', '4')) ||
               format == static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '1', '6')) ||
               format == static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '3', '2'));
    }
}

// The rasteriser runs its stencil test only for these formats. Its stencilTop() assumes 8 stencil
// bits except for D15S1 (1 bit) and D24X4S4 (4 bits), so a format of another width added here
// needs a case there too.
bool hasStencil(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D15S1 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8 ||
           format == static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z'));
}

// Size in bytes of a vertex element, matching what the rasteriser's decodeAttribute() reads for
// the same type. Zero means that the type is unused or unknown.
UINT declTypeSize(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
    }
}

// The device's own colour reads and writes go through the image layer, so
// clears and frame images know every format it converts.
bool writeColor(D3DFORMAT format, D3DCOLOR color, BYTE* texel) {
    const auto f = static_cast<d3dximage::SurfaceFormat>(format);
    // A format the image layer cannot convert is reported as false with the texel untouched. The
    // rasteriser relies on this, writing to a scratch buffer to find out whether a target can be
    // drawn to.
    if (!d3dximage::isConvertible(f)) return false;
    d3dximage::Color c;
    // D3DCOLOR packs alpha, red, green and blue from the top byte down: 0x80FF0000 becomes a =
    // 128/255, r = 1, g = 0 and b = 0.
    c.a = static_cast<float>(color >> 24) / 255.f;
    c.r = static_cast<float>((color >> 16) & 0xFF) / 255.f;
    c.g = static_cast<float>((color >> 8) & 0xFF) / 255.f;
    c.b = static_cast<float>(color & 0xFF) / 255.f;
    return d3dximage::encodeRow(f, &c, 1, texel);
}

bool readColor(D3DFORMAT format, const BYTE* texel, D3DCOLOR* color) {
    const auto f = static_cast<d3dximage::SurfaceFormat>(format);
    if (!d3dximage::isConvertible(f)) return false;
    d3dximage::Color c;
    // On either failure *color keeps its old value, so a caller that ignores the result must
    // initialise it.
    if (!d3dximage::decodeRow(f, texel, 1, &c)) return false;
    // Values outside 0 to 1, which float formats can hold, are clamped before rounding: 2.0 gives
    // 255 and 0.5 gives 127.5, rounded to 128.
    auto channel = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)) & 0xFFu; };
    *color = D3DCOLOR_ARGB(channel(c.a), channel(c.r), channel(c.g), channel(c.b));
    return true;
}

namespace {
// The curve's linear segment near black and its power segment above.
constexpr float kSrgbEncodedKnee = 0.04045f;
// The other knee seen from the linear side: 0.0031308 * 12.92 is about 0.04045. The two must
// change together, or the curve and its inverse switch segments at different points.
constexpr float kSrgbLinearKnee = 0.0031308f;
constexpr float kSrgbSlope = 12.92f;
constexpr float kSrgbOffset = 0.055f;
constexpr float kSrgbGamma = 2.4f;
}  // namespace

// Decodes one channel; an encoded 0.5 gives (0.555 / 1.055) ^ 2.4, about 0.214. The rasteriser
// applies it to stored red, green and blue before blending and linearToSrgb() to the result; alpha
// is left out of both.
float srgbToLinear(float encoded) {
    const float c = std::clamp(encoded, 0.f, 1.f);
    return c <= kSrgbEncodedKnee ? c / kSrgbSlope : std::pow((c + kSrgbOffset) / (1.f + kSrgbOffset), kSrgbGamma);
}

// The inverse of srgbToLinear(): 0.214 comes back as about 0.5. Input is clamped first, so a blend
// result above 1 encodes as 1 and a negative one as 0.
float linearToSrgb(float linear) {
    const float l = std::clamp(linear, 0.f, 1.f);
    return l <= kSrgbLinearKnee ? l * kSrgbSlope : (1.f + kSrgbOffset) * std::pow(l, 1.f / kSrgbGamma) - kSrgbOffset;
}

// For a target of any other format the rasteriser ignores D3DRS_SRGBWRITEENABLE and blends the
// stored values as they are.
bool srgbWritable(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8B8G8R8 ||
           format == D3DFMT_X8B8G8R8;
}

bool srgbReadable(D3DFORMAT format) {
    return srgbWritable(format) || format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

bool isBlockFormat(D3DFORMAT format) {
    return d3dximage::isBlockCompressed(static_cast<d3dximage::SurfaceFormat>(format));
}

// Bytes per row of a surface. Formats unknown to the image layer get tightly packed rows: 100
// texels of 4 bytes take 400. surfaceRowCount() makes the same isKnownFormat() choice, so pitch
// and row count describe the same layout.
UINT surfaceRowPitch(D3DFORMAT format, UINT width) {
    const auto f = static_cast<d3dximage::SurfaceFormat>(format);
    if (d3dximage::isKnownFormat(f)) return d3dximage::rowPitch(f, width);
    return width * formatBytesPerPixel(format);
}

UINT surfaceRowCount(D3DFORMAT format, UINT height) {
    const auto f = static_cast<d3dximage::SurfaceFormat>(format);
    if (d3dximage::isKnownFormat(f)) return d3dximage::rowCount(f, height);
    return height;
}

void fillCaps(const AdapterConfig& config, D3DCAPS9* caps) {
    // Cleared first, so a capability that is not set below reads as absent or zero.
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = 0;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    // These bits follow the same two settings that createDevice() checks, so the reported
    // capabilities agree with the behaviour flags it accepts.
    caps->DevCaps = (config.hardwareTransform ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0u) |
                    (config.pureDevice ? D3DDEVCAPS_PUREDEVICE : 0u);
    caps->TextureCaps = 0;
    caps->Caps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    caps->MaxTextureWidth = 8192;
    caps->MaxTextureHeight = 8192;
    caps->MaxVolumeExtent = 2048;
    caps->MaxAnisotropy = 16;
    caps->MaxSimultaneousTextures = 8;
    caps->MaxPrimitiveCount = 0xFFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 16;
    caps->MaxStreamStride = 255;
    caps->VertexShaderVersion = D3DVS_VERSION(3u, 0u);
    caps->PixelShaderVersion = D3DPS_VERSION(3u, 0u);
    caps->NumSimultaneousRTs = 4;
}

// ---- the Direct3D object ----

Direct3DImpl::Direct3DImpl() : config_(adapterConfig()) {}

// Adapter indices run from 0 to this count minus one; the other methods refuse anything beyond
// with D3DERR_INVALIDCALL.
UINT Direct3DImpl::GetAdapterCount() { return config_.adapterCount; }

HRESULT Direct3DImpl::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter >= config_.adapterCount || !identifier) return D3DERR_INVALIDCALL;
    std::memset(identifier, 0, sizeof *identifier);
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", "software.dll");
    std::string description = config_.description;
    // The first adapter keeps the plain description and later ones get a number: adapter 1 has "
    // 2" appended and the device name \\.\DISPLAY2. snprintf cuts a description too long for the
    // field and still terminates it.
    if (adapter > 0) description.append(" ").append(std::to_string(adapter + 1));
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s", description.c_str());
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY%u", adapter + 1);
    identifier->VendorId = 0x1414;
    identifier->WHQLLevel = 1;
    return D3D_OK;
}

HRESULT Direct3DImpl::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter >= config_.adapterCount || !mode) return D3DERR_INVALIDCALL;
    // The size comes from the screen and not from the index, so all adapters report the same mode.
    mode->Width = static_cast<UINT>(screenWidth());
    mode->Height = static_cast<UINT>(screenHeight());
    mode->RefreshRate = config_.refreshRate;
    mode->Format = kDisplayFormat;
    return D3D_OK;
}

HRESULT Direct3DImpl::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      D3DFORMAT backBufferFormat, BOOL windowed) {
    if (adapter >= config_.adapterCount) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF) return D3DERR_INVALIDCALL;
    if (adapterFormat != kDisplayFormat) return D3DERR_NOTAVAILABLE;
    // An unknown back buffer format is accepted for windowed use only; in full screen it falls
    // through to the next check and is refused.
    if (backBufferFormat == D3DFMT_UNKNOWN && windowed) return D3D_OK;
    if (backBufferFormat != D3DFMT_X8R8G8B8 && backBufferFormat != D3DFMT_A8R8G8B8) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT checkResourceFormat(const AdapterConfig& config, DWORD usage, D3DRESOURCETYPE resourceType,
                            D3DFORMAT checkFormat) {
    // Depth usage is looked at first, so a request with both the depth and the render target bit
    // is judged as depth. Textures and surfaces have separate lists, and other resource types,
    // such as cube textures, are refused.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        if (resourceType == D3DRTYPE_TEXTURE) {
            return formatListed(config.depthTextureFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
        if (resourceType == D3DRTYPE_SURFACE) {
            return formatListed(config.depthSurfaceFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
        return D3DERR_NOTAVAILABLE;
    }
    if (usage & D3DUSAGE_RENDERTARGET) {
        return inTable(kRenderTargetFormats, checkFormat) && resourceType != D3DRTYPE_VOLUMETEXTURE
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }
    if (resourceType == D3DRTYPE_VERTEXBUFFER) return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_INDEXBUFFER) {
        return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Reached without depth or target usage. Depth formats are in neither table, so D3DFMT_D24S8
    // is unavailable here even though it is offered with D3DUSAGE_DEPTHSTENCIL.
    return inTable(kColorFormats, checkFormat) || inTable(kBlockFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DImpl::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    // Comes before the argument checks, so an armed failure is returned, and one of its calls used
    // up, even when the arguments are invalid.
    if (HRESULT hr = injectedFailure("CheckDeviceFormat"); FAILED(hr)) return hr;
    if (adapter >= config_.adapterCount) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF) return D3DERR_INVALIDCALL;
    if (adapterFormat != kDisplayFormat) return D3DERR_NOTAVAILABLE;
    return checkResourceFormat(config_, usage, resourceType, checkFormat);
}

HRESULT Direct3DImpl::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (adapter >= config_.adapterCount) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF) return D3DERR_INVALIDCALL;
    if (adapterFormat != kDisplayFormat || !inTable(kRenderTargetFormats, renderTargetFormat)) {
        return D3DERR_NOTAVAILABLE;
    }
    // Target and depth formats are checked separately, never against each other: any listed target
    // pairs with any listed depth surface format.
    return formatListed(config_.depthSurfaceFormats, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DImpl::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
    if (adapter >= config_.adapterCount || !caps) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    fillCaps(config_, caps);
    // fillCaps() writes ordinal 0, so the real index has to be set after it.
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

// Shared path of CreateDevice and CreateDeviceEx, which differ in the `ex` flag and in where the
// full-screen mode comes from. Malformed requests give D3DERR_INVALIDCALL, and ones the
// configuration does not support give D3DERR_NOTAVAILABLE.
HRESULT Direct3DImpl::createDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* fullscreenMode, bool ex,
                                   DeviceImpl** device) {
    if (!device || !pp || adapter >= config_.adapterCount) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // Exactly one of the three processing flags must be set. The masked value is compared with
    // each flag as a whole, so none set, or two set together, matches nothing and is refused.
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    // Without hardware transform, mixed processing is refused along with hardware processing,
    // which leaves software as the one accepted mode.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !config_.hardwareTransform) return D3DERR_NOTAVAILABLE;
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && !config_.pureDevice) return D3DERR_NOTAVAILABLE;
    // The window in the parameters wins and the focus window is the fallback; one of them must be
    // an existing window.
    HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : focusWindow;
    if (!window || !IsWindow(window)) return D3DERR_INVALIDCALL;
    DeviceImpl* created = makeDevice(config_, ex, focusWindow ? focusWindow : window, behaviorFlags);
    HRESULT hr = created->validate(pp, fullscreenMode);
    // Resources are built only from parameters that passed validation. If either step fails, the
    // new device is released and *device stays null.
    if (SUCCEEDED(hr)) hr = created->build(*pp);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *device = created;
    return D3D_OK;
}

HRESULT Direct3DImpl::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device) {
    if (HRESULT hr = injectedFailure("CreateDevice"); FAILED(hr)) return hr;
    // A null pp skips this branch and goes down the windowed path, where createDevice() rejects
    // it.
    if (pp && !pp->Windowed) {
        // The plain interface takes the full-screen mode from the parameters.
        D3DDISPLAYMODEEX mode{sizeof(D3DDISPLAYMODEEX),       pp->BackBufferWidth,  pp->BackBufferHeight,
                              pp->FullScreen_RefreshRateInHz, pp->BackBufferFormat, D3DSCANLINEORDERING_UNKNOWN};
        DeviceImpl* created = nullptr;
        HRESULT hr = createDevice(adapter, deviceType, focusWindow, behaviorFlags, pp, &mode, false, &created);
        // `created` starts null and is set only on success, so a failure inside createDevice()
        // leaves the caller with a null pointer.
        if (device) *device = created;
        return hr;
    }
    DeviceImpl* created = nullptr;
    HRESULT hr = createDevice(adapter, deviceType, focusWindow, behaviorFlags, pp, nullptr, false, &created);
    if (device) *device = created;
    return hr;
}

HRESULT Direct3DImpl::CreateDeviceEx(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                     D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* fullscreenDisplayMode,
                                     IDirect3DDevice9Ex** device) {
    if (HRESULT hr = injectedFailure("CreateDeviceEx"); FAILED(hr)) {
        if (device) *device = nullptr;
        return hr;
    }
    DeviceImpl* created = nullptr;
    // The caller's mode is passed on unchanged, null included; validate() receives it together
    // with the parameters.
    HRESULT hr =
        createDevice(adapter, deviceType, focusWindow, behaviorFlags, pp, fullscreenDisplayMode, true, &created);
    if (device) *device = created;
    return hr;
}

}  // namespace d3d9
}  // namespace platform

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // A header version other than the one built against yields null, since this function has no
    // result code to return.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new platform::d3d9::Direct3DImpl();
}

HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** object) {
    if (!object) return D3DERR_INVALIDCALL;
    *object = nullptr;
    // The output pointer is already null at this point, so an armed failure or a version mismatch
    // leaves no stale object behind.
    if (HRESULT hr = platform::d3d9::injectedFailure("Direct3DCreate9Ex"); FAILED(hr)) return hr;
    if (sdkVersion != D3D_SDK_VERSION) return D3DERR_NOTAVAILABLE;
    *object = new platform::d3d9::Direct3DImpl();
    return D3D_OK;
}
