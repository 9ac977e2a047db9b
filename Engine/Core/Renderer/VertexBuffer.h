// A device-independent vertex buffer: a layout, an optional CPU copy of the
// vertices and the range that still has to reach the device. The device side
// comes from the back end's subclass. A buffer whose last reference goes is
// deleted on the rendering side, not where it was dropped.
#pragma once

#include <string>
#include <vector>

#include "Kernel/CriticalSection.h"
#include "Kernel/Referenced.h"
#include "Renderer/VertexDescription.h"

class IndexBuffer;

class VertexBuffer : public Referenced {
public:
    enum EUsage : int32_t {
        // The CPU copy lives until the first full upload; then the buffer is sealed.
        USAGE_STATIC = 0,
        // The CPU copy lives with the buffer; rewritten ranges are uploaded again.
        USAGE_DYNAMIC = 1,
        // No CPU copy: a lock hands out the device buffer's own memory.
        USAGE_DEVICE = 2,
    };
    // OpenGL's numbering; 2 and codes above 7 draw as triangle lists.
    enum EPrimitive : unsigned {
        PRIMITIVE_POINTS = 0,
        PRIMITIVE_LINES = 1,
        PRIMITIVE_LINE_STRIP = 3,
        PRIMITIVE_TRIANGLES = 4,
        PRIMITIVE_TRIANGLE_STRIP = 5,
        PRIMITIVE_TRIANGLE_FAN = 6,
        PRIMITIVE_QUADS = 7,
    };

    VertexBuffer(const EUsage& usage, const char* name, bool doubleBuffered);

    // Queues the buffer on the renderer's release queue; with no renderer the
    // buffer is deleted at once.
    bool customReferencedDelete() const override;

    virtual void setVertexDescription(const VertexDescription* layout) = 0;
    virtual void setVertexDescriptions(const std::string& key,
                                       const std::vector<const VertexDescription*>& layouts) = 0;
    virtual void setDeclarationLayout(const VertexDescription* layout) = 0;
    virtual const char* getDbgName() const { return name_; }
    // Gives the buffer room for count vertices. False, with the buffer as it
    // was, when there is no layout or the copy cannot be allocated.
    virtual bool Allocate(unsigned count);
    virtual void bindStream(unsigned stream) = 0;
    virtual void unbindStream(unsigned stream) = 0;
    virtual void drawRange(unsigned first, unsigned last) = 0;
    virtual void SetPrimitive(unsigned code) { primitive_ = code; }
    virtual void* LockVertices(const char* label) = 0;
    virtual void* LockVertices(unsigned first, unsigned count) = 0;
    virtual void UnlockVertices() = 0;
    virtual void* getCpuVertices() = 0;
    virtual bool AsyncronusGPUUpload() { return false; }
    virtual void Sync() = 0;

    EUsage GetUsage() const { return usage_; }
    int GetNumVertices() const { return vertex_count_; }
    const VertexDescription& GetVertexDescription() const;
    unsigned GetPrimitive() const { return primitive_; }
    void SetIndexBuffer(IndexBuffer* indices) { index_buffer_ = indices; }
    IndexBuffer* GetIndexBuffer() const { return index_buffer_; }
    bool isLocked() const { return locked_; }
    int getCpuBytes() const { return cpu_bytes_; }
    bool isDoubleBuffered() const { return double_buffered_; }

    // Marks everything for upload; syncs at once when asked.
    void Upload(bool syncNow);
    // Widens the dirty range by [first, last); copied at the next Sync.
    void Subload(unsigned first, unsigned last);
    void DirtyBuffer();
    bool IsDirtyBuffer() const;
    unsigned getDirtyStart() const;
    unsigned getDirtyEnd() const;
    // The next Sync frees the CPU copy whatever the usage.
    void Seal() { sealed_ = true; }
    bool isSealed() const { return sealed_; }
    // Draws the whole buffer: the attached index buffer's indices, or every vertex.
    void Render();
    // Kept for callers; the mask lives in the layout.
    void SetComponentMask(int) {}
    int GetComponentMask() const { return 0; }

protected:
    ~VertexBuffer() override;
    void freeCpuCopy();
    // Takes the dirty range and resets it to empty; false when nothing is dirty.
    bool takeDirtyRange(unsigned& start, unsigned& end);

    unsigned char* data_ = nullptr;
    IndexBuffer* index_buffer_ = nullptr;
    int vertex_count_ = 0;
    const VertexDescription* layout_ = nullptr;
    bool locked_ = false;
    EUsage usage_;
    bool recreate_ = false;
    int cpu_bytes_ = 0;
    unsigned primitive_ = PRIMITIVE_TRIANGLES;
    bool dirty_ = false;
    unsigned dirty_start_ = 0;
    unsigned dirty_end_ = 0;
    bool sealed_ = false;
    const char* name_;
    bool double_buffered_;
    // Filling threads and the rendering thread both reach the dirty state.
    mutable CriticalSection bookkeeping_;
};
