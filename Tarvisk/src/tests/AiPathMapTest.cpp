/*
 * Checks the AI's view of a track: the versioned byte records attached to paths and points, the
 * map built from them, and the events and switches that open or close a path. The record tests
 * write bytes by hand and read them back, including damaged ones, where a failed read must leave
 * the data untouched. The map tests write a small track file through Path3DManager, load it into
 * an AiPathMap and examine boxes, lookups and open states. An IO engine is set up around each map
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/players/ai/AiPathInfluenceAsset.h"
#include "Tarvisk/players/ai/AiPathMap.h"
#include "Tarvisk/players/ai/PathEventMessage.h"
#include "TestSupport/TempFolder.h"

namespace {

// Hands a writer's bytes to a path as an owned buffer.
char* bufferOf(const ByteWriter& writer) {
    // The writer keeps its own buffer and is a local of the caller, so the path needs a separate
    // copy that outlives it. It is allocated with new[] and handed over; the caller must not free
    // it.
    char* bytes = new char[size_t(writer.getBufferSize())];
    std::memcpy(bytes, writer.getBuffer(), size_t(writer.getBufferSize()));
    return bytes;
}

// Path and node records share this identifier, so one helper starts both kinds. The version begins
// at byte 14 and the body at byte 18.
ByteWriter headerOnly(int32_t version) {
    ByteWriter writer;
    writer.writeBufferValidate("AINODE_ID", version);
    return writer;
}

TEST(AiRecordTest, PathDataRoundTripsAndReadsEveryVersion) {
    AiPathData data;
    // The values differ from the defaults, enabled and mask 1, so a read that stored nothing would
    // show.
    data.enabled_ = false;
    data.ai_mask_ = 6;
    data.next_paths_ = {2, 3};
    data.linked_paths_ = {9};
    ByteWriter writer;
    ASSERT_TRUE(data.serialize(writer));
    // 31 bytes hold a record with empty lists; the three path numbers add 4 bytes each, 43 in all.
    EXPECT_EQ(writer.getBufferSize(), 31 + 4 * 3);
    ByteReader reader(writer.getBuffer(), uint32_t(writer.getBufferSize()), false);
    AiPathData read;
    ASSERT_TRUE(read.deserialize(reader));
    EXPECT_FALSE(read.enabled_);
    EXPECT_EQ(read.ai_mask_, 6);
    EXPECT_EQ(read.next_paths_, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(read.linked_paths_, (std::vector<uint32_t>{9}));

    // A version 0 record has none of the fields compared below. It reads successfully and leaves
    // the data as it was.
    ByteWriter v0 = headerOnly(0);
    v0.writeString("dropped");
    ByteWriter v1 = headerOnly(1);
    // Two lists, each a count followed by its entries: {7}, then {4}. The second one is what
    // next_paths_ receives.
    v1.writeInt(uint32_t(1)), v1.writeInt(uint32_t(7)), v1.writeInt(uint32_t(1)), v1.writeInt(uint32_t(4));
    ByteWriter v2 = v1;
    // Version 2 adds the mask; rewrite the version word.
    v2.writeInt(int32_t(12));
    // Patches the lowest byte of the version word, turning 1 into 2 without writing the whole
    // record again.
    v2.getBuffer()[14] = 2;
    const struct {
        const char* what;
        ByteWriter* record;
        bool reads;
        std::vector<uint32_t> next;
        int32_t mask;
    } cases[] = {{"v0", &v0, true, {77}, 1}, {"v1", &v1, true, {4}, 1}, {"v2", &v2, true, {4}, 12}};
    for (const auto& c : cases) {
        AiPathData d;
        // A value set beforehand tells a kept list from a replaced one: version 0 leaves 77,
        // versions 1 and 2 put 4 in its place.
        d.next_paths_ = {77};
        ByteReader r(c.record->getBuffer(), uint32_t(c.record->getBufferSize()), false);
        EXPECT_EQ(d.deserialize(r), c.reads) << c.what;
        EXPECT_EQ(d.next_paths_, c.next) << c.what;
        EXPECT_EQ(d.ai_mask_, c.mask) << c.what;
        // These older records carry no enabled flag, so the default has to survive.
        EXPECT_TRUE(d.enabled_) << c.what;
    }
}

TEST(AiRecordTest, DamagedPathRecordsLeaveTheDataAsTheyWere) {
    AiPathData data;
    data.next_paths_ = {1, 2, 3};
    ByteWriter writer;
    data.serialize(writer);
    std::vector<uint8_t> whole(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    std::vector<std::vector<uint8_t>> bad;
    // One record for each possible cut, from empty to a single byte short. A cut inside the last
    // field matters most: the earlier fields were readable by then and still must not be stored.
    for (size_t cut = 0; cut < whole.size(); ++cut) bad.emplace_back(whole.begin(), whole.begin() + long(cut));
    std::vector<uint8_t> version4 = whole;
    version4[14] = 4;
    bad.push_back(version4);
    std::vector<uint8_t> lying = whole;
    // Changes the highest byte of the first count, which then claims at least 0x7f000000 entries.
    // The reader has to refuse it instead of allocating for it.
    lying[18 + 3] = 0x7f;  // a count of about two thousand million
    bad.push_back(lying);
    std::vector<uint8_t> identifier = whole;
    identifier[0] = 'B';
    bad.push_back(identifier);
    for (const auto& bytes : bad) {
        AiPathData d;
        // Neither the default mask 1, which the record holds, nor 0, so a partial store would be
        // noticed.
        d.ai_mask_ = 5;
        ByteReader r(bytes.data(), uint32_t(bytes.size()), false);
        EXPECT_FALSE(d.deserialize(r)) << bytes.size();
        EXPECT_EQ(d.ai_mask_, 5);
        EXPECT_TRUE(d.next_paths_.empty());
        EXPECT_TRUE(d.linked_paths_.empty());
    }
}

TEST(AiRecordTest, NodeDataReadsEveryVersion) {
    AiNodeData node;
    node.inner_distance_ = 2.0f;
    node.outer_distance_ = 4.0f;
    node.extra_id_ = 8;
    node.extra_value_ = 0.8f;
    ByteWriter writer;
    node.serialize(writer);
    // 18 bytes of header and four fields of 4 bytes each.
    EXPECT_EQ(writer.getBufferSize(), 34);
    ByteReader reader(writer.getBuffer(), uint32_t(writer.getBufferSize()), false);
    AiNodeData read;
    ASSERT_TRUE(read.deserialize(reader));
    EXPECT_EQ(read.outer_distance_, 4.0f);
    EXPECT_EQ(read.extra_value_, 0.8f);

    ByteWriter v1 = headerOnly(1);
    v1.writeFloat(1.0f), v1.writeFloat(3.0f), v1.writeInt(int32_t(5));
    ByteReader r1(v1.getBuffer(), uint32_t(v1.getBufferSize()), false);
    AiNodeData one;
    ASSERT_TRUE(one.deserialize(r1));
    EXPECT_EQ(one.inner_distance_, 1.0f);
    EXPECT_EQ(one.outer_distance_, 3.0f);
    EXPECT_EQ(one.extra_id_, 5);
    // Version 1 ends after extra_id_, so extra_value_ keeps its default of 1.
    EXPECT_EQ(one.extra_value_, 1.0f);

    // The body is as long as a complete record's, so the version is the one reason left for
    // refusing it.
    for (int32_t version : {3, -1}) {
        ByteWriter other = headerOnly(version);
        other.writeFloat(1.0f), other.writeFloat(3.0f), other.writeInt(int32_t(5)), other.writeFloat(9.0f);
        ByteReader r(other.getBuffer(), uint32_t(other.getBufferSize()), false);
        AiNodeData d;
        EXPECT_FALSE(d.deserialize(r));
        EXPECT_EQ(d.outer_distance_, 11.0f);
    }
    // One byte short, so the last field is incomplete. The first field could be read as 2 but must
    // still hold its default 5.5.
    ByteReader cut(writer.getBuffer(), uint32_t(writer.getBufferSize() - 1), false);
    AiNodeData d;
    EXPECT_FALSE(d.deserialize(cut));
    EXPECT_EQ(d.extra_value_, 1.0f);
    EXPECT_EQ(d.inner_distance_, 5.5f);
}

class AiPathMapTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }

    // "main": an L through (0,0,0), (10,0,0), (10,0,10) with AI records;
    // "plain": two points with no user bytes.
    std::string writeTrack() {
        Path3DManager manager;
        manager.createPath("main");
        ref_ptr<Path> main = manager.getPath("main");
        const Point3D points[] = {Point3D(0, 0, 0), Point3D(10, 0, 0), Point3D(10, 0, 10)};
        AiPathData data;
        data.next_paths_ = {1};
        data.ai_mask_ = 3;
        ByteWriter pathRecord;
        data.serialize(pathRecord);
        // The size is given before the buffer, because the bare pointer carries no length; the
        // point records below follow the same order.
        main->setUserDataSize(pathRecord.getBufferSize());
        main->addUserData(bufferOf(pathRecord));
        for (int i = 0; i < 3; ++i) {
            main->addControlPoint(points[i], 0.0f, "");
            AiNodeData node;
            // Outer distances 2, 3 and 4 let each node's box be told from its neighbours'.
            node.outer_distance_ = 2.0f + float(i);
            ByteWriter nodeRecord;
            node.serialize(nodeRecord);
            main->setPointUserDataSize(nodeRecord.getBufferSize());
            main->addPointUserData(i, bufferOf(nodeRecord));
        }
        manager.createPath("plain");
        ref_ptr<Path> plain = manager.getPath("plain");
        plain->addControlPoint(Point3D(50, 1, 50), 0.0f, "");
        plain->addControlPoint(Point3D(60, 1, 50), 0.0f, "");
        const std::string file = folder_ / "track.pth";
        EXPECT_TRUE(manager.writePath3DFile(file));
        return file;
    }

    TempFolder folder_;
};

TEST_F(AiPathMapTest, LoadingBuildsStraightPathsNodesAndBoxes) {
    AiPathMap map;
    ASSERT_TRUE(map.loadTrackFile(writeTrack()));
    ASSERT_EQ(map.getAllPaths().size(), 2u);
    AiPath* main = map.getAiPathFromName("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getIndex(), 0);
    EXPECT_EQ(main->getData()->next_paths_, (std::vector<uint32_t>{1}));
    EXPECT_EQ(main->getData()->ai_mask_, 3);
    const ref_ptr<Path>& path = main->getPath();
    EXPECT_EQ(path->getType(), Path::PATH_TYPE_LINEAR);
    EXPECT_FLOAT_EQ(path->getLength(), path->getLengthOfSegment(0) + path->getLengthOfSegment(1));
    // Control times hold the spline lengths measured before the straight bake.
    Path spline(*path);
    // Bakes a copy, so the loaded path stays straight while its control times are compared with
    // the spline's lengths.
    spline.bake(Path::PATH_TYPE_SPLINE);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(path->getControlTime(i), spline.calculateLengthOfSegement(i)) << i;

    const auto& nodes = main->getNodes();
    ASSERT_EQ(nodes.size(), 3u);
    // The first node: the cube round its own point, although the path starts at the origin.
    EXPECT_EQ(nodes[0]->getBound().GetMin().x, -2.0f);
    EXPECT_EQ(nodes[0]->getBound().GetMax().x, 2.0f);
    // The second covers its own cube and the first point's (the origin) too.
    EXPECT_EQ(nodes[1]->getBound().GetMin().x, -3.0f);
    // Its own cube runs from 7 to 13, and the same distance of 3 round the origin gives -3 to 3;
    // the box spans both.
    EXPECT_EQ(nodes[1]->getBound().GetMax().x, 13.0f);
    EXPECT_EQ(nodes[2]->index_, 2);
    EXPECT_EQ(nodes[2]->path_, main);
    EXPECT_EQ(nodes[2]->getPosition().z, 10.0f);
    EXPECT_EQ(main->getBound().GetMax().z, 14.0f);

    AiPath* plain = map.getPath(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->getData()->enabled_);
    EXPECT_EQ(plain->getData()->ai_mask_, 1);
    EXPECT_TRUE(plain->getData()->next_paths_.empty());
    // Points without user bytes get the default distances.
    EXPECT_EQ(plain->getNodes()[0]->inner_distance_, 5.5f);
    EXPECT_EQ(plain->getNodes()[0]->outer_distance_, 11.0f);
    EXPECT_EQ(map.getPath(-1), nullptr);
    EXPECT_EQ(map.getPath(2), nullptr);
    // The whole name has to match; a leading part finds nothing.
    EXPECT_EQ(map.getAiPathFromName("mai"), nullptr);

    std::vector<AiNodeData*> found;
    // Height is ignored, so y 500 does not matter. Node 2 reaches from z -4 to 14 with its
    // distance of 4, node 1 ends at z 3 and node 0 at z 2, so z 12 lies in one box.
    ASSERT_TRUE(map.getNodesAtPosition(Point3D(10, 500, 12), found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], nodes[2].get());
}

TEST_F(AiPathMapTest, AFileThatDoesNotLoadLeavesTheMapEmpty) {
    AiPathMap map;
    // A good track comes first, so that the failed load has paths to clear, in the map and in its
    // path manager alike.
    ASSERT_TRUE(map.loadTrackFile(writeTrack()));
    folder_.write("bad.pth", "0");
    EXPECT_FALSE(map.loadTrackFile(folder_ / "bad.pth"));
    EXPECT_FALSE(map.hasPaths());
    EXPECT_EQ(map.getAiPathFromName("main"), nullptr);
    std::vector<AiNodeData*> found;
    EXPECT_FALSE(map.getNodesAtPosition(Point3D(0, 0, 0), found));
    EXPECT_TRUE(map.getPathManager().getPathNames().empty());
}

TEST_F(AiPathMapTest, PathEventsCloseThenOpen) {
    AiPathMap map;
    ASSERT_TRUE(map.loadTrackFile(writeTrack()));
    // The first list closes, the second opens. "plain" is in both and ends open because opening
    // comes second; the unknown name is passed over and the message still counts as handled.
    PathEventMessage close({"main", "plain", "nowhere"}, {"plain"});
    EXPECT_TRUE(map.handleMessage(&close));
    EXPECT_FALSE(map.getAiPathFromName("main")->getData()->enabled_);
    EXPECT_TRUE(map.getAiPathFromName("plain")->getData()->enabled_);
    GSMessage other;
    EXPECT_FALSE(map.handleMessage(&other));
    PathEventMessage open({}, {"main"});
    EXPECT_TRUE(map.handleMessage(&open));
    EXPECT_TRUE(map.getAiPathFromName("main")->getData()->enabled_);
}

// A path switch whose asset the test destroys by hand.
class TestSwitch : public AiPathInfluenceAsset {
public:
    // Without an instance there is no health target that could make the switch active, so its
    // state is set by hand.
    TestSwitch() : AiPathInfluenceAsset(nullptr, AI_PATH_INFLUENCE_PATH_SWITCH, Point3D(), 3.0f) { setState(true); }
    void destroy() { setState(false); }
};

TEST_F(AiPathMapTest, AFlippedInfluenceInvertsTheOpenStateBeforeItsNode) {
    AiPathMap map;
    ASSERT_TRUE(map.loadTrackFile(writeTrack()));
    AiPath* path = map.getAiPathFromName("main");
    ref_ptr<TestSwitch> asset(new TestSwitch());
    path->addInfluence(asset, 4);
    // The same asset again with a lower index neither adds an entry nor lowers the index from 4.
    path->addInfluence(asset, 1);
    EXPECT_EQ(path->getInfluenceIndex(), 4);
    EXPECT_EQ(path->getInfluenceCount(), 1u);
    // An active switch changes nothing, so the path's own open flag decides. The node number is
    // merely compared with the index and may exceed the path's three nodes.
    for (int node : {0, 2, 4, 5}) EXPECT_TRUE(path->isOpen(node)) << node;
    asset->destroy();
    // In state 0 the switch inverts the flag for nodes below 4: node 2 closes, while 4 and 5 keep
    // the path's own state.
    EXPECT_FALSE(path->isOpen(2));
    EXPECT_TRUE(path->isOpen(4));
    EXPECT_TRUE(path->isOpen(5));
}

}  // namespace

namespace {

// The committed yard track, read as the AI reads it.
TEST_F(AiPathMapTest, TheYardTrackHasItsLoopAndAClosedShortcut) {
    AiPathMap map;
    ASSERT_TRUE(map.loadTrackFile(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/levels/yard/track.pth"));
    ASSERT_EQ(map.getAllPaths().size(), 2u);
    AiPath* loop = map.getAiPathFromName("loop");
    AiPath* shortcut = map.getAiPathFromName("shortcut");
    ASSERT_TRUE(loop && shortcut);
    EXPECT_TRUE(loop->getData()->enabled_);
    EXPECT_FALSE(shortcut->getData()->enabled_);
    EXPECT_EQ(loop->getData()->next_paths_, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(shortcut->getData()->next_paths_, (std::vector<uint32_t>{0}));
    ASSERT_EQ(loop->getNodes().size(), 12u);
    int bends = 0;
    for (const auto& node : loop->getNodes()) {
        const Point3D p = node->getPosition();
        // Exact comparison works because 13 has an exact float value; a corner moved even slightly
        // would stop counting as a bend.
        const bool bend = std::fabs(p.x) == 13.0f && std::fabs(p.z) == 13.0f;
        EXPECT_EQ(node->extra_value_, bend ? 0.8f : 1.0f) << node->index_;
        bends += bend ? 1 : 0;
    }
    EXPECT_EQ(bends, 4);
    // The middle of the yard lies on the shortcut only.
    std::vector<AiNodeData*> found;
    ASSERT_TRUE(map.getNodesAtPosition(Point3D(0, 0, 0), found));
    ASSERT_FALSE(found.empty());
    for (AiNodeData* node : found) EXPECT_EQ(node->path_, shortcut);
    // No switch is registered in this test, so isOpen follows the path's own flag, which the event
    // sets.
    PathEventMessage open({}, {"shortcut"});
    map.handleMessage(&open);
    EXPECT_TRUE(shortcut->isOpen(0));
}

}  // namespace
