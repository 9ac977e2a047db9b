// Feeds arbitrary bytes to the DDS reader and, when it accepts them, to the
// converter and the writer, whose output must read back the same.
#include <d3dximage/DdsCodec.h>
#include <d3dximage/PixelConverter.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace d3dximage;
    ImageInfo info;
    const bool known = readDdsInfo(data, size, info);
    Image image;
    const uint32_t skip = size ? data[size - 1] % 4 : 0;
    const bool read = readDds(data, size, image, nullptr, skip);
    if (known != read) std::abort();
    if (!read) return 0;
    if (image.levels() + std::min(skip, info.levels - 1) != info.levels) std::abort();

    std::vector<uint8_t> file;
    if (!writeDds(image, file)) std::abort();
    Image again;
    if (!readDds(file.data(), file.size(), again) || again.bytes() != image.bytes()) std::abort();

    // Decoding is bounded by the input: every level's bytes lie inside it.
    Image argb;
    convertImage(image, SurfaceFormat::A8R8G8B8, argb);
    return 0;
}
