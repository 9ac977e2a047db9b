#include "Kernel/SmallObjAllocator.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Kernel/CriticalSection.h"
#include "Kernel/Log.h"

#define SMALLOBJ_CHECK(condition)                                              \
    do {                                                                       \
        if (!(condition)) smallObjCheckFailed(#condition, __FILE__, __LINE__); \
    } while (0)

// Checks that walk every chunk of a pool on each call; kept out of optimised
// builds, where they would cost more than the allocation they guard.
#ifdef NDEBUG
#define SMALLOBJ_CHECK_SLOW(condition) ((void)0)
#else
#define SMALLOBJ_CHECK_SLOW(condition) SMALLOBJ_CHECK(condition)
#endif

void smallObjCheckFailed(const char* text, const char* file, int line) {
    Log::getInstance().outputLog("SmallObjAllocator", Log::LT_ASSERT, file, text, line,
                                 std::string("check failed: ") + text, 0);
    // Also to standard error directly, in case the log's outputs are off.
    std::fprintf(stderr, "SmallObjAllocator check failed: %s (%s:%d)\n", text, file, line);
    std::abort();
}

namespace {
constexpr unsigned char kMinObjectsPerChunk = 8;
constexpr unsigned char kMaxObjectsPerChunk = UCHAR_MAX;

class SmallObjBadAlloc : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

std::size_t GetOffset(std::size_t numBytes, std::size_t alignment) { return (numBytes + alignment - 1) / alignment; }

void* DefaultAllocator(std::size_t numBytes, bool doThrow) {
    void* p = ::operator new(numBytes, std::nothrow);
    if (!p && doThrow) throw SmallObjBadAlloc();
    return p;
}

void DefaultDeallocator(void* p) { ::operator delete(p); }

class Guard {
public:
    explicit Guard(CriticalSection* lock) : lock_(lock) { lock_->enter(); }
    ~Guard() { lock_->leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CriticalSection* lock_;
};
}  // namespace

// ---------------------------------------------------------------- Chunk

bool Chunk::Init(std::size_t blockSize, unsigned char blocks) {
    SMALLOBJ_CHECK(blockSize > 0);
    SMALLOBJ_CHECK(blocks > 0);
    const std::size_t allocSize = blockSize * blocks;
    SMALLOBJ_CHECK(allocSize / blockSize == blocks);
    pData_ = static_cast<unsigned char*>(::operator new(allocSize, std::nothrow));
    if (!pData_) return false;
    Reset(blockSize, blocks);
    return true;
}

void Chunk::Reset(std::size_t blockSize, unsigned char blocks) {
    SMALLOBJ_CHECK(blockSize > 0);
    SMALLOBJ_CHECK(blocks > 0);
    SMALLOBJ_CHECK((blockSize * blocks) / blockSize == blocks);
    firstAvailableBlock_ = 0;
    blocksAvailable_ = blocks;
    unsigned char i = 0;
    for (unsigned char* p = pData_; i != blocks; p += blockSize) {
        *p = ++i;
    }
}

void Chunk::Release() {
    SMALLOBJ_CHECK(NULL != pData_);
    ::operator delete(pData_);
    pData_ = nullptr;
}

void* Chunk::Allocate(std::size_t blockSize) {
    if (IsFilled()) return nullptr;
    SMALLOBJ_CHECK((firstAvailableBlock_ * blockSize) / blockSize == firstAvailableBlock_);
    unsigned char* result = pData_ + (firstAvailableBlock_ * blockSize);
    firstAvailableBlock_ = *result;
    --blocksAvailable_;
    return result;
}

void Chunk::Deallocate(void* p, std::size_t blockSize) {
    SMALLOBJ_CHECK(p >= pData_);
    unsigned char* toRelease = static_cast<unsigned char*>(p);
    SMALLOBJ_CHECK((toRelease - pData_) % blockSize == 0);
    const unsigned char index = static_cast<unsigned char>((toRelease - pData_) / blockSize);
    *toRelease = firstAvailableBlock_;
    firstAvailableBlock_ = index;
    SMALLOBJ_CHECK(firstAvailableBlock_ == (toRelease - pData_) / blockSize);
    ++blocksAvailable_;
}

bool Chunk::IsCorrupt(unsigned char numBlocks, std::size_t blockSize) const {
    if (numBlocks < blocksAvailable_) {
        SMALLOBJ_CHECK(false);
        return true;
    }
    if (IsFilled()) return false;
    unsigned char index = firstAvailableBlock_;
    if (numBlocks <= index) {
        SMALLOBJ_CHECK(false);
        return true;
    }
    std::bitset<UCHAR_MAX + 1> foundBlocks;
    for (unsigned char cc = 0;;) {
        const unsigned char* nextBlock = pData_ + (index * blockSize);
        foundBlocks.set(index, true);
        ++cc;
        if (cc >= blocksAvailable_) break;
        index = *nextBlock;
        if (numBlocks <= index || foundBlocks.test(index)) {
            SMALLOBJ_CHECK(false);
            return true;
        }
    }
    if (foundBlocks.count() != blocksAvailable_) {
        SMALLOBJ_CHECK(false);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- FixedAllocator

FixedAllocator::FixedAllocator()
    : blockSize_(0), numBlocks_(0), allocChunk_(nullptr), deallocChunk_(nullptr), emptyChunk_(nullptr) {}

FixedAllocator::~FixedAllocator() {
    for (Chunk& chunk : chunks_) {
        if (chunk.pData_) ::operator delete(chunk.pData_);
    }
}

void FixedAllocator::Initialize(std::size_t blockSize, std::size_t pageSize) {
    SMALLOBJ_CHECK(blockSize > 0);
    SMALLOBJ_CHECK(pageSize >= blockSize);
    blockSize_ = blockSize;
    std::size_t numBlocks = pageSize / blockSize;
    if (numBlocks > kMaxObjectsPerChunk)
        numBlocks = kMaxObjectsPerChunk;
    else if (numBlocks < kMinObjectsPerChunk)
        numBlocks = kMinObjectsPerChunk;
    numBlocks_ = static_cast<unsigned char>(numBlocks);
    SMALLOBJ_CHECK(numBlocks_ == numBlocks);
    granuleShift_ = static_cast<unsigned>(std::bit_width(blockSize_ * numBlocks_ - 1));
}

bool FixedAllocator::MapPage(std::size_t index) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(chunks_[index].pData_);
    const std::uintptr_t last = start + numBlocks_ * blockSize_ - 1;
    const std::uintptr_t first = start >> granuleShift_;
    try {
        for (std::uintptr_t g = first; g <= (last >> granuleShift_); ++g) {
            auto [it, fresh] = pages_.try_emplace(g);
            if (fresh) it->second.fill(kNoChunk);
            std::uint32_t* slot = std::find(it->second.begin(), it->second.end(), kNoChunk);
            SMALLOBJ_CHECK(slot != it->second.end());
            *slot = static_cast<std::uint32_t>(index);
        }
    } catch (const std::bad_alloc&) {
        UnmapPage(index);
        return false;
    }
    return true;
}

void FixedAllocator::UnmapPage(std::size_t index) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(chunks_[index].pData_);
    const std::uintptr_t last = start + numBlocks_ * blockSize_ - 1;
    for (std::uintptr_t g = start >> granuleShift_; g <= (last >> granuleShift_); ++g) {
        auto it = pages_.find(g);
        if (it == pages_.end()) continue;
        bool empty = true;
        for (std::uint32_t& slot : it->second) {
            if (slot == index) slot = kNoChunk;
            if (slot != kNoChunk) empty = false;
        }
        if (empty) pages_.erase(it);
    }
}

void FixedAllocator::RenumberPage(std::size_t from, std::size_t to) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(chunks_[from].pData_);
    const std::uintptr_t last = start + numBlocks_ * blockSize_ - 1;
    for (std::uintptr_t g = start >> granuleShift_; g <= (last >> granuleShift_); ++g) {
        auto it = pages_.find(g);
        SMALLOBJ_CHECK(it != pages_.end());
        for (std::uint32_t& slot : it->second)
            if (slot == from) slot = static_cast<std::uint32_t>(to);
    }
}

void FixedAllocator::SwapWithLast(std::size_t index) {
    const std::size_t last = chunks_.size() - 1;
    UnmapPage(index);
    RenumberPage(last, index);
    std::swap(chunks_[index], chunks_[last]);
}

Chunk* FixedAllocator::PageFind(const void* p) const {
    auto it = pages_.find(reinterpret_cast<std::uintptr_t>(p) >> granuleShift_);
    if (it == pages_.end()) return nullptr;
    const std::size_t chunkLength = numBlocks_ * blockSize_;
    for (std::uint32_t slot : it->second) {
        if (slot == kNoChunk) continue;
        const Chunk& chunk = chunks_[slot];
        if (chunk.HasBlock(p, chunkLength)) return const_cast<Chunk*>(&chunk);
    }
    return nullptr;
}

std::size_t FixedAllocator::CountEmptyChunks() const {
    std::size_t count = 0;
    for (const Chunk& chunk : chunks_) {
        if (chunk.HasAvailable(numBlocks_)) ++count;
    }
    return count;
}

bool FixedAllocator::MakeNewChunk() {
    // The page comes first: growing the array moves the chunks, and a page
    // that cannot be had must leave the chunk pointers on the chunks they
    // designate.
    Chunk newChunk{};
    if (!newChunk.Init(blockSize_, numBlocks_)) return false;
    std::size_t size = chunks_.size();
    if (chunks_.capacity() == size) {
        if (size == 0) size = 4;
        try {
            chunks_.reserve(size * 2);
        } catch (const std::bad_alloc&) {
            newChunk.Release();
            return false;
        }
    }
    // No empty chunk exists when a new one is made, and the two other chunk
    // pointers are set again here.
    chunks_.push_back(newChunk);
    if (!MapPage(chunks_.size() - 1)) {
        chunks_.back().Release();
        chunks_.pop_back();
        return false;
    }
    allocChunk_ = &chunks_.back();
    deallocChunk_ = &chunks_.front();
    return true;
}

void* FixedAllocator::Allocate() {
    SMALLOBJ_CHECK((NULL == emptyChunk_) || (emptyChunk_->HasAvailable(numBlocks_)));
    SMALLOBJ_CHECK_SLOW(CountEmptyChunks() < 2);

    if (allocChunk_ == nullptr || allocChunk_->IsFilled()) {
        if (emptyChunk_ != nullptr) {
            allocChunk_ = emptyChunk_;
            emptyChunk_ = nullptr;
        } else {
            for (auto it = chunks_.begin();; ++it) {
                if (it == chunks_.end()) {
                    if (!MakeNewChunk()) return nullptr;
                    break;
                }
                if (!it->IsFilled()) {
                    allocChunk_ = &*it;
                    break;
                }
            }
        }
    } else if (allocChunk_ == emptyChunk_) {
        emptyChunk_ = nullptr;
    }

    SMALLOBJ_CHECK(allocChunk_ != NULL);
    SMALLOBJ_CHECK(!allocChunk_->IsFilled());
    void* place = allocChunk_->Allocate(blockSize_);

    SMALLOBJ_CHECK((NULL == emptyChunk_) || (emptyChunk_->HasAvailable(numBlocks_)));
    SMALLOBJ_CHECK_SLOW(CountEmptyChunks() < 2);
    return place;
}

std::size_t FixedAllocator::AllocateBatch(void** out, std::size_t max) {
    if (max == 0) return 0;
    void* first = Allocate();
    if (!first) return 0;
    out[0] = first;
    std::size_t n = 1;
    while (n < max && !allocChunk_->IsFilled()) out[n++] = allocChunk_->Allocate(blockSize_);
    SMALLOBJ_CHECK((NULL == emptyChunk_) || (emptyChunk_->HasAvailable(numBlocks_)));
    return n;
}

bool FixedAllocator::Deallocate(void* p, Chunk* hint) {
    SMALLOBJ_CHECK(!chunks_.empty());
    SMALLOBJ_CHECK(&chunks_.front() <= deallocChunk_);
    SMALLOBJ_CHECK(&chunks_.back() >= deallocChunk_);
    SMALLOBJ_CHECK(&chunks_.front() <= allocChunk_);
    SMALLOBJ_CHECK(&chunks_.back() >= allocChunk_);
    SMALLOBJ_CHECK_SLOW(CountEmptyChunks() < 2);

    // Blocks freed one after another mostly share a chunk: the last one is tried before the page index.
    Chunk* foundChunk = hint;
    if (!foundChunk) foundChunk = deallocChunk_->HasBlock(p, numBlocks_ * blockSize_) ? deallocChunk_ : PageFind(p);
    if (!foundChunk) return false;

    SMALLOBJ_CHECK(foundChunk->HasBlock(p, numBlocks_ * blockSize_));
    deallocChunk_ = foundChunk;
    DoDeallocate(p);
    SMALLOBJ_CHECK_SLOW(CountEmptyChunks() < 2);
    return true;
}

void FixedAllocator::DoDeallocate(void* p) {
    SMALLOBJ_CHECK(deallocChunk_->HasBlock(p, numBlocks_ * blockSize_));
    // These two fail when a block is freed twice.
    SMALLOBJ_CHECK(emptyChunk_ != deallocChunk_);
    SMALLOBJ_CHECK(!deallocChunk_->HasAvailable(numBlocks_));
    SMALLOBJ_CHECK((NULL == emptyChunk_) || (emptyChunk_->HasAvailable(numBlocks_)));

    deallocChunk_->Deallocate(p, blockSize_);

    if (deallocChunk_->HasAvailable(numBlocks_)) {
        SMALLOBJ_CHECK(emptyChunk_ != deallocChunk_);
        // Only a second free chunk is given back, so that an allocate-free
        // pattern at a chunk boundary does not take and return a page each time.
        if (emptyChunk_ != nullptr) {
            Chunk* lastChunk = &chunks_.back();
            if (lastChunk == deallocChunk_) {
                deallocChunk_ = emptyChunk_;
                UnmapPage(chunks_.size() - 1);
            } else if (lastChunk != emptyChunk_) {
                SwapWithLast(static_cast<std::size_t>(emptyChunk_ - &chunks_.front()));
            } else {
                UnmapPage(chunks_.size() - 1);
            }
            SMALLOBJ_CHECK(lastChunk->HasAvailable(numBlocks_));
            lastChunk->Release();
            chunks_.pop_back();
            if (allocChunk_ == lastChunk || allocChunk_->IsFilled()) {
                allocChunk_ = deallocChunk_;
            }
        }
        emptyChunk_ = deallocChunk_;
    }

    SMALLOBJ_CHECK((NULL == emptyChunk_) || (emptyChunk_->HasAvailable(numBlocks_)));
}

Chunk* FixedAllocator::HasBlock(const void* p) { return PageFind(p); }

bool FixedAllocator::TrimEmptyChunk() {
    SMALLOBJ_CHECK((NULL == emptyChunk_) || (emptyChunk_->HasAvailable(numBlocks_)));
    if (emptyChunk_ == nullptr) return false;

    SMALLOBJ_CHECK(!chunks_.empty());
    SMALLOBJ_CHECK_SLOW(1 == CountEmptyChunks());

    Chunk* lastChunk = &chunks_.back();
    // A chunk pointer that designates the last chunk follows its contents
    // into the empty chunk's place; otherwise it would point past the array.
    const bool allocWasEmpty = allocChunk_ == emptyChunk_;
    const bool deallocWasEmpty = deallocChunk_ == emptyChunk_;
    const bool allocWasLast = !allocWasEmpty && allocChunk_ == lastChunk;
    const bool deallocWasLast = !deallocWasEmpty && deallocChunk_ == lastChunk;

    if (lastChunk != emptyChunk_)
        SwapWithLast(static_cast<std::size_t>(emptyChunk_ - &chunks_.front()));
    else
        UnmapPage(chunks_.size() - 1);
    SMALLOBJ_CHECK(lastChunk->HasAvailable(numBlocks_));
    lastChunk->Release();
    chunks_.pop_back();

    if (chunks_.empty()) {
        allocChunk_ = nullptr;
        deallocChunk_ = nullptr;
    } else {
        if (deallocWasEmpty) {
            deallocChunk_ = &chunks_.front();
            SMALLOBJ_CHECK(deallocChunk_->blocksAvailable_ < numBlocks_);
        } else if (deallocWasLast) {
            deallocChunk_ = emptyChunk_;
        }
        if (allocWasEmpty) {
            allocChunk_ = &chunks_.back();
            SMALLOBJ_CHECK(allocChunk_->blocksAvailable_ < numBlocks_);
        } else if (allocWasLast) {
            allocChunk_ = emptyChunk_;
        }
    }
    emptyChunk_ = nullptr;
    return true;
}

bool FixedAllocator::TrimChunkList() {
    if (chunks_.empty()) {
        SMALLOBJ_CHECK(NULL == allocChunk_);
        SMALLOBJ_CHECK(NULL == deallocChunk_);
    }
    if (chunks_.size() == chunks_.capacity()) return false;

    const Chunk* oldFront = chunks_.empty() ? nullptr : &chunks_.front();
    auto indexOf = [&](const Chunk* chunk) { return chunk ? chunk - oldFront : -1; };
    const auto allocIndex = indexOf(allocChunk_);
    const auto deallocIndex = indexOf(deallocChunk_);
    const auto emptyIndex = indexOf(emptyChunk_);
    std::vector<Chunk>(chunks_).swap(chunks_);
    auto at = [&](std::ptrdiff_t index) { return index < 0 ? nullptr : &chunks_[static_cast<std::size_t>(index)]; };
    allocChunk_ = at(allocIndex);
    deallocChunk_ = at(deallocIndex);
    emptyChunk_ = at(emptyIndex);
    return true;
}

bool FixedAllocator::IsCorrupt() const {
    const std::size_t emptyChunkCount = CountEmptyChunks();
    if (chunks_.empty()) {
        if (emptyChunkCount > 0 || deallocChunk_ || allocChunk_ || emptyChunk_) {
            SMALLOBJ_CHECK(false);
            return true;
        }
        return false;
    }
    const Chunk* front = &chunks_.front();
    const Chunk* back = &chunks_.back();
    if (back < deallocChunk_ || back < allocChunk_ || front > deallocChunk_ || front > allocChunk_) {
        SMALLOBJ_CHECK(false);
        return true;
    }
    switch (emptyChunkCount) {
    case 0:
        if (emptyChunk_ != nullptr) {
            SMALLOBJ_CHECK(false);
            return true;
        }
        break;
    case 1:
        if (emptyChunk_ == nullptr || back < emptyChunk_ || front > emptyChunk_ ||
            !emptyChunk_->HasAvailable(numBlocks_)) {
            SMALLOBJ_CHECK(false);
            return true;
        }
        break;
    default: SMALLOBJ_CHECK(false); return true;
    }
    const std::size_t chunkLength = numBlocks_ * blockSize_;
    for (const Chunk& chunk : chunks_) {
        if (chunk.IsCorrupt(numBlocks_, blockSize_)) return true;
        // The page index must lead from both ends of the page to this chunk.
        if (PageFind(chunk.pData_) != &chunk || PageFind(chunk.pData_ + chunkLength - 1) != &chunk) {
            SMALLOBJ_CHECK(false);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- thread caches

struct SmallObjAllocator::ThreadCache {
    std::uint64_t ownerId = 0;
    const SmallObjAllocator* owner = nullptr;
    std::unique_ptr<SmallObjFreeList[]> pools;
};

namespace {
// A thread keeps up to this many bytes of free blocks per pool, within the two block counts.
constexpr std::size_t kCacheBytes = 128 * 1024;
constexpr std::size_t kMinCachedBlocks = 16;
constexpr std::size_t kMaxCachedBlocks = 1024;
// Blocks taken from a chunk at a time when a cache runs dry.
constexpr std::size_t kRefillBlocks = 128;

// Blocks of odd sizes are not pointer-aligned: the link is copied, not referenced.
void* nextOf(const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}
void setNext(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }

// The allocators alive now, by id: a thread's caches go back at its end only
// to an allocator that still exists. Never destroyed, so threads ending during
// program exit still find it.
struct Registry {
    std::mutex lock;
    std::unordered_map<std::uint64_t, const SmallObjAllocator*> live;
    std::uint64_t nextId = 1;
};

Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

// The last cache the thread used, looked up without touching the set below.
// It goes with smallobj_detail::t_lists and t_listsOwner.
thread_local SmallObjAllocator::ThreadCache* t_lastCache = nullptr;
// Set once the thread's caches have gone back: what the thread frees after
// that, from later destructors of its own, takes the locked way.
thread_local bool t_cachesGone = false;
}  // namespace

// Every cache of one thread; at the thread's end the blocks go back to their allocators.
struct ThreadCacheSet {
    std::vector<std::unique_ptr<SmallObjAllocator::ThreadCache>> caches;

    ~ThreadCacheSet() {
        t_cachesGone = true;
        t_lastCache = nullptr;
        smallobj_detail::t_listsOwner = 0;
        smallobj_detail::t_lists = nullptr;
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (auto& c : caches) {
            auto it = r.live.find(c->ownerId);
            if (it != r.live.end() && it->second == c->owner) c->owner->flushCache(*c);
        }
    }
};

namespace {
thread_local ThreadCacheSet t_cacheSet;
}

SmallObjAllocator::ThreadCache* SmallObjAllocator::cache() const {
    if (smallobj_detail::t_listsOwner == id_) return t_lastCache;
    if (t_cachesGone) return nullptr;
    std::vector<std::unique_ptr<ThreadCache>>& caches = t_cacheSet.caches;
    for (auto& c : caches) {
        if (c->ownerId == id_) {
            t_lastCache = c.get();
            smallobj_detail::t_listsOwner = id_;
            smallobj_detail::t_lists = t_lastCache->pools.get();
            return t_lastCache;
        }
    }
    const std::size_t allocCount = GetOffset(GetMaxObjectSize(), GetAlignment());
    auto fresh = std::make_unique<ThreadCache>();
    fresh->ownerId = id_;
    fresh->owner = this;
    fresh->pools = std::make_unique<SmallObjFreeList[]>(allocCount);
    for (std::size_t i = 0; i < allocCount; ++i) {
        const std::size_t blockSize = pool_[i].BlockSize();
        if (blockSize < sizeof(void*)) continue;
        std::size_t limit = kCacheBytes / blockSize;
        if (limit < kMinCachedBlocks) limit = kMinCachedBlocks;
        if (limit > kMaxCachedBlocks) limit = kMaxCachedBlocks;
        fresh->pools[i].limit = static_cast<std::uint32_t>(limit);
    }
    {
        // Caches of allocators that are gone hold nothing usable: dropped here.
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        std::erase_if(caches, [&](const std::unique_ptr<ThreadCache>& c) {
            auto it = r.live.find(c->ownerId);
            return it == r.live.end() || it->second != c->owner;
        });
    }
    caches.push_back(std::move(fresh));
    t_lastCache = caches.back().get();
    smallobj_detail::t_listsOwner = id_;
    smallobj_detail::t_lists = t_lastCache->pools.get();
    return t_lastCache;
}

void* SmallObjAllocator::refill(ThreadCache& cache, std::size_t index) {
    SmallObjFreeList& pc = cache.pools[index];
    void* blocks[kRefillBlocks];
    std::size_t n;
    {
        Guard guard(lock_);
        const std::size_t want = pc.limit / 2 < kRefillBlocks ? pc.limit / 2 : kRefillBlocks;
        n = pool_[index].AllocateBatch(blocks, want);
        if (n == 0 && TrimExcessMemory()) n = pool_[index].AllocateBatch(blocks, want);
    }
    if (n == 0) return nullptr;
    // The block taken last is handed out first: the blocks after it in its
    // page are the chunk's next free ones.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        setNext(blocks[i], pc.head);
        pc.head = blocks[i];
    }
    pc.count += static_cast<std::uint32_t>(n - 1);
    return blocks[n - 1];
}

void SmallObjAllocator::overflow(ThreadCache& cache, std::size_t index, std::size_t keep) {
    SmallObjFreeList& pc = cache.pools[index];
    Guard guard(lock_);
    while (pc.count > keep) {
        void* p = pc.head;
        pc.head = nextOf(p);
        --pc.count;
        deallocateLocked(p, index);
    }
}

void SmallObjAllocator::flushCache(ThreadCache& cache) const {
    SmallObjAllocator* self = const_cast<SmallObjAllocator*>(this);
    const std::size_t allocCount = GetOffset(GetMaxObjectSize(), GetAlignment());
    for (std::size_t i = 0; i < allocCount; ++i) {
        if (cache.pools[i].count) self->overflow(cache, i, 0);
    }
}

void SmallObjAllocator::flushCallerCache() const {
    if (smallobj_detail::t_listsOwner == id_) {
        flushCache(*t_lastCache);
        return;
    }
    if (t_cachesGone) return;
    for (auto& c : t_cacheSet.caches) {
        if (c->ownerId == id_) flushCache(*c);
    }
}

void SmallObjAllocator::deallocateLocked(void* p, std::size_t index) {
    const bool found = pool_[index].Deallocate(p, nullptr);
    SMALLOBJ_CHECK(found);
}

// ---------------------------------------------------------------- SmallObjAllocator

SmallObjAllocator::SmallObjAllocator(std::size_t pageSize, std::size_t maxObjectSize, std::size_t objectAlignSize)
    : lock_(new CriticalSection()),
      pool_(nullptr),
      maxSmallObjectSize_(maxObjectSize),
      objectAlignSize_(objectAlignSize),
      id_(0) {
    SMALLOBJ_CHECK(0 != objectAlignSize);
    const std::size_t allocCount = GetOffset(maxObjectSize, objectAlignSize);
    pool_ = new FixedAllocator[allocCount];
    for (std::size_t i = 0; i < allocCount; ++i) {
        pool_[i].Initialize((i + 1) * objectAlignSize, pageSize);
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    id_ = r.nextId++;
    r.live[id_] = this;
}

SmallObjAllocator::~SmallObjAllocator() {
    {
        // From here no ending thread gives blocks back; their pages go with the pools.
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        r.live.erase(id_);
    }
    if (smallobj_detail::t_listsOwner == id_) {
        t_lastCache = nullptr;
        smallobj_detail::t_listsOwner = 0;
        smallobj_detail::t_lists = nullptr;
    }
    delete lock_;
    delete[] pool_;
}

FixedAllocator& SmallObjAllocator::checkedPool(std::size_t index, std::size_t numBytes) {
    SMALLOBJ_CHECK(NULL != pool_);
    const std::size_t allocCount = GetOffset(GetMaxObjectSize(), GetAlignment());
    SMALLOBJ_CHECK(index < allocCount);
    FixedAllocator& allocator = pool_[index];
    SMALLOBJ_CHECK(allocator.BlockSize() >= numBytes);
    SMALLOBJ_CHECK(allocator.BlockSize() < numBytes + GetAlignment());
    return allocator;
}

void* SmallObjAllocator::allocateShared(std::size_t numBytes, bool doThrow) {
    if (numBytes > GetMaxObjectSize()) {
        Guard guard(lock_);
        return DefaultAllocator(numBytes, doThrow);
    }
    if (numBytes == 0) numBytes = 1;
    const std::size_t index = GetOffset(numBytes, GetAlignment()) - 1;
    if (ThreadCache* c = cache()) {
        SmallObjFreeList& pc = c->pools[index];
        if (pc.head) {
            void* p = pc.head;
            pc.head = nextOf(p);
            --pc.count;
            return p;
        }
        if (pc.limit) {
            void* p = refill(*c, index);
            if (!p && doThrow) throw SmallObjBadAlloc();
            return p;
        }
    }

    Guard guard(lock_);
    FixedAllocator& allocator = checkedPool(index, numBytes);

    void* place = allocator.Allocate();
    if (!place && TrimExcessMemory()) place = allocator.Allocate();
    if (!place && doThrow) throw SmallObjBadAlloc();
    return place;
}

void SmallObjAllocator::deallocateShared(void* p, std::size_t numBytes) {
    if (!p) return;
    if (numBytes > GetMaxObjectSize()) {
        Guard guard(lock_);
        DefaultDeallocator(p);
        return;
    }
    if (numBytes == 0) numBytes = 1;
    const std::size_t index = GetOffset(numBytes, GetAlignment()) - 1;
    ThreadCache* c = cache();
    if (c && c->pools[index].limit) {
        SmallObjFreeList& pc = c->pools[index];
        // A block already in the cache is being freed twice: the cache goes
        // back to the chunks first and the free is stopped (below). Debug
        // builds look through the whole cache and make sure the block belongs
        // to the pool; optimised ones compare with the last block freed, and
        // the pool checks ownership when the block goes back to its chunk.
        bool again = pc.head == p;
#ifndef NDEBUG
        for (void* q = pc.head; q && !again; q = nextOf(q)) again = q == p;
        if (!again) {
            Guard guard(lock_);
            const bool found = pool_[index].HasBlock(p) != nullptr;
            SMALLOBJ_CHECK(found);
        }
#endif
        if (!again) {
            setNext(p, pc.head);
            pc.head = p;
            if (++pc.count > pc.limit) overflow(*c, index, pc.limit / 2);
            return;
        }
        overflow(*c, index, 0);
        // The block is free already. When its chunk is now wholly free, the
        // plain free below meets the pool's own double-free checks; otherwise
        // nothing in the chunk would show it, so it stops here.
        Guard guard(lock_);
        FixedAllocator& pool = pool_[index];
        const Chunk* chunk = pool.HasBlock(p);
        const bool notFreedBefore = chunk == nullptr || chunk->HasAvailable(pool.BlocksPerChunk());
        SMALLOBJ_CHECK(notFreedBefore);
    }

    Guard guard(lock_);
    FixedAllocator& allocator = checkedPool(index, numBytes);
    const bool found = allocator.Deallocate(p, nullptr);
    SMALLOBJ_CHECK(found);
}

void SmallObjAllocator::Deallocate(void* p) {
    if (!p) return;
    Guard guard(lock_);
    SMALLOBJ_CHECK(NULL != pool_);
    const std::size_t allocCount = GetOffset(GetMaxObjectSize(), GetAlignment());
    for (std::size_t i = 0; i < allocCount; ++i) {
        if (Chunk* chunk = pool_[i].HasBlock(p)) {
            const bool found = pool_[i].Deallocate(p, chunk);
            SMALLOBJ_CHECK(found);
            return;
        }
    }
    DefaultDeallocator(p);
}

bool SmallObjAllocator::TrimExcessMemory() {
    Guard guard(lock_);
    flushCallerCache();
    bool found = false;
    const std::size_t allocCount = GetOffset(GetMaxObjectSize(), GetAlignment());
    for (std::size_t i = 0; i < allocCount; ++i) {
        if (pool_[i].TrimEmptyChunk()) found = true;
    }
    for (std::size_t i = 0; i < allocCount; ++i) {
        if (pool_[i].TrimChunkList()) found = true;
    }
    return found;
}

bool SmallObjAllocator::IsCorrupt() const {
    Guard guard(lock_);
    if (pool_ == nullptr || GetAlignment() == 0 || GetMaxObjectSize() == 0) {
        SMALLOBJ_CHECK(false);
        return true;
    }
    flushCallerCache();
    const std::size_t allocCount = GetOffset(GetMaxObjectSize(), GetAlignment());
    for (std::size_t i = 0; i < allocCount; ++i) {
        if (pool_[i].IsCorrupt()) return true;
    }
    return false;
}

const FixedAllocator* SmallObjAllocator::poolFor(std::size_t numBytes) const {
    if (numBytes > GetMaxObjectSize()) return nullptr;
    flushCallerCache();
    if (numBytes == 0) numBytes = 1;
    return &pool_[GetOffset(numBytes, GetAlignment()) - 1];
}
