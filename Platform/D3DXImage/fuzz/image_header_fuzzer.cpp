// Feeds arbitrary bytes to the image header reader and, when the header
// declares a picture small enough to decode here, to the decoder: a header
// that is refused says why, a file that decodes agrees with its header on
// the size and format, and a file the header reader refuses never decodes.
#include <d3dximage/ImageCodec.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Texels decoded at most, so an input cannot make the run about memory.
constexpr uint64_t kMaxDecodedTexels = uint64_t(1) << 20;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace d3dximage;
    ImageInfo info;
    std::string error;
    const bool known = getImageFileInfo(data, size, info, &error);
    if (!known) check(!error.empty());
    if (known) {
        check(info.width > 0 && info.height > 0 && info.width <= kMaxDimension && info.height <= kMaxDimension);
        if (uint64_t(info.width) * info.height * info.depth > kMaxDecodedTexels) return 0;
    }
    Image image;
    const bool decoded = decodeImageFile(data, size, image, &error);
    if (!decoded) return 0;
    check(known);
    check(image.width() == info.width && image.height() == info.height);
    // DDS and TIFF keep their own formats; the others take the one their header names.
    if (info.fileFormat != ImageFileFormat::DDS && info.fileFormat != ImageFileFormat::TIF)
        check(image.format() == info.format);
    return 0;
}
