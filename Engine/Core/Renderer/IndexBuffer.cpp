/*
 * Manages the CPU copy of an index buffer and its share of the system memory statistic. Allocate
 * replaces the copy and marks the device side stale, and Upload then flags every index dirty for
 * the subclass to sync. Buffers of USAGE_DEVICE keep sizes only and never get a copy here.
 */
#include "Renderer/IndexBuffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Kernel/EngineMemory.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"

namespace {
// The memory pool of buffer copies.
constexpr int kCpuCopyTag = 6;
}  // namespace

// Only the pointer to the name is kept, so the string must outlive the buffer.
IndexBuffer::IndexBuffer(const EUsage& usage, const EType& width, const char* name)
    : usage_(usage), width_(width), name_(name ? name : "") {}

IndexBuffer::~IndexBuffer() { freeCpuCopy(); }

bool IndexBuffer::customReferencedDelete() const {
    if (!AbstractRenderer::getCurrentRenderer()) return false;
    AbstractRenderer::addDeferredResourceDelete(this);
    return true;
}

void IndexBuffer::freeCpuCopy() {
    if (data_ && usage_ != USAGE_DEVICE) {
        addRendererStat(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, -cpu_bytes_);
        engineFree(kCpuCopyTag, data_);
    }
    if (usage_ != USAGE_DEVICE) data_ = nullptr;
}

bool IndexBuffer::Allocate(unsigned count) {
    // Computed in 64 bits so that the limit test sees the true size: 600 million 32-bit indices
    // make 2.4 billion bytes, above INT_MAX, and are refused.
    const int64_t bytes = static_cast<int64_t>(width_) * count;
    if (count > static_cast<unsigned>(INT_MAX) || bytes > INT_MAX) {
        LOG_ERROR(Log::GFX, std::string("index buffer \"") + name_ + "\": " + std::to_string(count) +
                                " indices do not fit a buffer");
        return false;
    }
    unsigned char* copy = nullptr;
    if (usage_ != USAGE_DEVICE && bytes > 0) {
        copy = static_cast<unsigned char*>(engineMalloc(kCpuCopyTag, static_cast<size_t>(bytes)));
        if (copy) std::memset(copy, 0, static_cast<size_t>(bytes));
        if (!copy) {
            LOG_ERROR(Log::GFX,
                      std::string("index buffer \"") + name_ + "\": no memory for " + std::to_string(bytes) + " bytes");
            return false;
        }
    }
    // Runs only once the new copy exists, so a failure keeps the old one, and before cpu_bytes_
    // changes, because the old size is what it subtracts from the statistic.
    freeCpuCopy();
    cpu_bytes_ = static_cast<int>(bytes);
    index_count_ = used_index_count_ = static_cast<int>(count);
    device_valid_ = false;
    if (usage_ == USAGE_DEVICE) return true;
    addRendererStat(AbstractRenderer::getMemStats().used_ib_vb_sysmem_, cpu_bytes_);
    data_ = copy;
    return true;
}

void IndexBuffer::Upload(bool syncNow) {
    setIndicesDirty(0, static_cast<unsigned>(index_count_));
    if (syncNow) Sync();
}
