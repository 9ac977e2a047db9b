#include "D3D9Internal.h"

#include <platform_settings.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <vector>

namespace platform {
namespace d3d9 {

// With PLATFORM_D3D9_FRAMES_DIR set, every Nth presented back buffer
// (PLATFORM_D3D9_FRAMES_EVERY, 1 by default) is written there as
// frame_<present number>.png, opaque as the screen shows it.
void DeviceImpl::writeFrameImage() {
    const std::string folder = setting("D3D9_FRAMES_DIR");
    if (folder.empty() || !backBuffer_) return;
    const int every = std::max(1, settingInt("D3D9_FRAMES_EVERY", 1));
    if (presents_ % static_cast<UINT>(every) != 0) return;
    const UINT width = backBuffer_->width, height = backBuffer_->height;
    std::vector<BYTE> rgba(static_cast<size_t>(width) * height * 4);
    const UINT bpp = formatBytesPerPixel(backBuffer_->format);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            D3DCOLOR c = 0;
            readColor(backBuffer_->format,
                      backBuffer_->bytes().data() + static_cast<size_t>(y) * backBuffer_->pitch() + x * bpp, &c);
            BYTE* out = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            out[0] = static_cast<BYTE>(c >> 16);
            out[1] = static_cast<BYTE>(c >> 8);
            out[2] = static_cast<BYTE>(c);
            // A screen shows no alpha: what was presented is opaque, whatever the back buffer's alpha holds.
            out[3] = 0xFF;
        }
    }
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06u.png", presents_);
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += name;
    // One filter for every row (the row above subtracted) instead of the writer's trial of all five for each: less
    // work for each picture, and the run checks' reader (png_frames.py) undoes it a whole row at a time.
    stbi_write_force_png_filter = 2;
    if (!stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                        static_cast<int>(width * 4))) {
        std::fprintf(stderr, "D3D9 stand-in: cannot write %s\n", path.c_str());
    }
}

}  // namespace d3d9
}  // namespace platform
