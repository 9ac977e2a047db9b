/*
 * Four stage methods pass one reader object, its byte buffer and the failure flag from step to
 * step. The IO stage creates the reader and fetches bytes only for a reader that parses from
 * memory; the filling stage then picks one of three ways to parse. The context stages around it
 * prepare and finish buffers only if readFileInfo left a summary before. A failed stage sets the
 * flag, and later stages test the flag or the reader before they work.
 */
#include "Asset/ms3d/StreamedM3DFileLoader.h"

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"

#include "Asset/ms3d/M3DFileDispatch.h"

namespace {
// A mesh, cache or baked record addressed by a 32-bit byte reader; larger than this is no file of ours.
constexpr uint64_t kMaxMeshFileBytes = uint64_t{256} << 20;
constexpr Streamable::UpdatePriorityClass kMeshPriorityClass = 1;

// Signals the stage event on every way out of a stage.
struct StageSignal {
    // Each stage declares this guard first, so it is destroyed last and a waiting owner wakes
    // after the stage's other locals are gone.
    explicit StageSignal(ThreadEvent& e) : event(e) {}
    ~StageSignal() { event.signal(); }
    ThreadEvent& event;
};
}  // namespace

StreamedM3DFileLoader::StreamedM3DFileLoader(const std::string& path, const std::string& textureFolder,
                                             const std::string& defaultMaterial, uint32_t stampLow, uint32_t stampHigh,
                                             float scale, M3DLoadingFlags flags)
    : OneShotLoader("StreamedM3DFileLoader", true, kMeshPriorityClass, 0),
      path_(path),
      texture_folder_(textureFolder),
      default_material_(defaultMaterial),
      stamp_low_(stampLow),
      stamp_high_(stampHigh),
      scale_(scale),
      flags_(flags) {}

// The reader goes before the summary it was prepared with. Left to member order, the summary,
// declared later, would go first.
StreamedM3DFileLoader::~StreamedM3DFileLoader() {
    file_.reset();
    summary_ = nullptr;
}

void StreamedM3DFileLoader::freeData() {
    data_.reset();
    data_size_ = 0;
}

void StreamedM3DFileLoader::releaseFile() { file_.reset(); }

// Succeeds if the caller accepts any flags or the summary's flags equal the requested ones
// exactly. On a mismatch the reader and summary are dropped, so contextLocking prepares nothing.
ref_ptr<M3DFileInfoContent> StreamedM3DFileLoader::readFileInfo() {
    file_.reset(createM3DFile(path_));
    summary_ = file_ ? file_->readFileInfo(path_) : nullptr;
    if (summary_ && (hasLoadingFlag(flags_, M3D_LOAD_ANY) || summary_->flags == flags_)) {
        setNeededMemorySize(summary_->byte_size);
        return summary_;
    }
    file_.reset();
    summary_ = nullptr;
    return nullptr;
}

void StreamedM3DFileLoader::streamedIOLoading() {
    StageSignal done(stage_event_);
    // Replaces the reader readFileInfo may have left; the summary stays for contextLocking.
    file_.reset(createM3DFile(path_));
    if (!file_ || getAbortLoading()) {
        failed_.store(true, std::memory_order_release);
        return;
    }
    // A reader that reads its file itself does so when its buffers are locked.
    if (file_->readsFromBuffer() && !file_->loadsFromStream()) {
        IOEngine* io = IOEngine::getInstance();
        uint8_t* bytes = nullptr;
        uint64_t count = 0;
        const IOStatus status =
            io ? io->readEntireFileBlocking(path_, bytes, count, nullptr, kMaxMeshFileBytes) : IOSTATUS_FAILED;
        // The byte reader addresses 32 bits; a larger file is not a mesh.
        if (status != IOSTATUS_OK || count > 0xFFFFFFFFull) {
            // data_ does not own the bytes yet, so a refused read must free them here; null is
            // fine for delete[].
            delete[] bytes;
            failed_.store(true, std::memory_order_release);
            file_.reset();
            return;
        }
        data_.reset(bytes);
        data_size_ = static_cast<uint32_t>(count);
    }
    failed_.store(false, std::memory_order_release);
}

void StreamedM3DFileLoader::contextLocking() {
    StageSignal done(stage_event_);
    const bool aborted = getAbortLoading();
    // contextUnlocking tests summary_ as well, so buffers never prepared are not finished.
    if (file_ && !aborted && summary_) file_->prepareStreamedBuffers(*summary_);
    if (aborted && file_) freeData();
}

void StreamedM3DFileLoader::streamedFilling() {
    StageSignal done(stage_event_);
    if (!file_ || hasFailed()) return;
    if (getAbortLoading()) {
        freeData();
        return;
    }
    // Asked before readsFromBuffer because a reader may answer yes to both, and the IO stage
    // fetched no bytes for such a reader.
    if (file_->loadsFromStream()) {
        if (!file_->loadFromStream(path_, scale_, flags_)) {
            failed_.store(true, std::memory_order_release);
            file_.reset();
        }
        return;
    }
    if (file_->readsFromBuffer()) {
        ByteReader reader(data_.get(), data_size_, false);
        if (!file_->loadFromBuffer(reader, stamp_low_, stamp_high_, scale_, flags_, path_)) {
            failed_.store(true, std::memory_order_release);
        }
        freeData();
        if (hasFailed()) file_.reset();
        return;
    }
    // The remaining readers open the file by native path; without an IO engine the path is empty
    // and the load fails.
    IOEngine* io = IOEngine::getInstance();
    const std::string native = io ? io->getNativeFilePath(path_, true) : std::string();
    if (!native.empty() && file_->loadFromFile(native, scale_, flags_)) return;
    failed_.store(true, std::memory_order_release);
    file_.reset();
}

void StreamedM3DFileLoader::contextUnlocking() {
    StageSignal done(stage_event_);
    if (!file_ || hasFailed()) return;
    if (!getAbortLoading()) {
        if (summary_) file_->finishStreamedBuffers();
        return;
    }
    freeData();
}
