// Pooled fixed-size blocks for containers that allocate many tiny nodes: one
// pool per size step, each a growing array of chunks of up to 255 blocks,
// with the free blocks of a chunk chained through their first byte. Larger
// requests go to the general heap. Every operation holds the allocator's lock.
#pragma once

#include <cstddef>
#include <vector>

class CriticalSection;

struct Chunk {
    bool Init(std::size_t blockSize, unsigned char blocks);
    void* Allocate(std::size_t blockSize);
    void Deallocate(void* p, std::size_t blockSize);
    void Reset(std::size_t blockSize, unsigned char blocks);
    void Release();
    bool IsCorrupt(unsigned char numBlocks, std::size_t blockSize) const;
    bool HasBlock(const void* p, std::size_t chunkLength) const {
        const unsigned char* pc = static_cast<const unsigned char*>(p);
        return pData_ <= pc && pc < pData_ + chunkLength;
    }
    // True when every block of the chunk is free.
    bool HasAvailable(unsigned char numBlocks) const { return blocksAvailable_ == numBlocks; }
    bool IsFilled() const { return blocksAvailable_ == 0; }

    unsigned char* pData_;
    unsigned char firstAvailableBlock_;
    unsigned char blocksAvailable_;
};

class FixedAllocator {
public:
    FixedAllocator();
    ~FixedAllocator();
    FixedAllocator(const FixedAllocator&) = delete;
    FixedAllocator& operator=(const FixedAllocator&) = delete;

    void Initialize(std::size_t blockSize, std::size_t pageSize);
    void* Allocate();
    // False when no chunk of this pool holds p.
    bool Deallocate(void* p, Chunk* hint);
    bool TrimEmptyChunk();
    bool TrimChunkList();
    bool IsCorrupt() const;
    std::size_t CountEmptyChunks() const;
    Chunk* HasBlock(const void* p);
    std::size_t BlockSize() const { return blockSize_; }
    unsigned char BlocksPerChunk() const { return numBlocks_; }
    std::size_t ChunkCount() const { return chunks_.size(); }

private:
    bool MakeNewChunk();
    Chunk* VicinityFind(const void* p) const;
    void DoDeallocate(void* p);

    std::size_t blockSize_;
    unsigned char numBlocks_;
    std::vector<Chunk> chunks_;
    Chunk* allocChunk_;
    Chunk* deallocChunk_;
    Chunk* emptyChunk_;
};

class SmallObjAllocator {
public:
    SmallObjAllocator(std::size_t pageSize, std::size_t maxObjectSize, std::size_t objectAlignSize);
    ~SmallObjAllocator();
    SmallObjAllocator(const SmallObjAllocator&) = delete;
    SmallObjAllocator& operator=(const SmallObjAllocator&) = delete;

    // With doThrow a failure throws a bad-allocation exception, otherwise it
    // answers null.
    void* Allocate(std::size_t numBytes, bool doThrow);
    void Deallocate(void* p, std::size_t numBytes);
    // For a block whose size the caller does not know.
    void Deallocate(void* p);
    bool TrimExcessMemory();
    bool IsCorrupt() const;
    std::size_t GetMaxObjectSize() const { return maxSmallObjectSize_; }
    std::size_t GetAlignment() const { return objectAlignSize_; }

    // Inspection for tests and statistics: the pool serving a size, or null
    // when the size goes to the general heap.
    const FixedAllocator* poolFor(std::size_t numBytes) const;

private:
    CriticalSection* lock_;
    FixedAllocator* pool_;
    std::size_t maxSmallObjectSize_;
    std::size_t objectAlignSize_;
};

// Reports a failed consistency check with its text, file and line, then stops
// the program: a broken pool cannot hand out memory safely.
[[noreturn]] void smallObjCheckFailed(const char* text, const char* file, int line);
