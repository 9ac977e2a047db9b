// The Direct3D 9 vertex buffer: device buffers made at the first upload or
// lock, dirty ranges copied into them, draws issued with the counts of the
// primitive code. Quads draw through the shared quad index buffer.
#pragma once

#include <d3d9.h>

#include "Renderer/VertexBuffer.h"

class VertexBufferSXBox : public VertexBuffer {
public:
    VertexBufferSXBox(const EUsage& usage, const char* name, bool doubleBuffered);

    void setVertexDescription(const VertexDescription* layout) override;
    void setVertexDescriptions(const std::string& key, const std::vector<const VertexDescription*>& layouts) override;
    void setDeclarationLayout(const VertexDescription* layout) override;
    bool Allocate(unsigned count) override;
    void bindStream(unsigned stream) override;
    void unbindStream(unsigned stream) override;
    void drawRange(unsigned first, unsigned last) override;
    void SetPrimitive(unsigned code) override;
    void* LockVertices(const char* label) override;
    void* LockVertices(unsigned first, unsigned count) override;
    void UnlockVertices() override;
    void* getCpuVertices() override;
    bool AsyncronusGPUUpload() override { return false; }
    void Sync() override;

    IDirect3DVertexBuffer9* getCurrentDeviceBuffer() const { return current_; }
    IDirect3DVertexBuffer9* getDeviceBufferA() const { return buffer_a_; }
    IDirect3DVertexBuffer9* getDeviceBufferB() const { return buffer_b_; }
    IDirect3DVertexDeclaration9* getDeclaration() const { return declaration_; }
    D3DPRIMITIVETYPE getDevicePrimitive() const { return device_primitive_; }
    const char* getLockLabel() const { return lock_label_; }

protected:
    ~VertexBufferSXBox() override;

private:
    void releaseDeviceBuffers();
    bool createDeviceBuffers(UINT bytes);
    void switchDeviceBuffer();

    IDirect3DVertexBuffer9* buffer_a_ = nullptr;
    IDirect3DVertexBuffer9* buffer_b_ = nullptr;
    IDirect3DVertexBuffer9* current_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    DWORD device_usage_ = D3DUSAGE_WRITEONLY;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    D3DPRIMITIVETYPE device_primitive_ = D3DPT_TRIANGLELIST;
    int device_bytes_ = 0;
    const char* lock_label_ = "uninit";
};

// The Direct3D primitive type of a primitive code.
D3DPRIMITIVETYPE devicePrimitiveOf(unsigned code);
// Primitives that n vertices (or indices) make with the primitive code, quads
// counted as a plain triangle list; 0 or less when they make none.
int primitiveCountOf(unsigned code, unsigned n);
