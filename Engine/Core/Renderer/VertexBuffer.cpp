/*
 * Keeps the device-independent state of a vertex buffer: its size, its CPU copy and the range of
 * vertices still to be uploaded. Allocate sets up a new copy and marks all of it dirty, Upload and
 * Subload widen the range, and takeDirtyRange hands it to the subclass and resets it. The
 * bookkeeping lock is held for each change to the range.
 */
#include "Renderer/VertexBuffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Kernel/EngineMemory.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/IndexBuffer.h"

namespace {
// The memory pool of buffer copies.
constexpr int kCpuCopyTag = 6;
}  // namespace

namespace {
// A scope on the buffer's bookkeeping lock.
class Guard {
public:
    explicit Guard(CriticalSection& lock) : lock_(lock) { lock_.enter(); }
    ~Guard() { lock_.leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CriticalSection& lock_;
};
}  // namespace

VertexBuffer::VertexBuffer(const EUsage& usage, const char* name, bool doubleBuffered)
    : usage_(usage), name_(name ? name : ""), double_buffered_(doubleBuffered) {}

VertexBuffer::~VertexBuffer() { freeCpuCopy(); }

bool VertexBuffer::customReferencedDelete() const {
    if (!AbstractRenderer::getCurrentRenderer()) return false;
    AbstractRenderer::addDeferredResourceDelete(this);
    return true;
}

// For device usage data_ does not come from engineMalloc, so it is neither freed, counted nor
// cleared here.
void VertexBuffer::freeCpuCopy() {
    if (data_ && usage_ != USAGE_DEVICE) {
        addRendererStat(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, -cpu_bytes_);
        engineFree(kCpuCopyTag, data_);
    }
    if (usage_ != USAGE_DEVICE) data_ = nullptr;
}

// Without a layout callers get a shared empty description, so the reference is always valid.
const VertexDescription& VertexBuffer::GetVertexDescription() const {
    static const VertexDescription empty;
    return layout_ ? *layout_ : empty;
}

bool VertexBuffer::Allocate(unsigned count) {
    // An unchanged count keeps the vertices and the dirty state as they are. The wider type stops
    // a huge count from wrapping to a negative number.
    if (static_cast<int64_t>(count) == vertex_count_) return true;
    if (!layout_) {
        LOG_ERROR(Log::GFX, std::string("vertex buffer \"") + name_ + "\" allocated without a layout");
        return false;
    }
    // Computed in 64 bits: a stride of 32 with 100,000,000 vertices is 3,200,000,000 bytes, which
    // is refused because it exceeds INT_MAX.
    const int64_t bytes = static_cast<int64_t>(layout_->getStride()) * count;
    if (count > static_cast<unsigned>(INT_MAX) || bytes > INT_MAX) {
        LOG_ERROR(Log::GFX, std::string("vertex buffer \"") + name_ + "\": " + std::to_string(count) +
                                " vertices do not fit a buffer");
        return false;
    }
    unsigned char* copy = nullptr;
    // The new copy is obtained before the old one is freed, so a failure can return with the
    // buffer untouched.
    if (usage_ != USAGE_DEVICE && bytes > 0) {
        copy = static_cast<unsigned char*>(engineMalloc(kCpuCopyTag, static_cast<size_t>(bytes)));
        if (!copy) {
            LOG_ERROR(Log::GFX, std::string("vertex buffer \"") + name_ + "\": no memory for " + std::to_string(bytes) +
                                    " bytes");
            return false;
        }
        // The whole copy reaches the device at the first sync, written or not.
        std::memset(copy, 0, static_cast<size_t>(bytes));
    }
    Guard guard(bookkeeping_);
    // Must run before cpu_bytes_ changes, because it subtracts the old size from the memory
    // counter.
    freeCpuCopy();
    vertex_count_ = static_cast<int>(count);
    cpu_bytes_ = static_cast<int>(bytes);
    recreate_ = true;
    if (usage_ == USAGE_DEVICE) return true;
    addRendererStat(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, cpu_bytes_);
    data_ = copy;
    dirty_ = true;
    dirty_start_ = 0;
    dirty_end_ = count;
    sealed_ = false;
    return true;
}

void VertexBuffer::Upload(bool syncNow) {
    {
        Guard guard(bookkeeping_);
        dirty_ = true;
        dirty_start_ = 0;
        if (dirty_end_ < static_cast<unsigned>(vertex_count_)) dirty_end_ = static_cast<unsigned>(vertex_count_);
    }
    // Called after the guarded scope has closed, so this method does not hold the lock during the
    // sync.
    if (syncNow) Sync();
}

// The range is a single span: after a reset, [10, 20) and then [50, 60) give [10, 60), including
// the vertices between.
void VertexBuffer::Subload(unsigned first, unsigned last) {
    Guard guard(bookkeeping_);
    dirty_ = true;
    if (first < dirty_start_) dirty_start_ = first;
    if (last > dirty_end_) dirty_end_ = last;
}

// Sets only the flag and leaves the range as it stands.
void VertexBuffer::DirtyBuffer() {
    Guard guard(bookkeeping_);
    dirty_ = true;
}

bool VertexBuffer::IsDirtyBuffer() const {
    Guard guard(bookkeeping_);
    return dirty_;
}

// Start and end read through separate calls may come from different moments; takeDirtyRange reads
// both under one lock.
unsigned VertexBuffer::getDirtyStart() const {
    Guard guard(bookkeeping_);
    return dirty_start_;
}

unsigned VertexBuffer::getDirtyEnd() const {
    Guard guard(bookkeeping_);
    return dirty_end_;
}

// The reset range is inverted: with 100 vertices it is start 100 and end 0, so the first Subload
// sets both ends. After DirtyBuffer alone, the result can be true with such an empty range.
bool VertexBuffer::takeDirtyRange(unsigned& start, unsigned& end) {
    Guard guard(bookkeeping_);
    const bool wasDirty = dirty_;
    start = dirty_start_;
    end = dirty_end_;
    dirty_ = false;
    dirty_start_ = static_cast<unsigned>(vertex_count_);
    dirty_end_ = 0;
    return wasDirty;
}

void VertexBuffer::Render() {
    const unsigned n =
        index_buffer_ ? static_cast<unsigned>(index_buffer_->GetNumIndices()) : static_cast<unsigned>(vertex_count_);
    drawRange(0, n);
}
