#include "Kernel/RadixSort.h"

#include <cstdio>
#include <cstring>

#include "Kernel/EngineMemory.h"

namespace {
const int kSorterTag = 5;
// From this many values on, three passes of 11-bit digits beat four of bytes.
const uint32_t kWideDigitsFrom = 1u << 16;
const uint32_t kSignBit = 0x80000000u;

// Digit p of a sort in Passes passes: bytes, or 11, 11 and 10 bits.
template <int Passes>
constexpr int digitShift(int p) {
    return Passes == 3 ? 11 * p : 8 * p;
}
template <int Passes>
constexpr int digitBits(int p) {
    return Passes == 3 ? (p == 2 ? 10 : 11) : 8;
}
constexpr int kMaxDigitBuckets = 2048;

template <int Passes>
inline uint32_t digitOf(uint32_t key, int p) {
    return (key >> digitShift<Passes>(p)) & ((1u << digitBits<Passes>(p)) - 1);
}

// One scatter pass. The first reads the values (through the previous ranks
// when they are valid) and later ones read the keys and indices the pass
// before moved; the last writes indices alone. In the top pass of a float
// sort, negative values fill their runs from the end backwards, more negative
// runs first, so that they come out in ascending order of value.
template <int Passes, bool FromInput, bool Last, bool FloatTop>
void scatterPass(uint32_t n, int pass, const uint32_t* inputKeys, uint32_t flip, const uint32_t* order,
                 const uint32_t* keysIn, const uint32_t* idsIn, uint32_t* keysOut, uint32_t* idsOut, uint32_t* next) {
    const uint32_t negativeFrom = 1u << (digitBits<Passes>(pass) - 1);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id, key;
        if constexpr (FromInput) {
            id = order ? order[i] : i;
            key = inputKeys[id] ^ flip;
        } else {
            id = idsIn[i];
            key = keysIn[i];
        }
        const uint32_t d = digitOf<Passes>(key, pass);
        uint32_t pos;
        if constexpr (FloatTop) {
            pos = d >= negativeFrom ? --next[d] : next[d]++;
        } else {
            pos = next[d]++;
        }
        idsOut[pos] = id;
        if constexpr (!Last) keysOut[pos] = key;
    }
}

// The same pass for long inputs and plain (not float top) digits: each digit
// gathers kStage entries in a small staging area and they go to their run
// together, so the writes of a pass hit a few lines at a time instead of one
// scattered line (and page) per entry.
constexpr uint32_t kStage = 16;
constexpr uint32_t kLookAhead = 64;
constexpr size_t kStageWords = 2 * kStage * kMaxDigitBuckets;

template <int Passes, bool FromInput, bool Last>
void stagedPass(uint32_t n, int pass, const uint32_t* inputKeys, uint32_t flip, const uint32_t* order,
                const uint32_t* keysIn, const uint32_t* idsIn, uint32_t* keysOut, uint32_t* idsOut, uint32_t* next,
                uint32_t* stage) {
    const uint32_t buckets = 1u << digitBits<Passes>(pass);
    uint32_t* stageIds = stage;
    uint32_t* stageKeys = stage + kStage * kMaxDigitBuckets;
    uint32_t fill[kMaxDigitBuckets];
    std::memset(fill, 0, sizeof(uint32_t) * buckets);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id, key;
        if constexpr (FromInput) {
            if (order) {
                // Values looked up through the previous ranks: ask for them early.
                if (i + kLookAhead < n) __builtin_prefetch(inputKeys + order[i + kLookAhead]);
                id = order[i];
            } else {
                id = i;
            }
            key = inputKeys[id] ^ flip;
        } else {
            id = idsIn[i];
            key = keysIn[i];
        }
        const uint32_t d = digitOf<Passes>(key, pass);
        const uint32_t f = fill[d];
        stageIds[d * kStage + f] = id;
        if constexpr (!Last) stageKeys[d * kStage + f] = key;
        if (f + 1 == kStage) {
            std::memcpy(idsOut + next[d], stageIds + d * kStage, sizeof(uint32_t) * kStage);
            if constexpr (!Last) std::memcpy(keysOut + next[d], stageKeys + d * kStage, sizeof(uint32_t) * kStage);
            next[d] += kStage;
            fill[d] = 0;
        } else {
            fill[d] = f + 1;
        }
    }
    for (uint32_t d = 0; d < buckets; ++d) {
        std::memcpy(idsOut + next[d], stageIds + d * kStage, sizeof(uint32_t) * fill[d]);
        if constexpr (!Last) std::memcpy(keysOut + next[d], stageKeys + d * kStage, sizeof(uint32_t) * fill[d]);
    }
}
}  // namespace

RadixSort::RadixSort() = default;

RadixSort::~RadixSort() {
    engineFree(kSorterTag, scratch_);
    if (ownsBuffers_) {
        engineFree(kSorterTag, ranks2_);
        engineFree(kSorterTag, ranks_);
    }
}

bool RadixSort::resize(uint32_t count) {
    if (!ownsBuffers_) return true;
    engineFree(kSorterTag, ranks2_);
    engineFree(kSorterTag, ranks_);
    ranks_ = static_cast<uint32_t*>(engineMalloc(kSorterTag, sizeof(uint32_t) * count));
    ranks2_ = static_cast<uint32_t*>(engineMalloc(kSorterTag, sizeof(uint32_t) * count));
    if (ranks_ == nullptr || ranks2_ == nullptr) {
        engineFree(kSorterTag, ranks2_);
        engineFree(kSorterTag, ranks_);
        ranks_ = ranks2_ = nullptr;
        capacity_ = 0;
        return false;
    }
    capacity_ = count;
    return true;
}

void RadixSort::checkResize(uint32_t count) {
    if (count == (currentSize_ & kSizeMask)) return;
    if (ownsBuffers_ && count > capacity_ && !resize(count)) {
        currentSize_ = kInvalid;
        return;
    }
    currentSize_ = count | kInvalid;
}

bool RadixSort::setRankBuffers(uint32_t* ranks, uint32_t* ranks2) {
    if (ranks == nullptr || ranks2 == nullptr) return false;
    if (ownsBuffers_) {
        engineFree(kSorterTag, ranks2_);
        engineFree(kSorterTag, ranks_);
    }
    ranks_ = ranks;
    ranks2_ = ranks2;
    ownsBuffers_ = false;
    capacity_ = 0;
    currentSize_ |= kInvalid;
    return true;
}

RadixSort& RadixSort::sortIntegers(const uint32_t* input, uint32_t count, int hint) {
    if (input == nullptr || count == 0 || (count & kInvalid)) return *this;
    if (hint == RADIX_UNSIGNED)
        sort(input, count, Kind::Unsigned);
    else
        sort(reinterpret_cast<const int32_t*>(input), count, Kind::Signed);
    return *this;
}

RadixSort& RadixSort::sortFloats(const float* input, uint32_t count) {
    if (count == 0) return *this;
    if (input == nullptr || (count & kInvalid)) {
        std::printf("RadixSort, invalid input\n");
        std::fflush(stdout);
        return *this;
    }
    sort(input, count, Kind::Float);
    return *this;
}

bool RadixSort::reserveScratch(uint32_t count) {
    if (count <= scratchCapacity_) return true;
    engineFree(kSorterTag, scratch_);
    scratch_ = static_cast<uint32_t*>(engineMalloc(
        kSorterTag,
        sizeof(uint32_t) * (2 * static_cast<size_t>(count) + (count >= kWideDigitsFrom ? kStageWords : 0))));
    scratchCapacity_ = scratch_ ? count : 0;
    return scratch_ != nullptr;
}

template <typename T>
void RadixSort::sort(const T* values, uint32_t n, Kind kind) {
    ++totalCalls_;
    checkResize(n);
    if ((currentSize_ & kSizeMask) != n) return;  // the buffers could not grow
    if (n >= kWideDigitsFrom)
        sortDigits<3>(values, n, kind);
    else
        sortDigits<4>(values, n, kind);
}

template <int Passes, typename T>
void RadixSort::sortDigits(const T* values, uint32_t n, Kind kind) {
    // Signed integers sort as unsigned ones with the sign bit flipped; floats
    // sort by their bits, negative ones turned round in the top pass.
    const uint32_t flip = kind == Kind::Signed ? kSignBit : 0;
    const uint32_t* keys = reinterpret_cast<const uint32_t*>(values);

    uint32_t counters[Passes][kMaxDigitBuckets];
    for (int p = 0; p < Passes; ++p) std::memset(counters[p], 0, sizeof(uint32_t) << digitBits<Passes>(p));
    auto countKey = [&](uint32_t i) {
        const uint32_t k = keys[i] ^ flip;
        for (int p = 0; p < Passes; ++p) ++counters[p][digitOf<Passes>(k, p)];
    };

    // The order check and the counting of every pass share one read of the input.
    uint32_t counted = 0;
    // Reads the values in the order valueAt gives, counting each, until one is out of order; whether none was.
    auto countWhileSorted = [&](auto valueAt) {
        T prev = valueAt(0);
        for (; counted < n; ++counted) {
            const T v = valueAt(counted);
            if (v < prev) return false;
            prev = v;
            countKey(counted);
        }
        return true;
    };
    if (!ranksValid()) {
        if (countWhileSorted([&](uint32_t i) { return values[i]; })) {
            ++hits_;
            for (uint32_t i = 0; i < n; ++i) ranks_[i] = i;
            return;
        }
    } else if (countWhileSorted([&](uint32_t i) { return values[ranks_[i]]; })) {
        ++hits_;
        return;
    }
    for (; counted < n; ++counted) countKey(counted);

    constexpr int top = Passes - 1;
    const uint32_t topBuckets = 1u << digitBits<Passes>(top);
    uint32_t negatives = 0;
    if (kind == Kind::Float)
        for (uint32_t b = topBuckets / 2; b < topBuckets; ++b) negatives += counters[top][b];

    // A pass whose digit every value shares moves nothing; it is left out,
    // except the top pass of floats with negative values, which turns them round.
    int active[Passes];
    int activeCount = 0;
    const uint32_t firstKey = keys[0] ^ flip;
    for (int p = 0; p < Passes; ++p) {
        const bool shared = counters[p][digitOf<Passes>(firstKey, p)] == n;
        if (!shared || (p == top && negatives > 0)) active[activeCount++] = p;
    }
    if (activeCount == 0) {
        if (!ranksValid()) {
            for (uint32_t i = 0; i < n; ++i) ranks_[i] = i;
            currentSize_ &= kSizeMask;
        }
        return;
    }
    if ((activeCount > 1 || Passes == 3) && !reserveScratch(n)) {
        currentSize_ = kInvalid;
        return;
    }

    // Counters become the next output position of each digit.
    for (int a = 0; a < activeCount; ++a) {
        const int p = active[a];
        uint32_t* c = counters[p];
        const uint32_t buckets = 1u << digitBits<Passes>(p);
        if (p == top && kind == Kind::Float) {
            uint32_t at = negatives;
            for (uint32_t b = 0; b < buckets / 2; ++b) {
                const uint32_t count = c[b];
                c[b] = at;
                at += count;
            }
            at = 0;
            for (uint32_t b = buckets; b-- > buckets / 2;) {
                at += c[b];
                c[b] = at;
            }
        } else {
            uint32_t at = 0;
            for (uint32_t b = 0; b < buckets; ++b) {
                const uint32_t count = c[b];
                c[b] = at;
                at += count;
            }
        }
    }

    // Index arrays alternate between ranks2 and ranks, key arrays between the
    // two scratch halves; ranks is read only by the first pass.
    const uint32_t* order = ranksValid() ? ranks_ : nullptr;
    uint32_t* idBuf[2] = {ranks2_, ranks_};
    uint32_t* keyBuf[2] = {scratch_, scratch_ ? scratch_ + scratchCapacity_ : nullptr};
    const bool floatSort = kind == Kind::Float;
    for (int a = 0; a < activeCount; ++a) {
        const int p = active[a];
        const bool last = a == activeCount - 1;
        const bool floatTop = floatSort && p == top;
        uint32_t* next = counters[p];
        uint32_t* idsOut = idBuf[a & 1];
        uint32_t* keysOut = keyBuf[a & 1];
        const uint32_t* idsIn = idBuf[(a + 1) & 1];
        const uint32_t* keysIn = keyBuf[(a + 1) & 1];
        if (Passes == 3 && !floatTop) {
            uint32_t* stage = scratch_ + 2 * static_cast<size_t>(scratchCapacity_);
            if (a == 0 && last)
                stagedPass<Passes, true, true>(n, p, keys, flip, order, nullptr, nullptr, nullptr, idsOut, next, stage);
            else if (a == 0)
                stagedPass<Passes, true, false>(n, p, keys, flip, order, nullptr, nullptr, keysOut, idsOut, next,
                                                stage);
            else if (last)
                stagedPass<Passes, false, true>(n, p, keys, flip, nullptr, keysIn, idsIn, nullptr, idsOut, next, stage);
            else
                stagedPass<Passes, false, false>(n, p, keys, flip, nullptr, keysIn, idsIn, keysOut, idsOut, next,
                                                 stage);
        } else if (a == 0) {
            if (last) {
                if (floatTop)
                    scatterPass<Passes, true, true, true>(n, p, keys, flip, order, nullptr, nullptr, nullptr, idsOut,
                                                          next);
                else
                    scatterPass<Passes, true, true, false>(n, p, keys, flip, order, nullptr, nullptr, nullptr, idsOut,
                                                           next);
            } else {
                scatterPass<Passes, true, false, false>(n, p, keys, flip, order, nullptr, nullptr, keysOut, idsOut,
                                                        next);
            }
        } else if (last) {
            if (floatTop)
                scatterPass<Passes, false, true, true>(n, p, keys, flip, nullptr, keysIn, idsIn, nullptr, idsOut, next);
            else
                scatterPass<Passes, false, true, false>(n, p, keys, flip, nullptr, keysIn, idsIn, nullptr, idsOut,
                                                        next);
        } else {
            scatterPass<Passes, false, false, false>(n, p, keys, flip, nullptr, keysIn, idsIn, keysOut, idsOut, next);
        }
    }
    currentSize_ &= kSizeMask;
    // The result is in ranks2 after an odd number of passes.
    if (activeCount & 1) swapRanks();
}
