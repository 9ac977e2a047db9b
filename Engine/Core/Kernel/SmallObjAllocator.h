// Pooled fixed-size blocks for containers that allocate many tiny nodes: one
// pool per size step, each a growing array of chunks of up to 255 blocks,
// with the free blocks of a chunk chained through their first byte. Larger
// requests go to the general heap. The pools are shared under the allocator's
// lock; in front of them each thread keeps a small cache of free blocks per
// pool, so most allocations and frees take no lock: the lock is taken when a
// cache runs dry (it is refilled from one chunk) or overflows (half of it goes
// back to the chunks), and when a thread ends (its caches go back). A block
// going back finds its chunk through an index of the pages by address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <cstring>
#include <unordered_map>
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
    // Up to max blocks, all from the chunk that serves the next allocation, so
    // no chunk is made that a single allocation would not have made; 0 when
    // not even one block could be had.
    std::size_t AllocateBatch(void** out, std::size_t max);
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
    // The chunk whose page holds p, from the page index: no search.
    Chunk* PageFind(const void* p) const;
    bool MapPage(std::size_t index);
    void UnmapPage(std::size_t index);
    void RenumberPage(std::size_t from, std::size_t to);
    // The last chunk's contents take the place of the chunk at index, whose
    // page is about to be released from the last place.
    void SwapWithLast(std::size_t index);
    void DoDeallocate(void* p);

    std::size_t blockSize_;
    unsigned char numBlocks_;
    std::vector<Chunk> chunks_;
    Chunk* allocChunk_;
    Chunk* deallocChunk_;
    Chunk* emptyChunk_;
    // Pages indexed by address: memory is cut into granules of the smallest
    // power of two at least a page long, and each granule lists the (at most
    // three) chunks whose pages overlap it.
    static constexpr std::uint32_t kNoChunk = 0xFFFFFFFFu;
    unsigned granuleShift_ = 0;
    std::unordered_map<std::uintptr_t, std::array<std::uint32_t, 3>> pages_;
};

// Free blocks a thread keeps for one pool, chained through their first
// pointer-sized bytes; a limit of 0 keeps none (blocks smaller than a pointer).
struct SmallObjFreeList {
    void* head = nullptr;
    std::uint32_t count = 0;
    std::uint32_t limit = 0;
};

namespace smallobj_detail {
// The lists of the allocator the calling thread used last, for the inline paths.
inline thread_local SmallObjFreeList* t_lists = nullptr;
inline thread_local std::uint64_t t_listsOwner = 0;
}  // namespace smallobj_detail

class SmallObjAllocator {
public:
    SmallObjAllocator(std::size_t pageSize, std::size_t maxObjectSize, std::size_t objectAlignSize);
    ~SmallObjAllocator();
    SmallObjAllocator(const SmallObjAllocator&) = delete;
    SmallObjAllocator& operator=(const SmallObjAllocator&) = delete;

    // With doThrow a failure throws a bad-allocation exception, otherwise it
    // answers null.
    void* Allocate(std::size_t numBytes, bool doThrow) {
        if (smallobj_detail::t_listsOwner == id_ && numBytes <= maxSmallObjectSize_) {
            SmallObjFreeList& list = smallobj_detail::t_lists[poolIndex(numBytes)];
            if (void* p = list.head) {
                std::memcpy(&list.head, p, sizeof(void*));
                --list.count;
                return p;
            }
        }
        return allocateShared(numBytes, doThrow);
    }
    void Deallocate(void* p, std::size_t numBytes) {
#ifdef NDEBUG
        // Debug builds take the out-of-line way, which checks every free.
        if (smallobj_detail::t_listsOwner == id_ && p && numBytes <= maxSmallObjectSize_) {
            SmallObjFreeList& list = smallobj_detail::t_lists[poolIndex(numBytes)];
            if (list.count < list.limit && list.head != p) {
                std::memcpy(p, &list.head, sizeof(void*));
                list.head = p;
                ++list.count;
                return;
            }
        }
#endif
        deallocateShared(p, numBytes);
    }
    // For a block whose size the caller does not know.
    void Deallocate(void* p);
    bool TrimExcessMemory();
    bool IsCorrupt() const;
    std::size_t GetMaxObjectSize() const { return maxSmallObjectSize_; }
    std::size_t GetAlignment() const { return objectAlignSize_; }

    // Inspection for tests and statistics: the pool serving a size, or null
    // when the size goes to the general heap.
    // It first returns the calling thread's cached blocks to their chunks, as
    // do IsCorrupt and TrimExcessMemory, so that what they see and trim is
    // every block the caller has freed.
    const FixedAllocator* poolFor(std::size_t numBytes) const;

    struct ThreadCache;

private:
    // The pool serving a size up to the largest pooled one (0 bytes count as 1).
    std::size_t poolIndex(std::size_t numBytes) const {
        return numBytes <= objectAlignSize_ ? 0 : (numBytes - 1) / objectAlignSize_;
    }
    // The pool at the index, checked to be the one whose blocks fit numBytes; the lock held.
    FixedAllocator& checkedPool(std::size_t index, std::size_t numBytes);
    void* allocateShared(std::size_t numBytes, bool doThrow);
    void deallocateShared(void* p, std::size_t numBytes);
    ThreadCache* cache() const;
    void* refill(ThreadCache& cache, std::size_t index);
    void overflow(ThreadCache& cache, std::size_t index, std::size_t keep);
    void flushCallerCache() const;
    void flushCache(ThreadCache& cache) const;
    void deallocateLocked(void* p, std::size_t index);

    CriticalSection* lock_;
    FixedAllocator* pool_;
    std::size_t maxSmallObjectSize_;
    std::size_t objectAlignSize_;
    // Tells this allocator's caches from those of an earlier one at the same address.
    std::uint64_t id_;

    friend struct ThreadCacheSet;
};

// Reports a failed consistency check with its text, file and line, then stops
// the program: a broken pool cannot hand out memory safely.
[[noreturn]] void smallObjCheckFailed(const char* text, const char* file, int line);
