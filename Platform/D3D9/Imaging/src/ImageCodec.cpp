#include "d3dximage/ImageCodec.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3dximage/DdsCodec.h"
#include "d3dximage/PixelConverter.h"
#include "d3dximage/TiffCodec.h"

namespace d3dximage {
namespace {

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

const char* fileFormatName(ImageFileFormat format) {
    switch (format) {
    case ImageFileFormat::BMP: return "BMP";
    case ImageFileFormat::JPG: return "JPEG";
    case ImageFileFormat::TGA: return "TGA";
    case ImageFileFormat::PNG: return "PNG";
    case ImageFileFormat::DDS: return "DDS";
    case ImageFileFormat::TIF: return "TIFF";
    }
    return "unknown";
}

bool startsWith(const uint8_t* p, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(p, magic, length) == 0;
}

SurfaceFormat formatForChannels(int channels) {
    switch (channels) {
    case 1: return SurfaceFormat::L8;
    case 2: return SurfaceFormat::A8L8;
    case 3: return SurfaceFormat::X8R8G8B8;
    default: return SurfaceFormat::A8R8G8B8;
    }
}

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

constexpr uint8_t kJpegHuffmanTables = 0xC4, kJpegQuantisationTables = 0xDB, kJpegStartOfScan = 0xDA;
constexpr size_t kJpegCodeLengths = 16;

// Walks a JPEG's marker segments from `at`, stepping over the entropy-coded
// bytes between them (inside which 0xFF is followed by a stuffed 0 or a
// restart marker) and over padding, as the decoder does. Each segment with a
// length goes to `visit` as its marker, where its content starts and where it
// ends, which may lie past the end of the file: the decoder reads a segment
// cut short as if zeros followed. `visit` returns false to stop the walk.
template <typename Visit>
void walkJpegSegments(const uint8_t* p, size_t size, size_t at, Visit&& visit) {
    constexpr uint8_t kMarker = 0xFF, kEndOfImage = 0xD9;
    while (at + 4 <= size) {
        if (p[at] != kMarker || p[at + 1] == kMarker) {
            ++at;
            continue;
        }
        const uint8_t marker = p[at + 1];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == kEndOfImage) break;
        const size_t length = be16(p + at + 2);
        if (length < 2) break;  // the decoder's own checks refuse it
        const size_t end = at + 2 + length;
        if (!visit(marker, at + 4, end) || end > size) break;
        at = end;
    }
}

// stb_image builds each Huffman table of a JPEG from the code counts the file
// gives, into tables of 256 codes, without checking that the counts stay
// within them: every table of every DHT segment, also those between the scans
// of a progressive file, must hold at most 256 codes and fit in its segment.
// `at` is where the segments start, after the start-of-image marker.
//
// Nor does it keep a record of which tables a file has defined: a baseline
// scan that names a Huffman table, or covers a component whose quantisation
// table, no segment before it defined decodes with whatever the decoder's
// memory held, and an unbuilt Huffman table sends its lookups far outside it.
// With `scans`, such a scan is refused too; a header alone names no scan.
// Table numbers above 3 the decoder refuses itself.
bool checkJpegTables(const uint8_t* p, size_t size, std::string* error, size_t at = 2, bool scans = false) {
    constexpr uint8_t kBaseline = 0xC0, kExtended = 0xC1;
    constexpr size_t kMaxCodes = 256, kTables = 4;
    auto byte = [&](size_t i) -> uint8_t { return i < size ? p[i] : 0; };
    bool huffman[2][kTables] = {};  // DC, AC
    bool quantisation[kTables] = {};
    std::vector<std::pair<uint8_t, uint8_t>> components;  // the frame's component ids and quantisation tables
    std::string problem;
    walkJpegSegments(p, size, at, [&](uint8_t marker, size_t next, size_t end) {
        if (marker == kJpegHuffmanTables) {
            while (next < end) {
                if (next + 1 + kJpegCodeLengths > end) {
                    problem = "JPEG: a Huffman table runs past the end of its segment";
                    return false;
                }
                const uint8_t kind = byte(next) >> 4, slot = byte(next) & 15;
                if (kind < 2 && slot < kTables) huffman[kind][slot] = true;
                size_t codes = 0;
                for (size_t i = 0; i < kJpegCodeLengths; ++i) codes += byte(next + 1 + i);
                if (codes > kMaxCodes) {
                    problem = "JPEG: a Huffman table has " + std::to_string(codes) + " codes, more than " +
                              std::to_string(kMaxCodes);
                    return false;
                }
                next += 1 + kJpegCodeLengths + codes;
                if (next > end) {
                    problem = "JPEG: a Huffman table runs past the end of its segment";
                    return false;
                }
            }
        } else if (!scans) {
            return true;
        } else if (marker == kJpegQuantisationTables) {
            while (next < end) {
                const uint8_t slot = byte(next) & 15;
                if (slot < kTables) quantisation[slot] = true;
                next += 1 + ((byte(next) >> 4) ? 128 : 64);
            }
        } else if (marker == kBaseline || marker == kExtended) {
            components.clear();
            const size_t count = byte(next + 5);
            for (size_t i = 0; i < count; ++i) components.emplace_back(byte(next + 6 + 3 * i), byte(next + 8 + 3 * i));
        } else if (marker == kJpegStartOfScan) {
            const size_t count = byte(next);
            for (size_t i = 0; i < count && problem.empty(); ++i) {
                const uint8_t id = byte(next + 1 + 2 * i), tables = byte(next + 2 + 2 * i);
                const uint8_t dc = tables >> 4, ac = tables & 15;
                if ((dc < kTables && !huffman[0][dc]) || (ac < kTables && !huffman[1][ac]))
                    problem = "JPEG: a scan uses a Huffman table that no segment before it defines";
                for (const auto& [component, slot] : components)
                    if (component == id && slot < kTables && !quantisation[slot])
                        problem = "JPEG: a scan covers a component whose quantisation table is not defined";
            }
        }
        return problem.empty();
    });
    return problem.empty() || fail(error, problem);
}

bool stbInfo(const void* data, size_t size, int& width, int& height, int& channels, std::string* error,
             ImageFileFormat format) {
    if (size > size_t(INT_MAX)) return fail(error, "image file too large");
    // The header reader builds the tables it meets before the frame header too.
    if (format == ImageFileFormat::JPG && !checkJpegTables(static_cast<const uint8_t*>(data), size, error))
        return false;
    if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), int(size), &width, &height, &channels))
        return fail(error, std::string(fileFormatName(format)) + ": " + stbi_failure_reason());
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxDimension || uint32_t(height) > kMaxDimension)
        return fail(error, std::string(fileFormatName(format)) + ": image size beyond the largest supported");
    return true;
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// stb_image decodes a cut-off file into a picture padded with zeros; a file
// whose structure does not fit in the buffer is refused before it gets there.
bool checkComplete(ImageFileFormat format, const uint8_t* p, size_t size, std::string* error) {
    const std::string name = fileFormatName(format);
    switch (format) {
    case ImageFileFormat::PNG: {
        size_t at = 8;
        while (at + 12 <= size) {
            const uint64_t length = be32(p + at);
            if (length > size - at - 12) break;
            if (std::memcmp(p + at + 4, "IEND", 4) == 0) return true;
            at += 12 + size_t(length);
        }
        return fail(error, name + ": file is cut short (no complete IEND chunk)");
    }
    case ImageFileFormat::JPG: {
        for (size_t at = 2; at + 1 < size; ++at)
            if (p[at] == 0xFF && p[at + 1] == 0xD9) return true;
        return fail(error, name + ": file is cut short (no end-of-image marker)");
    }
    case ImageFileFormat::BMP: {
        if (size < 34) return fail(error, name + ": header is cut short");
        const uint32_t offset = le32(p + 10);
        const uint32_t headerSize = le32(p + 14);
        if (headerSize < 40) return true;  // old OS/2 headers: left to the decoder's own checks
        const int64_t width = int32_t(le32(p + 18));
        const int64_t height = int32_t(le32(p + 22));
        const uint32_t bits = le16(p + 28);
        const uint32_t compression = le32(p + 30);
        if (compression != 0 && compression != 3) return true;
        const uint64_t rowBytes = ((uint64_t(width < 0 ? -width : width) * bits + 31) / 32) * 4;
        const uint64_t needed = uint64_t(offset) + rowBytes * uint64_t(height < 0 ? -height : height);
        if (needed > size) return fail(error, name + ": pixel rows run past the end of the file");
        return true;
    }
    case ImageFileFormat::TGA: {
        if (size < 18) return fail(error, name + ": header is cut short");
        const uint32_t idLength = p[0];
        const uint32_t mapType = p[1];
        const uint32_t imageType = p[2];
        const uint64_t mapBytes = mapType ? uint64_t(le16(p + 5)) * ((p[7] + 7u) / 8u) : 0;
        const uint64_t texels = uint64_t(le16(p + 12)) * le16(p + 14);
        const uint32_t texelBytes = (p[16] + 7u) / 8u;
        uint64_t at = 18 + idLength + mapBytes;
        if (imageType < 8) {
            if (at + texels * texelBytes > size) return fail(error, name + ": texels run past the end of the file");
            return true;
        }
        // Run-length packets: walk them until every texel is accounted for.
        for (uint64_t done = 0; done < texels;) {
            if (at >= size) return fail(error, name + ": run-length data is cut short");
            const uint32_t header = p[at++];
            const uint32_t count = (header & 0x7Fu) + 1;
            at += (header & 0x80u) ? texelBytes : uint64_t(count) * texelBytes;
            done += count;
        }
        if (at > size) return fail(error, name + ": run-length data is cut short");
        return true;
    }
    case ImageFileFormat::DDS:
    case ImageFileFormat::TIF: return true;
    }
    return true;
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool detectImageFileFormat(const void* data, size_t size, ImageFileFormat& format) {
    if (!data) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (startsWith(p, size, "DDS ", 4)) {
        format = ImageFileFormat::DDS;
    } else if (startsWith(p, size, "\x89PNG\r\n\x1a\n", 8)) {
        format = ImageFileFormat::PNG;
    } else if (startsWith(p, size, "\xFF\xD8\xFF", 3)) {
        format = ImageFileFormat::JPG;
    } else if (startsWith(p, size, "BM", 2)) {
        format = ImageFileFormat::BMP;
    } else if (startsWith(p, size, "II*\0", 4) || startsWith(p, size, "MM\0*", 4)) {
        format = ImageFileFormat::TIF;
    } else {
        // stb is built with these four types only, so a header it accepts here is a TGA. It reads a JPEG
        // start-of-image marker after any number of fill bytes, so such a file has its tables checked first.
        size_t start = 0;
        while (start < size && p[start] == 0xFF) ++start;
        if (start > 0 && start < size && p[start] == 0xD8 && !checkJpegTables(p, size, nullptr, start + 1))
            return false;
        int w, h, c;
        if (size > size_t(INT_MAX) || !stbi_info_from_memory(p, int(size), &w, &h, &c)) return false;
        format = ImageFileFormat::TGA;
    }
    return true;
}

bool getImageFileInfo(const void* data, size_t size, ImageInfo& info, std::string* error) {
    ImageFileFormat format;
    if (!detectImageFileFormat(data, size, format)) return fail(error, "not a PNG, JPEG, BMP, TGA, TIFF or DDS file");
    if (format == ImageFileFormat::DDS) return readDdsInfo(data, size, info, error);
    if (format == ImageFileFormat::TIF) return readTiffInfo(data, size, info, error);
    int width, height, channels;
    if (!stbInfo(data, size, width, height, channels, error, format)) return false;
    info = ImageInfo();
    info.width = uint32_t(width);
    info.height = uint32_t(height);
    info.format = formatForChannels(channels);
    info.fileFormat = format;
    return true;
}

// Whether a JPEG's frame header, found by walking its marker segments up to the scan, is progressive (SOF2):
// the decoder library overreads its buffers on damaged progressive scans, so such files are not handed to it.
// The walk steps over padding between segments as the decoder does, so padding cannot hide a progressive frame
// header from this check but not from the decoder.
static bool isProgressiveJpeg(const uint8_t* bytes, size_t size) {
    bool progressive = false;
    walkJpegSegments(bytes, size, 2, [&](uint8_t marker, size_t, size_t) {
        progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        return !progressive && marker != kJpegStartOfScan;
    });
    return progressive;
}

bool decodeImageFile(const void* data, size_t size, Image& image, std::string* error, uint32_t skipLevels) {
    ImageFileFormat format;
    if (!detectImageFileFormat(data, size, format)) return fail(error, "not a PNG, JPEG, BMP, TGA, TIFF or DDS file");
    if (format == ImageFileFormat::DDS) return readDds(data, size, image, error, skipLevels);
    if (format == ImageFileFormat::TIF) return readTiff(data, size, image, error);
    int width, height, channels;
    if (!stbInfo(data, size, width, height, channels, error, format)) return false;
    if (!checkComplete(format, static_cast<const uint8_t*>(data), size, error)) return false;
    if (format == ImageFileFormat::JPG && isProgressiveJpeg(static_cast<const uint8_t*>(data), size))
        return fail(error, "progressive JPEG files are not read; save it as a baseline JPEG");
    if (format == ImageFileFormat::JPG && !checkJpegTables(static_cast<const uint8_t*>(data), size, error, 2, true))
        return false;
    const int wanted = channels <= 2 ? channels : 4;
    int w = 0, h = 0, c = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), int(size), &w, &h, &c, wanted);
    if (!pixels) return fail(error, std::string(fileFormatName(format)) + ": " + stbi_failure_reason());
    Image decoded;
    const bool made =
        w == width && h == height &&
        decoded.create(ImageType::Texture, formatForChannels(channels), uint32_t(w), uint32_t(h), 1, 1, error);
    if (made) {
        uint8_t* out = decoded.levelData(0, 0);
        const size_t texels = size_t(w) * size_t(h);
        if (wanted == 4) {
            for (size_t i = 0; i < texels; ++i) {
                out[i * 4 + 0] = pixels[i * 4 + 2];
                out[i * 4 + 1] = pixels[i * 4 + 1];
                out[i * 4 + 2] = pixels[i * 4 + 0];
                out[i * 4 + 3] = channels == 4 ? pixels[i * 4 + 3] : 0xFF;
            }
        } else {
            std::memcpy(out, pixels, texels * size_t(wanted));
        }
    }
    stbi_image_free(pixels);
    if (!made) {
        if (w != width || h != height)
            return fail(error, std::string(fileFormatName(format)) + ": decoded size differs from the header");
        return false;
    }
    image = std::move(decoded);
    return true;
}

bool encodeImageFile(const Image& image, ImageFileFormat format, std::vector<uint8_t>& out, std::string* error) {
    if (image.empty()) return fail(error, "no image to write");
    if (format == ImageFileFormat::DDS) return writeDds(image, out, error);
    if (format != ImageFileFormat::PNG && format != ImageFileFormat::BMP && format != ImageFileFormat::TGA &&
        format != ImageFileFormat::JPG)
        return fail(error, "unknown image file format " + std::to_string(uint32_t(format)));

    const uint32_t width = image.width();
    const uint32_t height = image.height();
    std::vector<Color> texels;
    if (!decodeSurface(image.levelData(0, 0), image.rowPitch(0), image.format(), width, height, texels, error))
        return false;
    const SurfaceFormat f = image.format();
    const bool grey =
        f == SurfaceFormat::L8 || f == SurfaceFormat::A8L8 || f == SurfaceFormat::A4L4 || f == SurfaceFormat::L16;
    const bool alpha = hasAlphaChannel(f) && format != ImageFileFormat::JPG;
    const int channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
    std::vector<uint8_t> pixels(size_t(width) * height * size_t(channels));
    auto to8 = [](float v) { return uint8_t(!(v > 0.0f) ? 0 : v >= 1.0f ? 255 : int(v * 255.0f + 0.5f)); };
    for (size_t i = 0; i < texels.size(); ++i) {
        uint8_t* p = pixels.data() + i * size_t(channels);
        const Color& c = texels[i];
        if (grey) {
            *p++ = to8(c.r);
        } else {
            *p++ = to8(c.r);
            *p++ = to8(c.g);
            *p++ = to8(c.b);
        }
        if (alpha) *p = to8(c.a);
    }
    out.clear();
    const int w = int(width), h = int(height);
    int written = 0;
    switch (format) {
    case ImageFileFormat::PNG:
        written = stbi_write_png_to_func(appendBytes, &out, w, h, channels, pixels.data(), w * channels);
        break;
    case ImageFileFormat::BMP:
        written = stbi_write_bmp_to_func(appendBytes, &out, w, h, channels, pixels.data());
        break;
    case ImageFileFormat::TGA:
        written = stbi_write_tga_to_func(appendBytes, &out, w, h, channels, pixels.data());
        break;
    default: written = stbi_write_jpg_to_func(appendBytes, &out, w, h, channels, pixels.data(), 90); break;
    }
    if (!written) {
        out.clear();
        return fail(error, std::string(fileFormatName(format)) + ": writing failed");
    }
    return true;
}

}  // namespace d3dximage
