/*
 * Converts texels between surface formats, with the float Color as the meeting point: a source is
 * decoded to Color and encoded again in the target format. Formats whose channels are bit fields
 * of one word are driven by a table, the other uncompressed ones by a pair of switches, and block
 * formats pass through 8-bit RGBA buffers. Rows build up to surfaces and surfaces to whole images,
 * and equal formats are copied without decoding. Callers supply pitches in bytes, while Color
 * arrays are tightly packed.
 */
#include "d3dximage/PixelConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3dximage/BlockCompression.h"
#include "d3dximage/HalfFloat.h"

namespace d3dximage {
namespace {

using F = SurfaceFormat;

bool pixelConverterFail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The largest code maps to exactly 1, for instance 31 with 5 bits. bits must lie between 1 and 31,
// because a 32-bit shift is undefined.
float unorm(uint32_t value, uint32_t bits) { return float(value) / float((1u << bits) - 1u); }

// Rounds to the nearest code: 0.5 gives 128 with 8 bits (127.5 + 0.5) and 16 with 5 bits.
// Out-of-range input returns early, so the float to integer cast cannot overflow.
uint32_t toUnorm(float value, uint32_t bits) {
    const float top = float((1u << bits) - 1u);
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value >= 1.0f) return uint32_t(top);
    return uint32_t(value * top + 0.5f);
}

// Two's complement has one more negative code than positive, so -128 / 127 would fall just below
// -1; the maximum makes -128 and -127 both read as -1.
float snorm(int32_t value, uint32_t bits) {
    const float top = float((1 << (bits - 1)) - 1);
    return std::max(float(value) / top, -1.0f);
}

// Returns the two's complement code in the low bits. With 8 bits -1 becomes -127, stored as 0x81,
// and the code -128 is never produced.
uint32_t toSnorm(float value, uint32_t bits) {
    const float top = float((1 << (bits - 1)) - 1);
    // Needed ahead of the clamp, which passes NaN through; lround has no defined result for it.
    if (std::isnan(value)) value = 0.0f;
    value = std::clamp(value, -1.0f, 1.0f);
    const int32_t v = int32_t(std::lround(value * top));
    return uint32_t(v) & ((bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1u));
}

// Flipping the sign bit and subtracting it extends the sign without a branch. With 16 bits, 0xFFFF
// becomes 0x7FFF and then -1, while 0x7FFF comes back unchanged.
int32_t signExtend(uint32_t value, uint32_t bits) {
    const uint32_t sign = 1u << (bits - 1);
    return int32_t((value ^ sign) - sign);
}

// Rec. 709 weights. They add up to 1, so a grey colour keeps its value when stored in a luminance
// format.
float luminance(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Assembling the word from bytes fixes little-endian order on any host and needs no alignment of
// p.
uint16_t load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void store16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
// memcpy avoids alignment and aliasing trouble, but unlike load32 it takes the bytes in the host's
// order.
float loadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void storeFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// Packed formats read as fields of a little-endian word: {shift, bits} per channel, bits 0 = absent.
struct Field {
    uint8_t shift;
    uint8_t bits;
};
// bytes is the size of the texel in memory, and shifts count from the lowest bit of the word those
// bytes form.
struct PackedLayout {
    F format;
    uint8_t bytes;
    Field r, g, b, a;
};
// Fields are listed as r, g, b, a whatever the order in the format's name. For R5G6B5 red is {11,
// 5}, so pure red is 0xF800, stored as the bytes 00 F8.
constexpr PackedLayout kPacked[] = {
    {F::A8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}},
    {F::X8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {0, 0}},
    {F::A8B8G8R8, 4, {0, 8}, {8, 8}, {16, 8}, {24, 8}},
    {F::X8B8G8R8, 4, {0, 8}, {8, 8}, {16, 8}, {0, 0}},
    {F::R8G8B8, 3, {16, 8}, {8, 8}, {0, 8}, {0, 0}},
    {F::R5G6B5, 2, {11, 5}, {5, 6}, {0, 5}, {0, 0}},
    {F::X1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {0, 0}},
    {F::A1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {15, 1}},
    {F::A4R4G4B4, 2, {8, 4}, {4, 4}, {0, 4}, {12, 4}},
    {F::X4R4G4B4, 2, {8, 4}, {4, 4}, {0, 4}, {0, 0}},
    {F::R3G3B2, 1, {5, 3}, {2, 3}, {0, 2}, {0, 0}},
    {F::A8R3G3B2, 2, {5, 3}, {2, 3}, {0, 2}, {8, 8}},
    {F::A2B10G10R10, 4, {0, 10}, {10, 10}, {20, 10}, {30, 2}},
    {F::A2R10G10B10, 4, {20, 10}, {10, 10}, {0, 10}, {30, 2}},
};

// Null means that the texel has to go through decodePlainTexel or encodePlainTexel.
const PackedLayout* packedLayout(F format) {
    for (const PackedLayout& layout : kPacked)
        if (layout.format == format) return &layout;
    return nullptr;
}

// Reads byte by byte because a texel may be 3 bytes long; a 32-bit load would run past the last
// texel of a row.
uint32_t loadWord(const uint8_t* p, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void storeWord(uint8_t* p, uint32_t bytes, uint32_t v) {
    for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A field of 0 bits yields an empty mask. The 32-bit case is separate because shifting by the full
// width is undefined.
uint32_t fieldMask(Field f) { return f.bits == 32 ? 0xFFFFFFFFu : ((1u << f.bits) - 1u) << f.shift; }

Color decodePacked(const PackedLayout& l, const uint8_t* p) {
    const uint32_t v = loadWord(p, l.bytes);
    // An absent channel takes the given default: 0 for colour and 1 for alpha, so formats without
    // alpha decode as opaque.
    auto get = [v](Field f, float absent) {
        return f.bits ? unorm((v >> f.shift) & ((1u << f.bits) - 1u), f.bits) : absent;
    };
    return {get(l.r, 0.0f), get(l.g, 0.0f), get(l.b, 0.0f), get(l.a, 1.0f)};
}

// Gathers the channel codes in v and the bits they own in used, so that the remaining bits can be
// told apart afterwards.
void encodePacked(const PackedLayout& l, const Color& c, uint8_t* p) {
    uint32_t v = 0;
    uint32_t used = 0;
    auto put = [&](Field f, float value) {
        if (!f.bits) return;
        v |= toUnorm(value, f.bits) << f.shift;
        used |= fieldMask(f);
    };
    put(l.r, c.r);
    put(l.g, c.g);
    put(l.b, c.b);
    put(l.a, c.a);
    const uint32_t all = l.bytes == 4 ? 0xFFFFFFFFu : ((1u << (8 * l.bytes)) - 1u);
    // Bits that belong to no channel are set to 1. Pure red in X8R8G8B8 is therefore stored as
    // 0xFFFF0000, which also reads as opaque when taken as A8R8G8B8.
    v |= all & ~used;
    storeWord(p, l.bytes, v);
}

// A texel of a format without a packed layout.
bool decodePlainTexel(F format, const uint8_t* p, Color& c) {
    // Channels the format lacks get fixed values: A8 has black colour, luminance is repeated in r,
    // g and b with alpha 1 if none is stored, and the one- and two-channel formats fill the rest
    // with 1.
    switch (format) {
    case F::A8: c = {0.0f, 0.0f, 0.0f, unorm(p[0], 8)}; return true;
    case F::L8: {
        const float l = unorm(p[0], 8);
        c = {l, l, l, 1.0f};
        return true;
    }
    case F::A8L8: {
        const float l = unorm(p[0], 8);
        c = {l, l, l, unorm(p[1], 8)};
        return true;
    }
    case F::A4L4: {
        const float l = unorm(p[0] & 0xFu, 4);
        c = {l, l, l, unorm(p[0] >> 4, 4)};
        return true;
    }
    case F::L16: {
        const float l = unorm(load16(p), 16);
        c = {l, l, l, 1.0f};
        return true;
    }
    case F::G16R16: {
        const uint32_t v = load32(p);
        c = {unorm(v & 0xFFFFu, 16), unorm(v >> 16, 16), 1.0f, 1.0f};
        return true;
    }
    case F::A16B16G16R16:
        c = {unorm(load16(p), 16), unorm(load16(p + 2), 16), unorm(load16(p + 4), 16), unorm(load16(p + 6), 16)};
        return true;
    // The int8_t cast makes the byte signed before it widens; the 16-bit formats use signExtend
    // for the same purpose.
    case F::V8U8: c = {snorm(int8_t(p[0]), 8), snorm(int8_t(p[1]), 8), 1.0f, 1.0f}; return true;
    case F::Q8W8V8U8:
        c = {snorm(int8_t(p[0]), 8), snorm(int8_t(p[1]), 8), snorm(int8_t(p[2]), 8), snorm(int8_t(p[3]), 8)};
        return true;
    case F::V16U16:
        c = {snorm(signExtend(load16(p), 16), 16), snorm(signExtend(load16(p + 2), 16), 16), 1.0f, 1.0f};
        return true;
    case F::Q16W16V16U16:
        c = {snorm(signExtend(load16(p), 16), 16), snorm(signExtend(load16(p + 2), 16), 16),
             snorm(signExtend(load16(p + 4), 16), 16), snorm(signExtend(load16(p + 6), 16), 16)};
        return true;
    case F::R16F: c = {halfToFloat(load16(p)), 1.0f, 1.0f, 1.0f}; return true;
    case F::G16R16F: c = {halfToFloat(load16(p)), halfToFloat(load16(p + 2)), 1.0f, 1.0f}; return true;
    case F::A16B16G16R16F:
        c = {halfToFloat(load16(p)), halfToFloat(load16(p + 2)), halfToFloat(load16(p + 4)),
             halfToFloat(load16(p + 6))};
        return true;
    case F::R32F: c = {loadFloat(p), 1.0f, 1.0f, 1.0f}; return true;
    case F::G32R32F: c = {loadFloat(p), loadFloat(p + 4), 1.0f, 1.0f}; return true;
    case F::A32B32G32R32F: c = {loadFloat(p), loadFloat(p + 4), loadFloat(p + 8), loadFloat(p + 12)}; return true;
    default: return false;
    }
}

// Covers the same formats as decodePlainTexel, and a new format has to be added to both. Channels
// without storage are dropped, and luminance formats store a weighted sum of r, g and b.
bool encodePlainTexel(F format, const Color& c, uint8_t* p) {
    switch (format) {
    case F::A8: p[0] = uint8_t(toUnorm(c.a, 8)); return true;
    case F::L8: p[0] = uint8_t(toUnorm(luminance(c), 8)); return true;
    case F::A8L8:
        p[0] = uint8_t(toUnorm(luminance(c), 8));
        p[1] = uint8_t(toUnorm(c.a, 8));
        return true;
    // Luminance takes the low four bits and alpha the high four, so white with alpha 0 is 0x0F.
    case F::A4L4: p[0] = uint8_t(toUnorm(luminance(c), 4) | (toUnorm(c.a, 4) << 4)); return true;
    case F::L16: store16(p, toUnorm(luminance(c), 16)); return true;
    case F::G16R16: store32(p, toUnorm(c.r, 16) | (toUnorm(c.g, 16) << 16)); return true;
    case F::A16B16G16R16:
        store16(p, toUnorm(c.r, 16));
        store16(p + 2, toUnorm(c.g, 16));
        store16(p + 4, toUnorm(c.b, 16));
        store16(p + 6, toUnorm(c.a, 16));
        return true;
    case F::V8U8:
        p[0] = uint8_t(toSnorm(c.r, 8));
        p[1] = uint8_t(toSnorm(c.g, 8));
        return true;
    case F::Q8W8V8U8:
        p[0] = uint8_t(toSnorm(c.r, 8));
        p[1] = uint8_t(toSnorm(c.g, 8));
        p[2] = uint8_t(toSnorm(c.b, 8));
        p[3] = uint8_t(toSnorm(c.a, 8));
        return true;
    case F::V16U16:
        store16(p, toSnorm(c.r, 16));
        store16(p + 2, toSnorm(c.g, 16));
        return true;
    case F::Q16W16V16U16:
        store16(p, toSnorm(c.r, 16));
        store16(p + 2, toSnorm(c.g, 16));
        store16(p + 4, toSnorm(c.b, 16));
        store16(p + 6, toSnorm(c.a, 16));
        return true;
    // The float formats skip the 0 to 1 clamp of toUnorm, so negative values and values above 1
    // can be stored.
    case F::R16F: store16(p, floatToHalf(c.r)); return true;
    case F::G16R16F:
        store16(p, floatToHalf(c.r));
        store16(p + 2, floatToHalf(c.g));
        return true;
    case F::A16B16G16R16F:
        store16(p, floatToHalf(c.r));
        store16(p + 2, floatToHalf(c.g));
        store16(p + 4, floatToHalf(c.b));
        store16(p + 6, floatToHalf(c.a));
        return true;
    case F::R32F: storeFloat(p, c.r); return true;
    case F::G32R32F:
        storeFloat(p, c.r);
        storeFloat(p + 4, c.g);
        return true;
    case F::A32B32G32R32F:
        storeFloat(p, c.r);
        storeFloat(p + 4, c.g);
        storeFloat(p + 8, c.b);
        storeFloat(p + 12, c.a);
        return true;
    default: return false;
    }
}

std::string cannotConvert(F format) { return std::string("cannot convert texels of ") + formatName(format); }

}  // namespace

// The packed layout of a row is looked up once, not for each of its texels.
bool decodeRow(SurfaceFormat format, const uint8_t* src, uint32_t count, Color* out) {
    // A block format has no separate bytes for a single texel, so it cannot be read by rows;
    // decodeSurface handles it as a whole.
    if (isBlockCompressed(format) || !isConvertible(format)) return false;
    const uint32_t bytes = bitsPerPixel(format) / 8;
    if (const PackedLayout* l = packedLayout(format)) {
        for (uint32_t i = 0; i < count; ++i) out[i] = decodePacked(*l, src + size_t(i) * bytes);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!decodePlainTexel(format, src + size_t(i) * bytes, out[i])) return false;
    return true;
}

// dst needs room for count texels of the format. Bytes beyond them are not touched, so row padding
// keeps its contents.
bool encodeRow(SurfaceFormat format, const Color* in, uint32_t count, uint8_t* dst) {
    if (isBlockCompressed(format) || !isConvertible(format)) return false;
    const uint32_t bytes = bitsPerPixel(format) / 8;
    if (const PackedLayout* l = packedLayout(format)) {
        for (uint32_t i = 0; i < count; ++i) encodePacked(*l, in[i], dst + size_t(i) * bytes);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!encodePlainTexel(format, in[i], dst + size_t(i) * bytes)) return false;
    return true;
}

// Sizes out to width * height texels without padding, whereas source rows lie srcPitch bytes
// apart. For block formats the pitch is handed on to decompressBlocks.
bool decodeSurface(const void* src, uint32_t srcPitch, SurfaceFormat format, uint32_t width, uint32_t height,
                   std::vector<Color>& out, std::string* error) {
    if (!isConvertible(format)) return pixelConverterFail(error, cannotConvert(format));
    out.resize(size_t(width) * height);
    const auto* in = static_cast<const uint8_t*>(src);
    if (isBlockCompressed(format)) {
        // Block formats are unpacked to 8 bits per channel first, which limits the precision of
        // the resulting Color values.
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        if (!decompressBlocks(src, srcPitch, format, width, height, rgba.data(), width * 4, error)) return false;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {unorm(rgba[i * 4], 8), unorm(rgba[i * 4 + 1], 8), unorm(rgba[i * 4 + 2], 8),
                      unorm(rgba[i * 4 + 3], 8)};
        return true;
    }
    for (uint32_t y = 0; y < height; ++y)
        if (!decodeRow(format, in + size_t(y) * srcPitch, width, out.data() + size_t(y) * width))
            return pixelConverterFail(error, cannotConvert(format));
    return true;
}

bool encodeSurface(const Color* in, uint32_t width, uint32_t height, SurfaceFormat format, void* dst, uint32_t dstPitch,
                   std::string* error) {
    if (!isConvertible(format)) return pixelConverterFail(error, cannotConvert(format));
    auto* out = static_cast<uint8_t*>(dst);
    if (isBlockCompressed(format)) {
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            rgba[i * 4] = uint8_t(toUnorm(in[i].r, 8));
            rgba[i * 4 + 1] = uint8_t(toUnorm(in[i].g, 8));
            rgba[i * 4 + 2] = uint8_t(toUnorm(in[i].b, 8));
            rgba[i * 4 + 3] = uint8_t(toUnorm(in[i].a, 8));
        }
        return compressBlocks(rgba.data(), width * 4, width, height, format, dst, dstPitch, error);
    }
    for (uint32_t y = 0; y < height; ++y)
        if (!encodeRow(format, in + size_t(y) * width, width, out + size_t(y) * dstPitch))
            return pixelConverterFail(error, cannotConvert(format));
    return true;
}

// An empty area succeeds before the formats are even looked at. Otherwise equal formats are copied
// and different ones go through a full Color buffer.
bool convertSurface(const void* src, uint32_t srcPitch, SurfaceFormat srcFormat, void* dst, uint32_t dstPitch,
                    SurfaceFormat dstFormat, uint32_t width, uint32_t height, std::string* error) {
    if (width == 0 || height == 0) return true;
    // Needs only a known format, not a convertible one, so data that cannot be decoded can still
    // be copied. src and dst must not overlap, as memcpy requires.
    if (srcFormat == dstFormat && isKnownFormat(srcFormat)) {
        const uint32_t row = rowPitch(srcFormat, width);
        // The loop counts stored rows as rowCount gives them, since in a block format one stored
        // row covers several texel rows.
        const uint32_t rows = rowCount(srcFormat, height);
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(dst) + size_t(y) * dstPitch,
                        static_cast<const uint8_t*>(src) + size_t(y) * srcPitch, row);
        return true;
    }
    // Both formats are checked before any decoding, so an unsupported target costs no work and
    // leaves dst untouched.
    if (!isConvertible(srcFormat)) return pixelConverterFail(error, cannotConvert(srcFormat));
    if (!isConvertible(dstFormat)) return pixelConverterFail(error, cannotConvert(dstFormat));
    std::vector<Color> texels;
    if (!decodeSurface(src, srcPitch, srcFormat, width, height, texels, error)) return false;
    return encodeSurface(texels.data(), width, height, dstFormat, dst, dstPitch, error);
}

// Converts slice by slice because the two formats can differ in row and slice pitch. dst is
// replaced only after everything has succeeded, so it may be the same object as src.
bool convertImage(const Image& src, SurfaceFormat dstFormat, Image& dst, std::string* error) {
    if (src.empty()) return pixelConverterFail(error, "no image to convert");
    Image out;
    if (!out.create(src.type(), dstFormat, src.width(), src.height(), src.depth(), src.levels(), error)) return false;
    for (uint32_t face = 0; face < src.faces(); ++face)
        for (uint32_t level = 0; level < src.levels(); ++level)
            for (uint32_t slice = 0; slice < src.levelDepth(level); ++slice)
                if (!convertSurface(src.levelData(face, level) + slice * src.slicePitch(level), src.rowPitch(level),
                                    src.format(), out.levelData(face, level) + slice * out.slicePitch(level),
                                    out.rowPitch(level), dstFormat, src.levelWidth(level), src.levelHeight(level),
                                    error))
                    return false;
    dst = std::move(out);
    return true;
}

}  // namespace d3dximage
