// The kernel's sort, digest, matrix and decompression paths against the
// libraries a user would pick instead: boost's spreadsort, OpenSSL's MD5,
// glm and zlib's own uncompress. Inputs are large enough to leave the caches.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <boost/sort/spreadsort/spreadsort.hpp>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Kernel/CompressionUtils.h"
#include "Kernel/Md5Digest.h"
#include "Kernel/RadixSort.h"
#include "Kernel/matrix_t.h"
#include "PeerTiming.h"

namespace {

// ---------------------------------------------------------------- sorting

// Two key sets used in turn, so the sorter's order check never skips a call.
const std::vector<uint32_t>& sortKeys(std::size_t count, int set) {
    // Indexed by size class, then by set, so the small and the large key counts can stay cached
    // side by side.
    static std::vector<uint32_t> sets[2][2];
    // 1,000,000 keys fall in class 0 and 10,000,000 in class 1. Two different counts in the same
    // class would share a vector and refill it at each change, which also changes what earlier
    // references to it see.
    const int which = count > 1000000 ? 1 : 0;
    std::vector<uint32_t>& v = sets[which][set];
    // Only the first call for a count generates keys; later calls return the cached vector. The
    // seed is the count plus the set number, so for a million keys the two sets use seeds 1000000
    // and 1000001.
    if (v.size() != count) {
        std::mt19937 rng(static_cast<unsigned>(count + set));
        v.resize(count);
        for (uint32_t& k : v) k = rng();
    }
    return v;
}

// The value is the key's index in the unsorted input, so a pair is 8 bytes that must move together
// when the keys are put in order.
struct KeyValue {
    uint32_t key;
    uint32_t value;
};

// Args: key count, 0 for keys alone or 1 for key/value pairs. The engine
// ranks the keys and gathers them (with their values) into sorted order; the
// peer copies the input and sorts it in place.
void BM_RadixSortVsSpreadsort(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const bool pairs = state.range(1) != 0;
    std::vector<KeyValue> pairIn[2];
    for (int s = 0; s < 2; ++s) {
        if (!pairs) continue;
        const std::vector<uint32_t>& k = sortKeys(n, s);
        pairIn[s].resize(n);
        for (std::size_t i = 0; i < n; ++i) pairIn[s][i] = {k[i], static_cast<uint32_t>(i)};
    }
    // Sized before the loop, so neither side's time includes allocating these buffers. Both kinds
    // are allocated although a run fills only one of them.
    std::vector<uint32_t> keysOut(n), keysWork(n);
    std::vector<KeyValue> pairsOut(n), pairsWork(n);
    RadixSort sorter;
    peer::Comparison cmp(state, {"spreadsort"});
    int turn = 0;
    for (auto _ : state) {
        turn ^= 1;
        // Fetched outside the timed lambdas: the first use of a set generates its keys, and that
        // must not count for either side.
        const std::vector<uint32_t>& keys = sortKeys(n, turn);
        cmp.engine(peer::secondsOf([&] {
            const uint32_t* r =
                sorter.sortIntegers(keys.data(), static_cast<uint32_t>(n), RadixSort::RADIX_UNSIGNED).getRanks();
            if (pairs) {
                const KeyValue* in = pairIn[turn].data();
                // r[i] is the position of the i-th smallest key, so input is read in rank order
                // and output written in sequence. Keys 30, 10, 20 have ranks 1, 2, 0 and are
                // gathered as 10, 20, 30. This pass belongs to the measured time, because the peer
                // also ends with sorted data and not just ranks.
                for (std::size_t i = 0; i < n; ++i) pairsOut[i] = in[r[i]];
            } else {
                for (std::size_t i = 0; i < n; ++i) keysOut[i] = keys[r[i]];
            }
        }));
        cmp.peer(0, peer::secondsOf([&] {
                     if (pairs) {
                         // The peer sorts in place, so the input is copied first to keep it
                         // unsorted for later iterations. The copy is timed, as the engine's
                         // gathering pass is.
                         std::memcpy(pairsWork.data(), pairIn[turn].data(), n * sizeof(KeyValue));
                         // For records, integer_sort needs two functors: one returns the key
                         // shifted right, from which it picks buckets by the high bits, the other
                         // compares whole keys. A key of 0x12345678 shifted by 24 gives 0x12. Both
                         // must look at the same key, or buckets and comparisons would disagree.
                         boost::sort::spreadsort::integer_sort(
                             pairsWork.begin(), pairsWork.end(),
                             [](const KeyValue& kv, unsigned shift) { return kv.key >> shift; },
                             [](const KeyValue& a, const KeyValue& b) { return a.key < b.key; });
                     } else {
                         std::memcpy(keysWork.data(), keys.data(), n * sizeof(uint32_t));
                         boost::sort::spreadsort::integer_sort(keysWork.begin(), keysWork.end());
                     }
                 }));
        benchmark::DoNotOptimize(keysOut.data());
        benchmark::DoNotOptimize(pairsOut.data());
        benchmark::DoNotOptimize(keysWork.data());
        benchmark::DoNotOptimize(pairsWork.data());
    }
    cmp.report(static_cast<double>(n));
}
BENCHMARK(BM_RadixSortVsSpreadsort)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({10000000, 0})
    ->Args({10000000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- MD5

constexpr std::size_t kDigestBytes = 64u << 20;

// Each draw fills four bytes. The size, 67,108,864, is a multiple of 4, so the last copy ends
// exactly at the end of the string. The string is built once, on the first call, which comes
// before the timing loop.
const std::string& digestInput() {
    static const std::string data = [] {
        std::string s(kDigestBytes, '\0');
        std::mt19937 rng(1);
        for (std::size_t i = 0; i < s.size(); i += 4) {
            const uint32_t v = rng();
            std::memcpy(&s[i], &v, 4);
        }
        return s;
    }();
    return data;
}

void BM_Md5VsOpenSsl(benchmark::State& state) {
    const std::string& data = digestInput();
    peer::Comparison cmp(state, {"openssl"});
    for (auto _ : state) {
        cmp.engine(peer::secondsOf([&] {
            Md5Digest d;
            // The length parameter is 32 bits wide; 64 MiB fits well below its limit of 4 GiB.
            d.update(data.data(), static_cast<uint32_t>(data.size()));
            d.finalize();
            benchmark::DoNotOptimize(d.digest()[0]);
        }));
        cmp.peer(0, peer::secondsOf([&] {
                     unsigned char md[EVP_MAX_MD_SIZE];
                     unsigned int len = 0;
                     EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
                     benchmark::DoNotOptimize(md[0]);
                 }));
    }
    // Nanoseconds per MiB.
    cmp.report(static_cast<double>(data.size() >> 20));
}
BENCHMARK(BM_Md5VsOpenSsl)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- matrices

constexpr std::size_t kKernelVsPeersMatrices = 1024;
// Repeats the work within one measurement, so that a timed section is long compared with the clock
// calls around it. The transform benchmark also uses the round number as a matrix index, so this
// must not exceed kKernelVsPeersMatrices.
constexpr int kMatrixRounds = 64;

std::vector<matrix_t> kernelVsPeersRandomMatrices(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    std::vector<matrix_t> v(kKernelVsPeersMatrices);
    for (matrix_t& m : v)
        for (float& f : m.m) f = d(rng);
    return v;
}

// Copies the 16 floats of each matrix in memory order, so both sides start from the same numbers.
std::vector<glm::mat4> toGlm(const std::vector<matrix_t>& v) {
    std::vector<glm::mat4> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = glm::make_mat4(v[i].m);
    return out;
}

void BM_MatrixProductVsGlm(benchmark::State& state) {
    const std::vector<matrix_t> a = kernelVsPeersRandomMatrices(1), b = kernelVsPeersRandomMatrices(2);
    const std::vector<glm::mat4> ga = toGlm(a), gb = toGlm(b);
    std::vector<matrix_t> out(kKernelVsPeersMatrices);
    std::vector<glm::mat4> gout(kKernelVsPeersMatrices);
    peer::Comparison cmp(state, {"glm"});
    for (auto _ : state) {
        cmp.engine(peer::secondsOf([&] {
            for (int r = 0; r < kMatrixRounds; ++r) {
                for (std::size_t i = 0; i < kKernelVsPeersMatrices; ++i) out[i] = a[i] * b[i];
                // All rounds compute the same products from the same inputs. Without this barrier
                // in each round the compiler could drop the repeated stores and run fewer than 64
                // rounds.
                benchmark::ClobberMemory();
            }
        }));
        cmp.peer(0, peer::secondsOf([&] {
                     for (int r = 0; r < kMatrixRounds; ++r) {
                         for (std::size_t i = 0; i < kKernelVsPeersMatrices; ++i) gout[i] = ga[i] * gb[i];
                         benchmark::ClobberMemory();
                     }
                 }));
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(gout.data());
    }
    // 1024 matrices times 64 rounds make 65,536 products per measurement.
    cmp.report(static_cast<double>(kKernelVsPeersMatrices) * kMatrixRounds);
}
BENCHMARK(BM_MatrixProductVsGlm)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr std::size_t kPoints = 4096;

// Arg 0: points (translation applied), 1: directions (rotation part only).
void BM_TransformVsGlm(benchmark::State& state) {
    const bool directions = state.range(0) != 0;
    const std::vector<matrix_t> mats = kernelVsPeersRandomMatrices(4);
    const std::vector<glm::mat4> gmats = toGlm(mats);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    std::vector<Point3D> pts(kPoints), out(kPoints);
    std::vector<glm::vec3> gpts(kPoints), gout(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        pts[i] = Point3D(d(rng), d(rng), d(rng));
        // Copied from the engine's point instead of drawn again, so both sides get the same
        // coordinates. That also makes the unspecified evaluation order of the three draws above
        // harmless to the comparison.
        gpts[i] = glm::vec3(pts[i].x, pts[i].y, pts[i].z);
    }
    // The fourth coordinate selects the translation on the glm side: 1 adds the fourth column in
    // full, 0 cancels it.
    const float w = directions ? 0.0f : 1.0f;
    peer::Comparison cmp(state, {"glm"});
    for (auto _ : state) {
        cmp.engine(peer::secondsOf([&] {
            for (int r = 0; r < kMatrixRounds; ++r) {
                // Each round takes another matrix, 0 to 63, and overwrites the results of the
                // round before.
                const matrix_t& m = mats[static_cast<std::size_t>(r)];
                // Tested once per round and not per point, so the inner loops hold only the
                // transform.
                if (directions)
                    for (std::size_t i = 0; i < kPoints; ++i) out[i] = m.transformNormal(pts[i]);
                else
                    for (std::size_t i = 0; i < kPoints; ++i) out[i] = m * pts[i];
                benchmark::ClobberMemory();
            }
        }));
        cmp.peer(0, peer::secondsOf([&] {
                     for (int r = 0; r < kMatrixRounds; ++r) {
                         const glm::mat4& m = gmats[static_cast<std::size_t>(r)];
                         // Keeps x, y and z of the product and drops the fourth component without
                         // dividing by it.
                         for (std::size_t i = 0; i < kPoints; ++i) gout[i] = glm::vec3(m * glm::vec4(gpts[i], w));
                         benchmark::ClobberMemory();
                     }
                 }));
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(gout.data());
    }
    cmp.report(static_cast<double>(kPoints) * kMatrixRounds);
}
BENCHMARK(BM_TransformVsGlm)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- decompression

// 64 MiB of text-like data (words from a small vocabulary), compressed once.
struct Compressed {
    std::string plain;
    std::string packed;
    Compressed() {
        static const char* const words[] = {"wheel ", "turret ", "boost ", "track ", "ramp ", "armour ", "\n"};
        std::mt19937 rng(9);
        // The longest word has 7 characters and the last one is added at kDigestBytes - 1 at the
        // latest, so the text overshoots by at most 6 bytes. The 16 spare bytes therefore prevent
        // any reallocation while it grows.
        plain.reserve(kDigestBytes + 16);
        while (plain.size() < kDigestBytes) plain += words[rng() % 7];
        // Cuts the overshoot, if need be in the middle of a word, to give exactly 64 MiB.
        plain.resize(kDigestBytes);
        // The result has to be a zlib stream, because the benchmark hands the same bytes to zlib's
        // uncompress.
        CompressionUtils::compress(plain.data(), static_cast<uint32_t>(plain.size()), packed);
    }
};

const Compressed& compressed() {
    static const Compressed c;
    return c;
}

// Argument 1: the engine is told the output size, as zlib's own call always is.
void BM_DecompressVsZlib(benchmark::State& state) {
    const Compressed& c = compressed();
    const uint32_t told = state.range(0) != 0 ? static_cast<uint32_t>(c.plain.size()) : 0;
    peer::Comparison cmp(state, {"zlib"});
    for (auto _ : state) {
        cmp.engine(peer::secondsOf([&] {
            // Created inside the timed section, so each iteration pays for its output memory, as
            // the peer does with its own string.
            std::string out;
            if (!CompressionUtils::decompress(c.packed.data(), static_cast<uint32_t>(c.packed.size()), out, told))
                state.SkipWithError("decompress failed");
            benchmark::DoNotOptimize(out.data());
        }));
        cmp.peer(0, peer::secondsOf([&] {
                     // zlib's own call is told the size; a new string of that size takes the output.
                     std::string out(c.plain.size(), '\0');
                     // Goes in as the capacity and comes back as the number of bytes written, so
                     // it is set afresh for each call.
                     uLongf outLen = static_cast<uLongf>(out.size());
                     // uncompress returns Z_OK only when the whole stream fitted into the buffer;
                     // any other result marks the run as an error instead of letting its time
                     // stand.
                     if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                                    reinterpret_cast<const Bytef*>(c.packed.data()),
                                    static_cast<uLong>(c.packed.size())) != Z_OK)
                         state.SkipWithError("uncompress failed");
                     benchmark::DoNotOptimize(out.data());
                 }));
    }
    cmp.report(static_cast<double>(c.plain.size() >> 20));
}
BENCHMARK(BM_DecompressVsZlib)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
