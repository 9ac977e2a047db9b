#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Kernel/BlockByteReader.h"
#include "Kernel/BlockByteWriter.h"

namespace {

std::vector<uint8_t> fileBytes(const BlockByteWriter& w) {
    const ByteWriter& c = w.getCompleteWriter();
    return std::vector<uint8_t>(c.getBuffer(), c.getBuffer() + c.getBufferSize());
}

void freeExtras(std::vector<BlockPrototype>& protos) {
    for (BlockPrototype& p : protos) delete[] p.getExtraData();
    protos.clear();
}

int32_t intAt(const std::vector<uint8_t>& b, size_t off) {
    int32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
}

void putInt(std::vector<uint8_t>& b, size_t off, int32_t v) { std::memcpy(b.data() + off, &v, 4); }

TEST(BlockFileTest, NewFileIsTheHeaderAlone) {
    BlockByteWriter w;
    const std::vector<uint8_t> bytes = fileBytes(w);
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(std::memcmp(bytes.data(), "BLOCK_FILE_ID", 14), 0);
    EXPECT_EQ(intAt(bytes, 14), 0);
    EXPECT_EQ(intAt(bytes, 18), 0);
    BlockByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_TRUE(r.isValid());
    std::vector<BlockPrototype> protos;
    EXPECT_FALSE(r.getPrototypes(protos));
    EXPECT_TRUE(protos.empty());
}

TEST(BlockFileTest, RecordLayoutAndOffsets) {
    BlockByteWriter w;
    ByteWriter data;
    const uint8_t five[] = {1, 2, 3, 4, 5};
    data.write8(five, 5);
    w.writeBlock(data, BlockPrototype("abc", nullptr, 0));
    std::vector<uint8_t> bytes = fileBytes(w);
    ASSERT_EQ(bytes.size(), 22u + 16u + 5u);
    EXPECT_EQ(std::memcmp(bytes.data() + 22, "abc", 4), 0);
    EXPECT_EQ(intAt(bytes, 26), 0);
    EXPECT_EQ(intAt(bytes, 30), 5);
    EXPECT_EQ(intAt(bytes, 34), 38);
    EXPECT_EQ(bytes[38], 1);

    const uint8_t extra[] = {9, 8, 7};
    ByteWriter second;
    second.writeInt(0x11223344);
    w.writeBlock(second, BlockPrototype("next", extra, 3));
    bytes = fileBytes(w);
    // Next record starts at 43: "next" + NUL (5), extra size, 3 extra bytes, size, offset.
    EXPECT_EQ(std::memcmp(bytes.data() + 43, "next", 5), 0);
    EXPECT_EQ(intAt(bytes, 48), 3);
    EXPECT_EQ(bytes[52], 9);
    EXPECT_EQ(intAt(bytes, 55), 4);
    EXPECT_EQ(intAt(bytes, 59), 63);
    EXPECT_EQ(intAt(bytes, 63), 0x11223344);

    BlockByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<BlockPrototype> protos;
    ASSERT_TRUE(r.getPrototypes(protos));
    ASSERT_EQ(protos.size(), 2u);
    EXPECT_EQ(protos[0].getName(), "abc");
    EXPECT_EQ(protos[0].getDataOffset(), 38);
    EXPECT_EQ(protos[0].getDataSize(), 5);
    EXPECT_EQ(protos[0].getExtraData(), nullptr);
    EXPECT_EQ(protos[1].getName(), "next");
    EXPECT_EQ(protos[1].getExtraDataSize(), 3);
    EXPECT_EQ(std::memcmp(protos[1].getExtraData(), extra, 3), 0);
    std::string s;
    ASSERT_TRUE(r.readPrototype(protos[0], s));
    EXPECT_EQ(s, std::string("\1\2\3\4\5", 5));
    ByteReader& br = r.readPrototype(protos[1]);
    int32_t v = 0;
    EXPECT_TRUE(br.readInt(v));
    EXPECT_EQ(v, 0x11223344);
    // A second scan from the end finds nothing more.
    std::vector<BlockPrototype> again;
    EXPECT_FALSE(r.getPrototypes(again));
    EXPECT_TRUE(again.empty());
    freeExtras(protos);
}

TEST(BlockFileTest, ManyBlocksRoundTrip) {
    std::mt19937 rng(4);
    BlockByteWriter w;
    std::vector<std::string> payloads;
    for (int i = 0; i < 40; ++i) {
        ByteWriter d;
        std::string p(rng() % 300, '\0');
        for (char& c : p) c = static_cast<char>(rng());
        d.write8(p.data(), static_cast<uint32_t>(p.size()));
        payloads.push_back(p);
        const uint8_t extra[2] = {static_cast<uint8_t>(i), 0xEE};
        w.writeBlock(d, BlockPrototype("race_" + std::to_string(i), i % 3 ? extra : nullptr, i % 3 ? 2 : 0));
    }
    const std::vector<uint8_t> bytes = fileBytes(w);
    BlockByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<BlockPrototype> protos;
    ASSERT_TRUE(r.getPrototypes(protos));
    ASSERT_EQ(protos.size(), payloads.size());
    for (size_t i = 0; i < protos.size(); ++i) {
        EXPECT_EQ(protos[i].getName(), "race_" + std::to_string(i));
        std::string s;
        ASSERT_TRUE(r.readPrototype(protos[i], s));
        EXPECT_EQ(s, payloads[i]);
        if (i % 3) {
            EXPECT_EQ(protos[i].getExtraData()[0], i);
        }
    }
    freeExtras(protos);
}

TEST(BlockFileTest, OtherVersionsReadAlikeAndForeignBuffersAreInvalid) {
    BlockByteWriter w;
    ByteWriter d;
    d.writeInt(1);
    w.writeBlock(d, BlockPrototype("x", nullptr, 0));
    std::vector<uint8_t> bytes = fileBytes(w);
    putInt(bytes, 18, 1);
    BlockByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_TRUE(r.isValid());
    std::vector<BlockPrototype> protos;
    EXPECT_TRUE(r.getPrototypes(protos));
    EXPECT_EQ(protos.size(), 1u);

    std::vector<uint8_t> wrongName = bytes;
    wrongName[0] = 'X';
    BlockByteReader bad(wrongName.data(), static_cast<uint32_t>(wrongName.size()));
    EXPECT_FALSE(bad.isValid());
    std::vector<BlockPrototype> none;
    EXPECT_FALSE(bad.getPrototypes(none));
    EXPECT_TRUE(none.empty());
    std::vector<uint8_t> badWord = bytes;
    badWord[14] = 5;
    EXPECT_FALSE(BlockByteReader(badWord.data(), static_cast<uint32_t>(badWord.size())).isValid());
    EXPECT_FALSE(BlockByteReader(bytes.data(), 10).isValid());
}

TEST(BlockFileTest, BigEndianBlockFilesAreRead) {
    ByteWriter w;
    w.enableEndianSwap(true);
    w.writeBufferValidate("BLOCK_FILE_ID", 0);
    w.writeString("be");
    w.writeInt(0);
    w.writeInt(4);
    w.writeInt(w.getBufferSize() + 4);
    w.writeInt(77);
    BlockByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()));
    std::vector<BlockPrototype> protos;
    ASSERT_TRUE(r.getPrototypes(protos));
    ASSERT_EQ(protos.size(), 1u);
    int32_t v = 0;
    EXPECT_TRUE(r.readPrototype(protos[0]).readInt(v));
    EXPECT_EQ(v, 77);
}

// Damaged files: each stops the scan cleanly, keeping the intact blocks before it.
TEST(BlockFileTest, DamagedFilesStopTheScan) {
    BlockByteWriter w;
    ByteWriter d;
    d.writeInt(5);
    w.writeBlock(d, BlockPrototype("good", nullptr, 0));  // record 22..43, data 39..43
    const size_t second = fileBytes(w).size();
    w.writeBlock(d, BlockPrototype("hurt", nullptr, 0));  // fields at second+5, +9, +13
    const std::vector<uint8_t> base = fileBytes(w);
    const size_t extraField = second + 5, sizeField = second + 9, offsetField = second + 13;

    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, size_t, size_t, size_t);
    };
    const Damage damages[] = {
        {"truncated in the size field", [](std::vector<uint8_t>& b, size_t, size_t s, size_t) { b.resize(s + 2); }},
        {"truncated in the data", [](std::vector<uint8_t>& b, size_t, size_t, size_t) { b.pop_back(); }},
        {"offset pointing at the record itself",
         [](std::vector<uint8_t>& b, size_t e, size_t, size_t o) { putInt(b, o, static_cast<int32_t>(e - 5)); }},
        {"offset pointing backwards to the first record",
         [](std::vector<uint8_t>& b, size_t, size_t s, size_t o) {
             putInt(b, o, 22);
             putInt(b, s, 0);
         }},
        {"huge extra data size", [](std::vector<uint8_t>& b, size_t e, size_t, size_t) { putInt(b, e, 0x7FFFFFF0); }},
        {"negative extra data size", [](std::vector<uint8_t>& b, size_t e, size_t, size_t) { putInt(b, e, -4); }},
        {"negative data size", [](std::vector<uint8_t>& b, size_t, size_t s, size_t) { putInt(b, s, -4); }},
        {"offset plus size overflowing",
         [](std::vector<uint8_t>& b, size_t, size_t s, size_t o) {
             putInt(b, o, 0x7FFFFFF0);
             putInt(b, s, 0x7FFFFFF0);
         }},
        {"name without end",
         [](std::vector<uint8_t>& b, size_t e, size_t, size_t) {
             for (size_t i = e - 5; i < b.size(); ++i) b[i] = 'n';
         }},
    };
    for (const Damage& dmg : damages) {
        std::vector<uint8_t> bytes = base;
        dmg.apply(bytes, extraField, sizeField, offsetField);
        BlockByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()));
        std::vector<BlockPrototype> protos;
        EXPECT_TRUE(r.getPrototypes(protos)) << dmg.what;
        ASSERT_EQ(protos.size(), 1u) << dmg.what;
        EXPECT_EQ(protos[0].getName(), "good") << dmg.what;
        freeExtras(protos);
    }
    // Damage in the only record: nothing is found.
    std::vector<uint8_t> lone = base;
    putInt(lone, 22 + 5, 0x7FFFFFF0);
    BlockByteReader r(lone.data(), static_cast<uint32_t>(lone.size()));
    std::vector<BlockPrototype> protos;
    EXPECT_FALSE(r.getPrototypes(protos));
    EXPECT_TRUE(protos.empty());
}

TEST(BlockFileTest, ReadingABlockPastTheEndFails) {
    const uint8_t bytes[40] = {};
    BlockByteReader r(bytes, sizeof(bytes));
    std::string s = "keep";
    EXPECT_FALSE(r.readPrototype(BlockPrototype("x", nullptr, 0, 30, 20), s));
    EXPECT_FALSE(r.readPrototype(BlockPrototype("x", nullptr, 0, -1, 2), s));
    EXPECT_FALSE(r.readPrototype(BlockPrototype("x", nullptr, 0, 0x7FFFFFFF, 0x7FFFFFFF), s));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(r.readPrototype(BlockPrototype("x", nullptr, 0, 30, 10), s));
    EXPECT_EQ(s.size(), 10u);
}

TEST(BlockFileTest, PrototypeSetters) {
    const uint8_t extra[1] = {1};
    BlockPrototype p;
    EXPECT_EQ(p.getDataOffset(), 0);
    EXPECT_TRUE(p.getName().empty());
    p.setExtraData(extra, 1);
    EXPECT_EQ(p.getExtraData(), extra);
    BlockPrototype copy = p;
    EXPECT_EQ(copy.getExtraData(), extra);
}

}  // namespace
