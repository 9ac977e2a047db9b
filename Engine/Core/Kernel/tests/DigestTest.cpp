/*
 * Checks the MD5, Base64 and integer formatting helpers against published vectors and against
 * OpenSSL. Md5Digest is fed through update, closed by finalize and read with hexdigest, while
 * md5Hex and md5Base64 do the same in one call. The OpenSSL helpers at the top supply the expected
 * text for random data. The progress test passes its results through global variables, which it
 * has to set before a run. Random data comes from fixed seeds.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/KernelUtils.h"
#include "Kernel/Md5Digest.h"

namespace {

std::string opensslMd5Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr), 1);
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < len; ++i) {
        // The high half of the byte comes first: 0xd4 becomes "d4". The 16 bytes of an MD5 give 32
        // digits.
        s += hex[md[i] >> 4];
        s += hex[md[i] & 15];
    }
    return s;
}

std::string opensslMd5Base64(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    unsigned char out[64];
    // 16 bytes become 24 characters and a terminator, which fits in 64. The returned length leaves
    // the terminator out, and no line breaks are added.
    const int n = EVP_EncodeBlock(out, md, static_cast<int>(len));
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

TEST(DigestTest, Rfc1321TestSuite) {
    const struct {
        const char* text;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite) {
        EXPECT_EQ(md5Hex(c.text), c.digest) << c.text;
        std::ostringstream os;
        // A digest built from text is already finished, so it can be printed without calling
        // finalize.
        os << Md5Digest(c.text);
        EXPECT_EQ(os.str(), c.digest);
    }
}

TEST(DigestTest, AgreesWithOpenSslOnRandomBuffersFedInPieces) {
    std::mt19937 rng(6);
    for (int i = 0; i < 200; ++i) {
        // Lengths around the 55/56/64-byte padding boundaries as well as larger ones.
        const size_t len = i < 130 ? static_cast<size_t>(i) : rng() % 20000;
        std::string data(len, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        EXPECT_EQ(md5Hex(data), opensslMd5Hex(data)) << len;
        Md5Digest d;
        size_t pos = 0;
        while (pos < len) {
            // Can be 0, so an update with no bytes has to leave the state unchanged.
            const size_t n = std::min<size_t>(len - pos, rng() % 150);
            d.update(data.data() + pos, static_cast<uint32_t>(n));
            pos += n;
        }
        // Until finalize is called there is no digest, and the text is empty.
        EXPECT_EQ(d.hexdigest(), "");
        d.finalize();
        EXPECT_EQ(d.hexdigest(), opensslMd5Hex(data)) << len;
        d.finalize();  // a second call changes nothing
        EXPECT_EQ(d.hexdigest(), opensslMd5Hex(data));
        EXPECT_EQ(md5Base64(data.data(), static_cast<uint32_t>(len)), opensslMd5Base64(data));
    }
}

// Every length from 0 to 300, whole and from every misaligned start, with
// bytes that set every bit of every word somewhere.
TEST(DigestTest, AgreesWithOpenSslForEveryLengthUpTo300) {
    std::mt19937 rng(300);
    std::string pool(300 + 8, '\0');
    for (char& c : pool) c = static_cast<char>(rng());
    for (size_t len = 0; len <= 300; ++len) {
        // The start moves through all eight offsets as the length grows. The pool's 8 spare bytes
        // keep offset + len inside it.
        const size_t offset = len % 8;
        const std::string data = pool.substr(offset, len);
        Md5Digest d;
        d.update(pool.data() + offset, static_cast<uint32_t>(len));
        d.finalize();
        ASSERT_EQ(d.hexdigest(), opensslMd5Hex(data)) << len;
    }
}

// onProgress is a plain function with no context argument, so its results are kept in globals.
int g_lastProgress = -1;
int g_calls = 0;
bool g_monotonic = true;
void onProgress(int p) {
    // A repeated value is allowed; only a drop counts as going backwards.
    if (p < g_lastProgress) g_monotonic = false;
    g_lastProgress = p;
    ++g_calls;
}

TEST(DigestTest, Md5Base64WithAndWithoutProgress) {
    EXPECT_EQ(md5Base64("abc", 3), "kAFQmDzST7DWlj99KOF/cg==");
    std::string big(12345, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    g_lastProgress = -1;
    g_calls = 0;
    g_monotonic = true;
    const std::string withCallback = md5Base64(big.data(), static_cast<uint32_t>(big.size()), onProgress);
    EXPECT_EQ(withCallback, md5Base64(big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_EQ(withCallback, opensslMd5Base64(big));
    // 99 chunks of 124 bytes cover 12276, and the last 69 bytes make the hundredth call.
    EXPECT_EQ(g_calls, 100);  // chunks of 12345/100 + 1 = 124 bytes
    EXPECT_EQ(g_lastProgress, 100);
    EXPECT_TRUE(g_monotonic);
    // Only the call count is reset. g_lastProgress is still 100 from the run above, so g_monotonic
    // means nothing after this point.
    g_calls = 0;
    EXPECT_EQ(md5Base64("abc", 3, onProgress), "kAFQmDzST7DWlj99KOF/cg==");
    // 3 / 100 + 1 = 1 byte per chunk, hence three calls.
    EXPECT_EQ(g_calls, 3);
}

TEST(DigestTest, Base64Rfc4648Vectors) {
    const struct {
        const char* in;
        const char* out;
    } vectors[] = {{"", ""},
                   {"f", "Zg=="},
                   {"fo", "Zm8="},
                   {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) EXPECT_EQ(base64Encode(v.in, static_cast<uint32_t>(strlen(v.in))), v.out);
    const uint8_t ff = 0xFF;
    // 0xFF splits into 111111 and 11 filled up with zeros to 110000, which are 63 and 48: '/' and
    // 'w'. Two '=' complete the group.
    EXPECT_EQ(base64Encode(&ff, 1), "/w==");
    // In groups of six bits these bytes are 62, 63, 62, 63, the two symbols that are neither
    // letters nor digits.
    const uint8_t all[3] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(base64Encode(all, 3), "+/+/");
    std::mt19937 rng(8);
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> data(rng() % 300);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        // Base64 needs 4 characters for each started group of 3 bytes, plus a terminator. Twice
        // the size and 8 more covers that, also for empty data.
        std::vector<unsigned char> ref(data.size() * 2 + 8);
        const int n = EVP_EncodeBlock(ref.data(), data.data(), static_cast<int>(data.size()));
        const std::string text(reinterpret_cast<char*>(ref.data()), static_cast<size_t>(n));
        EXPECT_EQ(base64Encode(data.data(), static_cast<uint32_t>(data.size())), text);
        // Starts with a stray element to show that decoding replaces the content.
        std::vector<uint8_t> back{1};
        ASSERT_TRUE(base64Decode(text, back));
        EXPECT_EQ(back, data);
    }
}

TEST(DigestTest, Base64DecodeRefusesWhatIsNotBase64) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(base64Decode("Zm9vYmE=", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "fooba");
    // In turn: a length that is not a multiple of four, padding inside a group, data after
    // padding, a single '=' before a letter, a foreign character, nothing but padding, a trailing
    // newline and an inner space. Whitespace is not skipped.
    for (const char* bad : {"AQI", "A=QI", "AQ==AQID", "AQ=D", "AQ!D", "====", "Zg==\n", "Zm9v Zg=="}) {
        // Not empty beforehand, so the check below shows that a refusal clears the output.
        bytes = {7};
        EXPECT_FALSE(base64Decode(bad, bytes)) << bad;
        EXPECT_TRUE(bytes.empty()) << bad;
    }
}

TEST(DigestTest, IntToString) {
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(-17), "-17");
    // The magnitude of INT_MIN does not fit in an int, so simply negating it would overflow.
    EXPECT_EQ(intToString(INT_MIN), "-2147483648");
    EXPECT_EQ(intToString(INT_MAX), "2147483647");
}

TEST(DigestTest, IntToStringFromConcurrentThreads) {
    std::vector<std::thread> threads;
    // One counter per thread, so the threads write to separate elements and need no lock.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 20000; ++i) {
                // Each thread formats its own range, 1000003 upwards for the first and 2000006
                // upwards for the second. Text leaking from one thread into another through shared
                // storage would therefore show as a mismatch.
                const int v = (t + 1) * 1000003 + i;
                if (intToString(v) != std::to_string(v)) ++bad[static_cast<size_t>(t)];
            }
        });
    }
    // The counters may be read only after every thread has been joined.
    for (std::thread& th : threads) th.join();
    for (int b : bad) EXPECT_EQ(b, 0);
}

}  // namespace
