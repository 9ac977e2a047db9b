// The presented frames kept as PNG files (PLATFORM_D3D9_FRAMES_DIR), encoded and written on a thread of their own
// so that the thread that presents goes on with the next frame.
#pragma once

#include <d3d9.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace d3d9 {

// A back buffer's bytes as presented, in its own format and row pitch, and the file they go to.
struct FramePicture {
    std::string path;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    UINT width = 0;
    UINT height = 0;
    UINT pitch = 0;
    std::vector<BYTE> bytes;
};

// The picture as 8-bit RGBA, top row first, opaque as the screen shows it.
std::vector<BYTE> framePictureRgba(const FramePicture& picture);
// Encodes the picture as PNG into its file; false when the file cannot be written.
bool writeFramePng(const FramePicture& picture);
// Writes one picture, false when it could not.
using FrameWrite = std::function<bool(const FramePicture&)>;
// Writes the picture, reporting on stderr a file that could not be written.
bool writeFrameReported(const FramePicture& picture, const FrameWrite& write = writeFramePng);

// Writes the pictures handed over one after another, in the order handed, on its own thread. At most `bound`
// pictures are held (the one being written counted): handing over another waits for the writer rather than drop a
// frame or hold ever more of them.
class FrameWriter {
public:
    explicit FrameWriter(size_t bound, FrameWrite write = writeFramePng);
    // Every picture handed over is written first.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    void hand(FramePicture picture);
    // Returns once every picture handed over so far is written (or has failed); lifts a hold.
    void drain();
    // While held, the writer writes nothing until drained or destroyed: what a test needs to see pictures wait.
    void hold();
    size_t bound() const { return bound_; }
    // How many times hand() found the writer full and waited.
    size_t fullWaits() const;

private:
    void run();

    const size_t bound_;
    const FrameWrite write_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FramePicture> waiting_;
    // Pictures handed over and not yet written, the one being written included.
    size_t held_ = 0;
    size_t fullWaits_ = 0;
    bool holding_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace d3d9
}  // namespace platform
