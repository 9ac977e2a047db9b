/*
 * Checks CompressionUtils against zlib itself, so that an error made the same way in both compress
 * and decompress cannot hide. Generated text, random bytes and constant runs go through compress,
 * and the result is read back both by decompress and by zlib's uncompress. Streams made by zlib
 * are also fed to decompress. Further tests fix what happens to the output on empty, damaged or
 * cut input, and how an optional stated output size behaves. Generators are seeded with fixed
 * values, so each run sees the same data.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "Kernel/CompressionUtils.h"

namespace {

std::string randomText(std::mt19937& rng, size_t n) {
    // Compressible: words from a small alphabet, with some noise.
    static const char* words[] = {"car ", "turret ", "track ", "boost ", "\x01\x02", "ramp "};
    std::string s;
    while (s.size() < n) {
        // Whole words are appended, so the text can run past n, and the resize below cuts it to
        // the exact length.
        s += words[rng() % 6];
        if (rng() % 7 == 0) s += static_cast<char>(rng());
    }
    s.resize(n);
    return s;
}

// zlib's own one-shot inflate, as an independent reader.
std::string zlibInflate(const std::string& in, size_t expected) {
    // The 16 spare bytes let a slightly too long result through, so it shows up as a wrong string
    // in the caller's comparison.
    std::vector<Bytef> out(expected + 16);
    // Goes in as the capacity and comes back as the number of bytes produced.
    uLongf outLen = static_cast<uLongf>(out.size());
    const int ret =
        uncompress(out.data(), &outLen, reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()));
    EXPECT_EQ(ret, Z_OK);
    return std::string(reinterpret_cast<const char*>(out.data()), outLen);
}

std::string zlibDeflate(const std::string& in, int level) {
    // The worst-case size for this input, so compress2 cannot run out of room even at level 0. The
    // call then replaces len with the real size.
    uLongf len = compressBound(static_cast<uLong>(in.size()));
    std::vector<Bytef> out(len);
    EXPECT_EQ(
        compress2(out.data(), &len, reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()), level),
        Z_OK);
    return std::string(reinterpret_cast<const char*>(out.data()), len);
}

TEST(CompressionTest, OutputIsAZlibStreamThatZlibInflates) {
    std::mt19937 rng(1);
    for (size_t n :
         {size_t(1), size_t(100), size_t(16383), size_t(16384), size_t(16385), size_t(32768), size_t(100000)}) {
        // The lengths include 16384 with one byte less and one more, to catch mistakes at a block
        // edge.
        const std::string src = randomText(rng, n);
        std::string packed;
        ASSERT_TRUE(CompressionUtils::compress(src.data(), static_cast<uint32_t>(src.size()), packed)) << n;
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78) << n;  // zlib header, default window
        EXPECT_EQ(zlibInflate(packed, n), src) << n;
        std::string back;
        ASSERT_TRUE(CompressionUtils::decompress(packed.data(), static_cast<uint32_t>(packed.size()), back));
        EXPECT_EQ(back, src) << n;
        // The default level gives zlib's own default output.
        EXPECT_EQ(packed, zlibDeflate(src, Z_DEFAULT_COMPRESSION)) << n;
    }
}

TEST(CompressionTest, ReadsZlibsDeflateAtEveryLevel) {
    std::mt19937 rng(2);
    std::string random(70000, '\0');
    for (char& c : random) c = static_cast<char>(rng());  // incompressible: output larger than input
    const std::string text = randomText(rng, 50000);
    const std::string* sources[] = {&random, &text};
    for (const std::string* src : sources) {
        // 0 stores the data without compressing it, 1 is the fastest, 6 the usual default and 9
        // the strongest.
        for (int level : {0, 1, 6, 9}) {
            const std::string packed = zlibDeflate(*src, level);
            std::string back;
            ASSERT_TRUE(CompressionUtils::decompress(packed.data(), static_cast<uint32_t>(packed.size()), back));
            EXPECT_EQ(back, *src);
        }
    }
}

TEST(CompressionTest, ArrayFormsMatchTheStringForms) {
    const std::string src(5000, 'q');
    std::string packed;
    ASSERT_TRUE(CompressionUtils::compress(src.data(), static_cast<uint32_t>(src.size()), packed));
    uint8_t* arr = nullptr;
    uint32_t arrSize = 0;
    ASSERT_TRUE(CompressionUtils::compressToArray(src.data(), static_cast<uint32_t>(src.size()), arr, arrSize));
    // The array has no terminator and may contain zeros, so the string is built from the pointer
    // and the size.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(arr), arrSize), packed);
    uint8_t* plain = nullptr;
    uint32_t plainSize = 0;
    ASSERT_TRUE(CompressionUtils::decompressToArray(arr, arrSize, plain, plainSize));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plainSize), src);
    // Both arrays belong to the caller and are released with delete[].
    delete[] arr;
    delete[] plain;
}

TEST(CompressionTest, EmptyOrNullInputFailsWithoutTouchingTheOutput) {
    std::string out = "keep";
    EXPECT_FALSE(CompressionUtils::compress(nullptr, 10, out));
    EXPECT_FALSE(CompressionUtils::compress("x", 0, out));
    EXPECT_FALSE(CompressionUtils::decompress(nullptr, 10, out));
    EXPECT_FALSE(CompressionUtils::decompress("x", 0, out));
    EXPECT_EQ(out, "keep");
    // Any non-null address will do here. The call fails on its input, and the 99 shows that the
    // size is left alone.
    uint8_t* arr = reinterpret_cast<uint8_t*>(&out);
    uint32_t n = 99;
    EXPECT_FALSE(CompressionUtils::compressToArray(nullptr, 0, arr, n));
    EXPECT_EQ(n, 99u);
}

TEST(CompressionTest, DamagedDataFails) {
    std::string out;
    const std::string notZlib = "this is not a zlib stream at all";
    EXPECT_FALSE(CompressionUtils::decompress(notZlib.data(), static_cast<uint32_t>(notZlib.size()), out));
    std::mt19937 rng(3);
    const std::string src = randomText(rng, 40000);
    std::string packed;
    ASSERT_TRUE(CompressionUtils::compress(src.data(), static_cast<uint32_t>(src.size()), packed));
    std::string corrupt = packed;
    // A zlib stream ends with a 4-byte Adler-32 checksum. Changing a byte of it leaves the
    // compressed data intact, so only the comparison of the checksum can notice.
    corrupt[corrupt.size() - 2] ^= 0x55;  // the checksum trailer
    EXPECT_FALSE(CompressionUtils::decompress(corrupt.data(), static_cast<uint32_t>(corrupt.size()), out));
    uint8_t* arr = nullptr;
    uint32_t n = 5;
    EXPECT_FALSE(CompressionUtils::decompressToArray(corrupt.data(), static_cast<uint32_t>(corrupt.size()), arr, n));
    // The array form hands nothing over on failure, so there is nothing to delete and both outputs
    // keep their values.
    EXPECT_EQ(arr, nullptr);
    EXPECT_EQ(n, 5u);
}

TEST(CompressionTest, StreamCutBeforeItsEndFails) {
    std::mt19937 rng(4);
    const std::string src = randomText(rng, 60000);
    std::string packed;
    ASSERT_TRUE(CompressionUtils::compress(src.data(), static_cast<uint32_t>(src.size()), packed));
    // The cuts leave only the 2-byte header, stop in the middle of the data, drop the whole
    // checksum, and drop just its last byte. In the last two the compressed data is complete, but
    // the stream has not reached its end, so it still fails.
    for (size_t cut : {size_t(2), packed.size() / 3, packed.size() - 4, packed.size() - 1}) {
        std::string out;
        EXPECT_FALSE(CompressionUtils::decompress(packed.data(), static_cast<uint32_t>(cut), out)) << cut;
    }
    // Bytes after a complete stream are not part of it.
    std::string padded = packed + "trailing";
    std::string out;
    // Decoding stops at the end of the stream, so the 8 extra bytes are neither an error nor
    // output.
    EXPECT_TRUE(CompressionUtils::decompress(padded.data(), static_cast<uint32_t>(padded.size()), out));
    EXPECT_EQ(out, src);
}

TEST(CompressionTest, RandomBuffersRoundTrip) {
    std::mt19937 rng(5);
    for (int i = 0; i < 30; ++i) {
        // At least one byte, because empty input is refused.
        std::string src(1 + rng() % 40000, '\0');
        const int mode = i % 3;
        // Takes turns between the full byte range, just four values, and one repeated letter: from
        // hardly compressible to extremely so.
        for (char& c : src) c = static_cast<char>(mode == 0 ? rng() : (mode == 1 ? rng() % 4 : 'z'));
        std::string packed, back;
        ASSERT_TRUE(CompressionUtils::compress(src.data(), static_cast<uint32_t>(src.size()), packed));
        ASSERT_TRUE(CompressionUtils::decompress(packed.data(), static_cast<uint32_t>(packed.size()), back));
        EXPECT_EQ(back, src);
    }
}

}  // namespace

namespace {

// Describes how the compressibility runs through the data. The two mixed shapes change it half
// way, so an output size guessed from the first half is wrong for the second.
enum class Shape { Random, Zeros, RandomThenZeros, ZerosThenRandom, Text };

struct LargeCase {
    Shape shape;
    size_t bytes;
};

std::string shaped(const LargeCase& c) {
    // The seed comes from the case itself, so each case gives the same data whatever order the
    // tests run in.
    std::mt19937 rng(static_cast<unsigned>(c.bytes) + static_cast<unsigned>(c.shape));
    std::string s(c.bytes, '\0');
    // Fills the half-open range from..to and leaves the remaining zeros as they are.
    auto randomise = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) s[i] = static_cast<char>(rng());
    };
    switch (c.shape) {
    case Shape::Random: randomise(0, s.size()); break;
    case Shape::Zeros: break;
    case Shape::RandomThenZeros: randomise(0, s.size() / 2); break;
    case Shape::ZerosThenRandom: randomise(s.size() / 2, s.size()); break;
    case Shape::Text:
        // The literal has seven characters, so the index 0 to 6 never reaches its terminator.
        for (char& ch : s) ch = "abcde \n"[rng() % 7];
        break;
    }
    return s;
}

class LargeDecompression : public ::testing::TestWithParam<LargeCase> {};

// Outputs much larger or smaller than the input's size suggests, and ratios
// that change half way, come out whole and equal to what zlib itself gives.
TEST_P(LargeDecompression, MatchesZlibUncompress) {
    const std::string plain = shaped(GetParam());
    std::string packed;
    ASSERT_TRUE(CompressionUtils::compress(plain.data(), static_cast<uint32_t>(plain.size()), packed));
    std::string reference(plain.size(), '\0');
    uLongf referenceLength = static_cast<uLongf>(reference.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(reference.data()), &referenceLength,
                         reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
              Z_OK);
    // Old content must be replaced, not appended to.
    std::string out = "left over";
    ASSERT_TRUE(CompressionUtils::decompress(packed.data(), static_cast<uint32_t>(packed.size()), out));
    ASSERT_EQ(out.size(), referenceLength);
    // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of text, as EXPECT_EQ
    // would.
    EXPECT_TRUE(out == reference);
    // Cut short it fails, keeping what came out before the cut.
    std::string cut;
    // Five bytes take away the 4-byte checksum and the last byte of compressed data.
    EXPECT_FALSE(CompressionUtils::decompress(packed.data(), static_cast<uint32_t>(packed.size() - 5), cut));
    EXPECT_LE(cut.size(), plain.size());
    // What is kept has to be a true prefix of the plain data, with no filler after it.
    EXPECT_EQ(cut, plain.substr(0, cut.size()));
}

// 24 MiB of zeros packs close to deflate's limit of about 1032 to 1, so the output is vastly
// larger than the input. At the other end, a single random byte gives a stream longer than its
// data.
INSTANTIATE_TEST_SUITE_P(Shapes, LargeDecompression,
                         ::testing::Values(LargeCase{Shape::Random, 3u << 20}, LargeCase{Shape::Zeros, 24u << 20},
                                           LargeCase{Shape::RandomThenZeros, 8u << 20},
                                           LargeCase{Shape::ZerosThenRandom, 8u << 20},
                                           LargeCase{Shape::Text, 5u << 20}, LargeCase{Shape::Zeros, 100},
                                           LargeCase{Shape::Random, 1}));

}  // namespace

namespace {

// A stated output size only sizes the string: right, too small, too large or
// beyond what deflate can reach, the output is what zlib itself gives.
TEST(CompressionTest, AStatedOutputSizeChangesNothingButTheSizing) {
    std::mt19937 rng(31);
    for (int i = 0; i < 24; ++i) {
        std::string src(1 + rng() % 300000, '\0');
        const int mode = i % 3;
        for (char& c : src) c = static_cast<char>(mode == 0 ? rng() : (mode == 1 ? rng() % 4 : 'q'));
        std::string packed;
        ASSERT_TRUE(CompressionUtils::compress(src.data(), static_cast<uint32_t>(src.size()), packed));
        const uint32_t n = static_cast<uint32_t>(src.size());
        // The right size, half of it, one too many, three times as much, nearly 4 GiB and a single
        // byte. For a one-byte source n / 2 is 0.
        for (uint32_t stated : {n, n / 2, n + 1, n * 3, 0xFFFFFFF0u, 1u}) {
            std::string out = "left over";
            ASSERT_TRUE(CompressionUtils::decompress(packed.data(), static_cast<uint32_t>(packed.size()), out, stated))
                << stated;
            EXPECT_TRUE(out == src) << "stated " << stated << " of " << n;
        }
        std::string cut;
        // Three bytes fall within the checksum, so the call fails even though the compressed data
        // is whole. The stated size must not leave padding behind that differs from the source.
        EXPECT_FALSE(CompressionUtils::decompress(packed.data(), static_cast<uint32_t>(packed.size() - 3), cut, n));
        EXPECT_EQ(cut, src.substr(0, cut.size()));
    }
}

}  // namespace
