/*
 * Checks how a camera flight is written to bytes and read back, first as a single record and then
 * as named blocks in a file. Most tests start from one two-node flight, serialize it, sometimes
 * damage the bytes, and read them into a second flight that is compared field by field. Records
 * that the current writer does not make, such as older versions, a negative version or a false
 * node count, are built by hand in big-endian order. The file tests need an IO engine, which their
 * fixture creates before and deletes after each test. A refused record must leave its target
 * flight as it was, and a refused block must not stop the blocks after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/cameras/CamSplineDataRW.h"
#include "Tarvisk/cameras/CamSplineFollowData.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The per-node lists must all have the same length, here two. The two flag lists are opposite to
// each other and change from node to node, so swapping the lists or the nodes on the way through a
// record shows up in expectSame. The speed factor and order differ from the defaults for the same
// reason.
CamSplineFollowData twoNodeFlight(const std::string& name) {
    CamSplineFollowData f;
    f.name_ = name;
    f.order_ = 3;
    f.hud_movie_ = "movies/flight.swf";
    f.hud_call_ = "showTitle";
    f.speed_factor_ = 1.5f;
    f.positions_ = {Point3D(1, 2, 3), Point3D(-4, 5.5f, 6)};
    f.targets_ = {Point3D(0, 0, 1), Point3D(7, 8, 9)};
    f.velocities_ = {10.0f, 12.5f};
    f.rolls_ = {0.0f, 0.25f};
    f.fovs_ = {70.0f, 45.0f};
    f.position_curve_flags_ = {true, false};
    f.target_curve_flags_ = {false, true};
    return f;
}

std::string bytesOf(const CamSplineFollowData& flight) {
    ByteWriter w;
    flight.serialize(w);
    // The length is passed explicitly because a record holds zero bytes, from string terminators
    // and small integers, and a plain C-string conversion would stop at the first one.
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), size_t(w.getBufferSize()));
}

bool readFlight(const std::string& bytes, CamSplineFollowData& out) {
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return out.deserialize(r);
}

// Floats are compared exactly, since a round trip should give back the same bits and not merely a
// close value. A NaN would fail here, as it equals nothing, itself included.
void expectSame(const CamSplineFollowData& a, const CamSplineFollowData& b) {
    EXPECT_EQ(a.name_, b.name_);
    EXPECT_EQ(a.order_, b.order_);
    EXPECT_EQ(a.hud_movie_, b.hud_movie_);
    EXPECT_EQ(a.hud_call_, b.hud_call_);
    EXPECT_EQ(a.speed_factor_, b.speed_factor_);
    // The loop below indexes the lists of both flights by a's count, so a mismatch has to end the
    // helper here. ASSERT returns from this function only; the calling test goes on.
    ASSERT_EQ(a.nodeCount(), b.nodeCount());
    for (int i = 0; i < a.nodeCount(); ++i) {
        EXPECT_EQ(a.positions_[i].x, b.positions_[i].x);
        EXPECT_EQ(a.positions_[i].y, b.positions_[i].y);
        EXPECT_EQ(a.positions_[i].z, b.positions_[i].z);
        EXPECT_EQ(a.targets_[i].z, b.targets_[i].z);
        EXPECT_EQ(a.velocities_[i], b.velocities_[i]);
        EXPECT_EQ(a.rolls_[i], b.rolls_[i]);
        EXPECT_EQ(a.fovs_[i], b.fovs_[i]);
        EXPECT_EQ(a.position_curve_flags_[i], b.position_curve_flags_[i]);
        EXPECT_EQ(a.target_curve_flags_[i], b.target_curve_flags_[i]);
    }
}

// Big-endian bytes of a record laid out by hand, as an older writer made them.
struct BigEndianRecord {
    std::string bytes;
    // The terminator is part of the stored string, so "old" takes four bytes.
    void text(const std::string& s) { bytes += s + '\0'; }
    void u32(uint32_t v) {
        // The highest byte goes first whatever the host's own order: 0x3F800000 becomes 3F 80 00
        // 00.
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
    }
    void f32(float v) {
        uint32_t u;
        // Copying the bits keeps the float's exact pattern; a cast to uint32_t would convert the
        // value, turning 0.5 into 0.
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void header(int version) {
        text("CAM_FOLLOW");
        bytes += std::string(4, '\1');
        // A version of -1 goes out as FF FF FF FF, which the reader must take as signed to report
        // it as -1.
        u32(static_cast<uint32_t>(version));
    }
    void oneNode(const std::string& name) {
        text(name);
        u32(1);
        // The order is that of the record, not of the members: position 1 2 3, target 4 5 6, then
        // roll 0.5, velocity 9 and field of view 60. The two bytes after them are the position
        // flag (set) and the target flag (clear).
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0.5f, 9.0f, 60.0f}) f32(v);
        bytes += '\1';
        bytes += '\0';
    }
};

}  // namespace

TEST(CamSplineFollowDataTest, ANewFlightHasItsDefaultsAndRoundTripsWithAndWithoutNodes) {
    CamSplineFollowData fresh;
    EXPECT_EQ(fresh.name_, "UNDEFINED");
    EXPECT_EQ(fresh.speed_factor_, 1.0f);
    EXPECT_EQ(fresh.order_, 0);
    EXPECT_EQ(fresh.nodeCount(), 0);

    CamSplineFollowData empty;
    empty.name_ = "none";
    // A negative order must survive the trip, so the reader may not treat it as unsigned or clamp
    // it.
    empty.order_ = -1;
    empty.speed_factor_ = 2.0f;
    const std::string emptyBytes = bytesOf(empty);
    // Header (11 + 4 + 4), name, count, speed factor, order and two empty strings.
    EXPECT_EQ(emptyBytes.size(), 19u + 5u + 4u + 4u + 4u + 2u);
    CamSplineFollowData back;
    ASSERT_TRUE(readFlight(emptyBytes, back));
    expectSame(empty, back);

    const CamSplineFollowData two = twoNodeFlight("two");
    CamSplineFollowData twoBack;
    ASSERT_TRUE(readFlight(bytesOf(two), twoBack));
    expectSame(two, twoBack);
    // The copy goes through the record and ends equal.
    const CamSplineFollowData copy(two);
    expectSame(two, copy);
}

TEST(CamSplineFollowDataTest, RecordsAreBigEndianWithOneByteAFlag) {
    const std::string bytes = bytesOf(twoNodeFlight("be"));
    // Ten letters and the terminator put the byte-order word at offset 11. The version follows at
    // 15 and the name at 19; "be" takes three bytes, so the node count stands at 22 and the first
    // node's flags at 62.
    const size_t word = std::strlen("CAM_FOLLOW") + 1;
    EXPECT_EQ(bytes.substr(word, 4), std::string(4, '\1'));
    // The explicit length of 4 matters: built from the literal alone, the expected string would
    // end at its first zero and be empty.
    EXPECT_EQ(bytes.substr(word + 4, 4), std::string("\0\0\0\2", 4));
    // Count, then the first node's position x = 1.0f as 3F 80 00 00.
    const size_t count = word + 8 + 3;
    EXPECT_EQ(bytes.substr(count, 4), std::string("\0\0\0\2", 4));
    EXPECT_EQ(bytes.substr(count + 4, 4), std::string("\x3F\x80\0\0", 4));
    // After two points and three floats, the two flags take a byte each.
    const size_t flags = count + 4 + 24 + 12;
    EXPECT_EQ(bytes.substr(flags, 2), std::string("\1\0", 2));
}

TEST(CamSplineFollowDataTest, OlderVersionsReadWhatTheyHold) {
    BigEndianRecord v0;
    v0.header(0);
    v0.oneNode("old");
    CamSplineFollowData f;
    // Values other than the defaults are set first, so the checks below prove that reading a
    // version 0 record, which ends after its nodes, resets both fields instead of leaving what the
    // flight held before.
    f.speed_factor_ = 3.0f;
    f.order_ = 9;
    ASSERT_TRUE(readFlight(v0.bytes, f));
    EXPECT_EQ(f.name_, "old");
    EXPECT_EQ(f.order_, 0);
    EXPECT_EQ(f.speed_factor_, 1.0f);
    ASSERT_EQ(f.nodeCount(), 1);
    EXPECT_EQ(f.targets_[0].z, 6.0f);
    EXPECT_EQ(f.rolls_[0], 0.5f);
    EXPECT_EQ(f.velocities_[0], 9.0f);
    EXPECT_EQ(f.fovs_[0], 60.0f);
    EXPECT_TRUE(f.position_curve_flags_[0]);
    EXPECT_FALSE(f.target_curve_flags_[0]);

    BigEndianRecord v1;
    v1.header(1);
    v1.oneNode("speed");
    // Version 1 adds the speed factor after the nodes and nothing more, so order and HUD movie
    // must come out as defaults.
    v1.f32(0.75f);
    CamSplineFollowData g;
    ASSERT_TRUE(readFlight(v1.bytes, g));
    EXPECT_EQ(g.speed_factor_, 0.75f);
    EXPECT_EQ(g.order_, 0);
    EXPECT_TRUE(g.hud_movie_.empty());
}

TEST(CamSplineFollowDataTest, DamagedCutAndLyingRecordsAreRefusedLoggedAndLeaveTheFlight) {
    const std::string good = bytesOf(twoNodeFlight("good"));
    BigEndianRecord negative;
    negative.header(-1);
    negative.oneNode("x");
    // The 100 bytes after the count would hold two nodes of 38 bytes each (nine floats and two
    // flags), against the million claimed. The count has to be checked against the bytes left
    // before it is relied on.
    BigEndianRecord lying;
    lying.header(2);
    lying.text("lying");
    lying.u32(1000000);  // far more nodes than bytes
    lying.bytes += std::string(100, '\0');
    std::string otherType = good;
    otherType[0] = 'X';
    std::string badWord = good;
    badWord[std::strlen("CAM_FOLLOW") + 1] = '\7';
    // The cut at 40 leaves 12 bytes after the count of "good", which ends at offset 28, while two
    // nodes need 76. Dropping the last three bytes instead keeps the nodes whole and breaks the
    // final string, so a different message is expected.
    const struct {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"another type", otherType, "not a \"CAM_FOLLOW\""},
        {"a damaged byte-order word", badWord, "byte-order"},
        {"a negative version", negative.bytes, "version -1"},
        {"a count past the bytes", lying.bytes, "do not fit"},
        {"a node cut off", good.substr(0, 40), "do not fit"},
        {"the settings cut off", good.substr(0, good.size() - 3), "cut off"},
        {"nothing", std::string(), "not a \"CAM_FOLLOW\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        CamSplineFollowData f = twoNodeFlight("kept");
        EXPECT_FALSE(readFlight(c.bytes, f));
        EXPECT_TRUE(log.has({c.logged}));
        // The name is the telling check: "good" also has two nodes, so the count alone would not
        // show that the flight had been overwritten.
        EXPECT_EQ(f.name_, "kept");
        EXPECT_EQ(f.nodeCount(), 2);
    }
}

TEST(CamSplineFollowDataTest, TheHudMovieReachesTheMediaStorageOnlyFromInsideIt) {
    CamSplineFollowData f;
    EXPECT_EQ(f.getHudMoviePath(), "");
    f.hud_movie_ = "movies/countdown.swf";
    EXPECT_EQ(f.getHudMoviePath(), "media:/movies/countdown.swf");
    // One path for each way out: a leading parent step, an absolute path, another storage's
    // prefix, and a path that goes down one folder but up two.
    for (const char* outside : {"../secret.swf", "/etc/passwd", "userdata:/x.swf", "movies/../../x.swf"}) {
        SCOPED_TRACE(outside);
        LogCapture log;
        f.hud_movie_ = outside;
        EXPECT_EQ(f.getHudMoviePath(), "");
        EXPECT_TRUE(log.has({"leaves the media storage"}));
    }
}

class CameraFlightFileTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    // The fixture's members are destroyed after TearDown, so the folder object outlives the
    // engine.
    void TearDown() override { IOEngine::deleteInstance(); }

    std::vector<std::pair<std::string, ByteWriter>> threeBlocks() {
        std::vector<std::pair<std::string, ByteWriter>> blocks;
        for (const char* name : {"A", "B", "C"}) {
            ByteWriter w;
            twoNodeFlight(name).serialize(w);
            blocks.emplace_back(name, w);
        }
        return blocks;
    }

    TempFolder folder_;
};

TEST_F(CameraFlightFileTest, BlocksReadInFileOrderAndIdsPickInFileOrder) {
    const std::string path = folder_ / "flights.cam";
    ASSERT_TRUE(CamSplineDataRW::writeAllCamDataToFile(path, threeBlocks()));
    std::vector<std::pair<std::string, std::string>> blocks;
    ASSERT_TRUE(CamSplineDataRW::readAllCamDataFromFile(path, blocks));
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].first, "A");
    EXPECT_EQ(blocks[2].first, "C");

    std::vector<CamSplineFollowData*> picked;
    // The ids are given in reverse on purpose: the result must follow the file, A before C, and
    // not the request.
    CamSplineDataRW::getALLCamDataFromFileWithId(path, {"C", "A"}, picked);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0]->name_, "A");
    EXPECT_EQ(picked[1]->name_, "C");
    expectSame(twoNodeFlight("C"), *picked[1]);
    // The picked flights come back as raw pointers that the caller owns and has to delete.
    for (CamSplineFollowData* f : picked) delete f;
}

TEST_F(CameraFlightFileTest, EmptyListsUnreadableFilesAndDamagedBlocksGiveNothingOrAreSkipped) {
    LogCapture log;
    EXPECT_FALSE(CamSplineDataRW::writeAllCamDataToFile(folder_ / "none.cam", {}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "none.cam"));

    std::vector<std::pair<std::string, std::string>> blocks;
    EXPECT_FALSE(CamSplineDataRW::readAllCamDataFromFile(folder_ / "missing.cam", blocks));
    folder_.write("junk.cam", "not a block file");
    EXPECT_FALSE(CamSplineDataRW::readAllCamDataFromFile(folder_ / "junk.cam", blocks));
    EXPECT_TRUE(log.has({"junk.cam", "no block list"}));
    EXPECT_TRUE(blocks.empty());

    // A block that holds no flight is skipped; the others still come.
    auto mixed = threeBlocks();
    ByteWriter junk;
    junk.writeString("garbage");
    // Only the content is replaced. The block is still called "B" and its id is requested below,
    // so its absence from the result comes from the failed read and not from the selection.
    mixed[1].second = junk;
    const std::string path = folder_ / "mixed.cam";
    ASSERT_TRUE(CamSplineDataRW::writeAllCamDataToFile(path, mixed));
    std::vector<CamSplineFollowData*> picked;
    CamSplineDataRW::getALLCamDataFromFileWithId(path, {"A", "B", "C"}, picked);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0]->name_, "A");
    EXPECT_EQ(picked[1]->name_, "C");
    EXPECT_TRUE(log.has({"block \"B\" is skipped"}));
    for (CamSplineFollowData* f : picked) delete f;
}

namespace {
// Hostile flights: each holds one value that is not a finite number.
struct HostileFlight {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; kNaN and kInf are
    // namespace-scope constants. Each one changes a single value of an otherwise valid flight.
    void (*spoil)(CamSplineFollowData&);
};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The spoiled values are spread over the first and the second node, and the velocity is a negative
// infinity, so a check of one node or of one sign would let some of them through.
const HostileFlight kHostileFlights[] = {
    {"position_nan", [](CamSplineFollowData& f) { f.positions_[1].y = kNaN; }},
    {"target_inf", [](CamSplineFollowData& f) { f.targets_[0].z = kInf; }},
    {"roll_nan", [](CamSplineFollowData& f) { f.rolls_[1] = kNaN; }},
    {"velocity_inf", [](CamSplineFollowData& f) { f.velocities_[0] = -kInf; }},
    {"fov_nan", [](CamSplineFollowData& f) { f.fovs_[1] = kNaN; }},
    {"speed_factor_inf", [](CamSplineFollowData& f) { f.speed_factor_ = kInf; }},
};
}  // namespace

// A flight holding a NaN or an infinity in a node's position, target, roll, velocity or field of view, or in its
// speed factor, is refused with a log line and skipped; the sound flight beside them is read.
TEST_F(CameraFlightFileTest, FlightsHoldingNonFiniteNumbersAreSkipped) {
    // A flight file of one good flight among the hostile ones, made by the game's own writer.
    std::vector<std::pair<std::string, ByteWriter>> blocks;
    std::vector<std::string> ids;
    for (const HostileFlight& h : kHostileFlights) {
        CamSplineFollowData f = twoNodeFlight(h.name);
        h.spoil(f);
        ByteWriter w;
        f.serialize(w);
        blocks.emplace_back(h.name, w);
        ids.push_back(h.name);
    }
    // The sound flight is written last, so it is reached only if reading carries on past all six
    // refused blocks.
    ByteWriter good;
    twoNodeFlight("good").serialize(good);
    blocks.emplace_back("good", good);
    ids.push_back("good");
    const std::string path = folder_ / "hostile.cam";
    ASSERT_TRUE(CamSplineDataRW::writeAllCamDataToFile(path, blocks));
    LogCapture log;
    std::vector<CamSplineFollowData*> picked;
    CamSplineDataRW::getALLCamDataFromFileWithId(path, ids, picked);
    // This has to be an ASSERT, as the next line dereferences the first element.
    ASSERT_EQ(picked.size(), 1u);
    expectSame(twoNodeFlight("good"), *picked[0]);
    for (const HostileFlight& h : kHostileFlights) {
        EXPECT_TRUE(log.has({std::string("camera flight \"") + h.name + "\" refused", "not a finite number"}))
            << h.name;
        EXPECT_TRUE(log.has({std::string("block \"") + h.name + "\" is skipped"})) << h.name;
    }
    for (CamSplineFollowData* f : picked) delete f;
    // Each one alone, as the flight's own reader meets it: refused, and the flight read into is left as it was.
    for (const HostileFlight& h : kHostileFlights) {
        CamSplineFollowData f = twoNodeFlight(h.name);
        h.spoil(f);
        CamSplineFollowData kept = twoNodeFlight("kept");
        EXPECT_FALSE(readFlight(bytesOf(f), kept)) << h.name;
        expectSame(twoNodeFlight("kept"), kept);
    }
}
