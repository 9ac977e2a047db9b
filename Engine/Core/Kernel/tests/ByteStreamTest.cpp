/*
 * Checks the byte stream classes by writing with ByteWriter and reading the same memory back with
 * ByteReader, in both byte orders. Most tests build a buffer, wrap it in a reader that does not
 * own it, and then check three things together: the returned status, the value, and the read
 * position. A stream starts with a header of name, platform word and version, and validating that
 * header is what tells the reader whether to swap later values. The stream carries no type tags,
 * so reads have to follow the order of the writes. Failure tests also preset their outputs, so
 * that a failed read which still stores something is noticed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

namespace {

std::vector<uint8_t> bytesOf(const ByteWriter& w) {
    return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
}

TEST(ByteStreamTest, HeaderSizes) {
    // A header is the name, its terminating zero, a 4-byte platform word and a 4-byte version: 13
    // + 1 + 4 + 4 = 22 here, and 10 + 1 + 8 = 19 for the next name.
    EXPECT_EQ(ByteReader::calculateHeaderSize("BLOCK_FILE_ID"), 22u);
    EXPECT_EQ(ByteReader::calculateHeaderSize("IO_PACKAGE"), 19u);
}

TEST(ByteStreamTest, HeaderBytesInBothOrders) {
    ByteWriter w;
    w.writeBufferValidate("IO_PACKAGE", 2);
    // The platform word is four zero bytes for little endian, and version 2 follows with its low
    // byte first.
    std::vector<uint8_t> expect = {'I', 'O', '_', 'P', 'A', 'C', 'K', 'A', 'G', 'E', 0, 0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(bytesOf(w), expect);

    ByteWriter s;
    s.enableEndianSwap(true);
    s.writeBufferValidate("IO_PACKAGE", 2);
    s.writeInt(1);
    // In swapped order the platform word is four 1 bytes. Both of its values repeat a single byte,
    // so the word reads the same before the reader knows the byte order. The version and the
    // integer after it have their high byte first.
    expect = {'I', 'O', '_', 'P', 'A', 'C', 'K', 'A', 'G', 'E', 0, 1, 1, 1, 1, 0, 0, 0, 2, 0, 0, 0, 1};
    EXPECT_EQ(bytesOf(s), expect);
    ByteReader r(s.getBuffer(), static_cast<uint32_t>(s.getBufferSize()), false);
    // -1 means that no header has been validated yet.
    EXPECT_EQ(r.getValidatedVersion(), -1);
    EXPECT_EQ(r.validateBuffer("IO_PACKAGE", 2), HEADER_VALID);
    // The reader was built without swapping, so it was the platform word that turned swapping on.
    // The version 2 and the integer 1 below compare equal only because of that.
    EXPECT_TRUE(r.isEndianSwapped());
    EXPECT_EQ(r.getIter(), 19u);
    int32_t v = 0;
    EXPECT_TRUE(r.readInt(v));
    EXPECT_EQ(v, 1);
}

TEST(ByteStreamTest, HeaderFailures) {
    // 63 characters is the longest name accepted. At 64 the writer adds nothing at all, so the
    // buffer stays null instead of holding a partial header.
    const std::string longName(64, 'N');
    ByteWriter w;
    w.writeBufferValidate(longName.c_str(), 1);
    EXPECT_EQ(w.getBufferSize(), 0);
    EXPECT_EQ(w.getBuffer(), nullptr);
    const std::string name63(63, 'N');
    w.writeBufferValidate(name63.c_str(), 1);
    // 63 characters, one terminator and two 4-byte words make 72 bytes.
    EXPECT_EQ(w.getBufferSize(), 63 + 9);
    {
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
        EXPECT_FALSE(r.checkHeader(longName.c_str()));
        EXPECT_EQ(r.validateBuffer(longName.c_str(), 1), HEADER_WRONG_TYPE);
        // A failed validation can leave the position past the name, so the reader is rewound
        // before the next attempt.
        r.setIter(0);
        EXPECT_EQ(r.validateBuffer(name63.c_str(), 1), HEADER_VALID);
    }
    const uint8_t shortBuf[] = {'I', 'O', '_'};
    // The data ends before the name does, which is reported as a wrong type and not as a separate
    // error.
    ByteReader r1(shortBuf, sizeof(shortBuf), false);
    EXPECT_EQ(r1.validateBuffer("IO_PACKAGE", 2), HEADER_WRONG_TYPE);

    ByteWriter bad;
    // Builds a header by hand. writeString adds the terminator, so the platform word lands where
    // the reader expects it.
    bad.writeString("IO_PACKAGE");
    // Neither all zeros nor all ones, so the word names no known platform although the name before
    // it matches.
    const uint8_t word[] = {2, 2, 2, 2};
    bad.write8(word, 4);
    bad.writeInt(2);
    ByteReader r2(bad.getBuffer(), static_cast<uint32_t>(bad.getBufferSize()), false);
    EXPECT_EQ(r2.validateBuffer("IO_PACKAGE", 2), HEADER_WRONG_PLATFORM);

    ByteWriter v3;
    v3.writeBufferValidate("IO_PACKAGE", 3);
    v3.writeInt(77);
    ByteReader r3(v3.getBuffer(), static_cast<uint32_t>(v3.getBufferSize()), false);
    EXPECT_EQ(r3.validateBuffer("IO_PACKAGE", 2), HEADER_WRONG_VERSION);
    // A version mismatch still consumes the whole header and stores the version found. A caller
    // can therefore look at getValidatedVersion and go on to the payload at byte 19.
    EXPECT_EQ(r3.getIter(), 19u);
    EXPECT_EQ(r3.getValidatedVersion(), 3);

    ByteReader r4(v3.getBuffer(), static_cast<uint32_t>(v3.getBufferSize()), false);
    int32_t version = -5;
    // The version found goes to the output argument, replacing the -5, and no particular value is
    // demanded.
    EXPECT_EQ(r4.validateBufferAnyVersion("IO_PACKAGE", version), HEADER_VALID);
    EXPECT_EQ(version, 3);
    ByteReader r5(v3.getBuffer(), static_cast<uint32_t>(v3.getBufferSize()), false);
    // The wrong name has the same length as the real one, so 10 characters and the terminator are
    // consumed, which gives position 11.
    EXPECT_EQ(r5.validateBufferAnyVersion("IO_PACKAGX", version), HEADER_WRONG_TYPE);
    // The name is consumed even when it does not match.
    EXPECT_EQ(r5.getIter(), 11u);

    // A header cut inside its version keeps the old validated version.
    ByteReader r6(v3.getBuffer(), 17, false);
    // 17 bytes hold the name with its terminator (11), the platform word (4) and just two bytes of
    // the version. The failure is reported as a wrong version even though the stream was written
    // with the requested one.
    EXPECT_EQ(r6.validateBuffer("IO_PACKAGE", 3), HEADER_WRONG_VERSION);
    EXPECT_EQ(r6.getValidatedVersion(), -1);
}

TEST(ByteStreamTest, PlatformWord) {
    // Three whole platform words, little endian, big endian and unknown, followed by two bytes
    // that are too few for a fourth.
    const uint8_t words[] = {0, 0, 0, 0, 1, 1, 1, 1, 7, 7, 7, 7, 0, 0};
    ByteReader r(words, sizeof(words), false);
    EXPECT_EQ(r.readPlatform(), TARGET_PLATFORM_LITTLE_ENDIAN);
    EXPECT_EQ(r.readPlatform(), TARGET_PLATFORM_BIG_ENDIAN);
    // readPlatform only reports the order. Reading the big endian word leaves the swap setting
    // alone; autoEndianSwap below is the call that changes it.
    EXPECT_FALSE(r.isEndianSwapped());
    EXPECT_EQ(r.readPlatform(), TARGET_PLATFORM_INVALID);
    // An unknown word is consumed like a known one, while the cut word after it returns the same
    // result without moving the position. The two cases differ only in getIter.
    EXPECT_EQ(r.getIter(), 12u);
    EXPECT_EQ(r.readPlatform(), TARGET_PLATFORM_INVALID);
    EXPECT_EQ(r.getIter(), 12u);
    // Back to the big endian word, so that autoEndianSwap has a valid word to act on first. Its
    // second call meets the 7s and fails, yet still moves on to 12.
    r.setIter(4);
    EXPECT_TRUE(r.autoEndianSwap());
    EXPECT_TRUE(r.isEndianSwapped());
    EXPECT_FALSE(r.autoEndianSwap());
    EXPECT_EQ(r.getIter(), 12u);
}

// Fields are all 4 bytes wide, because writeRecord and readRecord swap in groups of four bytes. A
// narrower or wider field would be scrambled by swapping.
struct Record24 {
    int32_t a;
    float b;
    uint32_t c[3];
    int32_t d;
};
// 4 + 4 + 12 + 4 with no padding. The tests compare records with memcmp, which would also compare
// padding bytes.
static_assert(sizeof(Record24) == 24);

// Needs 16 bytes, four more than the 12-byte buffer it is read from.
struct Record16 {
    int32_t v[4];
};

// Writes every kind of value, reads it back in either byte order.
class ByteStreamRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(ByteStreamRoundTrip, RandomValuesComeBackEqual) {
    const bool swap = GetParam();
    // Fixed seeds, a different one for each byte order, keep a failure repeatable.
    std::mt19937 rng(swap ? 21 : 22);
    std::uniform_int_distribution<uint32_t> u32;
    for (int round = 0; round < 50; ++round) {
        const uint8_t b = static_cast<uint8_t>(u32(rng));
        const char ch = static_cast<char>(u32(rng));
        const bool flag = (u32(rng) & 1) != 0;
        const int16_t sh = static_cast<int16_t>(u32(rng));
        const uint16_t wd = static_cast<uint16_t>(u32(rng));
        const int32_t iv = static_cast<int32_t>(u32(rng));
        const uint32_t dw = u32(rng);
        float fl;
        // The mask clears the sign bit and the lowest exponent bit. The exponent can then never be
        // all ones, so the value is neither infinite nor NaN, and a NaN would not compare equal to
        // itself. For example 0xFFFFFFFF becomes 0x7F7FFFFF, the largest finite float.
        const uint32_t fbits = u32(rng) & 0x7F7FFFFFu;
        std::memcpy(&fl, &fbits, 4);
        const double db = static_cast<double>(iv) * 1.0e-3 + 0.5;
        const uint64_t ull = (static_cast<uint64_t>(u32(rng)) << 32) | u32(rng);
        const Point3D p3(fl, -fl, 3.5f);
        const Point4D p4(1.25f, fl, -2, static_cast<float>(iv));
        matrix_t m;
        // Whole numbers from -500 to 499, which a float holds exactly.
        for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(u32(rng) % 1000) - 500.0f;
        const std::string str = "text " + std::to_string(dw);
        const std::u16string wide = u"w\u00e9de\u4e2d";
        const Record24 rec{iv, fl, {dw, 1, 2}, -7};

        ByteWriter w;
        w.enableEndianSwap(swap);
        // Written after swapping is enabled, so the header records the order used for everything
        // that follows.
        w.writeBufferValidate("ROUND_TRIP", 4);
        w.writeBYTE(b);
        w.writeChar(ch);
        w.writeBool(flag);
        w.writeShort(sh);
        w.writeWORD(wd);
        // The int32_t overload keeps the low 16 bits: 0x12345678 goes out as the two bytes of
        // 0x5678, and is read back below as a uint16_t.
        w.writeShort(static_cast<int32_t>(0x12345678));
        w.writeInt(iv);
        w.writeLong(dw);
        w.writeDWORD(dw);
        w.writeFloat(fl);
        w.writeDouble(db);
        w.writeULONGLONG(ull);
        w.writePoint3D(p3);
        w.writePoint4D(p4);
        w.writeMatrix(m);
        w.writeString(str);
        w.writeString("plain");
        w.writeString(wide);
        w.writeRecord(rec);

        // The reader is never told which order was used. It has to learn it from the header.
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
        ASSERT_EQ(r.validateBuffer("ROUND_TRIP", 4), HEADER_VALID);
        EXPECT_EQ(r.isEndianSwapped(), swap);
        uint8_t rb;
        char rch;
        bool rflag;
        int16_t rsh;
        uint16_t rwd, rlow;
        int32_t riv;
        uint32_t rl, rdw;
        float rfl;
        double rdb;
        uint64_t rull;
        Point3D rp3;
        Point4D rp4;
        matrix_t rm;
        std::string rstr;
        // "plain" with its terminator takes 6 of the 8 bytes, so this read ends on the terminator
        // and not on a full buffer.
        char plain[8];
        std::u16string rwide;
        Record24 rrec{};
        // The reads run left to right in the order of the writes above, and && stops at the first
        // failure. A new value has to be added at the same place in both lists.
        ASSERT_TRUE(r.readBYTE(rb) && r.readChar(rch) && r.readBool(rflag) && r.readShort(rsh) && r.readWORD(rwd) &&
                    r.readShort(rlow) && r.readInt(riv) && r.readLong(rl) && r.readDWORD(rdw) && r.readFloat(rfl) &&
                    r.readDouble(rdb) && r.readULONGLONG(rull) && r.readPoint3D(rp3) && r.readPoint4D(rp4) &&
                    r.readMatrix(rm) && r.readString(rstr) && r.readString(plain, 8) && r.readString(rwide) &&
                    r.readRecord(rrec));
        EXPECT_EQ(rb, b);
        EXPECT_EQ(rch, ch);
        EXPECT_EQ(rflag, flag);
        EXPECT_EQ(rsh, sh);
        EXPECT_EQ(rwd, wd);
        EXPECT_EQ(rlow, 0x5678);
        EXPECT_EQ(riv, iv);
        EXPECT_EQ(rl, dw);
        EXPECT_EQ(rdw, dw);
        // Compares the bits, which is stricter than ==: that would accept -0.0 for 0.0.
        EXPECT_EQ(std::memcmp(&rfl, &fl, 4), 0);
        EXPECT_EQ(rdb, db);
        EXPECT_EQ(rull, ull);
        EXPECT_TRUE(rp3.compare(p3));
        EXPECT_EQ(std::memcmp(&rp4, &p4, sizeof(p4)), 0);
        EXPECT_EQ(std::memcmp(&rm, &m, sizeof(m)), 0);
        EXPECT_EQ(rstr, str);
        EXPECT_STREQ(plain, "plain");
        EXPECT_EQ(rwide, wide);
        EXPECT_EQ(std::memcmp(&rrec, &rec, sizeof(rec)), 0);
        // An exact fit shows that each read consumed as many bytes as its write produced.
        EXPECT_EQ(r.getRemainingSize(), 0u);
        // The position is at the end, so the hash up to it covers the whole buffer. The next check
        // shows that reader and writer agree on the hash for the same seed.
        EXPECT_EQ(r.getDataHashToCurrent(9), r.getDataHash(9));
        EXPECT_EQ(r.getDataHash(9), w.getDataHash(9));
    }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ByteStreamRoundTrip, ::testing::Bool());

TEST(ByteStreamTest, SwappedLayoutIsBigEndian) {
    ByteWriter w;
    w.enableEndianSwap(true);
    w.writeShort(static_cast<int16_t>(0x0102));
    w.writeInt(0x03040506);
    w.writeDouble(1.0);
    w.writeFloat(1.0f);
    // The 16-bit and 32-bit values come first, then 1.0 as a double (0x3FF0000000000000) and as a
    // float (0x3F800000), each with its high byte first and no padding in between.
    const std::vector<uint8_t> expect = {1, 2, 3, 4, 5, 6, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0};
    EXPECT_EQ(bytesOf(w), expect);
}

TEST(ByteStreamTest, RecordsSwapEachFourByteGroup) {
    const Record24 rec{0x01020304, 1.0f, {0x0A0B0C0D, 5, 6}, -1};
    ByteWriter w;
    w.enableEndianSwap(true);
    w.writeRecord(rec);
    ASSERT_EQ(w.getBufferSize(), 24);
    const uint8_t* p = w.getBuffer();
    // Each group of four bytes is reversed within itself, and the groups stay in their order. The
    // integer 0x01020304 starts with 1, the float 1.0 (0x3F800000) starts at byte 4 with 0x3F, and
    // the first array element starts at byte 8 with 0x0A.
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[3], 4);
    EXPECT_EQ(p[4], 0x3F);
    EXPECT_EQ(p[8], 0x0A);
    ByteReader r(p, 24, false);
    // There is no header in this buffer, so the order has to be set by hand.
    r.enableEndianSwap(true);
    Record24 back{};
    ASSERT_TRUE(r.readRecord(back));
    EXPECT_EQ(std::memcmp(&back, &rec, sizeof(rec)), 0);

    const uint8_t twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ByteReader s(twelve, sizeof(twelve), false);
    Record16 r16{{9, 9, 9, 9}};
    // A record is read whole or not at all: with 12 of 16 bytes present, neither the destination
    // nor the position changes.
    EXPECT_FALSE(s.readRecord(r16));
    EXPECT_EQ(r16.v[0], 9);
    EXPECT_EQ(s.getIter(), 0u);
}

TEST(ByteStreamTest, EveryTypedReadFailsCleanlyOnAShortBuffer) {
    const uint8_t bytes[16] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22,
                               0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x00};
    // For each read, a buffer one byte short of what it needs.
    struct Case {
        const char* name;
        uint32_t need;
        // Returns true when something went wrong: the read claimed success, or it changed the
        // value that was set beforehand. The lambdas capture nothing, so they convert to this
        // plain function pointer.
        bool (*read)(ByteReader&);
    };
    const Case cases[] = {
        {"BYTE", 1,
         [](ByteReader& r) {
             uint8_t v = 7;
             return r.readBYTE(v) || v != 7;
         }},
        {"char", 1,
         [](ByteReader& r) {
             char v = 7;
             return r.readChar(v) || v != 7;
         }},
        {"wchar", 2,
         [](ByteReader& r) {
             char16_t v = 7;
             return r.readChar(v) || v != 7;
         }},
        {"bool", 1,
         [](ByteReader& r) {
             // Starts as false because the sample bytes at the start are not zero, so a stray read
             // would turn it to true.
             bool v = false;
             return r.readBool(v) || v;
         }},
        {"short", 2,
         [](ByteReader& r) {
             int16_t v = 7;
             return r.readShort(v) || v != 7;
         }},
        {"WORD", 2,
         [](ByteReader& r) {
             uint16_t v = 7;
             return r.readWORD(v) || v != 7;
         }},
        {"int", 4,
         [](ByteReader& r) {
             int32_t v = 7;
             return r.readInt(v) || v != 7;
         }},
        {"long", 4,
         [](ByteReader& r) {
             int32_t v = 7;
             return r.readLong(v) || v != 7;
         }},
        {"DWORD", 4,
         [](ByteReader& r) {
             uint32_t v = 7;
             return r.readDWORD(v) || v != 7;
         }},
        {"float", 4,
         [](ByteReader& r) {
             float v = 7;
             return r.readFloat(v) || v != 7;
         }},
        {"double", 8,
         [](ByteReader& r) {
             double v = 7;
             return r.readDouble(v) || v != 7;
         }},
        {"ULONGLONG", 8,
         [](ByteReader& r) {
             uint64_t v = 7;
             return r.readULONGLONG(v) || v != 7;
         }},
        {"Point3D", 12,
         [](ByteReader& r) {
             Point3D v(7, 7, 7);
             return r.readPoint3D(v) || v.x != 7 || v.z != 7;
         }},
        {"Point4D", 16,
         [](ByteReader& r) {
             Point4D v(7, 7, 7, 7);
             return r.readPoint4D(v) || v.w != 7;
         }},
        {"read32x3", 12,
         [](ByteReader& r) {
             uint32_t v[3] = {7, 7, 7};
             // Three elements of 4 bytes need 12. With 11 present, not even the first element may
             // be stored.
             return r.read32(v, 4, 3) || v[0] != 7;
         }},
    };
    for (const Case& c : cases) {
        // For the one-byte types this makes a buffer of size 0.
        ByteReader r(bytes, c.need - 1, false);
        EXPECT_FALSE(c.read(r)) << c.name;
        EXPECT_EQ(r.getIter(), 0u) << c.name;
        // Also from a position near the end of a larger buffer.
        ByteReader e(bytes, 16, false);
        // Leaves need - 1 bytes before the end. An int starts at 16 - 3 = 13 and has three bytes
        // left.
        e.setIter(16 - (c.need - 1));
        EXPECT_FALSE(c.read(e)) << c.name;
        EXPECT_EQ(e.getIter(), 16 - (c.need - 1)) << c.name;
    }
    // A matrix stops at the first float that does not fit.
    ByteReader m(bytes, 16, false);
    matrix_t mat;
    // 16 bytes hold four of the sixteen floats, so the fifth one fails. Unlike the point reads
    // above, the position afterwards is not checked.
    EXPECT_FALSE(m.readMatrix(mat));
}

TEST(ByteStreamTest, ThreeBytesLeftForAnInt) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
    ByteReader r(bytes, sizeof(bytes), false);
    int32_t v = 42;
    ASSERT_TRUE(r.readInt(v));
    // Set again because the successful read replaced it. The second read finds 7 - 4 = 3 bytes and
    // must leave the 42 alone.
    v = 42;
    EXPECT_FALSE(r.readInt(v));
    EXPECT_EQ(v, 42);
    EXPECT_EQ(r.getIter(), 4u);
}

TEST(ByteStreamTest, AnyNonZeroByteReadsAsTrue) {
    const uint8_t bytes[] = {0, 1, 2, 0xFF};
    ByteReader r(bytes, sizeof(bytes), false);
    const bool expect[] = {false, true, true, true};
    for (bool e : expect) {
        // Starts as the opposite of the expected value, so a read that stores nothing fails the
        // check.
        bool v = !e;
        ASSERT_TRUE(r.readBool(v));
        EXPECT_EQ(v, e);
        uint8_t asByte;
        // Looks at the stored byte itself. Copying a 2 or 0xFF straight into a bool would leave an
        // object that is not a valid true, so the reader has to reduce it to 1.
        std::memcpy(&asByte, &v, 1);
        EXPECT_EQ(asByte, e ? 1 : 0);
    }
}

TEST(ByteStreamTest, PositionPastTheEndLeavesNothingToRead) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    ByteReader r(bytes, sizeof(bytes), false);
    r.setIter(100);
    // setIter keeps the position as given, while the remaining size and the current pointer behave
    // as if it stood at the end.
    EXPECT_EQ(r.getIter(), 100u);
    EXPECT_EQ(r.getRemainingSize(), 0u);
    EXPECT_EQ(r.getCurrentPtr(), bytes + 4);
    uint8_t b = 9;
    EXPECT_FALSE(r.readBYTE(b));
    EXPECT_EQ(r.getc(), 0);
    EXPECT_EQ(r.getWideChar(), 0);
    std::string s = "x";
    // Reading a string at the end succeeds and gives an empty one, replacing the old content,
    // whereas the fixed-size reads fail.
    EXPECT_TRUE(r.readString(s));
    EXPECT_TRUE(s.empty());
    char buf[4];
    EXPECT_TRUE(r.readString(buf, 4));
    EXPECT_STREQ(buf, "");
    // The hash range is cut at the end of the data, so position 100 hashes the same 4 bytes as the
    // full hash.
    EXPECT_EQ(r.getDataHashToCurrent(1), r.getDataHash(1));
    // The largest 32-bit position: adding a read size of 1 wraps to 0, so a bounds check written
    // as position + size would let this read through.
    r.setIter(0xFFFFFFFFu);
    EXPECT_EQ(r.getRemainingSize(), 0u);
    EXPECT_FALSE(r.readBYTE(b));
}

TEST(ByteStreamTest, CharacterBufferStrings) {
    const char nine[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    ByteReader r(nine, sizeof(nine), false);
    char buf[9];
    std::memset(buf, '#', sizeof(buf));
    // Eight characters fill the buffer before any end is found. The read returns false, the text
    // has no terminator, and the ninth character stays in the stream. The '#' in buf[8] shows that
    // nothing was written past the stated size.
    EXPECT_FALSE(r.readString(buf, 8));
    EXPECT_EQ(std::string(buf, 8), "abcdefgh");
    EXPECT_EQ(buf[8], '#');
    // Carries on where the full buffer stopped. The end of the data ends the string, and the
    // terminator is added.
    EXPECT_TRUE(r.readString(buf, 8));
    EXPECT_STREQ(buf, "i");
    ByteReader t(nine + 7, 2, false);
    EXPECT_TRUE(t.readString(buf, 8));
    EXPECT_STREQ(buf, "hi");
    EXPECT_FALSE(t.readString(buf, 0));
    const char withNul[] = {'o', 'k', 0, 'n', 'e', 'x', 't'};
    ByteReader u(withNul, sizeof(withNul), false);
    std::string s;
    EXPECT_TRUE(u.readString(s));
    EXPECT_EQ(s, "ok");
    // The first read consumed the zero after "ok", so this one starts at 'n'.
    EXPECT_TRUE(u.readString(s));
    EXPECT_EQ(s, "next");
    EXPECT_EQ(u.getc(), 0);
}

TEST(ByteStreamTest, WideStringsAndChars) {
    for (bool swap : {false, true}) {
        ByteWriter w;
        w.enableEndianSwap(swap);
        w.writeString(std::u16string(u"abc"));
        // Three 2-byte units and a 2-byte terminator.
        ASSERT_EQ(w.getBufferSize(), 8);
        EXPECT_EQ(w.getBuffer()[swap ? 1 : 0], 'a');
        ByteReader r(w.getBuffer(), 8, false);
        r.enableEndianSwap(swap);
        std::u16string s;
        EXPECT_TRUE(r.readString(s));
        EXPECT_EQ(s, u"abc");
        r.setIter(0);
        EXPECT_EQ(r.getWideChar(), u'a');
        // The position is now 2. The unit for 'b' begins with its low byte in little endian order
        // and with a zero byte when swapped.
        EXPECT_EQ(r.getc(), swap ? 0 : 'b');
    }
    // Odd trailing byte: the read stops without it.
    const uint8_t odd[] = {'x', 0, 'y'};
    ByteReader r(odd, sizeof(odd), false);
    std::u16string s;
    EXPECT_TRUE(r.readString(s));
    EXPECT_EQ(s, u"x");
    EXPECT_EQ(r.getRemainingSize(), 1u);
    EXPECT_EQ(r.getWideChar(), 0);
}

TEST(ByteStreamTest, StringWritesIncludeTheTerminator) {
    ByteWriter w;
    // The length comes from the std::string, so the inner zero is written: 3 characters and a
    // terminator make 4 bytes. Reading stops at that inner zero, so such a string does not come
    // back whole.
    w.writeString(std::string("a\0b", 3));
    w.writeString("cd");
    EXPECT_EQ(w.getBufferSize(), 4 + 3);
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    std::string s;
    r.readString(s);
    EXPECT_EQ(s, "a");
}

TEST(ByteStreamTest, WriterCopyClearAndEmptyWrites) {
    ByteWriter w;
    w.enableEndianSwap(true);
    w.writeInt(5);
    ByteWriter c = w;
    EXPECT_TRUE(c.isEndianSwapped());
    EXPECT_EQ(bytesOf(c), bytesOf(w));
    // The copy has storage of its own, with equal bytes and the same swap setting.
    EXPECT_NE(c.getBuffer(), w.getBuffer());
    // A null source is accepted when the count is 0, and nothing is added.
    w.write32(nullptr, 0);
    EXPECT_EQ(w.getBufferSize(), 4);
    w.clear();
    EXPECT_EQ(w.getBufferSize(), 0);
    EXPECT_EQ(w.getBuffer(), nullptr);
    const ByteWriter& cw = w;
    (void)cw.getBuffer();
}

TEST(ByteStreamTest, OwnedBuffersAndReset) {
    // Passing true as the third argument hands the array to the reader, so the test itself must
    // not delete it.
    uint8_t* owned = new uint8_t[4]{9, 8, 7, 6};
    ByteReader r(owned, 4, true);
    EXPECT_EQ(r.getc(), 9);
    r.enableEndianSwap(true);
    uint8_t* second = new uint8_t[2]{1, 2};
    r.set(second, 2, true);  // frees the first buffer
    // set starts afresh: the position moved by getc and the swap setting enabled above are both
    // gone.
    EXPECT_EQ(r.getIter(), 0u);
    EXPECT_FALSE(r.isEndianSwapped());
    EXPECT_EQ(r.getValidatedVersion(), -1);
    EXPECT_EQ(r.getc(), 1);
    ByteReader none;
    EXPECT_EQ(none.getSize(), 0u);
    EXPECT_EQ(none.getc(), 0);
    // A null buffer counts as empty whatever size is stated with it.
    ByteReader nullBuf(nullptr, 10, false);
    EXPECT_EQ(nullBuf.getRemainingSize(), 0u);
}

TEST(ByteStreamTest, OneAtATimeHash) {
    // The closing steps of the hash. From h = 1: 1 + 8 = 9, the xor with 9 >> 11 = 0 keeps 9, and
    // 9 + 294912 gives 294921. With no data the hash is just these steps applied to the seed.
    auto finalise = [](uint32_t h) {
        h += h << 3;
        h ^= h >> 11;
        h += h << 15;
        return h;
    };
    ByteWriter empty;
    EXPECT_EQ(empty.getDataHash(0x1234), finalise(0x1234));
    ByteReader er;
    EXPECT_EQ(er.getDataHash(77), finalise(77));
    // "a" from seed 0, by hand: h = 97; h += h << 10; h ^= h >> 6.
    uint32_t h = 97;
    h += h << 10;
    // 97 + 99328 = 99425, and the xor with 99425 >> 6 = 1553 gives 98928, the state before the
    // closing steps.
    h ^= h >> 6;
    ByteWriter a;
    a.writeChar('a');
    EXPECT_EQ(a.getDataHash(0), finalise(h));
    // The published value of the hash for "a".
    EXPECT_EQ(a.getDataHash(0), 0xCA2E9442u);
    const uint8_t bytes[] = {'a', 'b'};
    ByteReader r(bytes, 2, false);
    r.getc();
    // One byte has been read, so the hash covers 'a' and leaves out the 'b'.
    EXPECT_EQ(r.getDataHashToCurrent(0), 0xCA2E9442u);
}

}  // namespace
