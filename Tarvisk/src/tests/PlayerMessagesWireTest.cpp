// The bytes the player messages write, decoded by a Python program of their own
// that knows only the peers' layout tables; and what peers may send refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"

namespace {

// An absolute path from the source folder, so the decoder is found whatever the working folder is.
const std::string kDecoder = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/src/tests/wire/decode_player_messages.py";

PlayerID playerMessagesWirePlayer(uint64_t guid, uint32_t index) {
    PlayerID id;
    id.guid_ = guid;
    id.index_ = index;
    return id;
}

// Gives the record without its type id. The id travels separately: as text in front of the hex for
// the decoder, and as a leading word in sendRaw.
std::vector<uint8_t> playerMessagesWireBytesOf(const NetworkMessage& message) {
    ByteWriter writer;
    message.write(writer);
    const uint8_t* data = static_cast<const uint8_t*>(writer.getBuffer());
    return std::vector<uint8_t>(data, data + writer.getBufferSize());
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        // The high half comes first, so 0xAF becomes "af" and the text keeps the order of the
        // bytes in memory.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// One message of each type with values a float prints exactly.
struct Golden {
    // Used as the decoder's selector and as the packet's leading word, and compared with the
    // message's own getTypeId().
    uint32_t type;
    // A factory and not a message, because a unique_ptr would make the struct impossible to copy.
    // Each call gives a fresh message that a test may overwrite by reading into it.
    std::function<std::unique_ptr<NetworkMessage>()> make;
    // The exact line the decoder must print, with floats in Python's notation: 1.0, not 1.
    std::string decoded;
};

// The order matters to two tests: one takes entry 2 as the turret switch, and the fuzz seeds pick
// an entry by their first byte modulo the number of entries. A new message inserted in the middle
// would shift both.
std::vector<Golden> goldens() {
    std::vector<Golden> out;
    out.push_back({42,
                   [] {
                       matrix_t pose;
                       pose.identity();
                       // The translation lands in elements 12 to 14 of the pose, so it shows up
                       // near the end of the expected line, in front of the last 1.0.
                       pose.setTrans(Point3D(1.5f, -2.25f, 40.0f));
                       return std::make_unique<VehicleResetMessage>(playerMessagesWirePlayer(0x1122334455667788ull, 3),
                                                                    pose, true);
                   },
                   "42 player=1234605616436508552/3 "
                   "pose=1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,1.5,-2.25,"
                   "40.0,1.0 destroyed=1"});
    out.push_back({43,
                   [] {
                       // The direction goes in as (0, 0, 2) and is expected as (0, 0, 1), since
                       // the message normalises it.
                       return std::make_unique<TurretShootMessage>(
                           Point3D(4.0f, 5.5f, -6.0f), Point3D(0.0f, 0.0f, 2.0f), TimeStamp{12.75}, 7, int16_t(-3),
                           playerMessagesWirePlayer(9, 1), NetworkObjectID(77, 5));
                   },
                   "43 position=4.0,5.5,-6.0 direction=0.0,0.0,1.0 time=12.75 "
                   "weapon=7 turret=-3 player=9/1 "
                   "bullet=77/5"});
    out.push_back({45,
                   [] {
                       TurretSwitchMsgData d;
                       d.player_id = playerMessagesWirePlayer(10, 0);
                       d.previous_turret = 4;
                       d.new_turret = 11;
                       d.time_stamp = TimeStamp{3.5};
                       return std::make_unique<TurretSwitchMessage>(d);
                   },
                   "45 player=10/0 previous=4 new=11 time=3.5"});
    out.push_back({50,
                   [] {
                       MsgKilledData d;
                       d.killer = playerMessagesWirePlayer(21, 2);
                       d.victim = playerMessagesWirePlayer(22, 0);
                       return std::make_unique<KilledMessage>(d);
                   },
                   "50 killer=21/2 victim=22/0"});
    out.push_back({52,
                   [] {
                       ShortcutOpenMsgData d;
                       d.player_id = playerMessagesWirePlayer(31, 0);
                       d.opened = true;
                       d.shootable_index = 6;
                       return std::make_unique<ShortcutOpenMessage>(d);
                   },
                   "52 player=31/0 opened=1 index=6"});
    out.push_back({54,
                   [] {
                       CalloutMsgData d;
                       d.player_id = playerMessagesWirePlayer(41, 1);
                       d.callout = 3;
                       return std::make_unique<CalloutMessage>(d);
                   },
                   "54 player=41/1 callout=3"});
    out.push_back({55,
                   [] {
                       PowerupTriggeredMsgData d;
                       d.player_id = playerMessagesWirePlayer(51, 0);
                       d.guid = "pu_nitro_07";
                       // A negative kind shows that the field is written and decoded as signed.
                       d.weapon_kind = -1;
                       return std::make_unique<PowerupPickedMessage>(d);
                   },
                   "55 player=51/0 guid=pu_nitro_07 kind=-1"});
    out.push_back({56,
                   [] {
                       PowerupTriggeredMsgData d;
                       d.player_id = playerMessagesWirePlayer(52, 0);
                       d.guid = "pu_weapon_2";
                       d.weapon_kind = 1;
                       return std::make_unique<PowerupShotMessage>(d);
                   },
                   "56 player=52/0 guid=pu_weapon_2 kind=1"});
    out.push_back({57,
                   [] {
                       MsgDamagedData d;
                       d.player_id = playerMessagesWirePlayer(61, 0);
                       d.amount = 1.5f;
                       return std::make_unique<DamagedMessage>(d);
                   },
                   "57 player=61/0 amount=1.5"});
    return out;
}

// Runs the decoder on "<type> <hex>" lines; one output line per input line.
std::vector<std::string> decode(const std::string& input) {
    TempFolder folder;
    const std::string file = (folder.root() / "messages.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(file) << input;
    int status = 0;
    const std::string out = runProgram("python3 " + kDecoder + " < " + file, status);
    // Refusing a record must not make the script fail: the test with cut bytes comes through here
    // too and expects status 0 with the refusal in the output line.
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream stream(out);
    // getline drops the line ends, so the lines can be compared directly with the expected texts.
    // A decoder that prints nothing gives an empty list.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(PlayerMessagesWireTest, PythonsStructDecodesEveryMessageByTheLayoutTables) {
    std::string input;
    std::vector<std::string> expected;
    for (const Golden& g : goldens()) {
        const std::unique_ptr<NetworkMessage> message = g.make();
        ASSERT_EQ(message->getTypeId(), g.type);
        input += std::to_string(g.type) + " " + hex(playerMessagesWireBytesOf(*message)) + "\n";
        expected.push_back(g.decoded);
    }
    // All records go through one run of Python. Comparing the two lists checks the number and
    // order of the lines as well as their text.
    EXPECT_EQ(decode(input), expected);
}

TEST(PlayerMessagesWireTest, TheDecoderItselfRefusesCutAndLongerBytes) {
    // The list is a temporary that dies with this statement, but the message has its own owner and
    // lives on.
    const std::unique_ptr<NetworkMessage> message = goldens()[2].make();
    std::vector<uint8_t> bytes = playerMessagesWireBytesOf(*message);
    // The switch record has 40 bytes, so the decoder gets 39 here and 41 in the longer copy.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    const std::vector<std::string> lines = decode("45 " + hex(cut) + "\n45 " + hex(longer) + "\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("refused"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("refused"), std::string::npos) << lines[1];
}

// The fuzz target's seeds are records a peer could send: its first byte picks the type, in this order.
TEST(PlayerMessagesWireTest, TheFuzzSeedsAreWholeRecordsAndTheCutOneIsRefused) {
    const std::string corpus = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/src/fuzz/corpus/player_messages_fuzzer/";
    const char* const seeds[] = {"reset_42",   "shot_43",   "switch_45",       "killed_50",  "shortcut_52",
                                 "callout_54", "picked_55", "shot_powerup_56", "damaged_57", "switch_45_cut"};
    for (const char* seed : seeds) {
        const std::string bytes = readAll(corpus + seed);
        // One byte for the type and at least one for the record; this also keeps bytes[0] and the
        // size() - 1 below valid.
        ASSERT_GT(bytes.size(), 1u) << seed;
        // Kept in a variable because g refers to an element of it.
        const std::vector<Golden> all = goldens();
        // The cast comes before the modulo because char may be signed. With nine entries the bytes
        // 2 and 11 both pick the turret switch, and 255 picks entry 3.
        const Golden& g = all[size_t(uint8_t(bytes[0]) % all.size())];
        const std::unique_ptr<NetworkMessage> message = g.make();
        ByteReader reader(bytes.data() + 1, uint32_t(bytes.size() - 1), false);
        const bool whole = std::string(seed).find("_cut") == std::string::npos;
        // Seeds are expected to be read in full, except the one with "_cut" in its name, for which
        // read must return false.
        EXPECT_EQ(message->read(reader), whole) << seed;
        if (whole) {
            // Ties the first byte to the seed's name: "switch_45" has to select the entry of type
            // 45. A seed left behind by a change of order in goldens() fails here.
            EXPECT_NE(std::string(seed).find(std::to_string(g.type)), std::string::npos) << seed;
        }
    }
}

// A peer's packet: the type id, then the message bytes, as the network entity
// sends them.
class PeerPacketTest : public ::testing::Test {
protected:
    class Counter : public UserNetworkListener {
    public:
        // Keeps the type id and not the pointer, so nothing here depends on how long the message
        // lives.
        void onNetworkMessage(NetworkMessage* message) override { types.push_back(message->getTypeId()); }
        std::vector<uint32_t> types;
    };
    void SetUp() override {
        // Both entities share one transport, under the ids 1 and 2 that sendRaw uses as receiver
        // and sender.
        local_ = std::make_unique<NetworkEntity>(&transport_, 1);
        peer_ = std::make_unique<NetworkEntity>(&transport_, 2);
        ASSERT_TRUE(registerPlayerMessages(*local_));
        local_->addUserListener(&counter_);
    }
    void TearDown() override {
        // counter_ is declared last and so destroyed first. Without this step local_ would still
        // hold its address at that point.
        local_->removeUserListener(&counter_);
        peer_.reset();
        local_.reset();
    }
    // Goes past peer_ and hands the bytes to the transport under its id, because a NetworkMessage
    // could not write a damaged record. A failed ASSERT leaves only this helper, not the calling
    // test.
    void sendRaw(uint32_t type, const std::vector<uint8_t>& body) {
        ByteWriter writer;
        writer.writeDWORD(type);
        const uint8_t* head = static_cast<const uint8_t*>(writer.getBuffer());
        std::vector<uint8_t> packet(head, head + writer.getBufferSize());
        packet.insert(packet.end(), body.begin(), body.end());
        ASSERT_TRUE(transport_.send(2, 1, packet, true));
    }
    // Declared before the entities, which hold its address, so that it is destroyed after them.
    LoopbackTransport transport_;
    std::unique_ptr<NetworkEntity> local_;
    std::unique_ptr<NetworkEntity> peer_;
    Counter counter_;
};

TEST_F(PeerPacketTest, CutLyingAndOversizedRecordsFromPeersAreRefusedAndLogged) {
    // A second between the cases: refusals of one kind from one sender within a second are counted, not written.
    int64_t now = 0;
    // The clock reads now by reference, so raising the variable is enough to move the entity's
    // time forward.
    local_->setClock([&now] { return now; });
    for (const Golden& g : goldens()) {
        const std::vector<uint8_t> good = playerMessagesWireBytesOf(*g.make());
        std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
        bad.push_back({"cut", std::vector<uint8_t>(good.begin(), good.end() - 1)});
        std::vector<uint8_t> lyingTag = good;
        // The lowest byte of the version word, changing 20 to 21.
        lyingTag[0] = 21;
        bad.push_back({"lying version", lyingTag});
        if (g.type != VehicleResetMessage::kTypeId) {
            // The size word claims a longer record, and the bytes are there.
            std::vector<uint8_t> oversized = good;
            // Changing only the low byte is enough because the sizes are small: the shot has the
            // largest with 72, which becomes 76 without a carry.
            oversized[4] = uint8_t(oversized[4] + 4);
            oversized.insert(oversized.end(), 4, 0);
            bad.push_back({"oversized", oversized});
            std::vector<uint8_t> lyingSize = good;
            // The reverse case: the size word says 4 less, 68 for the shot, while all the bytes
            // are still there.
            lyingSize[4] = uint8_t(lyingSize[4] - 4);
            bad.push_back({"lying size", lyingSize});
        } else {
            // The reset has no size word. Its byte 4 belongs to the player id, so changing that
            // would give a valid record of another player; a surplus byte is tested instead.
            std::vector<uint8_t> oversized = good;
            oversized.push_back(0);
            bad.push_back({"oversized", oversized});
        }
        for (const auto& [what, bytes] : bad) {
            // A new capture for each case, so a line logged for an earlier one can't satisfy the
            // check.
            LogCapture log;
            now += RefusalLog::kWindowMs;
            sendRaw(g.type, bytes);
            // The packet is handled in here, so the listener and the log can be checked only
            // afterwards.
            local_->FrameMove();
            EXPECT_TRUE(counter_.types.empty()) << g.type << " " << what << " was delivered";
            EXPECT_TRUE(log.has({"malformed", std::to_string(g.type)})) << g.type << " " << what << " not logged";
            counter_.types.clear();
        }
        // Sent after the refusals and at the same clock time as the last one, to show that they
        // don't shut the sender out.
        sendRaw(g.type, good);
        local_->FrameMove();
        EXPECT_EQ(counter_.types, std::vector<uint32_t>{g.type}) << "the good record still goes through";
        counter_.types.clear();
    }
    // now ends with this test body while local_ lives on until TearDown, so the clock that refers
    // to it has to go first.
    local_->setClock(nullptr);
}

}  // namespace
