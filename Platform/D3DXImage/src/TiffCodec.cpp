#include "d3dximage/TiffCodec.h"

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace d3dximage {
namespace {

bool tiffCodecFail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// libtiff reads through these callbacks from a buffer it never writes.
struct MemoryFile {
    const uint8_t* data;
    toff_t size;
    toff_t at;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t count) {
    MemoryFile* f = static_cast<MemoryFile*>(handle);
    if (count < 0 || f->at >= f->size) return 0;
    const toff_t left = f->size - f->at;
    const toff_t n = toff_t(count) < left ? toff_t(count) : left;
    std::memcpy(buffer, f->data + f->at, size_t(n));
    f->at += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile* f = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = f->at;
    if (whence == SEEK_END) base = f->size;
    // Offsets arrive unsigned; a negative step wraps, and a position past the
    // end only makes later reads return nothing.
    f->at = base + offset;
    return f->at;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
// The buffer is offered as the file's mapping: libtiff reads some layouts
// (tiles among them) correctly only from a mapped file. It never writes a
// mapping opened for reading.
int mapProc(thandle_t handle, void** base, toff_t* size) {
    MemoryFile* f = static_cast<MemoryFile*>(handle);
    *base = const_cast<uint8_t*>(f->data);
    *size = f->size;
    return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}

// libtiff reports to stderr unless told otherwise; the reasons come back
// through the error text instead. Its handlers are process-wide.
void silenceLibtiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

class TiffReader {
public:
    TiffReader(const void* data, size_t size) : file_{static_cast<const uint8_t*>(data), toff_t(size), 0} {
        silenceLibtiff();
        tiff_ = TIFFClientOpen("memory", "r", &file_, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                               unmapProc);
    }
    ~TiffReader() {
        if (tiff_) TIFFClose(tiff_);
    }
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    TIFF* get() const { return tiff_; }

private:
    MemoryFile file_;
    TIFF* tiff_ = nullptr;
};

// Scanlines and libtiff's own buffers are sized by what a pixel declares; more
// than any real image carries is refused before anything is allocated for it.
constexpr uint16_t kMaxSamplesPerPixel = 16;
constexpr uint16_t kMaxBitsPerSample = 32;

bool describe(TIFF* tiff, ImageInfo& info, std::string* error) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return tiffCodecFail(error, "TIFF: no image size");
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension)
        return tiffCodecFail(error, "TIFF: image size beyond the largest supported");
    uint16_t samples = 0, bits = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    if (samples > kMaxSamplesPerPixel) return tiffCodecFail(error, "TIFF: more samples per pixel than supported");
    if (bits > kMaxBitsPerSample) return tiffCodecFail(error, "TIFF: more bits per sample than supported");
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    bool alpha = false;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes)) {
        for (uint16_t i = 0; i < extraCount; ++i)
            if (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA || extraTypes[i] == EXTRASAMPLE_UNASSALPHA ||
                extraTypes[i] == EXTRASAMPLE_UNSPECIFIED)
                alpha = true;
    }
    info = ImageInfo();
    info.width = width;
    info.height = height;
    info.format = alpha ? SurfaceFormat::A8R8G8B8 : SurfaceFormat::X8R8G8B8;
    info.fileFormat = ImageFileFormat::TIF;
    return true;
}

}  // namespace

bool readTiffInfo(const void* data, size_t size, ImageInfo& info, std::string* error) {
    if (!data || size == 0) return tiffCodecFail(error, "TIFF: no data");
    TiffReader reader(data, size);
    if (!reader.get()) return tiffCodecFail(error, "TIFF: not a readable file");
    return describe(reader.get(), info, error);
}

namespace {

// libtiff hands 16-bit samples over in the machine's byte order.
uint8_t eightBits(const uint8_t* sample, uint16_t bits) {
    if (bits == 8) return sample[0];
    uint16_t v;
    std::memcpy(&v, sample, sizeof v);
    return uint8_t((v * 255u + 32767u) / 65535u);
}

// Strips of 8- or 16-bit grey or RGB samples, read as stored: the RGBA
// interface of libtiff would premultiply an unassociated alpha.
bool readPlainSamples(TIFF* tiff, const ImageInfo& info, Image& decoded, bool& handled, std::string* error) {
    handled = false;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return true;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const uint16_t colourSamples = grey ? 1 : 3;
    const bool alpha = info.format == SurfaceFormat::A8R8G8B8;
    if (TIFFIsTiled(tiff) || planar != PLANARCONFIG_CONTIG || (bits != 8 && bits != 16) ||
        (!grey && photometric != PHOTOMETRIC_RGB) || samples < colourSamples + (alpha ? 1 : 0)) {
        return true;
    }
    handled = true;
    const tmsize_t lineBytes = TIFFScanlineSize(tiff);
    const size_t bytesPerSample = bits / 8u;
    if (lineBytes <= 0 || size_t(lineBytes) < size_t(info.width) * samples * bytesPerSample)
        return tiffCodecFail(error, "TIFF: scanline size does not match the image");
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    for (uint32_t y = 0; y < info.height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0)
            return tiffCodecFail(error, "TIFF: the image data cannot be decoded");
        uint8_t* out = decoded.levelData(0, 0) + size_t(y) * info.width * 4;
        for (uint32_t x = 0; x < info.width; ++x) {
            const uint8_t* px = line.data() + size_t(x) * samples * bytesPerSample;
            auto sample = [&](uint16_t i) { return eightBits(px + i * bytesPerSample, bits); };
            uint8_t r, g, b;
            if (grey) {
                r = g = b = photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - sample(0)) : sample(0);
            } else {
                r = sample(0);
                g = sample(1);
                b = sample(2);
            }
            out[x * 4 + 0] = b;
            out[x * 4 + 1] = g;
            out[x * 4 + 2] = r;
            out[x * 4 + 3] = alpha ? sample(colourSamples) : 0xFF;
        }
    }
    return true;
}

}  // namespace

bool readTiff(const void* data, size_t size, Image& image, std::string* error) {
    if (!data || size == 0) return tiffCodecFail(error, "TIFF: no data");
    TiffReader reader(data, size);
    if (!reader.get()) return tiffCodecFail(error, "TIFF: not a readable file");
    ImageInfo info;
    if (!describe(reader.get(), info, error)) return false;
    Image decoded;
    if (!decoded.create(ImageType::Texture, info.format, info.width, info.height, 1, 1, error)) return false;
    bool handled = false;
    if (!readPlainSamples(reader.get(), info, decoded, handled, error)) return false;
    if (!handled) {
        char reason[1024] = {};
        if (!TIFFRGBAImageOK(reader.get(), reason)) return tiffCodecFail(error, std::string("TIFF: ") + reason);
        // libtiff's packed pixels are decoded straight into the image and turned into its byte order in place,
        // so a large image is held once, not twice.
        uint8_t* out = decoded.levelData(0, 0);
        auto* raster = reinterpret_cast<uint32_t*>(out);
        if (!TIFFReadRGBAImageOriented(reader.get(), info.width, info.height, raster, ORIENTATION_TOPLEFT, 0))
            return tiffCodecFail(error, "TIFF: the image data cannot be decoded");
        const bool alpha = info.format == SurfaceFormat::A8R8G8B8;
        const size_t pixels = size_t(info.width) * info.height;
        for (size_t i = 0; i < pixels; ++i) {
            uint32_t p;
            std::memcpy(&p, out + i * 4, sizeof p);
            out[i * 4 + 0] = uint8_t(TIFFGetB(p));
            out[i * 4 + 1] = uint8_t(TIFFGetG(p));
            out[i * 4 + 2] = uint8_t(TIFFGetR(p));
            out[i * 4 + 3] = alpha ? uint8_t(TIFFGetA(p)) : 0xFF;
        }
    }
    image = std::move(decoded);
    return true;
}

}  // namespace d3dximage
