/*
 * Checks the binary form of Settings by writing values with serialize into a ByteWriter, copying
 * out the bytes and reading them with deserialize or deserializeVersion. The flags word steers
 * both directions: 7 gives a complete record, 2 gives values without header or keys, and 4 gives
 * the header alone. A complete record has to be read first when values-only records follow,
 * because those find their keys by position. Damaged records are built by cutting a good one short
 * or by writing its words by hand, and refusing them must leave the target's entries as they were.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "TestSupport/LogCapture.h"

namespace {

// The result is a copy, so it stays valid after the writer is gone and can be cut or compared
// freely.
std::vector<uint8_t> bytesOf(const ByteWriter& w) {
    const uint8_t* p = static_cast<const uint8_t*>(static_cast<const void*>(w.getBuffer()));
    return std::vector<uint8_t>(p, p + w.getBufferSize());
}

// Holds one entry of each stored type, including a nested block, so a record of it has something
// in each of its seven sections.
Settings sample() {
    Settings s;
    s.set("b", true);
    s.set("i", -7);
    s.set("f", 1.5f);
    s.set("d", 0.25);
    s.set("s", std::string("text"));
    s.set("l", std::vector<float>{1, 2, 3});
    Settings inner;
    inner.set("x", 5);
    inner.set("name", std::string("in"));
    s.set("n", inner, false);
    return s;
}

// Takes the path for records with a header. The reader works on the caller's bytes and is finished
// with them before the function returns.
bool readBack(const std::vector<uint8_t>& bytes, Settings& out, int* version = nullptr) {
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return out.deserialize(r, version);
}

TEST(SettingsBinary, LayoutOfACompleteRecord) {
    Settings s;
    s.set("k", 1);
    s.set("d", 2.0);
    ByteWriter w;
    ASSERT_TRUE(s.serialize(w, 7));
    std::vector<uint8_t> b = bytesOf(w);
    const std::string id("SETTINGS_BIN_ID");
    // Expected size is 72 bytes: 16 for the id with its terminator, 8 for byte order and version,
    // 4 for flags, 4 for bools, 10 for ints, 4 for floats, 14 for doubles and 12 for the last
    // three counts.
    std::vector<uint8_t> expected(id.begin(), id.end());
    auto put = [&](std::initializer_list<uint8_t> v) {
        for (uint8_t x : v) expected.push_back(x);
    };
    put({0});
    put({1, 1, 1, 1, 0, 0, 0, 0});  // byte-order word (swapped), version 0
    put({0, 0, 0, 7});              // flags, big-endian
    put({0, 0, 0, 0});              // bools
    // A section is a big-endian count followed by its entries. Here the count is 1, then the key
    // with its terminating zero, then the int value 1 in big-endian order.
    put({0, 0, 0, 1, 'k', 0, 0, 0, 0, 1});
    put({0, 0, 0, 0});  // floats
    put({0, 0, 0, 1, 'd', 0});
    double two = 2.0;
    uint8_t raw[8];
    std::memcpy(raw, &two, 8);
    for (uint8_t x : raw) expected.push_back(x);  // the double stays little-endian
    put({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});    // strings, lists, blocks
    EXPECT_EQ(b, expected);
}

TEST(SettingsBinary, CompleteRecordRoundTrips) {
    Settings s = sample();
    ByteWriter w;
    s.serialize(w, 7);
    Settings back;
    // A start value that no record here carries, so the 0 checked below must have been written by
    // the read.
    int version = -5;
    ASSERT_TRUE(readBack(bytesOf(w), back, &version));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(back.toString(), s.toString());
}

TEST(SettingsBinary, ValuesOnlyRecordsUpdateInPlace) {
    Settings first = sample();
    ByteWriter w;
    first.serialize(w, 7);
    Settings second = sample();
    second.set("i", 99);
    second.set("s", std::string("changed"));
    Settings inner;
    inner.set("x", 6);
    inner.set("name", std::string("again"));
    second.set("n", inner, false);
    ByteWriter w2;
    // Flags 2 write neither header nor keys, so the bytes mean something only to a reader that
    // already knows the keys and their order.
    second.serialize(w2, 2);

    Settings value;
    ASSERT_TRUE(readBack(bytesOf(w), value));
    std::vector<uint8_t> b2 = bytesOf(w2);
    ByteReader r(b2.data(), static_cast<uint32_t>(b2.size()), false);
    // Without a header the record cannot tell its version, so the caller passes it in. The keys
    // come from the complete record read just before.
    ASSERT_TRUE(value.deserializeVersion(r, 0));
    EXPECT_EQ(value.getInt("i", 0), 99);
    EXPECT_EQ(value.getString("s", ""), "changed");
    // Nested blocks written without the header flag read back too.
    EXPECT_EQ(value.getSetting("n").getInt("x", 0), 6);
    EXPECT_EQ(value.getSetting("n").getString("name", ""), "again");
    // Still one bool: the incoming value landed on the existing key "b" and did not add an entry
    // under a positional name.
    EXPECT_EQ(value.getBoolMap().size(), 1u);
}

// The ints arrive in key order as 10 and 20. Position 0 finds the known key "a" and updates it;
// position 1 has no key yet, so 20 is stored under "1".
TEST(SettingsBinary, ExtraValuesGetTheirPositionAsKey) {
    Settings keys;
    keys.set("a", 1);
    ByteWriter w;
    keys.serialize(w, 7);
    Settings more;
    more.set("a", 10);
    more.set("b", 20);
    ByteWriter w2;
    more.serialize(w2, 2);
    Settings value;
    ASSERT_TRUE(readBack(bytesOf(w), value));
    std::vector<uint8_t> b2 = bytesOf(w2);
    ByteReader r(b2.data(), static_cast<uint32_t>(b2.size()), false);
    ASSERT_TRUE(value.deserializeVersion(r, 0));
    EXPECT_EQ(value.getInt("a", 0), 10);
    EXPECT_EQ(value.getInt("1", 0), 20);
}

TEST(SettingsBinary, WrongHeaderOrVersionReadsNothing) {
    ByteWriter w;
    w.writeBufferValidate("OTHER_ID", 0);
    Settings s;
    s.set("keep", 1);
    EXPECT_FALSE(readBack(bytesOf(w), s));

    ByteWriter v;
    // Matches the byte order serialize uses, so the id and byte-order word are valid and the
    // version is what differs.
    v.enableEndianSwap(true);
    v.writeBufferValidate("SETTINGS_BIN_ID", 1);
    uint32_t flags = 7;
    v.writeDWORD(flags);
    int version = -1;
    EXPECT_FALSE(readBack(bytesOf(v), s, &version));
    // The version is handed back even though the read fails, so a caller can tell which version it
    // met.
    EXPECT_EQ(version, 1);
    EXPECT_EQ(s.getInt("keep", 0), 1);

    std::vector<uint8_t> empty;
    EXPECT_FALSE(readBack(empty, s));
    ByteReader r(empty.data(), 0, false);
    EXPECT_FALSE(s.deserializeVersion(r, 1));
}

TEST(SettingsBinary, EveryTruncationFailsAndLeavesTheValue) {
    ByteWriter w;
    sample().serialize(w, 7);
    std::vector<uint8_t> full = bytesOf(w);
    // Stops one byte short of the full record, since the complete one would read successfully.
    // Length 0 is included.
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> part(full.begin(), full.begin() + n);
        Settings s;
        s.set("keep", 3);
        EXPECT_FALSE(readBack(part, s)) << n;
        EXPECT_EQ(s.getInt("keep", 0), 3);
        // The sample has a top-level int "i". A cut after the int section would leave two entries
        // here if sections were stored as they were read.
        EXPECT_EQ(s.getIntMap().size(), 1u) << n;
    }
}

TEST(SettingsBinary, HugeCountsAreRefusedBeforeAllocating) {
    ByteWriter w;
    w.enableEndianSwap(true);
    w.writeBufferValidate("SETTINGS_BIN_ID", 0);
    uint32_t flags = 7, huge = 0xFFFFFFF0u, zero = 0;
    w.writeDWORD(flags);
    // Five zero counts stand for empty bools, ints, floats, doubles and strings, which puts the
    // huge count in the list section. No bytes follow it, so 4294967280 entries cannot be there.
    w.writeDWORD(zero);
    w.writeDWORD(zero);
    w.writeDWORD(zero);
    w.writeDWORD(zero);
    w.writeDWORD(zero);
    w.writeDWORD(huge);  // float lists
    Settings s;
    EXPECT_FALSE(readBack(bytesOf(w), s));

    // One list entry claiming a huge element count.
    ByteWriter l;
    l.enableEndianSwap(true);
    l.writeBufferValidate("SETTINGS_BIN_ID", 0);
    uint32_t one = 1;
    l.writeDWORD(flags);
    for (int i = 0; i < 5; ++i) l.writeDWORD(zero);
    l.writeDWORD(one);
    l.writeString(std::string("k"));
    l.writeDWORD(huge);
    EXPECT_FALSE(readBack(bytesOf(l), s));
}

TEST(SettingsBinary, NestingDepthIsCapped) {
    Settings deep;
    // Each round wraps the previous value in a new block, so the record nests five levels past the
    // limit.
    for (int i = 0; i < Settings::MAX_BINARY_DEPTH + 5; ++i) {
        Settings outer;
        outer.set("c", deep, false);
        deep = outer;
    }
    ByteWriter w;
    deep.serialize(w, 7);
    Settings s;
    EXPECT_FALSE(readBack(bytesOf(w), s));

    Settings ok;
    // Ten levels are within the limit, which shows that nesting as such is accepted.
    for (int i = 0; i < 10; ++i) {
        Settings outer;
        outer.set("c", ok, false);
        ok = outer;
    }
    ByteWriter w2;
    ok.serialize(w2, 7);
    EXPECT_TRUE(readBack(bytesOf(w2), s));
}

TEST(SettingsBinary, FlagsWithoutKeysOrValuesReadOnlyTheFlags) {
    ByteWriter w;
    // Flags 4 hold the header bit but neither the key nor the value bit. The read succeeds, yet
    // the sample's entries do not appear.
    sample().serialize(w, 4);
    Settings s;
    ASSERT_TRUE(readBack(bytesOf(w), s));
    EXPECT_TRUE(s.getIntMap().empty());
}

// A flags word with bits no part of the form uses is a damaged record: it is
// refused with a log line instead of being read as an empty or partial value.
TEST(SettingsBinary, UnknownFlagBitsAreRefused) {
    // Two values have unknown bits alone and two mix them with valid ones. For example 7 | 0x10 is
    // 23, which would look complete if the extra bit were ignored.
    const uint32_t flags[] = {8u, 0x80000000u, 7u | 0x10u, 2u | 0x100u};
    for (uint32_t f : flags) {
        ByteWriter w;
        // The header bit is added because deserialize expects a header; without it the read would
        // fail before reaching the flags.
        sample().serialize(w, f | Settings::SERIALIZE_HEADER);
        LogCapture log;
        Settings s;
        s.set("keep", 3);
        EXPECT_FALSE(readBack(bytesOf(w), s)) << f;
        EXPECT_EQ(s.getInt("keep", 0), 3) << f;
        EXPECT_EQ(s.getIntMap().size(), 1u) << f;
        EXPECT_TRUE(log.has({"flag"})) << f;

        // The same without a header, as the values-only records are read.
        ByteWriter v;
        // Clears the header bit but keeps the unknown ones, so 23 becomes 19 and 8 stays 8.
        sample().serialize(v, f & ~static_cast<uint32_t>(Settings::SERIALIZE_HEADER));
        std::vector<uint8_t> bytes = bytesOf(v);
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_FALSE(s.deserializeVersion(r, 0)) << f;
        EXPECT_EQ(s.getIntMap().size(), 1u) << f;
    }
}

}  // namespace
