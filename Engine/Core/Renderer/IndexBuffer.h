// A device-independent index buffer with an optional CPU copy; the device
// side comes from the back end's subclass. Deleted on the rendering side.
#pragma once

#include "Kernel/Referenced.h"

class IndexBuffer : public Referenced {
public:
    enum EUsage : int32_t { USAGE_STATIC = 0, USAGE_DYNAMIC = 1, USAGE_DEVICE = 2 };
    // Bytes per index.
    enum EType : int32_t { INDEX_8 = 1, INDEX_16 = 2, INDEX_32 = 4 };

    IndexBuffer(const EUsage& usage, const EType& width, const char* name);

    bool customReferencedDelete() const override;

    // Binds the indices for the next draw; false when the device holds none for them (the draw must not go on).
    virtual bool bindIndices() = 0;
    virtual void unbindIndices() = 0;
    virtual void setIndicesDirty(unsigned first, unsigned count) = 0;
    virtual void* LockIndices() = 0;
    virtual void UnlockIndices() = 0;
    virtual void Sync() = 0;
    virtual const char* getDbgName() const { return name_; }

    int GetNumIndices() const { return index_count_; }
    int GetNumUsedIndices() const { return used_index_count_; }
    void SetNumUsedIndices(int count) { used_index_count_ = count; }
    EType GetType() const { return width_; }
    EUsage GetUsage() const { return usage_; }
    bool isDirty() const { return dirty_; }
    bool isLocked() const { return locked_; }
    int getCpuBytes() const { return cpu_bytes_; }

    // A fresh zeroed copy of count indices, also for the same count. False,
    // with the buffer as it was, when the copy cannot be made.
    bool Allocate(unsigned count);
    void Upload(bool syncNow);

protected:
    ~IndexBuffer() override;
    void freeCpuCopy();

    int index_count_ = 0;
    int used_index_count_ = 0;
    unsigned char* data_ = nullptr;
    bool locked_ = false;
    EUsage usage_;
    EType width_;
    bool dirty_ = false;
    int cpu_bytes_ = 0;
    bool device_valid_ = false;
    const char* name_;
};
