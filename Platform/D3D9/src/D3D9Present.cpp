#include "D3D9Internal.h"

#include "D3D9FrameWriter.h"

#include <platform_settings.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace platform {
namespace d3d9 {

// With PLATFORM_D3D9_FRAMES_DIR set, every Nth presented back buffer
// (PLATFORM_D3D9_FRAMES_EVERY, 1 by default) is written there as
// frame_<present number>.png, opaque as the screen shows it. With
// PLATFORM_D3D9_FRAMES_QUEUE at N > 0 the back buffer's bytes are copied and
// a thread of the device encodes and writes them, holding at most N frames;
// at 0 (the default) Present returns once the file is written, for callers
// that read it straight after.
void DeviceImpl::writeFrameImage() {
    const std::string folder = setting("D3D9_FRAMES_DIR");
    if (folder.empty() || !backBuffer_) return;
    const int every = std::max(1, settingInt("D3D9_FRAMES_EVERY", 1));
    if (presents_ % static_cast<UINT>(every) != 0) return;
    FramePicture picture;
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06u.png", presents_);
    picture.path = folder;
    if (picture.path.back() != '/') picture.path += '/';
    picture.path += name;
    picture.format = backBuffer_->format;
    picture.width = backBuffer_->width;
    picture.height = backBuffer_->height;
    picture.pitch = backBuffer_->pitch();
    // The frame as presented: read here, whatever is drawn next.
    const TexelBytes& bytes = backBuffer_->bytes();
    picture.bytes.assign(bytes.begin(), bytes.end());
    const int queue = settingInt("D3D9_FRAMES_QUEUE", 0);
    if (queue > 0) {
        if (!frameWriter_) frameWriter_ = std::make_unique<FrameWriter>(static_cast<size_t>(queue));
        frameWriter_->hand(std::move(picture));
        return;
    }
    // Frames handed over before stay ahead of this one.
    if (frameWriter_) frameWriter_->drain();
    writeFrameReported(picture);
}

}  // namespace d3d9
}  // namespace platform
