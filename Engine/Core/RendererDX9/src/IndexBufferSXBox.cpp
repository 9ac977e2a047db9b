/*
 * Keeps index data in a Direct3D 9 buffer that is made on demand. Unless the usage is
 * USAGE_DEVICE, callers write to a CPU copy between LockIndices and UnlockIndices, which marks it
 * dirty, and the next bindIndices sends it to the device through Sync. With USAGE_DEVICE the lock
 * hands out the device buffer's own memory and nothing is copied. The same code fills the shared
 * index list that turns quads into triangle pairs.
 */
#include "RendererDX9/IndexBufferSXBox.h"

#include <cstring>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/RenderCheck.h"
#include "RendererDX9/RendererXBox.h"

ref_ptr<IndexBuffer> quadIndexBuffer;

// A width other than 16 or 32 bits gets D3DFMT_UNKNOWN; construction still succeeds, and
// ensureDeviceBuffer refuses the buffer later.
IndexBufferSXBox::IndexBufferSXBox(const EUsage& usage, const EType& width, const char* name)
    : IndexBuffer(usage, width, name),
      format_(width == INDEX_16   ? D3DFMT_INDEX16
              : width == INDEX_32 ? D3DFMT_INDEX32
                                  : D3DFMT_UNKNOWN) {}

IndexBufferSXBox::~IndexBufferSXBox() {
    RenderContextLock lock(RendererXBox::current(), "IndexBufferSXBox::~IndexBufferSXBox");
    if (buffer_) {
        buffer_->Release();
        buffer_ = nullptr;
        // Takes off the size recorded at creation, since cpu_bytes_ may have changed after the
        // device buffer was made.
        addRendererStat(AbstractRenderer::getMemStats().used_ib_vmem_, -device_bytes_);
    }
}

// Returns true only with a buffer that exists and is marked valid. One that exists but is marked
// invalid is released and made again at the current cpu_bytes_.
bool IndexBufferSXBox::ensureDeviceBuffer() {
    if (buffer_ && device_valid_) return true;
    IDirect3DDevice9Ex* device = main_d3d_dev_;
    if (!device) return false;
    if (format_ == D3DFMT_UNKNOWN) {
        LOG_ERROR(Log::GFX, std::string("index buffer \"") + getDbgName() + "\": 8-bit indices have no device format");
        return false;
    }
    if (buffer_) {
        buffer_->Release();
        buffer_ = nullptr;
        // The old size leaves the count before creation is tried, so a failure below leaves no
        // bytes counted for a missing buffer.
        addRendererStat(AbstractRenderer::getMemStats().used_ib_vmem_, -device_bytes_);
        device_bytes_ = 0;
    }
    if (cpu_bytes_ <= 0) return false;
    HRESULT hr =
        device->CreateIndexBuffer(static_cast<UINT>(cpu_bytes_), device_usage_, format_, pool_, &buffer_, NULL);
    if (FAILED(hr) || !buffer_) {
        reportRenderCheck("HR: device->CreateIndexBuffer(cpu_bytes_, device_usage_, format_, pool_, &buffer_, NULL)",
                          __FILE__, __LINE__, RENDER_BUILD_STAMP);
        buffer_ = nullptr;
        return false;
    }
    device_bytes_ = cpu_bytes_;
    addRendererStat(AbstractRenderer::getMemStats().used_ib_vmem_, device_bytes_);
    device_valid_ = true;
    return true;
}

bool IndexBufferSXBox::bindIndices() {
    // Sync returns at once for USAGE_DEVICE, so such a buffer must have been made by an earlier
    // LockIndices or the bind fails.
    if (dirty_ || !buffer_ || !device_valid_) Sync();
    if (!buffer_ || !device_valid_) return false;
    RendererXBox* renderer = RendererXBox::current();
    if (!renderer) return false;
    renderer->setIndices(buffer_);
    return true;
}

void IndexBufferSXBox::unbindIndices() {
    if (RendererXBox* renderer = RendererXBox::current()) renderer->setIndices(nullptr);
}

// The range is ignored: Sync copies the whole buffer.
void IndexBufferSXBox::setIndicesDirty(unsigned, unsigned) { dirty_ = true; }

void* IndexBufferSXBox::LockIndices() {
    // Locks are not counted: a second lock returns the same pointer, and one UnlockIndices ends
    // both.
    if (locked_) return data_;
    locked_ = true;
    if (usage_ != USAGE_DEVICE) return data_;
    RenderContextLock lock(RendererXBox::current(), "IndexBufferSXBox::LockIndices");
    if (!ensureDeviceBuffer()) return nullptr;
    void* memory = nullptr;
    if (FAILED(buffer_->Lock(0, 0, &memory, 0))) return nullptr;
    data_ = static_cast<unsigned char*>(memory);
    return data_;
}

void IndexBufferSXBox::UnlockIndices() {
    const bool wasLocked = locked_;
    locked_ = false;
    if (usage_ == USAGE_DEVICE) {
        RenderContextLock lock(RendererXBox::current(), "IndexBufferSXBox::UnlockIndices");
        if (buffer_ && wasLocked && data_) buffer_->Unlock();
        // The pointer led into device memory, which is valid only while the buffer is locked.
        data_ = nullptr;
        return;
    }
    dirty_ = true;
}

void IndexBufferSXBox::Sync() {
    if (usage_ == USAGE_DEVICE || !data_) return;
    RenderContextLock lock(RendererXBox::current(), "IndexBufferSXBox::Sync");
    if (!ensureDeviceBuffer()) return;
    void* memory = nullptr;
    if (SUCCEEDED(buffer_->Lock(0, 0, &memory, 0)) && memory) {
        std::memcpy(memory, data_, static_cast<size_t>(cpu_bytes_));
        buffer_->Unlock();
    }
    if (usage_ == USAGE_STATIC) freeCpuCopy();
    dirty_ = false;
}

// Here count is a number of indices, six for each quad, not a number of quads.
void CreateQuadsIndexBuffer(AbstractRenderer* renderer, unsigned count) {
    if (!renderer) return;
    quadIndexBuffer =
        renderer->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_32, 2, "CreateQuadsIndexBuffer");
    if (!quadIndexBuffer->Allocate(count)) return;
    auto* indices = static_cast<uint32_t*>(quadIndexBuffer->LockIndices());
    if (indices) {
        // Adding these steps in turn gives 0, 1, 2, 0, 2, 3 for the first quad; the sixth step
        // leads to 4, so the second gets 4, 5, 6, 4, 6, 7.
        static const int steps[6] = {1, 1, -2, 2, 1, 1};
        int64_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            indices[i] = static_cast<uint32_t>(value);
            value += steps[i % 6];
        }
    }
    quadIndexBuffer->UnlockIndices();
    quadIndexBuffer->Upload(false);
}
