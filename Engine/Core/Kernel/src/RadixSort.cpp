#include "Core/Kernel/RadixSort.h"

#include <cstdio>
#include <cstring>

#include "Core/Kernel/EngineMemory.h"

namespace {
const int kSorterTag = 5;
}

RadixSort::RadixSort() = default;

RadixSort::~RadixSort() {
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

template <typename T>
void RadixSort::sort(const T* values, uint32_t n, Kind kind) {
    ++totalCalls_;
    checkResize(n);
    if ((currentSize_ & kSizeMask) != n) return;  // the buffers could not grow

    uint32_t counters[4][256];
    std::memset(counters, 0, sizeof(counters));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
    uint32_t counted = 0;
    auto countValue = [&](uint32_t i) {
        const uint8_t* b = bytes + 4 * static_cast<size_t>(i);
        ++counters[0][b[0]];
        ++counters[1][b[1]];
        ++counters[2][b[2]];
        ++counters[3][b[3]];
    };

    // The order check and the byte counting share one pass over the input.
    bool sorted = true;
    if (!ranksValid()) {
        T prev = values[0];
        for (; counted < n; ++counted) {
            const T v = values[counted];
            if (v < prev) {
                sorted = false;
                break;
            }
            prev = v;
            countValue(counted);
        }
        if (sorted) {
            ++hits_;
            for (uint32_t i = 0; i < n; ++i) ranks_[i] = i;
            return;
        }
    } else {
        T prev = values[ranks_[0]];
        for (; counted < n; ++counted) {
            const T v = values[ranks_[counted]];
            if (v < prev) {
                sorted = false;
                break;
            }
            prev = v;
            countValue(counted);
        }
        if (sorted) {
            ++hits_;
            return;
        }
    }
    for (; counted < n; ++counted) countValue(counted);

    uint32_t negatives = 0;
    if (kind != Kind::Unsigned)
        for (int b = 128; b < 256; ++b) negatives += counters[3][b];

    uint32_t* link[256];
    for (int pass = 0; pass < 4; ++pass) {
        const uint32_t* count = counters[pass];
        const uint8_t firstByte = bytes[pass];
        const bool topPass = pass == 3;
        if (count[firstByte] == n) {
            // Every value shares this byte. Floats all negative still need their order reversed.
            if (topPass && kind == Kind::Float && firstByte >= 128) {
                if (!ranksValid()) {
                    for (uint32_t i = 0; i < n; ++i) ranks2_[i] = n - 1 - i;
                    currentSize_ &= kSizeMask;
                } else {
                    for (uint32_t i = 0; i < n; ++i) ranks2_[i] = ranks_[n - 1 - i];
                }
                swapRanks();
            }
            continue;
        }
        const uint8_t* src = bytes + pass;
        const bool valid = ranksValid();
        if (topPass && kind == Kind::Float) {
            link[0] = ranks2_ + negatives;
            for (int b = 1; b < 128; ++b) link[b] = link[b - 1] + count[b - 1];
            // Negative floats: larger bit patterns are more negative, so byte 255
            // comes first and each run is filled from its end backwards.
            uint32_t* start = ranks2_;
            for (int b = 255; b >= 128; --b) {
                start += count[b];
                link[b] = start;
            }
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t id = valid ? ranks_[i] : i;
                const uint8_t b = src[4 * static_cast<size_t>(id)];
                if (b < 128)
                    *link[b]++ = id;
                else
                    *--link[b] = id;
            }
        } else {
            if (topPass && kind == Kind::Signed) {
                link[128] = ranks2_;
                for (int b = 129; b < 256; ++b) link[b] = link[b - 1] + count[b - 1];
                link[0] = ranks2_ + negatives;
                for (int b = 1; b < 128; ++b) link[b] = link[b - 1] + count[b - 1];
            } else {
                link[0] = ranks2_;
                for (int b = 1; b < 256; ++b) link[b] = link[b - 1] + count[b - 1];
            }
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t id = valid ? ranks_[i] : i;
                *link[src[4 * static_cast<size_t>(id)]]++ = id;
            }
        }
        currentSize_ &= kSizeMask;
        swapRanks();
    }
}
