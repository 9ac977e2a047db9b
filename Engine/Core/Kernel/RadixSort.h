// Least-significant-digit-first radix sort that returns ranks (the input
// indices in ascending order of value) for 32-bit integers or floats. It keeps
// the ranks of the last call and does no work while the data keep that order.
// Short lists are sorted by bytes (four passes of 256 counters); long ones by
// 11-bit digits (three passes), and every pass after the first reads the keys
// it moved along with the indices, in order, instead of looking each one up.
#pragma once

#include <cstdint>

class RadixSort {
public:
    enum { RADIX_SIGNED = 0, RADIX_UNSIGNED = 1 };

    RadixSort();
    ~RadixSort();
    RadixSort(const RadixSort&) = delete;
    RadixSort& operator=(const RadixSort&) = delete;

    // hint: RADIX_SIGNED or RADIX_UNSIGNED.
    RadixSort& sortIntegers(const uint32_t* input, uint32_t count, int hint);
    RadixSort& sortFloats(const float* input, uint32_t count);

    const uint32_t* getRanks() const { return ranks_; }
    bool resize(uint32_t count);
    void checkResize(uint32_t count);
    // Hands the sorter two caller-owned arrays, each large enough for every sort.
    bool setRankBuffers(uint32_t* ranks, uint32_t* ranks2);
    uint32_t getUsedRam() const { return 24u + 8u * (currentSize_ & kSizeMask); }
    uint32_t getTotalCalls() const { return totalCalls_; }
    uint32_t getHits() const { return hits_; }

private:
    enum class Kind { Signed, Unsigned, Float };
    static const uint32_t kInvalid = 0x80000000u;
    static const uint32_t kSizeMask = 0x7FFFFFFFu;

    template <typename T>
    void sort(const T* values, uint32_t count, Kind kind);
    template <int Passes, typename T>
    void sortDigits(const T* values, uint32_t count, Kind kind);
    bool reserveScratch(uint32_t count);
    bool ranksValid() const { return (currentSize_ & kInvalid) == 0; }
    void swapRanks() {
        uint32_t* t = ranks_;
        ranks_ = ranks2_;
        ranks2_ = t;
    }

    uint32_t currentSize_ = kInvalid;
    uint32_t* ranks_ = nullptr;
    uint32_t* ranks2_ = nullptr;
    uint32_t totalCalls_ = 0;
    uint32_t hits_ = 0;
    bool ownsBuffers_ = true;
    // Entries the owned arrays hold, so shrinking and growing back reallocates nothing.
    uint32_t capacity_ = 0;
    // Keys moved between passes, two arrays of scratchCapacity_ entries, then
    // (for long lists) the staging area of the passes; the sorter's own even
    // when the rank arrays are the caller's.
    uint32_t* scratch_ = nullptr;
    uint32_t scratchCapacity_ = 0;
};
