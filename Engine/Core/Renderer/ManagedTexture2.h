// The streamed texture handle that drawing code holds instead of a plain
// texture: the memory manager streams its texture in through its re-loader
// and out again, and while it has no texture of its own it shows a small
// fallback image.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "FileIO/TextureReLoader.h"
#include "Kernel/CriticalSection.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"
#include "Renderer/TextureStreamedBuilder.h"

class ManagedTexture2 : public MemoryManageable {
public:
    // Streaming priorities below this are the requests' own; higher ones are
    // set by hand and left alone.
    static constexpr int kStreamedPriorityEnd = 50;
    static constexpr int kDefaultSizeLimit = 4096;

    ManagedTexture2();
    // A texture that is there from the start, with nothing to stream.
    explicit ManagedTexture2(ref_ptr<Texture> texture);
    ManagedTexture2(const ManagedTexture2&) = delete;
    ManagedTexture2& operator=(const ManagedTexture2&) = delete;

    // Takes over the re-loader; a previous one is deleted.
    void setReLoader(TextureReLoader* reLoader);
    TextureReLoader* getReLoader() const { return loader; }

    // Drawing code asks for the texture every frame it uses it; the answer is
    // the streamed texture once loaded, the fallback until then (either may be
    // empty). A copy: the streaming threads may replace or drop the texture
    // while the caller draws with it.
    ref_ptr<Texture> requestTexture(float priority);
    ref_ptr<Texture> getTexture() const { return heldTexture(); }
    void setManagedTexture(ref_ptr<Texture> texture_);
    void clearTexture() { storeTexture(ref_ptr<Texture>()); }
    ref_ptr<Texture> getFallbackTexture() const { return heldFallback(); }
    void setFallbackTexture(ref_ptr<Texture> texture_) { storeFallback(texture_); }
    // The fallback: the cooked thumbnail of that name (at most 32 x 32), none
    // for an empty name; the default texture without a re-loader or when the
    // thumbnail gives no texture.
    void loadFallbackTexture(const std::string& name);
    // A permanent texture is not streamed: it asks to stay loaded, and its
    // priority stays what was set here.
    void setPermanent(bool on, int priority);
    bool isPermanent() const { return permanent.load(std::memory_order_acquire); }
    // Loads now on the calling thread, which must be allowed to use the device.
    void loadBlocking();
    bool hasFailed() const { return failed.load(std::memory_order_acquire); }
    // The renderer's frame number at the last request above the threshold.
    unsigned getLastRequestFrame() const { return last_request_frame.load(); }
    int getSizeLimit() const { return size_limit.load(std::memory_order_acquire); }
    // The largest size the next streamed load is built for (handed to the
    // re-loader's builder); 0 gives back the default limit. A texture that is
    // loaded already keeps its size until it is streamed in again.
    void setSizeCap(uint32_t cap);
    // The last reference goes to the renderer's release queue, so the texture
    // is deleted on the rendering side; with no renderer it is deleted at once.
    bool customReferencedDelete() const override;

    int getCurrentMemorySize() const override { return memorySize(); }
    bool needStreamThreadUpdate() override { return needsFill(); }
    bool contextWork() override { return contextUpdate(); }
    bool streamWork() override { return streamUpdate(); }
    void idleWork() override { idleUpdate(); }
    bool startLoad() override { return startLoading(); }
    bool unload() override { return unloadTexture(); }
    LoadState getWantedState() override { return getRequestedState(); }

    // Process-wide counters for the performance display: live managed
    // textures, and the textures requested within the last two frames with
    // their bytes, summed by idle updates until reset once a frame.
    static int getLiveCount() { return live_count_.load(); }
    static int getUsedTextureCount() { return used_count_.load(); }
    static unsigned getUsedTextureMemory() { return used_memory_.load(); }
    static void resetUsedTextureStatistics();
    // Textures that idle updates unloaded wait here, so that their release
    // happens on the rendering side once per frame.
    static unsigned getDeferredReleaseCount() { return deferredRelease().size(); }
    static void releaseDeferredTextures();

protected:
    ~ManagedTexture2() override;

private:
    int memorySize() const;
    bool needsFill();
    bool contextUpdate();
    bool streamUpdate();
    void idleUpdate();
    bool startLoading();
    bool unloadTexture();
    LoadState getRequestedState();
    void initialize(ref_ptr<Texture> texture_);
    // True for the texture the managed texture streamed in; the default
    // texture counts as none of its own.
    bool holdsOwnTexture() const;
    ref_ptr<Texture> heldTexture() const;
    ref_ptr<Texture> heldFallback() const;
    void storeTexture(ref_ptr<Texture> value);
    void storeFallback(ref_ptr<Texture> value);

    TextureReLoader* loader = nullptr;
    // Guards texture and fallback: drawing threads copy them while the memory manager's threads replace them.
    mutable CriticalSection texture_lock_;
    ref_ptr<Texture> texture;
    ref_ptr<Texture> fallback;
    TextureStreamedBuilder* builder = nullptr;
    std::atomic<bool> failed{false};
    std::atomic<bool> permanent{false};
    std::atomic<unsigned> last_request_frame{0};
    std::atomic<float> max_priority{0.f};
    std::atomic<int> size_limit{kDefaultSizeLimit};
    std::atomic<int32_t> target_state{LS_NOT_LOADED};

    static std::atomic<int> live_count_;
    static std::atomic<int> used_count_;
    static std::atomic<unsigned> used_memory_;
    static ThreadSafePointerQueue<ref_ptr<Texture>>& deferredRelease();
};
