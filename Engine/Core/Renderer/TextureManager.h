// The graphics engine's list of managed textures, with the count and bytes of
// the loaded ones that its frame step sums up for the performance display.
#pragma once

#include <atomic>

#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/ManagedTexture2.h"

class TextureManager : public ThreadSafePointerQueue<ref_ptr<ManagedTexture2>> {
public:
    TextureManager() = default;
    ~TextureManager() override;

    // Once a frame: counts the listed textures that are loaded and sums their bytes.
    void updateStatistics();
    int getLoadedCount() const { return loaded_count_.load(); }
    unsigned getLoadedMemory() const { return loaded_memory_.load(); }

private:
    std::atomic<int> loaded_count_{0};
    std::atomic<unsigned> loaded_memory_{0};
};
