/*
 * Keeps vertices in a CPU copy or directly in device memory and draws them, indexed or not.
 * Writers go through LockVertices and UnlockVertices; Sync creates the device buffers when needed
 * and copies changed vertices into them, and drawRange calls it for a dirty buffer before the
 * draw. Buffers with USAGE_DEVICE skip the copy, since their lock returns device memory. With
 * double buffering, current_ alternates between two device buffers and is the one bound and drawn.
 * The layout supplies the stride, so without it no device buffer can be made.
 */
#include "RendererDX9/VertexBufferSXBox.h"

#include <cstring>

#include "Kernel/Log.h"
#include "Renderer/RenderCheck.h"
#include "RendererDX9/IndexBufferSXBox.h"
#include "RendererDX9/RendererXBox.h"

D3DPRIMITIVETYPE devicePrimitiveOf(unsigned code) {
    switch (code) {
    case VertexBuffer::PRIMITIVE_POINTS: return D3DPT_POINTLIST;
    case VertexBuffer::PRIMITIVE_LINES: return D3DPT_LINELIST;
    case VertexBuffer::PRIMITIVE_LINE_STRIP: return D3DPT_LINESTRIP;
    case VertexBuffer::PRIMITIVE_TRIANGLE_STRIP: return D3DPT_TRIANGLESTRIP;
    case VertexBuffer::PRIMITIVE_TRIANGLE_FAN: return D3DPT_TRIANGLEFAN;
    // Quads end up here too: each is drawn as two list triangles through an index buffer.
    default: return D3DPT_TRIANGLELIST;
    }
}

// Partial primitives are dropped, so 8 list vertices give 2 triangles, while a strip of 5 gives 3.
// Strips and fans that are too short give zero or less, which drawRange treats as nothing to draw.
int primitiveCountOf(unsigned code, unsigned n) {
    const int count = static_cast<int>(n);
    switch (code) {
    case VertexBuffer::PRIMITIVE_POINTS: return count;
    case VertexBuffer::PRIMITIVE_LINES: return count / 2;
    case VertexBuffer::PRIMITIVE_LINE_STRIP: return count - 1;
    case VertexBuffer::PRIMITIVE_TRIANGLE_STRIP:
    case VertexBuffer::PRIMITIVE_TRIANGLE_FAN: return count - 2;
    default: return count / 3;
    }
}

namespace {
// The byte count has to be the one added at creation, or the memory statistic drifts. A null
// buffer was never counted and changes nothing.
void releaseBuffer(IDirect3DVertexBuffer9*& buffer, int bytes) {
    if (!buffer) return;
    buffer->Release();
    buffer = nullptr;
    RendererMemoryStats& stats = AbstractRenderer::getMemStats();
    addRendererStat(stats.created_vb_, -1);
    addRendererStat(stats.used_vb_vmem_, -bytes);
}
}  // namespace

VertexBufferSXBox::VertexBufferSXBox(const EUsage& usage, const char* name, bool doubleBuffered)
    : VertexBuffer(usage, name, doubleBuffered) {}

VertexBufferSXBox::~VertexBufferSXBox() {
    RenderContextLock lock(RendererXBox::current(), "VertexBufferSXBox::~VertexBufferSXBox");
    RendererMemoryStats& stats = AbstractRenderer::getMemStats();
    if (buffer_a_) addRendererStat(stats.removed_vb_, 1);
    if (buffer_b_) addRendererStat(stats.removed_vb_, 1);
    releaseDeviceBuffers();
}

void VertexBufferSXBox::releaseDeviceBuffers() {
    releaseBuffer(buffer_a_, device_bytes_);
    releaseBuffer(buffer_b_, device_bytes_);
    current_ = nullptr;
}

void VertexBufferSXBox::setVertexDescription(const VertexDescription* layout) {
    // The first layout stays; a later call changes neither the stride nor the declaration.
    if (layout_ || !layout) return;
    layout_ = layout;
    if (RendererXBox* renderer = RendererXBox::current()) declaration_ = renderer->createVertexDeclaration(*layout);
}

void VertexBufferSXBox::setVertexDescriptions(const std::string& key,
                                              const std::vector<const VertexDescription*>& layouts) {
    if (layouts.empty()) return;
    // The first layout sets the stride of this buffer, while the declaration is built from all of
    // them. Unlike setVertexDescription, this replaces an earlier layout.
    layout_ = layouts.front();
    if (RendererXBox* renderer = RendererXBox::current()) {
        declaration_ = renderer->createVertexDeclarationMultipleStreams(key, layouts);
    }
}

// Changes only how the device reads the vertices; the stride and the buffer size still follow
// layout_.
void VertexBufferSXBox::setDeclarationLayout(const VertexDescription* layout) {
    if (!layout) return;
    if (RendererXBox* renderer = RendererXBox::current()) declaration_ = renderer->createVertexDeclaration(*layout);
}

bool VertexBufferSXBox::Allocate(unsigned count) {
    // The primitive has to be set before Allocate, or a quad buffer is not given the shared quad
    // indices here.
    if (primitive_ == PRIMITIVE_QUADS) SetIndexBuffer(quadIndexBuffer.get());
    return VertexBuffer::Allocate(count);
}

void VertexBufferSXBox::SetPrimitive(unsigned code) {
    primitive_ = code;
    device_primitive_ = devicePrimitiveOf(code);
}

// The old buffers must be released beforehand, since both pointers are overwritten. Zero bytes,
// from a missing layout or no vertices, ends the call early.
bool VertexBufferSXBox::createDeviceBuffers(UINT bytes) {
    IDirect3DDevice9Ex* device = main_d3d_dev_;
    if (!device || bytes == 0) return false;
    RendererMemoryStats& stats = AbstractRenderer::getMemStats();
    HRESULT hr = device->CreateVertexBuffer(bytes, device_usage_, 0, pool_, &buffer_a_, NULL);
    if (FAILED(hr) || !buffer_a_) {
        reportRenderCheck("HR: device->CreateVertexBuffer(bytes, device_usage_, 0, pool_, &buffer_a_, NULL)", __FILE__,
                          __LINE__, RENDER_BUILD_STAMP);
        buffer_a_ = nullptr;
        return false;
    }
    addRendererStat(stats.created_vb_, 1);
    addRendererStat(stats.used_vb_vmem_, static_cast<int32_t>(bytes));
    device_bytes_ = static_cast<int>(bytes);
    if (double_buffered_) {
        hr = device->CreateVertexBuffer(bytes, device_usage_, 0, pool_, &buffer_b_, NULL);
        if (FAILED(hr) || !buffer_b_) {
            reportRenderCheck("HR: device->CreateVertexBuffer(bytes, device_usage_, 0, pool_, &buffer_b_, NULL)",
                              __FILE__, __LINE__, RENDER_BUILD_STAMP);
            buffer_b_ = nullptr;
            // Both buffers or neither: the first is given up when the second fails, and current_
            // stays null so that a later Sync starts over.
            releaseBuffer(buffer_a_, device_bytes_);
            return false;
        }
        addRendererStat(stats.created_vb_, 1);
        addRendererStat(stats.used_vb_vmem_, static_cast<int32_t>(bytes));
    }
    current_ = buffer_a_;
    return true;
}

void VertexBufferSXBox::switchDeviceBuffer() {
    if (double_buffered_ && buffer_a_ && buffer_b_) current_ = current_ == buffer_a_ ? buffer_b_ : buffer_a_;
}

void VertexBufferSXBox::Sync() {
    RenderContextLock lock(RendererXBox::current(), "VertexBufferSXBox::Sync");
    if (!data_ && usage_ != USAGE_DEVICE) return;
    unsigned start = 0, end = 0;
    takeDirtyRange(start, end);
    const UINT stride = static_cast<UINT>(layout_ ? layout_->getStride() : 0);
    // A buffer whose device buffers could not be made tries again.
    if (recreate_ || !current_) {
        recreate_ = false;
        releaseDeviceBuffers();
        if (!createDeviceBuffers(stride * static_cast<UINT>(vertex_count_))) return;
        if (usage_ == USAGE_DEVICE) return;
        void* target = nullptr;
        if (SUCCEEDED(buffer_a_->Lock(0, 0, &target, 0)) && target) {
            std::memcpy(target, data_, static_cast<size_t>(cpu_bytes_));
            buffer_a_->Unlock();
        }
        if (usage_ == USAGE_STATIC) sealed_ = true;
    } else {
        if (usage_ == USAGE_DEVICE) return;
        // Stream 0 is emptied first, so the device does not have the buffer set there while it is
        // locked and written.
        if (RendererXBox* renderer = RendererXBox::current()) renderer->setStreamSource(nullptr, 0, 0);
        switchDeviceBuffer();
        if (end > static_cast<unsigned>(vertex_count_)) end = static_cast<unsigned>(vertex_count_);
        if (start < end) {
            // Only the changed vertices travel: at a stride of 32, vertices 10 to 19 are 320 bytes
            // at offset 320.
            const UINT offset = start * stride, bytes = (end - start) * stride;
            void* target = nullptr;
            if (SUCCEEDED(current_->Lock(offset, bytes, &target, 0)) && target) {
                std::memcpy(target, data_ + offset, bytes);
                current_->Unlock();
            }
        }
    }
    if (sealed_) freeCpuCopy();
}

// Sync comes before the stream is set because it can replace or switch current_, and because it
// may empty stream 0.
void VertexBufferSXBox::bindStream(unsigned stream) {
    if (IsDirtyBuffer() || !current_) Sync();
    if (RendererXBox* renderer = RendererXBox::current()) {
        renderer->setStreamSource(current_, static_cast<UINT>(layout_ ? layout_->getStride() : 0), stream);
    }
}

void VertexBufferSXBox::unbindStream(unsigned stream) {
    if (RendererXBox* renderer = RendererXBox::current()) renderer->setStreamSource(nullptr, 0, stream);
}

// Draws the range from first up to but not including last. The range counts indices when an index
// buffer is in use, except for quads, and vertices otherwise. A locked buffer is not drawn.
void VertexBufferSXBox::drawRange(unsigned first, unsigned last) {
    if (first >= last || locked_) return;
    if (IsDirtyBuffer()) Sync();
    RendererXBox* renderer = RendererXBox::current();
    IDirect3DDevice9Ex* device = main_d3d_dev_;
    if (!renderer || !device || !current_ || !layout_) return;
    renderer->setVertexDeclaration(declaration_);
    renderer->setStreamSource(current_, static_cast<UINT>(layout_->getStride()), 0);

    if (index_buffer_ && index_buffer_->GetNumIndices() > 0) {
        const unsigned indexCount = static_cast<unsigned>(index_buffer_->GetNumIndices());
        unsigned n = last - first;
        unsigned startIndex = first;
        int primitives = 0;
        if (primitive_ == PRIMITIVE_QUADS) {
            // first and last count vertices; six indices draw each quad of four.
            startIndex = (first / 4) * 6;
            // Four vertices make two triangles, hence n / 2. A range from 4 to 12 starts at index
            // 6 and asks for 4 triangles.
            primitives = static_cast<int>(n / 2);
            // Quad q is the triangles (4q, 4q+1, 4q+2) and (4q, 4q+2, 4q+3): stop at the last one whose vertices
            // the buffer holds.
            const unsigned vertices = static_cast<unsigned>(vertex_count_);
            // A remainder of 3 still completes the first triangle of a quad. With 11 vertices
            // there are 5 whole triangles; a draw from vertex 4 begins at triangle 2, so 3 of the
            // 4 asked for remain.
            const unsigned wholeTriangles = (vertices / 4) * 2 + (vertices % 4 == 3 ? 1 : 0);
            const unsigned firstTriangle = (first / 4) * 2;
            const int inVertices =
                firstTriangle < wholeTriangles ? static_cast<int>(wholeTriangles - firstTriangle) : 0;
            if (primitives > inVertices) primitives = inVertices;
            const int available = startIndex < indexCount ? static_cast<int>((indexCount - startIndex) / 3) : 0;
            if (primitives > available) {
                LOG_WARNING(Log::GFX, std::string("vertex buffer \"") + getDbgName() + "\": quads " +
                                          std::to_string(first) + " to " + std::to_string(last) +
                                          " reach past the quad index buffer; drawing " + std::to_string(available) +
                                          " of " + std::to_string(primitives) + " triangles");
                primitives = available;
            }
        } else {
            // Counted from the start index, so the draw never reads past the indices.
            const unsigned available = first < indexCount ? indexCount - first : 0;
            // With 36 indices, a range from 30 to 42 is cut from 12 indices to 6, which gives 2
            // list triangles.
            if (n > available) n = available;
            primitives = primitiveCountOf(primitive_, n);
        }
        if (primitives <= 0) return;
        if (!index_buffer_->bindIndices()) {
            // Drawn without its indices the range would read the wrong vertices, or the device refuses it.
            LOG_ERROR(Log::GFX, std::string("vertex buffer \"") + getDbgName() +
                                    "\": its index buffer has no device buffer; the draw is skipped");
            return;
        }
        HR(device->DrawIndexedPrimitive(device_primitive_, 0, 0, static_cast<UINT>(vertex_count_), startIndex,
                                        static_cast<UINT>(primitives)));
        index_buffer_->unbindIndices();
    } else {
        const unsigned end = last < static_cast<unsigned>(vertex_count_) ? last : static_cast<unsigned>(vertex_count_);
        // Keeps end - start from wrapping when the range begins past the last vertex. With 10
        // vertices, 6 to 15 becomes 6 to 10 and yields one list triangle.
        const unsigned start = first < end ? first : end;
        const int primitives = primitiveCountOf(primitive_, end - start);
        if (primitives <= 0) return;
        HR(device->DrawPrimitive(device_primitive_, start, static_cast<UINT>(primitives)));
    }
}

void* VertexBufferSXBox::LockVertices(const char* label) {
    lock_label_ = label ? label : "";
    if (locked_) return data_;
    if (sealed_) {
        // The CPU copy has been given up, so there is no memory to hand out. The flag is set all
        // the same, and drawRange draws nothing until UnlockVertices clears it.
        locked_ = true;
        return nullptr;
    }
    if (usage_ == USAGE_DEVICE) {
        RenderContextLock lock(RendererXBox::current(), "VertexBufferSXBox::LockVertices");
        // A whole-buffer lock turns to the other device buffer, so the one drawn last is not the
        // one being rewritten.
        switchDeviceBuffer();
        if (!current_ || recreate_) Sync();
        if (!current_) return nullptr;
        void* memory = nullptr;
        if (FAILED(current_->Lock(0, static_cast<UINT>(cpu_bytes_), &memory, 0))) return nullptr;
        data_ = static_cast<unsigned char*>(memory);
        locked_ = true;
        return data_;
    }
    locked_ = true;
    return data_;
}

// The device path stays on the current buffer, because the vertices outside the range have to keep
// their contents.
void* VertexBufferSXBox::LockVertices(unsigned first, unsigned count) {
    if (sealed_) return nullptr;
    if (usage_ == USAGE_DEVICE) {
        RenderContextLock lock(RendererXBox::current(), "VertexBufferSXBox::LockVertices");
        if (!current_ || recreate_) Sync();
        if (!current_) return nullptr;
        const UINT stride = static_cast<UINT>(layout_ ? layout_->getStride() : 0);
        void* memory = nullptr;
        if (FAILED(current_->Lock(first * stride, count * stride, &memory, 0))) return nullptr;
        locked_ = true;
        data_ = static_cast<unsigned char*>(memory);
        return memory;
    }
    locked_ = true;
    return data_;
}

void VertexBufferSXBox::UnlockVertices() {
    if (usage_ == USAGE_DEVICE) {
        RenderContextLock lock(RendererXBox::current(), "VertexBufferSXBox::UnlockVertices");
        if (current_ && locked_) current_->Unlock();
        // The pointer led into locked device memory, which is no longer valid after Unlock.
        data_ = nullptr;
    }
    lock_label_ = "unlocked";
    locked_ = false;
}

void* VertexBufferSXBox::getCpuVertices() {
    // While a device-only buffer is locked, data_ is device memory, so it is not given out as a
    // CPU copy.
    if (sealed_ || usage_ == USAGE_DEVICE) return nullptr;
    return data_;
}
