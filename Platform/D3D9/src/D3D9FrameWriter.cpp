#include "D3D9FrameWriter.h"

#include "D3D9Internal.h"

#include <stb/stb_image_write.h>
#include "win32/win32_thread.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace platform {
namespace d3d9 {

std::vector<BYTE> framePictureRgba(const FramePicture& picture) {
    const UINT width = picture.width, height = picture.height;
    std::vector<BYTE> rgba(static_cast<size_t>(width) * height * 4);
    const UINT bpp = formatBytesPerPixel(picture.format);
    if (picture.format == D3DFMT_A8R8G8B8 || picture.format == D3DFMT_X8R8G8B8) {
        // The back buffer's usual formats: blue, green, red in memory order, each byte as it is shown.
        for (UINT y = 0; y < height; ++y) {
            const BYTE* in = picture.bytes.data() + static_cast<size_t>(y) * picture.pitch;
            BYTE* out = rgba.data() + static_cast<size_t>(y) * width * 4;
            for (UINT x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 0xFF;
            }
        }
        return rgba;
    }
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            D3DCOLOR c = 0;
            readColor(picture.format, picture.bytes.data() + static_cast<size_t>(y) * picture.pitch + x * bpp, &c);
            BYTE* out = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            out[0] = static_cast<BYTE>(c >> 16);
            out[1] = static_cast<BYTE>(c >> 8);
            out[2] = static_cast<BYTE>(c);
            // A screen shows no alpha: what was presented is opaque, whatever the back buffer's alpha holds.
            out[3] = 0xFF;
        }
    }
    return rgba;
}

bool writeFramePng(const FramePicture& picture) {
    // One filter for every row (the row above subtracted) instead of the writer's trial of all five for each: less
    // work for each picture, and the run checks' reader (png_frames.py) undoes it a whole row at a time. Set once,
    // so that writers on several threads only ever read it afterwards.
    static std::once_flag rowFilter;
    std::call_once(rowFilter, [] { stbi_write_force_png_filter = 2; });
    const std::vector<BYTE> rgba = framePictureRgba(picture);
    return stbi_write_png(picture.path.c_str(), static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                          rgba.data(), static_cast<int>(picture.width * 4)) != 0;
}

bool writeFrameReported(const FramePicture& picture, const FrameWrite& write) {
    if (write(picture)) return true;
    std::fprintf(stderr, "D3D9 stand-in: cannot write %s\n", picture.path.c_str());
    return false;
}

FrameWriter::FrameWriter(size_t bound, FrameWrite write)
    : bound_(std::max<size_t>(1, bound)), write_(std::move(write)), thread_([this] { run(); }) {}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The thread empties the queue before it ends.
    thread_.join();
}

void FrameWriter::hand(FramePicture picture) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_ >= bound_) {
        ++fullWaits_;
        changed_.wait(lock, [this] { return held_ < bound_; });
    }
    waiting_.push_back(std::move(picture));
    ++held_;
    changed_.notify_all();
}

void FrameWriter::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    holding_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return held_ == 0; });
}

void FrameWriter::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
}

size_t FrameWriter::fullWaits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fullWaits_;
}

void FrameWriter::run() {
    // Named, so that a profile of the game tells its time from the presenting thread's.
    setThreadName(0xFFFFFFFFu, "frame writer");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (!waiting_.empty() && !holding_); });
        if (waiting_.empty()) return;
        FramePicture picture = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        writeFrameReported(picture, write_);
        // The picture's bytes go before the producer may hand over another.
        picture = FramePicture();
        lock.lock();
        --held_;
        changed_.notify_all();
    }
}

}  // namespace d3d9
}  // namespace platform
