// What the terrain's drawing techniques may ask of the terrain's texture
// cache. The techniques run while a frame is played back (on the render
// thread when it runs) and the cache lives on the main thread, so they only
// raise requests here; the terrain meets them on the main thread at its next
// frame and publishes whether it holds a cache. A release raised in the same
// frame as a make wins: that frame was drawn without the cache.
#pragma once

#include <atomic>
#include <cstdint>

class TerrainTextureCacheRequests {
public:
    // What the forward and deferred batch techniques ask for.
    static constexpr unsigned kForwardSlots = 150;
    static constexpr unsigned kDeferredSlots = 100;
    static constexpr unsigned kColorSize = 512;
    static constexpr unsigned kHeightSize = 128;
    // Each size is kept in 16 bits.
    static constexpr unsigned kLargestValue = 0xFFFF;

    struct CacheSize {
        unsigned count = 0;
        unsigned color_size = 0;
        unsigned height_size = 0;
        bool use_parent = false;
    };
    enum class Request { None, Make, Release };

    virtual ~TerrainTextureCacheRequests() = default;

    // The requests of the current terrain; null when it keeps no texture cache.
    static TerrainTextureCacheRequests* ofCurrentTerrain();

    bool hasTextureCache() const { return has_cache_.load(std::memory_order_acquire); }
    // The first make request of a frame decides the sizes; sizes of 0 or
    // above kLargestValue are refused, logged. False when refused.
    bool requestTextureCache(unsigned count, unsigned colorSize, unsigned heightSize, bool useParent);
    void requestTextureCacheRelease() { release_.store(true, std::memory_order_release); }
    bool isMakeRequested() const { return make_.load(std::memory_order_acquire) != 0; }
    bool isReleaseRequested() const { return release_.load(std::memory_order_acquire); }

protected:
    // Main thread: takes the pending requests, the release first.
    Request takeTextureCacheRequest(CacheSize& size);
    void publishTextureCache(bool held) { has_cache_.store(held, std::memory_order_release); }

private:
    // count, colour size, height size in 16 bits each, the parent flag, and bit 63 set while a request stands.
    std::atomic<uint64_t> make_{0};
    std::atomic<bool> release_{false};
    std::atomic<bool> has_cache_{false};
};
