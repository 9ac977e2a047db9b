/*
 * Pins down the binary form of nine player messages and what their readers refuse. sampleOf builds
 * one filled message per type id; the tests turn it into bytes, change some of them by offset and
 * read the result into a message obtained from create(). Records start with a version word of 20,
 * followed in all but the reset (42) by a size word that counts the bytes after it. The offsets in
 * the tests are therefore written as 8 plus a field's place in the body, or 20 plus a place in the
 * pose for the reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Tarvisk/players/PlayerMessages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The type id is not part of these bytes; offset 0 is the version word.
Bytes playerMessagesBytesOf(const NetworkMessage& message) {
    ByteWriter writer;
    message.write(writer);
    return Bytes(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

bool playerMessagesReadInto(NetworkMessage& message, const Bytes& bytes) {
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return message.read(reader);
}

// Copies instead of casting the pointer, because fields need not be aligned: the reset's player id
// is a 64-bit value at offset 4. Nothing checks the range, so a caller must know that offset +
// sizeof(T) fits in the bytes.
template <typename T>
T playerMessagesAt(const Bytes& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// T is deduced from the argument, so the argument's type decides how many bytes are overwritten: a
// float changes 4, a double 8.
template <typename T>
void put(Bytes& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The two ids differ in guid and index, so a killed record with its players swapped would fail the
// offset check.
const PlayerID kPlayer{0x1122334455667788ull, 3};
const PlayerID kOther{0x0A0B0C0D0E0F1011ull, 1};

// Gives nullptr for a type without a case, and the tests dereference the result unchecked. A type
// added to kTypes or to a case table needs its sample here first.
std::unique_ptr<NetworkMessage> sampleOf(uint32_t type) {
    switch (type) {
    case 42: {
        matrix_t pose;
        pose.identity();
        pose.m[12] = 4.5f;
        pose.m[14] = -2.0f;
        return std::make_unique<VehicleResetMessage>(kPlayer, pose, true);
    }
    case 43:
        // The direction has length 2 on purpose: it must be written as (0, 0, 1), which the offset
        // test reads back.
        return std::make_unique<TurretShootMessage>(Point3D(1, 2, 3), Point3D(0, 0, 2), TimeStamp{12.5}, 7, int16_t(-2),
                                                    kPlayer, NetworkObjectID(0xDEADBEEF01ull, 9));
    case 45: return std::make_unique<TurretSwitchMessage>(TurretSwitchMsgData{kPlayer, 4, -3, TimeStamp{8.25}});
    case 50: return std::make_unique<KilledMessage>(MsgKilledData{kPlayer, kOther});
    case 52: return std::make_unique<ShortcutOpenMessage>(ShortcutOpenMsgData{kPlayer, true, 17});
    case 54: return std::make_unique<CalloutMessage>(CalloutMsgData{kPlayer, 2});
    case 55: return std::make_unique<PowerupPickedMessage>(PowerupTriggeredMsgData{kPlayer, "pu-0042", 8});
    case 56: return std::make_unique<PowerupShotMessage>(PowerupTriggeredMsgData{kPlayer, "pu-7", -1});
    case 57: return std::make_unique<DamagedMessage>(MsgDamagedData{kPlayer, 1.5f});
    }
    return nullptr;
}

const uint32_t kTypes[] = {42, 43, 45, 50, 52, 54, 55, 56, 57};

TEST(PlayerMessagesTest, EveryMessageReadsBackWhatWasWrittenAndItsBytesAgain) {
    for (uint32_t type : kTypes) {
        SCOPED_TRACE(type);
        auto sent = sampleOf(type);
        ASSERT_EQ(sent->getTypeId(), type);
        const Bytes bytes = playerMessagesBytesOf(*sent);
        std::unique_ptr<NetworkMessage> received(sent->create());
        ASSERT_TRUE(playerMessagesReadInto(*received, bytes));
        // Comparing bytes instead of fields covers whatever write puts out, padding included, and
        // needs no equality operator on the messages.
        EXPECT_EQ(playerMessagesBytesOf(*received), bytes);
    }
}

TEST(PlayerMessagesTest, EachRecordHasItsFixedSizeAndFieldOffsets) {
    struct Case {
        uint32_t type;
        size_t total;     // bytes after the type id
        size_t playerAt;  // offset of the player id
    };
    const Case cases[] = {{42, 85, 4}, {43, 80, 48}, {45, 40, 8}, {50, 40, 8}, {52, 32, 8},
                          {54, 32, 8}, {55, 56, 8},  {56, 56, 8}, {57, 32, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Bytes bytes = playerMessagesBytesOf(*sampleOf(c.type));
        ASSERT_EQ(bytes.size(), c.total);
        EXPECT_EQ(playerMessagesAt<uint32_t>(bytes, 0), 20u);
        EXPECT_EQ(playerMessagesAt<uint64_t>(bytes, c.playerAt), kPlayer.guid_);
        EXPECT_EQ(playerMessagesAt<uint32_t>(bytes, c.playerAt + 8), kPlayer.index_);
        // A player id takes 16 bytes: 8 of guid, 4 of index and 4 that must be zero.
        EXPECT_EQ(playerMessagesAt<uint32_t>(bytes, c.playerAt + 12), 0u);
    }
    const Bytes shot = playerMessagesBytesOf(*sampleOf(43));
    // The whole record has 80 bytes, and the size word leaves out itself and the version: 80 - 8 =
    // 72.
    EXPECT_EQ(playerMessagesAt<uint32_t>(shot, 4), 72u);
    EXPECT_EQ(playerMessagesAt<float>(shot, 8 + 20), 1.0f);  // the direction went out normalised
    EXPECT_EQ(playerMessagesAt<double>(shot, 8 + 24), 12.5);
    EXPECT_EQ(playerMessagesAt<int16_t>(shot, 8 + 36), -2);
    EXPECT_EQ(playerMessagesAt<uint64_t>(shot, 8 + 56), 0xDEADBEEF01ull);
    const Bytes reset = playerMessagesBytesOf(*sampleOf(42));
    EXPECT_EQ(playerMessagesAt<float>(reset, 20 + 48), 4.5f);
    EXPECT_EQ(reset[84], 1);
    const Bytes pick = playerMessagesBytesOf(*sampleOf(55));
    // The string is built up to the first zero byte, so this also needs the text to be terminated
    // inside its 16-byte buffer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pick.data() + 24)), "pu-0042");
    EXPECT_EQ(playerMessagesAt<uint32_t>(pick, 40), 7u);   // length
    EXPECT_EQ(playerMessagesAt<uint32_t>(pick, 44), 15u);  // capacity
    EXPECT_EQ(playerMessagesAt<int32_t>(pick, 48), 8);
}

TEST(PlayerMessagesTest, CutLongerAndLyingRecordsAreRefusedAndLeaveTheMessageAsItWas) {
    for (uint32_t type : kTypes) {
        SCOPED_TRACE(type);
        const Bytes good = playerMessagesBytesOf(*sampleOf(type));
        const std::vector<std::function<void(Bytes&)>> damages = {
            [](Bytes& b) { b.pop_back(); },             // cut
            [](Bytes& b) { b.push_back(0); },           // a byte too many
            [](Bytes& b) { b.resize(4); },              // only the version
            [](Bytes& b) { put<uint32_t>(b, 0, 21); },  // another version
        };
        for (size_t d = 0; d < damages.size(); ++d) {
            SCOPED_TRACE(d);
            Bytes bad = good;
            damages[d](bad);
            std::unique_ptr<NetworkMessage> fresh(sampleOf(type)->create());
            // The state is taken as bytes before the failed read, so a reader that stored some
            // fields before finding the damage would show up in the comparison below.
            const Bytes before = playerMessagesBytesOf(*fresh);
            EXPECT_FALSE(playerMessagesReadInto(*fresh, bad));
            EXPECT_EQ(playerMessagesBytesOf(*fresh), before);
        }
        if (type != 42) {  // every record but the reset names its size
            Bytes lying = good;
            // The size word and the real length grow together: the shot's 72 becomes 76 and its 80
            // bytes become 84. The record agrees with itself, so it can only be refused by
            // comparing the size with the one fixed for its type.
            put<uint32_t>(lying, 4, playerMessagesAt<uint32_t>(good, 4) + 4);
            lying.insert(lying.end(), 4, 0);
            std::unique_ptr<NetworkMessage> fresh(sampleOf(type)->create());
            EXPECT_FALSE(playerMessagesReadInto(*fresh, lying));
        }
    }
}

TEST(PlayerMessagesTest, ValuesNoPeerCouldSendAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t type;
        size_t offset;
        std::function<void(Bytes&, size_t)> poke;
    };
    // The value's type has to match the field's width. Positions, the pose and the amount are
    // floats, so they get the float nan or INFINITY; the two times are doubles and get std::nan.
    // The flags are single bytes where 2 and 7 are neither false nor true.
    const Case cases[] = {
        {42, 20 + 52, [nan](Bytes& b, size_t o) { put(b, o, nan); }},        // pose translation
        {42, 84, [](Bytes& b, size_t o) { b[o] = 2; }},                      // destroyed flag
        {43, 8 + 4, [](Bytes& b, size_t o) { put(b, o, INFINITY); }},        // position
        {43, 8 + 24, [](Bytes& b, size_t o) { put(b, o, std::nan("")); }},   // shot time
        {45, 8 + 24, [](Bytes& b, size_t o) { put(b, o, -std::nan("")); }},  // switch time
        {52, 8 + 16, [](Bytes& b, size_t o) { b[o] = 7; }},                  // opened flag
        {57, 8 + 16, [nan](Bytes& b, size_t o) { put(b, o, nan); }},         // nitro amount
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Bytes bad = playerMessagesBytesOf(*sampleOf(c.type));
        c.poke(bad, c.offset);
        std::unique_ptr<NetworkMessage> fresh(sampleOf(c.type)->create());
        EXPECT_FALSE(playerMessagesReadInto(*fresh, bad));
    }
}

TEST(PlayerMessagesTest, ATextBlockGivesOnlyWhatItsBufferHolds) {
    struct Case {
        std::string sent;
        uint32_t length;  // written over the length word, 0 keeps it
        std::string received;
    };
    // The text buffer has 16 bytes including the terminating zero, so 15 characters are the
    // longest that arrive.
    const Case cases[] = {
        {"exactly15chars!", 0, "exactly15chars!"},
        {"sixteen chars!!!", 0, ""},  // sent as a length only
        {"abc", 200, ""},             // a length beyond the buffer
        {"abcdef", 3, "abc"},         // at most the length's characters
        {"ab", 9, "ab"},              // and never past the terminating zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Bytes bytes = playerMessagesBytesOf(PowerupPickedMessage(PowerupTriggeredMsgData{kPlayer, c.sent, 8}));
        if (c.sent.size() > 15) {
            EXPECT_EQ(playerMessagesAt<uint32_t>(bytes, 40), c.sent.size());
            // Nothing of a text that is too long may be sent, not even its first 15 characters;
            // the buffer stays zero while the length word says 16.
            for (size_t i = 24; i < 40; ++i) EXPECT_EQ(bytes[i], 0);
        }
        if (c.length) put<uint32_t>(bytes, 40, c.length);
        PowerupPickedMessage received;
        // A bad length costs only the text: the record is still accepted, and the kind behind the
        // text block arrives intact.
        ASSERT_TRUE(playerMessagesReadInto(received, bytes));
        EXPECT_EQ(received.getPayload().guid, c.received);
        EXPECT_EQ(received.getPayload().weapon_kind, 8);
    }
}

}  // namespace
