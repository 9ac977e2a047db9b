// The sound stand-in's way to an audio device that asks for samples on a thread of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform::fmod {
// The samples on their way to the device: the mixer adds at the game's pace, the device's own thread takes
// at its pace. Playing starts (and after running dry starts again) only once a cushion is held, so the jitter
// of the game's frames is not heard; each time it runs dry the cushion grows, up to kMaxCushionFrames.
class DeviceRing {
public:
    static constexpr size_t kMinCushionFrames = 6144;     // 128 ms: a few slow frames of a software-drawn window
    static constexpr size_t kMaxCushionFrames = 24000;    // 500 ms
    static constexpr size_t kCapacityFrames = 48000 * 8;  // past it the oldest go: a device that stopped taking

    // Called on the mixer's thread.
    void add(const float* interleaved, size_t frames);
    // Called on the device's thread: fills frames (silence where nothing is held or the cushion builds).
    void take(float* interleaved, size_t frames);
    // Called on the mixer's thread at the end: what is held plays out without waiting for a cushion.
    void finish();
    size_t heldFrames() const;
    size_t cushionFrames() const;
    // Frames of silence played because the ring ran dry after it had started, and how often that happened.
    size_t silentFrames() const { return silent_frames_.load(); }
    size_t dryRuns() const { return dry_runs_.load(); }

private:
    mutable std::mutex lock_;
    std::vector<float> samples_ = std::vector<float>(kCapacityFrames * 2);
    bool finishing_ = false;
    size_t read_ = 0;  // in frames
    size_t held_ = 0;
    size_t cushion_ = kMinCushionFrames;
    bool playing_ = false;
    bool started_ = false;
    std::atomic<size_t> silent_frames_{0};
    std::atomic<size_t> dry_runs_{0};
};

}  // namespace platform::fmod
