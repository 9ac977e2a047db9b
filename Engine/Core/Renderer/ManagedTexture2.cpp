#include "Core/Renderer/ManagedTexture2.h"

#include <memory>

#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/ResourceEngine.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/RendererTextureFactory.h"

namespace {
// Requests scale to streaming priorities below this; higher ones are set by
// hand and left alone.
constexpr int kStreamedPriorityEnd = 50;

int streamedPriority(float priority) {
    const float scaled = priority * 50.f;
    return scaled >= 49.f ? 49 : static_cast<int>(scaled);
}

// The largest thumbnail asked for; the file's own size is built.
constexpr int kThumbnailEdge = 32;

ref_ptr<Texture> defaultTexture() {
    ResourceEngine* engine = ResourceEngine::getInstance();
    return engine ? engine->getDefaultTexture() : ref_ptr<Texture>();
}
}  // namespace

ManagedTexture2::ManagedTexture2() : MemoryManageable("ManagedTexture2", 1) { initialize(ref_ptr<Texture>()); }

ManagedTexture2::ManagedTexture2(ref_ptr<Texture> texture_) : MemoryManageable("no_name", 1) { initialize(texture_); }

void ManagedTexture2::initialize(ref_ptr<Texture> texture_) {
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
    size_limit = 4096;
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

ref_ptr<Texture> ManagedTexture2::requestTexture(float priority) {
    if (priority > 0.05f) {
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

void ManagedTexture2::setThumbnail(const std::string& thumbnail) {
    if (!loader) {
        storeFallback(defaultTexture());
        return;
    }
    if (thumbnail.empty()) {
        storeFallback(ref_ptr<Texture>());
        return;
    }
    // Read and built as a streamed load is, only at once.
    const std::string path = IO_PMEDIA_PREFIX + "textures/" + thumbnail + ".thumb.dds";
    std::unique_ptr<TextureStreamedBuilder> builder(
        RendererTextureFactory::readRawDDS(path, kThumbnailEdge, kThumbnailEdge, false));
    ref_ptr<Texture> made = builder ? builder->buildNow() : ref_ptr<Texture>();
    storeFallback(made ? made : defaultTexture());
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

bool ManagedTexture2::startLoading() {
    if (!loader || getCurrentState() == LS_LOADED) return loader != nullptr;
    if (holdsOwnTexture()) return true;
    if (!builder) {
        builder = loader->createStreamedBuilder(size_limit);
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
    target_state.store(LS_LOADED);
    if (getPriority() < kStreamedPriorityEnd) setPriority(streamedPriority(max_priority.load()));
    max_priority.store(0.f);
    if (getCurrentState() == LS_NOT_LOADED && holdsOwnTexture()) storeTexture(ref_ptr<Texture>());
}

bool ManagedTexture2::unloadTexture() {
    if (!heldTexture() || !loader) return false;
    setCurrentState(LS_NOT_LOADED);
    return true;
}

Streamable::LoadState ManagedTexture2::getRequestedState() {
    if (failed.load()) return LS_NOT_LOADED;
    return static_cast<LoadState>(target_state.load());
}
