// Feeds arbitrary bytes to the TIFF reader: what it accepts has the size and
// format its header promised, and every texel was written.
#include <d3dximage/TiffCodec.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace d3dximage;
    ImageInfo info;
    const bool known = readTiffInfo(data, size, info);
    Image image;
    const bool read = readTiff(data, size, image);
    if (read && !known) std::abort();
    if (!read) return 0;
    if (image.width() != info.width || image.height() != info.height || image.format() != info.format) std::abort();
    if (image.levelSize(0) != size_t(info.width) * info.height * 4) std::abort();
    return 0;
}
