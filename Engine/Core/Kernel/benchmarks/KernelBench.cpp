// Radix sort against std::sort, MD5 against OpenSSL, matrix products and
// inverses against glm.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Kernel/KernelUtils.h"
#include "Kernel/Md5Digest.h"
#include "Kernel/RadixSort.h"
#include "Kernel/matrix_t.h"

namespace {

const size_t kKeys = 1000000;

enum KeyKind { KEYS_UNSIGNED = 0, KEYS_SIGNED = 1, KEYS_FLOAT = 2 };

// Two different key sets, used in turn so the sorter's order check never answers a call.
struct KeySets {
    // Raw 32-bit patterns whatever the kind: float keys are stored by their bits, so one container
    // type serves all three kinds and the readers reinterpret it.
    std::vector<uint32_t> bits[2];
    explicit KeySets(int kind) {
        // The fixed seed (100, 101 or 102 by kind) gives each run the same keys. Both sets draw on
        // one generator, the second going on where the first stopped, so their contents differ.
        std::mt19937 rng(static_cast<unsigned>(kind) + 100);
        std::uniform_real_distribution<float> fd(-1e6f, 1e6f);
        for (auto& set : bits) {
            set.resize(kKeys);
            for (uint32_t& v : set) {
                if (kind == KEYS_FLOAT) {
                    const float f = fd(rng);
                    // Copies the bits without converting the value. The drawn range yields no NaN,
                    // so operator< orders these keys consistently when std::sort reads them as
                    // floats.
                    std::memcpy(&v, &f, 4);
                } else {
                    v = rng();
                }
            }
        }
    }
};

// The first call builds the sets of all three kinds, 24,000,000 bytes of keys; later calls only
// return a reference. Callers fetch their set before the timing loop, so this cost is not
// measured. The kind indexes the array directly and must be 0, 1 or 2.
const KeySets& keys(int kind) {
    static const KeySets sets[3] = {KeySets(0), KeySets(1), KeySets(2)};
    return sets[kind];
}

void BM_RadixSort(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const KeySets& k = keys(kind);
    RadixSort sorter;
    int turn = 0;
    for (auto _ : state) {
        // turn runs 1, 0, 1, 0, so two neighbouring iterations never get the same set.
        const uint32_t* data = k.bits[turn ^= 1].data();
        if (kind == KEYS_FLOAT)
            sorter.sortFloats(reinterpret_cast<const float*>(data), kKeys);
        else
            sorter.sortIntegers(data, kKeys, kind == KEYS_SIGNED ? RadixSort::RADIX_SIGNED : RadixSort::RADIX_UNSIGNED);
        benchmark::DoNotOptimize(sorter.getRanks());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeys));
}
BENCHMARK(BM_RadixSort)->Arg(KEYS_UNSIGNED)->Arg(KEYS_SIGNED)->Arg(KEYS_FLOAT)->Unit(benchmark::kMillisecond);

template <typename T>
void sortValues(benchmark::State& state, int kind) {
    const KeySets& k = keys(kind);
    std::vector<T> work(kKeys);
    int turn = 0;
    for (auto _ : state) {
        // std::sort works in place, so each iteration needs unsorted input again; without the
        // copy, later iterations would time sorted data. The copy is part of the measured time.
        // The factor 4 holds because T is uint32_t, int32_t or float.
        std::memcpy(work.data(), k.bits[turn ^= 1].data(), kKeys * 4);
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeys));
}

// std::sort of the values themselves (a copy of the keys is sorted each time).
void BM_StdSortValues(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    if (kind == KEYS_UNSIGNED) sortValues<uint32_t>(state, kind);
    if (kind == KEYS_SIGNED) sortValues<int32_t>(state, kind);
    if (kind == KEYS_FLOAT) sortValues<float>(state, kind);
}
BENCHMARK(BM_StdSortValues)->Arg(KEYS_UNSIGNED)->Arg(KEYS_SIGNED)->Arg(KEYS_FLOAT)->Unit(benchmark::kMillisecond);

// Sorts indices instead of keys: the comparator looks each key up through v, and the key array
// stays untouched. Keys 30, 10, 20 start with ranks 0, 1, 2 and end with 1, 2, 0, the positions of
// the keys in ascending order. Equal keys may come out in either order, since std::sort is not
// stable.
template <typename T>
void sortIndices(benchmark::State& state, int kind) {
    const KeySets& k = keys(kind);
    std::vector<uint32_t> ranks(kKeys);
    int turn = 0;
    for (auto _ : state) {
        const T* v = reinterpret_cast<const T*>(k.bits[turn ^= 1].data());
        // Refilled inside the timed loop because the previous iteration left the ranks permuted
        // for the other key set.
        std::iota(ranks.begin(), ranks.end(), 0u);
        std::sort(ranks.begin(), ranks.end(), [v](uint32_t a, uint32_t b) { return v[a] < v[b]; });
        benchmark::DoNotOptimize(ranks.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeys));
}

// std::sort producing what the radix sort produces: a rank array.
void BM_StdSortRanks(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    if (kind == KEYS_UNSIGNED) sortIndices<uint32_t>(state, kind);
    if (kind == KEYS_SIGNED) sortIndices<int32_t>(state, kind);
    if (kind == KEYS_FLOAT) sortIndices<float>(state, kind);
}
BENCHMARK(BM_StdSortRanks)->Arg(KEYS_UNSIGNED)->Arg(KEYS_SIGNED)->Arg(KEYS_FLOAT)->Unit(benchmark::kMillisecond);

// One MiB from a fixed seed, the low 8 bits of each draw, built once and shared by both digest
// benchmarks so that they hash the same message.
const std::string& md5Input() {
    static const std::string data = [] {
        std::string s(1 << 20, '\0');
        std::mt19937 rng(1);
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    }();
    return data;
}

void BM_Md5Engine(benchmark::State& state) {
    const std::string& data = md5Input();
    for (auto _ : state) {
        // A new digest per iteration makes each one hash a complete message from the start. Its
        // construction and finalize count towards the time, as the setup inside EVP_Digest does on
        // the OpenSSL side.
        Md5Digest d;
        d.update(data.data(), static_cast<uint32_t>(data.size()));
        d.finalize();
        benchmark::DoNotOptimize(d.digest()[0]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Md5Engine);

void BM_Md5OpenSsl(benchmark::State& state) {
    const std::string& data = md5Input();
    // Room for the longest digest OpenSSL produces; MD5 fills 16 bytes of it.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(md[0]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Md5OpenSsl);

const size_t kMatrices = 1024;

// Equal seeds give equal matrices, which is how the engine and glm benchmarks get the same
// operands: seeds 1 and 2 for the products, 3 for the inverses.
std::vector<matrix_t> randomMatrices(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    std::vector<matrix_t> v(kMatrices);
    for (matrix_t& m : v)
        for (float& f : m.m) f = d(rng);
    return v;
}

void BM_MatrixProductEngine(benchmark::State& state) {
    const std::vector<matrix_t> a = randomMatrices(1), b = randomMatrices(2);
    std::vector<matrix_t> out(kMatrices);
    for (auto _ : state) {
        for (size_t i = 0; i < kMatrices; ++i) MatrixMultiply(out[i], a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        // DoNotOptimize lets the pointer escape, and ClobberMemory then makes the compiler treat
        // the memory behind it as read, so the results must really be stored.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kMatrices));
}
BENCHMARK(BM_MatrixProductEngine);

void BM_MatrixProductGlm(benchmark::State& state) {
    std::vector<glm::mat4> a(kMatrices), b(kMatrices), out(kMatrices);
    const std::vector<matrix_t> ea = randomMatrices(1), eb = randomMatrices(2);
    // make_mat4 takes the 16 floats in memory order. Converting here keeps that work out of the
    // timed loop.
    for (size_t i = 0; i < kMatrices; ++i) {
        a[i] = glm::make_mat4(ea[i].m);
        b[i] = glm::make_mat4(eb[i].m);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < kMatrices; ++i) out[i] = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kMatrices));
}
BENCHMARK(BM_MatrixProductGlm);

void BM_MatrixInverseEngine(benchmark::State& state) {
    const std::vector<matrix_t> a = randomMatrices(3);
    std::vector<matrix_t> out(kMatrices);
    for (auto _ : state) {
        for (size_t i = 0; i < kMatrices; ++i) MatrixInverse(out[i], a[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kMatrices));
}
BENCHMARK(BM_MatrixInverseEngine);

void BM_MatrixInverseGlm(benchmark::State& state) {
    std::vector<glm::mat4> a(kMatrices), out(kMatrices);
    const std::vector<matrix_t> ea = randomMatrices(3);
    for (size_t i = 0; i < kMatrices; ++i) a[i] = glm::make_mat4(ea[i].m);
    for (auto _ : state) {
        for (size_t i = 0; i < kMatrices; ++i) out[i] = glm::inverse(a[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kMatrices));
}
BENCHMARK(BM_MatrixInverseGlm);

}  // namespace
