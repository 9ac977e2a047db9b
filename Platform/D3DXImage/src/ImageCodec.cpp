/*
 * Recognises image files in memory by their leading bytes, reports their size and format, decodes
 * them into an Image and encodes an Image back to file bytes. PNG and JPEG are read through libpng
 * and libjpeg, BMP and TGA through stb_image, while DDS and TIFF go to their own codecs. For the
 * formats read here, the header is read and its size checked before any texel is decoded, and the
 * caller's image is replaced only once decoding has succeeded. Functions report failure by
 * returning false, with a text in error where one is given.
 */
#include "d3dximage/ImageCodec.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3dximage/DdsCodec.h"
#include "d3dximage/PixelConverter.h"
#include "d3dximage/TiffCodec.h"

// libjpeg's header needs <cstdio> before it.
#include <jpeglib.h>
// Its warning codes.
#include <jerror.h>
#include <png.h>

namespace d3dximage {
namespace {

bool imageCodecFail(std::string* error, const std::string& text) {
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

// The length is passed separately because the TIFF signatures contain a zero byte, which would end
// a C string early.
bool startsWith(const uint8_t* p, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(p, magic, length) == 0;
}

// Three channels map to a format with four bytes per texel, so readers must supply a filler byte
// for colour without alpha.
SurfaceFormat formatForChannels(int channels) {
    switch (channels) {
    case 1: return SurfaceFormat::L8;
    case 2: return SurfaceFormat::A8L8;
    case 3: return SurfaceFormat::X8R8G8B8;
    default: return SurfaceFormat::A8R8G8B8;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// PNG through libpng and JPEG through libjpeg(-turbo): files from outside (a player's or a modder's textures) are
// checked by the libraries that read them. Both report errors by longjmp, so each reader keeps its state in a
// plain struct and creates no object with a destructor between its setjmp and the library calls.
// ---------------------------------------------------------------------------------------------------------------

constexpr size_t kLibraryMessage = 200;

// The same object serves as libpng's error pointer and its read pointer. It must outlive the png
// struct, and at never exceeds size.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t at;
    std::jmp_buf jump;
    char message[kLibraryMessage];
};

void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with the bytes left, rather than adding count to at, cannot overflow, and the
    // subtraction cannot wrap because at stays within size.
    if (count > source->size - source->at) png_error(png, "file is cut short");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

// libpng requires that its error handler does not return. The text is copied into the source, cut
// to the buffer's length if need be, because the reader reports it after the jump.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", message);
    std::longjmp(source->jump, 1);
}

// Warnings (an ancillary chunk's bad checksum, an unknown chunk) leave the picture whole.
void pngWarning(png_structp, png_const_charp) {}

// The channels a PNG decodes to, which the surface format follows: grey, grey and alpha, colour, colour and alpha
// (a transparency chunk counts as alpha).
int pngChannels(png_structp png, png_infop info) {
    // A palette type has the colour bit set, so a palette picture counts as 3 channels, or 4 with
    // a transparency chunk. This matches what png_set_expand yields later.
    const int type = png_get_color_type(png, info);
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    const bool colour = (type & PNG_COLOR_MASK_COLOR) != 0;
    return (colour ? 3 : 1) + (alpha ? 1 : 0);
}

// Reads the header (and with `image`, the texels) of a PNG file. Texels: grey as L8, grey and alpha as A8L8, colour
// as B, G, R and alpha (0xFF without one); 16-bit channels keep their high byte, and no gamma is applied, as stb did.
bool imageCodecReadPng(const void* data, size_t size, int& width, int& height, int& channels, Image* image,
                       std::string* error) {
    PngSource source{static_cast<const uint8_t*>(data), size, 0, {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngError, pngWarning);
    if (!png) return imageCodecFail(error, "PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    Image decoded;
    std::string problem;
    bool ok = false;
    if (setjmp(source.jump) == 0) {
        // The check waits until here because png_error leaves through the jump buffer, which
        // setjmp has only now filled.
        if (!info) png_error(png, "out of memory");
        // With these limits set before the header is read, libpng itself raises an error for a
        // picture wider or taller than kMaxDimension.
        png_set_user_limits(png, kMaxDimension, kMaxDimension);
        png_set_read_fn(png, &source, pngRead);
        png_read_info(png, info);
        width = int(png_get_image_width(png, info));
        height = int(png_get_image_height(png, info));
        channels = pngChannels(png, info);
        if (image) {
            // Expansion turns palette entries into colour, widens grey of fewer than 8 bits to 8
            // and turns a transparency chunk into alpha. After it and the 16-bit reduction, every
            // channel takes one byte.
            png_set_expand(png);
            png_set_strip_16(png);
            if (channels >= 3) {
                png_set_bgr(png);
                if (channels == 3) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            }
            png_set_interlace_handling(png);
            // Applies the transformations requested above to the info struct. It has to come after
            // them and before the row size is queried, or png_get_rowbytes would still describe
            // the file's own layout.
            png_read_update_info(png, info);
            const size_t stored = channels <= 2 ? size_t(channels) : 4;
            // libpng writes this many bytes through each row pointer, so the number must agree
            // with the surface: a colour picture 100 texels wide needs 400.
            if (png_get_rowbytes(png, info) != size_t(width) * stored) png_error(png, "unexpected row layout");
            if (!decoded.create(ImageType::Texture, formatForChannels(channels), uint32_t(width), uint32_t(height), 1,
                                1, &problem))
                png_error(png, "the picture cannot be made");
            rows.resize(size_t(height));
            // The row pointers lead straight into the new image, so no second copy is made. An
            // interlaced file is decoded over these same rows in several passes.
            for (size_t y = 0; y < rows.size(); ++y) rows[y] = decoded.levelData(0, 0) + y * decoded.rowPitch(0);
            png_read_image(png, rows.data());
            // The rest of the file up to its end chunk must be there too.
            png_read_end(png, nullptr);
        }
        // Set only after the last library call that can jump, so arriving here by longjmp leaves
        // it false.
        ok = true;
    }
    // Both the normal and the error path pass through here. The info pointer is null if its
    // allocation failed, hence the test.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    // A text in problem comes from Image::create and says more than the general message passed to
    // png_error, so it is preferred.
    if (!ok) return imageCodecFail(error, problem.empty() ? std::string("PNG: ") + source.message : problem);
    if (image) *image = std::move(decoded);
    return true;
}

// manager has to stay the first member: libjpeg hands back a pointer to it, and jpegError casts
// that pointer to the whole struct to reach the jump buffer and message.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[kLibraryMessage];
};

[[noreturn]] void jpegError(j_common_ptr jpeg) {
    auto* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    char text[JMSG_LENGTH_MAX];
    // Must run before the jump, since it builds the text from the message code and parameters held
    // in the error manager.
    jpeg->err->format_message(jpeg, text);
    std::snprintf(errors->message, sizeof errors->message, "%s", text);
    std::longjmp(errors->jump, 1);
}

// A warning means damaged data the decoder would paper over (a cut file ends in grey, a bad code in a smear), so it
// refuses the file; bytes between segments (padding some writers leave) are the one warning let pass.
void jpegMessage(j_common_ptr jpeg, int level) {
    // Negative levels are warnings; levels of zero and up are trace messages, which are dropped
    // silently.
    if (level < 0 && jpeg->err->msg_code != JWRN_EXTRANEOUS_DATA) jpegError(jpeg);
}

// The most memory the decoder may take for its own buffers (a progressive file keeps all its coefficients).
constexpr long kJpegMemory = 1L << 30;

// Reads the header (and with `image`, the texels) of a JPEG file, baseline or progressive: grey as L8, colour as
// B, G, R and 0xFF. CMYK files are refused.
bool readJpeg(const void* data, size_t size, int& width, int& height, int& channels, Image* image, std::string* error) {
    // jpeg_mem_src takes an unsigned long, which has 32 bits on Windows even in 64-bit programs,
    // so a larger size would be cut by the cast below.
    if (size > size_t(ULONG_MAX)) return imageCodecFail(error, "JPEG: image file too large");
    // Zeroed so that jpeg_destroy_decompress finds a null memory manager, and does nothing with
    // it, if jpeg_create_decompress fails before setting one up.
    jpeg_decompress_struct jpeg{};
    JpegErrors errors{};
    // The error manager is installed before the decompressor is created, because creation can
    // already report errors. jpeg_std_error fills in default handlers, so the two replacements
    // must follow it.
    jpeg.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegError;
    errors.manager.emit_message = jpegMessage;
    Image decoded;
    std::string problem;
    bool ok = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&jpeg);
        jpeg.mem->max_memory_to_use = kJpegMemory;
        jpeg_mem_src(&jpeg, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
        jpeg_read_header(&jpeg, TRUE);
        width = int(jpeg.image_width);
        height = int(jpeg.image_height);
        // This refusal does not come from libjpeg, so the message is filled in by hand before
        // taking the same jump that jpegError uses.
        if (jpeg.num_components == 4 || jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK) {
            std::snprintf(errors.message, sizeof errors.message, "CMYK files are not read; save it as RGB");
            std::longjmp(errors.jump, 1);
        }
        channels = jpeg.num_components == 1 ? 1 : 3;
        // A size outside the limits skips decoding without an error here; decoded then stays
        // empty, and the test after cleanup turns that into a failure.
        if (image && width > 0 && height > 0 && uint32_t(width) <= kMaxDimension && uint32_t(height) <= kMaxDimension) {
            // The output colour space has to be chosen between these two calls: jpeg_read_header
            // sets a default that would replace an earlier choice, and jpeg_start_decompress fixes
            // the output layout.
            jpeg.out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGRX;
            jpeg_start_decompress(&jpeg);
            const size_t stored = channels == 1 ? 1 : 4;
            // The scanline calls below write output_width times output_components bytes into each
            // image row, so both must match what the image is created with.
            if (jpeg.output_width != uint32_t(width) || jpeg.output_height != uint32_t(height) ||
                size_t(jpeg.output_components) != stored) {
                std::snprintf(errors.message, sizeof errors.message, "decoded size differs from the header");
                std::longjmp(errors.jump, 1);
            }
            if (!decoded.create(ImageType::Texture, formatForChannels(channels), uint32_t(width), uint32_t(height), 1,
                                1, &problem))
                std::longjmp(errors.jump, 1);
            while (jpeg.output_scanline < jpeg.output_height) {
                // output_scanline is advanced by jpeg_read_scanlines itself, so it serves as both
                // loop counter and row index.
                JSAMPROW row = decoded.levelData(0, 0) + size_t(jpeg.output_scanline) * decoded.rowPitch(0);
                jpeg_read_scanlines(&jpeg, &row, 1);
            }
            // Reads on to the end-of-image marker: a file cut after its last scan is refused too.
            jpeg_finish_decompress(&jpeg);
        }
        ok = true;
    }
    // Reached after success and after a jump alike; it releases all memory the decompressor holds,
    // including that of an unfinished decode.
    jpeg_destroy_decompress(&jpeg);
    if (!ok) return imageCodecFail(error, problem.empty() ? std::string("JPEG: ") + errors.message : problem);
    if (image && decoded.empty()) return imageCodecFail(error, "JPEG: image size beyond the largest supported");
    if (image) *image = std::move(decoded);
    return true;
}

// The header of a PNG or JPEG file, its size within what the layer takes.
bool libraryInfo(const void* data, size_t size, int& width, int& height, int& channels, std::string* error,
                 ImageFileFormat format, Image* image = nullptr) {
    // The file is read twice when texels are wanted. This first pass gets a null image and stops
    // after the header, so an oversized picture is refused before memory is taken for its texels;
    // the second starts again from the first byte.
    const bool read = format == ImageFileFormat::PNG
                          ? imageCodecReadPng(data, size, width, height, channels, nullptr, error)
                          : readJpeg(data, size, width, height, channels, nullptr, error);
    if (!read) return false;
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxDimension || uint32_t(height) > kMaxDimension)
        return imageCodecFail(error, std::string(fileFormatName(format)) + ": image size beyond the largest supported");
    if (!image) return true;
    return format == ImageFileFormat::PNG ? imageCodecReadPng(data, size, width, height, channels, image, error)
                                          : readJpeg(data, size, width, height, channels, image, error);
}

bool stbInfo(const void* data, size_t size, int& width, int& height, int& channels, std::string* error,
             ImageFileFormat format) {
    // stb_image takes the length as an int, so a larger size could not be passed on intact.
    if (size > size_t(INT_MAX)) return imageCodecFail(error, "image file too large");
    if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), int(size), &width, &height, &channels))
        return imageCodecFail(error, std::string(fileFormatName(format)) + ": " + stbi_failure_reason());
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxDimension || uint32_t(height) > kMaxDimension)
        return imageCodecFail(error, std::string(fileFormatName(format)) + ": image size beyond the largest supported");
    return true;
}

// Assembling the value byte by byte works at any alignment and on any byte order. Widening before
// the shift keeps the top byte out of a signed int's sign bit.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// stb_image decodes a cut-off BMP or TGA file into a picture padded with zeros; a file whose structure does not
// fit in the buffer is refused before it gets there. (libpng and libjpeg refuse cut files of their own.)
bool checkComplete(ImageFileFormat format, const uint8_t* p, size_t size, std::string* error) {
    const std::string name = fileFormatName(format);
    switch (format) {
    case ImageFileFormat::BMP: {
        // The furthest field read below is four bytes at offset 30, so 34 bytes are the least
        // these reads need.
        if (size < 34) return imageCodecFail(error, name + ": header is cut short");
        const uint32_t offset = le32(p + 10);
        const uint32_t headerSize = le32(p + 14);
        if (headerSize < 40) return true;  // old OS/2 headers: left to the decoder's own checks
        // Both sizes are read as signed and widened to 64 bits, since a BMP stores rows from the
        // top down when its height is negative. Negating the wider value cannot overflow, even for
        // the smallest 32-bit number.
        const int64_t width = int32_t(le32(p + 18));
        const int64_t height = int32_t(le32(p + 22));
        const uint32_t bits = le16(p + 28);
        const uint32_t compression = le32(p + 30);
        // The size formula below holds only for rows of a fixed length, so other compression
        // values are left to the decoder.
        if (compression != 0 && compression != 3) return true;
        // BMP rows are padded to a multiple of four bytes: 5 texels of 24 bits make 120 bits,
        // which round up to four 32-bit words, or 16 bytes.
        const uint64_t rowBytes = ((uint64_t(width < 0 ? -width : width) * bits + 31) / 32) * 4;
        const uint64_t needed = uint64_t(offset) + rowBytes * uint64_t(height < 0 ? -height : height);
        if (needed > size) return imageCodecFail(error, name + ": pixel rows run past the end of the file");
        return true;
    }
    case ImageFileFormat::TGA: {
        if (size < 18) return imageCodecFail(error, name + ": header is cut short");
        const uint32_t idLength = p[0];
        const uint32_t mapType = p[1];
        const uint32_t imageType = p[2];
        // Colour map entries are rounded up to whole bytes, so 256 entries of 15 bits take 512
        // bytes. With a map type of zero the length field is ignored.
        const uint64_t mapBytes = mapType ? uint64_t(le16(p + 5)) * ((p[7] + 7u) / 8u) : 0;
        const uint64_t texels = uint64_t(le16(p + 12)) * le16(p + 14);
        const uint32_t texelBytes = (p[16] + 7u) / 8u;
        uint64_t at = 18 + idLength + mapBytes;
        if (imageType < 8) {
            if (at + texels * texelBytes > size)
                return imageCodecFail(error, name + ": texels run past the end of the file");
            return true;
        }
        // Run-length packets: walk them until every texel is accounted for.
        for (uint64_t done = 0; done < texels;) {
            if (at >= size) return imageCodecFail(error, name + ": run-length data is cut short");
            const uint32_t header = p[at++];
            const uint32_t count = (header & 0x7Fu) + 1;
            // A run packet stores one texel and a raw packet stores count of them. With 3-byte
            // texels, header 0x83 covers 4 texels in 3 bytes, while 0x03 covers 4 texels in 12.
            at += (header & 0x80u) ? texelBytes : uint64_t(count) * texelBytes;
            done += count;
        }
        // The check inside the loop looks only at the start of a packet, so the end of the last
        // one is tested here.
        if (at > size) return imageCodecFail(error, name + ": run-length data is cut short");
        return true;
    }
    case ImageFileFormat::PNG:
    case ImageFileFormat::JPG:
    case ImageFileFormat::DDS:
    case ImageFileFormat::TIF: return true;
    }
    return true;
}

// The stb writers call this repeatedly with consecutive pieces of the file. It only appends, so
// the vector has to be empty before writing starts.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// Writes format only when it returns true. The formats with a signature are tested first, because
// a TGA file has none at its start and can be recognised only by trying to parse its header.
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
        // stb reads only BMP and TGA files, and the BMP signature is taken above, so a header it accepts here is
        // a TGA.
        int w, h, c;
        if (size > size_t(INT_MAX) || !stbi_info_from_memory(p, int(size), &w, &h, &c)) return false;
        format = ImageFileFormat::TGA;
    }
    return true;
}

bool getImageFileInfo(const void* data, size_t size, ImageInfo& info, std::string* error) {
    ImageFileFormat format;
    if (!detectImageFileFormat(data, size, format))
        return imageCodecFail(error, "not a PNG, JPEG, BMP, TGA, TIFF or DDS file");
    if (format == ImageFileFormat::DDS) return readDdsInfo(data, size, info, error);
    if (format == ImageFileFormat::TIF) return readTiffInfo(data, size, info, error);
    int width = 0, height = 0, channels = 0;
    const bool library = format == ImageFileFormat::PNG || format == ImageFileFormat::JPG;
    if (library ? !libraryInfo(data, size, width, height, channels, error, format)
                : !stbInfo(data, size, width, height, channels, error, format))
        return false;
    // Resets the whole struct first, so fields not set below hold their defaults rather than
    // values from an earlier file.
    info = ImageInfo();
    info.width = uint32_t(width);
    info.height = uint32_t(height);
    info.format = formatForChannels(channels);
    info.fileFormat = format;
    return true;
}

// skipLevels reaches only the DDS reader; for the other formats it has no effect.
bool decodeImageFile(const void* data, size_t size, Image& image, std::string* error, uint32_t skipLevels) {
    ImageFileFormat format;
    if (!detectImageFileFormat(data, size, format))
        return imageCodecFail(error, "not a PNG, JPEG, BMP, TGA, TIFF or DDS file");
    if (format == ImageFileFormat::DDS) return readDds(data, size, image, error, skipLevels);
    if (format == ImageFileFormat::TIF) return readTiff(data, size, image, error);
    int width = 0, height = 0, channels = 0;
    if (format == ImageFileFormat::PNG || format == ImageFileFormat::JPG)
        return libraryInfo(data, size, width, height, channels, error, format, &image);
    if (!stbInfo(data, size, width, height, channels, error, format)) return false;
    // Must precede the stb decode, which would otherwise return a zero-padded picture for a file
    // that ends early.
    if (!checkComplete(format, static_cast<const uint8_t*>(data), size, error)) return false;
    // Three channels are requested as four, so colour pictures with and without alpha share one
    // loop with a fixed four-byte step.
    const int wanted = channels <= 2 ? channels : 4;
    int w = 0, h = 0, c = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), int(size), &w, &h, &c, wanted);
    if (!pixels) return imageCodecFail(error, std::string(fileFormatName(format)) + ": " + stbi_failure_reason());
    Image decoded;
    // If the sizes differ, create is not called and error is still unset, which is why the failure
    // branch below compares the sizes again to choose its message.
    const bool made =
        w == width && h == height &&
        decoded.create(ImageType::Texture, formatForChannels(channels), uint32_t(w), uint32_t(h), 1, 1, error);
    if (made) {
        uint8_t* out = decoded.levelData(0, 0);
        const size_t texels = size_t(w) * size_t(h);
        if (wanted == 4) {
            for (size_t i = 0; i < texels; ++i) {
                // stb delivers R, G, B, A, while the surface stores B, G, R, A. The texel 10, 20,
                // 30 without alpha becomes 30, 20, 10, 255.
                out[i * 4 + 0] = pixels[i * 4 + 2];
                out[i * 4 + 1] = pixels[i * 4 + 1];
                out[i * 4 + 2] = pixels[i * 4 + 0];
                out[i * 4 + 3] = channels == 4 ? pixels[i * 4 + 3] : 0xFF;
            }
        } else {
            // Grey channels already have the surface's order, so one copy suffices. It relies on
            // rows following each other without padding.
            std::memcpy(out, pixels, texels * size_t(wanted));
        }
    }
    // Freed before the result is examined, so both the failing and the successful return have
    // released the stb buffer.
    stbi_image_free(pixels);
    if (!made) {
        if (w != width || h != height)
            return imageCodecFail(error,
                                  std::string(fileFormatName(format)) + ": decoded size differs from the header");
        return false;
    }
    image = std::move(decoded);
    return true;
}

// DDS receives the whole image; the other formats receive only level 0 of face 0. TIFF is not
// among the formats written and fails as unknown.
bool encodeImageFile(const Image& image, ImageFileFormat format, std::vector<uint8_t>& out, std::string* error) {
    if (image.empty()) return imageCodecFail(error, "no image to write");
    if (format == ImageFileFormat::DDS) return writeDds(image, out, error);
    if (format != ImageFileFormat::PNG && format != ImageFileFormat::BMP && format != ImageFileFormat::TGA &&
        format != ImageFileFormat::JPG)
        return imageCodecFail(error, "unknown image file format " + std::to_string(uint32_t(format)));

    const uint32_t width = image.width();
    const uint32_t height = image.height();
    std::vector<Color> texels;
    if (!decodeSurface(image.levelData(0, 0), image.rowPitch(0), image.format(), width, height, texels, error))
        return false;
    const SurfaceFormat f = image.format();
    const bool grey =
        f == SurfaceFormat::L8 || f == SurfaceFormat::A8L8 || f == SurfaceFormat::A4L4 || f == SurfaceFormat::L16;
    // JPEG has no alpha channel, so alpha is dropped for it. An A8L8 image thus gives two channels
    // as PNG but one as JPEG.
    const bool alpha = hasAlphaChannel(f) && format != ImageFileFormat::JPG;
    const int channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
    std::vector<uint8_t> pixels(size_t(width) * height * size_t(channels));
    // The negated comparison also sends NaN to 0, since converting NaN to an integer is undefined.
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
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
    // Cleared only now, so a failed surface decode above leaves the caller's bytes untouched.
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
    // Only JPEG can arrive here, as the check near the top has refused the remaining formats. The
    // last argument is the JPEG quality, on a scale up to 100.
    default: written = stbi_write_jpg_to_func(appendBytes, &out, w, h, channels, pixels.data(), 90); break;
    }
    if (!written) {
        // A writer may have appended some bytes before failing, so the partial file is thrown
        // away.
        out.clear();
        return imageCodecFail(error, std::string(fileFormatName(format)) + ": writing failed");
    }
    return true;
}

}  // namespace d3dximage
