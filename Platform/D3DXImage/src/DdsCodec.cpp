/*
 * Reads and writes DDS files held in memory. Both readers go through parse, which checks the
 * header and works out how many bytes the levels need, so the copy in readDds relies on its result
 * and does no checks of its own against the buffer. The pixel format is found either by its code
 * in the FourCC field or by an exact match in kMaskFormats, and writeDds uses the same two sources
 * in reverse. The texel bytes are copied as they are, since Image keeps them in file order.
 */
#include "d3dximage/DdsCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace d3dximage {
namespace {

using F = SurfaceFormat;

// Header flags.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSD_DEPTH = 0x800000;
// Pixel-format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;
// Caps.
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
// Six bits, 0x400 to 0x8000, one for each face.
constexpr uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

constexpr uint32_t kPixelFormatSize = 32;

// The fields stand in file order and are all 32-bit, so there is no padding and the struct can be
// copied to and from an array of 31 words. Adding or moving a field breaks both parseHeader and
// writeDds.
struct DdsHeader {
    uint32_t size, flags, height, width, pitchOrLinearSize, depth, mipMapCount;
    uint32_t reserved1[11];
    uint32_t pfSize, pfFlags, pfFourCC, pfBits, pfR, pfG, pfB, pfA;
    uint32_t caps, caps2, caps3, caps4, reserved2;
};
static_assert(sizeof(DdsHeader) == kDdsHeaderSize, "DDS header is 124 bytes");

// The pixel-format kinds, named by the one flag that selects them.
struct MaskFormat {
    F format;
    uint32_t kind;
    uint32_t bits, r, g, b, a;
    // False for an entry that is only recognised when reading; writeDds and isDdsWritable pass
    // over it.
    bool writable;
};
// Masks apply to the texel read as a little-endian number. Entries may differ in the alpha mask
// alone, as A8R8G8B8 and X8R8G8B8 do, so a new entry needs a combination of kind, bits and masks
// that no other has.
constexpr MaskFormat kMaskFormats[] = {
    {F::A8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, true},
    {F::X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, true},
    {F::A8B8G8R8, DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, true},
    {F::X8B8G8R8, DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0, true},
    {F::R8G8B8, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0, true},
    {F::R5G6B5, DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0, true},
    {F::X1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0, true},
    {F::A1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, true},
    {F::A4R4G4B4, DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0xF000, true},
    {F::X4R4G4B4, DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0, true},
    {F::R3G3B2, DDPF_RGB, 8, 0xE0, 0x1C, 0x3, 0, true},
    {F::A8R3G3B2, DDPF_RGB, 16, 0xE0, 0x1C, 0x3, 0xFF00, true},
    {F::A2B10G10R10, DDPF_RGB, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, true},
    {F::A2R10G10B10, DDPF_RGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, true},
    {F::G16R16, DDPF_RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0, true},
    // Some writers mark a 32-bit float red channel as an RGB mask; it is written by code.
    {F::R32F, DDPF_RGB, 32, 0xFFFFFFFF, 0, 0, 0, false},
    {F::L8, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0, true},
    {F::A8L8, DDPF_LUMINANCE, 16, 0xFF, 0, 0, 0xFF00, true},
    {F::A4L4, DDPF_LUMINANCE, 8, 0xF, 0, 0, 0xF0, true},
    {F::L16, DDPF_LUMINANCE, 16, 0xFFFF, 0, 0, 0, true},
    {F::A8, DDPF_ALPHA, 8, 0, 0, 0, 0xFF, true},
    {F::V8U8, DDPF_BUMPDUDV, 16, 0xFF, 0xFF00, 0, 0, true},
    {F::Q8W8V8U8, DDPF_BUMPDUDV, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, true},
    {F::V16U16, DDPF_BUMPDUDV, 32, 0xFFFF, 0xFFFF0000, 0, 0, true},
};

// Formats carried by their code in the FourCC field.
bool isFourCCFormat(F format) {
    switch (format) {
    case F::DXT1:
    case F::DXT2:
    case F::DXT3:
    case F::DXT4:
    case F::DXT5:
    case F::UYVY:
    case F::YUY2:
    case F::R8G8_B8G8:
    case F::G8R8_G8B8:
    // From here on the FourCC field carries a plain Direct3D format number instead of four
    // letters, for example 36 for this one and 113 for A16B16G16R16F.
    case F::A16B16G16R16:
    case F::Q16W16V16U16:
    case F::R16F:
    case F::G16R16F:
    case F::A16B16G16R16F:
    case F::R32F:
    case F::G32R32F:
    case F::A32B32G32R32F:
    case F::CxV8U8: return true;
    default: return false;
    }
}

// Returns false so that a caller can report and leave in one statement.
bool ddsCodecFail(std::string* error, const std::string& text) {
    if (error) *error = "DDS: " + text;
    return false;
}

// Put together byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p.
uint32_t readWord(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads 124 bytes from p without a check; the caller has to make sure they are there.
void parseHeader(const uint8_t* p, DdsHeader& h) {
    uint32_t words[kDdsHeaderSize / 4];
    for (uint32_t i = 0; i < kDdsHeaderSize / 4; ++i) words[i] = readWord(p + 4 * i);
    std::memcpy(&h, words, sizeof h);
}

F pixelFormatOf(const DdsHeader& h) {
    // The FourCC flag wins over any masks. The code from the file can be any number, so it counts
    // as a format only when isFourCCFormat lists it.
    if (h.pfFlags & DDPF_FOURCC) {
        const F format = F(h.pfFourCC);
        return isFourCCFormat(format) ? format : F::Unknown;
    }
    uint32_t kind = 0;
    // With several flags set the first in this order decides, so alpha selects the kind only when
    // no colour kind is marked. With none set, kind stays 0 and matches no entry.
    for (uint32_t k : {DDPF_RGB, DDPF_LUMINANCE, DDPF_BUMPDUDV, DDPF_ALPHA})
        if (h.pfFlags & k) {
            kind = k;
            break;
        }
    // The alpha mask counts only when a flag says there is alpha: 32-bit RGB with flags 0x40 reads
    // as X8R8G8B8 even if pfA holds 0xFF000000, while 0x41 with that mask reads as A8R8G8B8.
    const uint32_t alphaMask = (h.pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? h.pfA : 0;
    for (const MaskFormat& m : kMaskFormats)
        if (m.kind == kind && m.bits == h.pfBits && m.r == h.pfR && m.g == h.pfG && m.b == h.pfB && m.a == alphaMask)
            return m.format;
    return F::Unknown;
}

std::string describePixelFormat(const DdsHeader& h) {
    char text[160];
    if (h.pfFlags & DDPF_FOURCC) {
        std::snprintf(text, sizeof text, "FourCC 0x%08X", h.pfFourCC);
    } else {
        std::snprintf(text, sizeof text, "flags 0x%X, %u bits, masks %08X %08X %08X %08X", h.pfFlags, h.pfBits, h.pfR,
                      h.pfG, h.pfB, h.pfA);
    }
    return text;
}

// dataBytes covers all faces, levels and slices, without the magic and header.
struct Layout {
    ImageInfo info;
    uint64_t dataBytes = 0;
};

// Everything a reader needs, checked against the buffer before any copy.
bool parse(const void* data, size_t size, Layout& layout, std::string* error) {
    if (!data || size < 4) return ddsCodecFail(error, "buffer of " + std::to_string(size) + " bytes holds no magic");
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (readWord(bytes) != kDdsMagic) return ddsCodecFail(error, "the magic \"DDS \" is missing");
    if (size < kDdsFileHeaderBytes)
        return ddsCodecFail(error, "buffer of " + std::to_string(size) + " bytes is shorter than the header");
    DdsHeader h;
    parseHeader(bytes + 4, h);
    if (h.size != kDdsHeaderSize) return ddsCodecFail(error, "header size " + std::to_string(h.size) + " is not 124");
    if (h.pfSize != kPixelFormatSize)
        return ddsCodecFail(error, "pixel format size " + std::to_string(h.pfSize) + " is not 32");
    // pixelFormatOf would refuse this code as well; the separate test gives a clearer reason.
    if ((h.pfFlags & DDPF_FOURCC) && h.pfFourCC == makeFourCC('D', 'X', '1', '0'))
        return ddsCodecFail(error, "the DX10 header extension is not supported");

    ImageInfo& info = layout.info;
    info.fileFormat = ImageFileFormat::DDS;
    info.width = h.width;
    info.height = h.height;
    info.depth = 1;
    info.type = ImageType::Texture;
    const bool cube = (h.caps2 & DDSCAPS2_CUBEMAP) != 0;
    const bool volume = (h.caps2 & DDSCAPS2_VOLUME) != 0;
    if (cube && volume) return ddsCodecFail(error, "header marks both a cube map and a volume");
    if (cube) {
        // The size sum and the copy in readDds count on six faces lying one after the other.
        if ((h.caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
            return ddsCodecFail(error, "cube map without all six faces is not supported");
        if (h.width != h.height) return ddsCodecFail(error, "cube map faces are not square");
        info.type = ImageType::Cube;
    }
    if (volume) {
        info.type = ImageType::Volume;
        // Depth is read for volumes only, and a volume that states 0 is taken as one slice deep.
        info.depth = std::max(h.depth, 1u);
    }
    if (info.width == 0 || info.height == 0) return ddsCodecFail(error, "image size is zero");
    // These limits also keep the byte sums below far inside 64 bits.
    if (info.width > kMaxDimension || info.height > kMaxDimension || info.depth > kMaxVolumeDepth)
        return ddsCodecFail(error, "image size " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                                       "x" + std::to_string(info.depth) + " is beyond the largest supported");
    // The count is used whether or not DDSD_MIPMAPCOUNT is set. Levels is therefore at least 1,
    // which readDds needs when it subtracts 1 from it.
    info.levels = h.mipMapCount ? h.mipMapCount : 1;
    const uint32_t chain = fullMipChainLength(info.width, info.height, info.depth);
    // Besides refusing impossible chains, this keeps the shifts below in range: an edge of 16384
    // allows 15 levels.
    if (info.levels > chain)
        return ddsCodecFail(
            error, "mip count " + std::to_string(info.levels) + " exceeds the chain of " + std::to_string(chain));
    info.format = pixelFormatOf(h);
    if (info.format == F::Unknown)
        return ddsCodecFail(error, "pixel format not supported (" + describePixelFormat(h) + ")");

    // Small compressed levels still take a whole block: an 8x8 DXT1 face with 4 levels needs 32 +
    // 8 + 8 + 8 = 56 bytes.
    uint64_t faceBytes = 0;
    for (uint32_t level = 0; level < info.levels; ++level) {
        const uint32_t w = std::max(info.width >> level, 1u);
        const uint32_t hgt = std::max(info.height >> level, 1u);
        const uint32_t d = std::max(info.depth >> level, 1u);
        faceBytes += surfaceSize(info.format, w, hgt) * d;
    }
    const uint64_t faces = cube ? kCubeFaces : 1;
    layout.dataBytes = faceBytes * faces;
    // Cannot wrap, because size was checked against the header above. Bytes after the last level
    // are accepted and ignored.
    const uint64_t available = size - kDdsFileHeaderBytes;
    if (layout.dataBytes > available)
        return ddsCodecFail(error, "levels need " + std::to_string(layout.dataBytes) + " bytes but the file holds " +
                                       std::to_string(available));
    return true;
}

}  // namespace

// info is written only on success.
bool readDdsInfo(const void* data, size_t size, ImageInfo& info, std::string* error) {
    Layout layout;
    if (!parse(data, size, layout, error)) return false;
    info = layout.info;
    return true;
}

// Builds the result in a local image and moves it out at the end, so a failure leaves the caller's
// image as it was.
bool readDds(const void* data, size_t size, Image& image, std::string* error, uint32_t skipLevels) {
    Layout layout;
    if (!parse(data, size, layout, error)) return false;
    const ImageInfo& info = layout.info;
    // Keeps at least the smallest level: with 3 levels, a request to skip 5 skips 2.
    const uint32_t skip = std::min(skipLevels, info.levels - 1);
    Image kept;
    auto shrink = [](uint32_t s, uint32_t l) { return std::max(s >> l, 1u); };
    if (!kept.create(info.type, info.format, shrink(info.width, skip), shrink(info.height, skip),
                     shrink(info.depth, skip), info.levels - skip, error))
        return false;
    // Must add up sizes just as parse does, or the copy starts at the wrong byte. Skipping 2
    // levels of the 8x8 DXT1 face passes over 32 + 8 = 40 bytes and leaves 16.
    uint64_t skippedBytes = 0;
    for (uint32_t level = 0; level < skip; ++level)
        skippedBytes +=
            surfaceSize(info.format, shrink(info.width, level), shrink(info.height, level)) * shrink(info.depth, level);
    const uint64_t faceBytes = layout.dataBytes / (info.type == ImageType::Cube ? kCubeFaces : 1);
    const auto* source = static_cast<const uint8_t*>(data) + kDdsFileHeaderBytes;
    // The skipped levels sit at the start of every face, not just the first. The source therefore
    // advances by the full face size, while the target advances by the smaller size that is kept.
    for (uint32_t face = 0; face < kept.faces(); ++face)
        std::memcpy(kept.bytes().data() + face * kept.faceSize(), source + face * faceBytes + skippedBytes,
                    kept.faceSize());
    image = std::move(kept);
    return true;
}

// Applies the same two tests as writeDds, so the two have to change together. R32F passes by its
// code although its mask entry is not writable.
bool isDdsWritable(SurfaceFormat format) {
    if (isFourCCFormat(format)) return true;
    for (const MaskFormat& m : kMaskFormats)
        if (m.format == format && m.writable) return true;
    return false;
}

bool writeDds(const Image& image, std::vector<uint8_t>& out, std::string* error) {
    if (image.empty()) return ddsCodecFail(error, "no image to write");
    const F format = image.format();
    // Zeroed so that reserved fields, and those the format or image type does not use, are written
    // as 0.
    DdsHeader h{};
    h.size = kDdsHeaderSize;
    h.pfSize = kPixelFormatSize;
    if (isFourCCFormat(format)) {
        h.pfFlags = DDPF_FOURCC;
        h.pfFourCC = uint32_t(format);
    } else {
        const MaskFormat* found = nullptr;
        for (const MaskFormat& m : kMaskFormats)
            if (m.format == format && m.writable) found = &m;
        if (!found) return ddsCodecFail(error, std::string("no pixel format for ") + formatName(format));
        // For A8 the kind flag itself announces the alpha mask, so DDPF_ALPHAPIXELS is left out.
        // A8L8 gets 0x20001, A8 just 0x2, and pixelFormatOf accepts both.
        h.pfFlags = found->kind | (found->a && found->kind != DDPF_ALPHA ? DDPF_ALPHAPIXELS : 0);
        h.pfBits = found->bits;
        h.pfR = found->r;
        h.pfG = found->g;
        h.pfB = found->b;
        h.pfA = found->a;
    }
    const bool compressed = isBlockCompressed(format);
    h.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (compressed ? DDSD_LINEARSIZE : DDSD_PITCH);
    h.width = image.width();
    h.height = image.height();
    // Describes level 0 only: the whole slice for compressed formats, one row otherwise. parse
    // ignores this field and derives sizes from the format.
    h.pitchOrLinearSize = compressed ? uint32_t(image.slicePitch(0)) : image.rowPitch(0);
    h.caps = DDSCAPS_TEXTURE;
    if (image.levels() > 1) {
        h.flags |= DDSD_MIPMAPCOUNT;
        h.caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    }
    h.mipMapCount = image.levels();
    if (image.type() == ImageType::Cube) {
        h.caps |= DDSCAPS_COMPLEX;
        h.caps2 = DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES;
    } else if (image.type() == ImageType::Volume) {
        h.flags |= DDSD_DEPTH;
        h.caps |= DDSCAPS_COMPLEX;
        h.caps2 = DDSCAPS2_VOLUME;
        h.depth = image.depth();
    }

    // The first change to out; the failures above leave it untouched. Whatever it held before is
    // replaced.
    out.resize(kDdsFileHeaderBytes + image.bytes().size());
    uint32_t words[kDdsHeaderSize / 4];
    std::memcpy(words, &h, sizeof h);
    // Low byte first, the reverse of readWord.
    auto put = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, kDdsMagic);
    // The 31 words follow the magic at offset 4; the last starts at 124 and ends at 128, where the
    // texels begin.
    for (uint32_t i = 0; i < kDdsHeaderSize / 4; ++i) put(4 + 4 * i, words[i]);
    std::memcpy(out.data() + kDdsFileHeaderBytes, image.bytes().data(), image.bytes().size());
    return true;
}

}  // namespace d3dximage
