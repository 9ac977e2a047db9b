// The Direct3D 9 index buffer, and the shared quad index buffer that lets
// every quad vertex buffer draw its quads as triangle pairs.
#pragma once

#include <d3d9.h>

#include "Kernel/ref_ptr.h"
#include "Renderer/IndexBuffer.h"

class AbstractRenderer;

class IndexBufferSXBox : public IndexBuffer {
public:
    IndexBufferSXBox(const EUsage& usage, const EType& width, const char* name);

    bool bindIndices() override;
    void unbindIndices() override;
    void setIndicesDirty(unsigned first, unsigned count) override;
    void* LockIndices() override;
    void UnlockIndices() override;
    void Sync() override;

    IDirect3DIndexBuffer9* getDeviceBuffer() const { return buffer_; }
    D3DFORMAT getIndexFormat() const { return format_; }

protected:
    ~IndexBufferSXBox() override;

private:
    bool ensureDeviceBuffer();

    int device_bytes_ = 0;
    DWORD device_usage_ = D3DUSAGE_WRITEONLY;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    D3DFORMAT format_;
    IDirect3DIndexBuffer9* buffer_ = nullptr;
};

// Made by the renderer's initialisation, dropped by its destruction.
extern ref_ptr<IndexBuffer> quadIndexBuffer;
void CreateQuadsIndexBuffer(AbstractRenderer* renderer, unsigned count);
