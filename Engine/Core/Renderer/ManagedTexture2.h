// The streamed texture handle that drawing code holds instead of a plain
// texture: the memory manager streams its texture in through its re-loader
// and out again, and while it has no texture of its own it shows a small
// fallback image.
#pragma once

#include <atomic>
#include <string>

#include "Core/FileIO/TextureReLoader.h"
#include "Core/Kernel/CriticalSection.h"
#include "Core/Kernel/MemoryManageable.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/Texture.h"
#include "Core/Renderer/TextureStreamedBuilder.h"

class ManagedTexture2 : public MemoryManageable {
public:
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
    ref_ptr<Texture> getFallbackTexture() const { return heldFallback(); }
    void setFallbackTexture(ref_ptr<Texture> texture_) { storeFallback(texture_); }
    // The fallback: the cooked thumbnail of that name, none for an empty name;
    // the default texture without a re-loader or when the thumbnail cannot be read.
    void setThumbnail(const std::string& thumbnail);
    bool hasFailed() const { return failed.load(std::memory_order_acquire); }
    int getSizeLimit() const { return size_limit; }

    int getCurrentMemorySize() const override { return memorySize(); }
    bool needStreamThreadUpdate() override { return needsFill(); }
    bool contextWork() override { return contextUpdate(); }
    bool streamWork() override { return streamUpdate(); }
    void idleWork() override { idleUpdate(); }
    bool startLoad() override { return startLoading(); }
    bool unload() override { return unloadTexture(); }
    LoadState getWantedState() override { return getRequestedState(); }

protected:
    ~ManagedTexture2() override {
        delete loader;
        delete builder;
    }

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
    std::atomic<unsigned> last_request_frame{0};
    std::atomic<float> max_priority{0.f};
    int size_limit = 4096;
    std::atomic<int32_t> target_state{LS_NOT_LOADED};
};
