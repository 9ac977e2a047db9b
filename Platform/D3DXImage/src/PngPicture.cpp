/*
 * Loads a PNG file into a tightly packed 8-bit picture with red first and 3 or 4 channels, as the
 * caller asks. The file is read whole, identified by its content, decoded to an Image and then
 * rearranged texel by texel. Any failure gives a default PngPicture and a reason.
 */
#include "d3dximage/PngPicture.h"

#include <fstream>
#include <iterator>

#include "d3dximage/ImageCodec.h"

namespace d3dximage {
namespace {

PngPicture failed(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return PngPicture{};
}

}  // namespace

PngPicture readPng(const std::filesystem::path& path, int channels, std::string* error) {
    if (channels != 3 && channels != 4) return failed(error, "channels must be 3 or 4");
    std::ifstream in(path, std::ios::binary);
    if (!in) return failed(error, path.string() + ": cannot be opened");
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImageFileFormat format{};
    if (!detectImageFileFormat(bytes.data(), bytes.size(), format) || format != ImageFileFormat::PNG) {
        return failed(error, path.string() + ": not a PNG file");
    }
    Image image;
    // A local string lets the path be put in front of the decoder's message, and works when error
    // is null.
    std::string reason;
    if (!decodeImageFile(bytes.data(), bytes.size(), image, &reason)) {
        return failed(error, path.string() + ": " + reason);
    }
    // The reader gives grey as L8, grey and alpha as A8L8 (grey first), colour as B, G, R and alpha (0xFF without).
    size_t stored = 0;
    switch (image.format()) {
    case SurfaceFormat::L8: stored = 1; break;
    case SurfaceFormat::A8L8: stored = 2; break;
    case SurfaceFormat::X8R8G8B8:
    case SurfaceFormat::A8R8G8B8: stored = 4; break;
    default: return failed(error, path.string() + ": unexpected decoded format");
    }
    PngPicture picture;
    picture.width = static_cast<int>(image.width());
    picture.height = static_cast<int>(image.height());
    picture.channels = channels;
    // Rows carry no padding here, so out simply runs on while in restarts at each row's pitch.
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * static_cast<size_t>(channels));
    const uint8_t* level = image.levelData(0, 0);
    uint8_t* out = picture.pixels.data();
    for (uint32_t y = 0; y < image.height(); ++y) {
        const uint8_t* in = level + static_cast<size_t>(y) * image.rowPitch(0);
        for (uint32_t x = 0; x < image.width(); ++x, in += stored, out += channels) {
            if (stored <= 2) {
                out[0] = out[1] = out[2] = in[0];
                // Grey without alpha becomes opaque. With 3 channels alpha is dropped, not blended
                // into the colour.
                if (channels == 4) out[3] = stored == 2 ? in[1] : 0xFF;
            } else {
                // Swaps blue and red: the stored bytes 10 20 30 come out as 30 20 10.
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                if (channels == 4) out[3] = image.format() == SurfaceFormat::A8R8G8B8 ? in[3] : 0xFF;
            }
        }
    }
    return picture;
}

}  // namespace d3dximage
