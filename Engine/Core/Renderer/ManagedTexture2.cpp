#include "Renderer/ManagedTexture2.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/RendererTextureFactory.h"

namespace {
// Requests at or below this do not count as a use of the texture.
constexpr float kRequestThreshold = 0.05f;
// A request of 1 maps to the top of the streamed range.
constexpr float kPriorityScale = 50.f;
// A texture requested within this many frames counts as used.
constexpr unsigned kUsedFrames = 2;

int streamedPriority(float priority) {
    const float scaled = priority * kPriorityScale;
    constexpr int top = ManagedTexture2::kStreamedPriorityEnd - 1;
    return scaled >= static_cast<float>(top) ? top : static_cast<int>(scaled);
}

// Thumbnails are never larger than this; larger files lose their top levels.
constexpr int kThumbnailEdge = 32;

ref_ptr<Texture> defaultTexture() {
    ResourceEngine* engine = ResourceEngine::getInstance();
    return engine ? engine->getDefaultTexture() : ref_ptr<Texture>();
}
}  // namespace

std::atomic<int> ManagedTexture2::live_count_{0};
std::atomic<int> ManagedTexture2::used_count_{0};
std::atomic<unsigned> ManagedTexture2::used_memory_{0};

ThreadSafePointerQueue<ref_ptr<Texture>>& ManagedTexture2::deferredRelease() {
    // Never destroyed: textures left in it at exit must not be released after
    // the renderer that made them.
    static auto* list = new ThreadSafePointerQueue<ref_ptr<Texture>>();
    return *list;
}

ManagedTexture2::ManagedTexture2() : MemoryManageable("ManagedTexture2", 1) { initialize(ref_ptr<Texture>()); }

ManagedTexture2::ManagedTexture2(ref_ptr<Texture> texture_) : MemoryManageable("no_name", 1) { initialize(texture_); }

ManagedTexture2::~ManagedTexture2() {
    delete loader;
    delete builder;
    live_count_.fetch_sub(1);
    storeFallback(ref_ptr<Texture>());
    storeTexture(ref_ptr<Texture>());
}

void ManagedTexture2::initialize(ref_ptr<Texture> texture_) {
    permanent.store(false);
    storeTexture(texture_);
    const LoadState state = texture_ ? LS_LOADED : LS_NOT_LOADED;
    setCurrentState(state);
    target_state.store(state);
    builder = nullptr;
    loader = nullptr;
    last_request_frame.store(0);
    failed.store(false);
    max_priority.store(0.f);
    setInfoName("::ManagedTexture2 ");
    size_limit.store(kDefaultSizeLimit);
    live_count_.fetch_add(1);
}

bool ManagedTexture2::customReferencedDelete() const {
    if (!AbstractRenderer::getCurrentRenderer()) return false;
    AbstractRenderer::addDeferredResourceDelete(this);
    return true;
}

void ManagedTexture2::resetUsedTextureStatistics() {
    used_count_.store(0);
    used_memory_.store(0);
}

void ManagedTexture2::releaseDeferredTextures() {
    ref_ptr<Texture> texture_;
    while (deferredRelease().pop(texture_)) texture_ = nullptr;
}

void ManagedTexture2::setReLoader(TextureReLoader* reLoader) {
    if (reLoader == loader) return;
    delete loader;
    loader = reLoader;
}

bool ManagedTexture2::holdsOwnTexture() const {
    const ref_ptr<Texture> held = heldTexture();
    if (!held) return false;
    ResourceEngine* engine = ResourceEngine::getInstance();
    return !engine || !engine->isDefaultTexture(held.get());
}

ref_ptr<Texture> ManagedTexture2::heldTexture() const {
    CriticalSectionLock lock(texture_lock_);
    return texture;
}

ref_ptr<Texture> ManagedTexture2::heldFallback() const {
    CriticalSectionLock lock(texture_lock_);
    return fallback;
}

void ManagedTexture2::storeTexture(ref_ptr<Texture> value) {
    CriticalSectionLock lock(texture_lock_);
    texture.swap(value);
    // The old texture is dropped by value after the lock is given back.
}

void ManagedTexture2::storeFallback(ref_ptr<Texture> value) {
    CriticalSectionLock lock(texture_lock_);
    fallback.swap(value);
}

void ManagedTexture2::setManagedTexture(ref_ptr<Texture> texture_) {
    // A handed texture is a loaded one, as one given at construction is: left marked unloaded, the next
    // context pass would drop it as a texture the streaming gave up, and nothing could load it again.
    const LoadState state = texture_ ? LS_LOADED : LS_NOT_LOADED;
    setCurrentState(state);
    target_state.store(state);
    storeTexture(texture_);
    setInfoName("::setManagedTexture '' ");
}

ref_ptr<Texture> ManagedTexture2::requestTexture(float priority) {
    if (priority > kRequestThreshold) {
        last_request_frame.store(AbstractRenderer::getFrameNumber());
        if (priority > max_priority.load()) {
            max_priority.store(priority);
            if (getPriority() < kStreamedPriorityEnd) setPriority(streamedPriority(priority));
        }
    }
    ref_ptr<Texture> own = heldTexture();
    ref_ptr<Texture> shown = heldFallback();
    if (holdsOwnTexture() || !shown) return own;
    return shown;
}

void ManagedTexture2::loadFallbackTexture(const std::string& name) {
    if (!loader) {
        storeFallback(defaultTexture());
        return;
    }
    if (name.empty()) {
        storeFallback(ref_ptr<Texture>());
        return;
    }
    // Read and built as a streamed load is, only at once.
    const std::string path = IO_PMEDIA_PREFIX + "textures/" + name + ".thumb.dds";
    std::unique_ptr<TextureStreamedBuilder> thumbnail(
        RendererTextureFactory::readRawDDS(path, kThumbnailEdge, kThumbnailEdge, false));
    ref_ptr<Texture> made = thumbnail ? thumbnail->buildNow() : ref_ptr<Texture>();
    storeFallback(made ? made : defaultTexture());
}

void ManagedTexture2::setPermanent(bool on, int priority) {
    if (on == permanent.load()) return;
    permanent.store(on);
    if (on) setPriority(priority);
}

void ManagedTexture2::loadBlocking() {
    if (getCurrentState() == LS_LOADED) return;
    target_state.store(LS_LOADED);
    startLoading();
    streamUpdate();
    contextUpdate();
    // A builder that is prepared only by the context pass (a description
    // builder) is filled and finished by a second pass, so the call does
    // load what it can.
    if (builder && builder->isPrepared() && !failed.load()) {
        streamUpdate();
        contextUpdate();
    }
}

int ManagedTexture2::memorySize() const {
    ref_ptr<Texture> held = heldTexture();
    return held ? static_cast<int>(held->getByteSize()) : 0;
}

bool ManagedTexture2::needsFill() {
    if (builder && builder->isPrepared() && !builder->isFinished()) return builder->needFill();
    return false;
}

bool ManagedTexture2::streamUpdate() {
    if (builder && builder->isPrepared() && !builder->isFinished()) {
        builder->fill();
        builder->isFinished();
    }
    return true;
}

void ManagedTexture2::setSizeCap(uint32_t cap) {
    const uint32_t limit = cap == 0 ? static_cast<uint32_t>(kDefaultSizeLimit) : std::min<uint32_t>(cap, INT32_MAX);
    size_limit.store(static_cast<int>(limit), std::memory_order_release);
}

bool ManagedTexture2::startLoading() {
    if (!loader || getCurrentState() == LS_LOADED) return loader != nullptr;
    if (holdsOwnTexture()) return true;
    if (!builder) {
        builder = loader->createStreamedBuilder(size_limit.load(std::memory_order_acquire));
        if (!builder) {
            failed.store(true);
            return true;
        }
    }
    return builder->isFinished() || !failed.load();
}

bool ManagedTexture2::contextUpdate() {
    if (builder) {
        if (!builder->isPrepared()) failed.store(!builder->prepare());
        if (builder->isFinished()) {
            ref_ptr<Texture> built = builder->finish();
            storeTexture(built);
            setCurrentState(built ? LS_LOADED : LS_NOT_LOADED);
            // Bytes that give no texture give none the next time either:
            // without this the file would be read again on every pass.
            if (!built) failed.store(true);
            builder->release();
            delete builder;
            builder = nullptr;
        }
    }
    idleUpdate();
    return true;
}

void ManagedTexture2::idleUpdate() {
    if (AbstractRenderer::getFrameNumber() - last_request_frame.load() < kUsedFrames) {
        used_count_.fetch_add(1);
        used_memory_.fetch_add(static_cast<unsigned>(memorySize()));
    }
    target_state.store(LS_LOADED);
    if (getPriority() < kStreamedPriorityEnd) setPriority(streamedPriority(max_priority.load()));
    max_priority.store(0.f);
    if (getCurrentState() == LS_NOT_LOADED && holdsOwnTexture()) {
        ref_ptr<Texture> dropped;
        {
            CriticalSectionLock lock(texture_lock_);
            dropped.swap(texture);
        }
        if (dropped) deferredRelease().push(dropped);
    }
}

bool ManagedTexture2::unloadTexture() {
    if (!heldTexture() || !loader) return false;
    setCurrentState(LS_NOT_LOADED);
    return true;
}

Streamable::LoadState ManagedTexture2::getRequestedState() {
    if (failed.load()) return LS_NOT_LOADED;
    if (permanent.load()) return LS_LOADED;
    return static_cast<LoadState>(target_state.load());
}
