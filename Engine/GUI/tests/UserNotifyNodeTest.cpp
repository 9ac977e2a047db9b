// The notification node: its stored record, the records it refuses, and how
// long it stays active in the event node graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "GUI/ScaleformHUD.h"
#include "GUI/UserNotifyNode.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/NodeSceneUpdater.h"
#include "TestSupport/LogCapture.h"

namespace {

// The record written by hand, field by field, as the node's format lays it out.
std::vector<uint8_t> record(int32_t version, float seconds, const std::string& message, const std::string& title) {
    std::vector<uint8_t> bytes;
    auto append = [&bytes](const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    };
    // The 14 bytes are the 13 letters of the identifier and its terminating zero, so the
    // endianness word starts at offset 14, the version at 18, the time at 22 and the message at
    // 26. The tests below damage and cut records by these offsets.
    append("EVT_NOTIFY_ID", 14);
    const uint32_t littleEndian = 0;
    append(&littleEndian, 4);
    append(&version, 4);
    append(&seconds, 4);
    // The text is written with its terminating zero and no length before it, so a reader finds the
    // end of each text only by that zero.
    append(message.c_str(), message.size() + 1);
    append(title.c_str(), title.size() + 1);
    return bytes;
}

bool readInto(UserNotifyNode& node, const std::vector<uint8_t>& bytes) {
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return node.onDeserializeEvent(reader);
}

TEST(UserNotifyNodeTest, ANewNodeWritesTenSecondsThenTheMessageThenTheTitle) {
    UserNotifyNode node;
    EXPECT_EQ(node.getTypeName(), "UserNotifyNode");
    ByteWriter writer;
    ASSERT_TRUE(node.onSerializeEvent(writer));
    // The buffer is copied so the whole output can be compared byte for byte with the handwritten
    // record. Reading it back with the node's own code would not notice a change made to both
    // writer and reader.
    const std::vector<uint8_t> written(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    EXPECT_EQ(written, record(1, 10.0f, "EMPTY MESSAGE", "EMPTY TITLE"));
    std::vector<std::string> inputs, outputs;
    node.getInputNames(inputs);
    node.getOutputNames(outputs);
    EXPECT_EQ(inputs, std::vector<std::string>{"Trigger"});
    EXPECT_TRUE(outputs.empty());
}

TEST(UserNotifyNodeTest, ARecordReadsBackIntoANewInstance) {
    UserNotifyNode node;
    node.setTitle("Lap record");
    node.setMessage("1:02.5 on the yard");
    node.setDisplayTime(4.25f);
    ByteWriter writer;
    node.onSerializeEvent(writer);
    // The instance comes back as the base type and belongs to the caller, hence the cast for the
    // getters and the delete at the end.
    AbstractEventNode* copy = node.createInstance();
    auto* back = dynamic_cast<UserNotifyNode*>(copy);
    ASSERT_NE(back, nullptr);
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    EXPECT_TRUE(back->onDeserializeEvent(reader));
    EXPECT_EQ(back->getTitle(), "Lap record");
    EXPECT_EQ(back->getMessage(), "1:02.5 on the yard");
    EXPECT_FLOAT_EQ(back->getDisplayTime(), 4.25f);
    // Nothing left over means the reader also took the title's terminating zero, so data stored
    // after the node would start at the right byte.
    EXPECT_EQ(reader.getRemainingSize(), 0u);
    delete copy;
}

// Each refused record leaves the defaults and says why in the log.
TEST(UserNotifyNodeTest, DamagedCutLyingAndOversizedRecordsAreRefusedAndLogged) {
    const std::vector<uint8_t> good = record(1, 2.0f, "Turret down", "Team");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    std::vector<Case> cases;
    cases.push_back({"version 2", record(2, 2.0f, "m", "t"), "version 2"});
    cases.push_back({"version 0", record(0, 2.0f, "m", "t"), "version 0"});
    std::vector<uint8_t> renamed = good;
    // Index 4 is the N of NOTIFY, so the identifier keeps its length and every later field stays
    // in place; only the comparison of the name can refuse this record.
    renamed[4] = 'X';
    cases.push_back({"another identifier", renamed, "not an"});
    std::vector<uint8_t> platform = good;
    // Offset 14 is the first byte of the endianness word, which a good record holds as 0.
    platform[14] = 7;
    cases.push_back({"a bad endianness word", platform, "not an"});
    cases.push_back({"nothing", {}, "not an"});
    // Cut at every byte after the header: in the time, in the message, in the title.
    for (size_t keep : {size_t(22), size_t(24), size_t(26), size_t(30), good.size() - 1}) {
        // The good record has 43 bytes: 22 keeps no time, 24 half of it, 26 ends before the
        // message, 30 keeps four of its letters, and 42 lacks just the title's terminating zero.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(keep));
        cases.push_back({"cut", cut, "cut short"});
    }
    cases.push_back({"a negative time", record(1, -1.0f, "m", "t"), "display time"});
    cases.push_back({"a NaN time", record(1, std::nanf(""), "m", "t"), "display time"});
    cases.push_back({"an endless time", record(1, std::numeric_limits<float>::infinity(), "m", "t"), "display time"});
    cases.push_back(
        {"a time over the cap", record(1, UserNotifyNode::kMaxDisplayTime * 2.0f, "m", "t"), "display time"});
    cases.push_back({"an oversized message", record(1, 2.0f, std::string(UserNotifyNode::kMaxTextBytes + 1, 'm'), "t"),
                     "message has"});
    cases.push_back(
        {"an oversized title", record(1, 2.0f, "m", std::string(UserNotifyNode::kMaxTextBytes + 1, 't')), "title has"});
    for (const Case& c : cases) {
        LogCapture log;
        // A fresh node per case lets the default checks show that nothing was taken over in part.
        // With the oversized title, the time of 2 and the message "m" are valid and come first,
        // yet neither may show in the node.
        UserNotifyNode node;
        EXPECT_FALSE(readInto(node, c.bytes)) << c.what;
        EXPECT_EQ(node.getMessage(), "EMPTY MESSAGE") << c.what;
        EXPECT_EQ(node.getTitle(), "EMPTY TITLE") << c.what;
        EXPECT_FLOAT_EQ(node.getDisplayTime(), 10.0f) << c.what;
        EXPECT_TRUE(log.has({"Notification node", c.logged})) << c.what;
    }
    UserNotifyNode node;
    EXPECT_TRUE(readInto(node, good));
    EXPECT_EQ(node.getMessage(), "Turret down");
    // The counterpart of the cap + 1 cases above: a text of exactly kMaxTextBytes passes, and so
    // does an empty title.
    EXPECT_TRUE(readInto(node, record(1, 1.0f, std::string(UserNotifyNode::kMaxTextBytes, 'm'), "")))
        << "texts of the cap itself are kept";
}

TEST(UserNotifyNodeTest, TextsSetByCodeAreKeptToTheCapAtACharacterStart) {
    UserNotifyNode node;
    // Two-byte characters across the cap: the cut lands before the one it would split.
    std::string wide;
    while (wide.size() <= UserNotifyNode::kMaxTextBytes) wide += "\xC3\xA9";
    // The single "x" moves every two-byte character to an odd offset, so a cut between characters
    // leaves an odd length, 1 + 2n. With a cap of 8, for example, a cut at 8 would split the
    // fourth character, and 7 bytes are kept.
    node.setMessage("x" + wide);
    EXPECT_LE(node.getMessage().size(), UserNotifyNode::kMaxTextBytes);
    EXPECT_EQ(node.getMessage().size() % 2, 1u);
    // The explicit length of 5 carries the zero into the string. The record ends a text at its
    // first zero, so a title kept beyond it could not be read back the same.
    node.setTitle(std::string("ab\0cd", 5));
    EXPECT_EQ(node.getTitle(), "ab");
    ByteWriter writer;
    node.onSerializeEvent(writer);
    UserNotifyNode back;
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    EXPECT_TRUE(back.onDeserializeEvent(reader));
    EXPECT_EQ(back.getMessage(), node.getMessage());
}

class NotifyGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ref_ptr<EventModule>(new EventModule());
        EXPECT_TRUE(module_->registerNodeType(new UserNotifyNode()));
        // The cast relies on the type registered just above under this name. The fixture never
        // deletes node_, which is a plain pointer used only while the module lives.
        node_ = static_cast<UserNotifyNode*>(module_->createNode(UserNotifyNode::kTypeName));
        ASSERT_NE(node_, nullptr);
        module_->addNode(node_, EventModule::SCENE_LEVEL);
        module_->getScene(EventModule::SCENE_LEVEL)->prepScene("");
    }
    // Runs before the fixture's members are destroyed, so the fixture lets go of the module while
    // hud_, whose raw pointer the tests hand to the node, still exists.
    void TearDown() override { module_ = nullptr; }
    void update(float ms) { module_->getPhysicUpdater()->updateManager(ms, module_->getAllRegisteredActuators()); }
    void trigger() {
        SourceNodeInfo info;
        node_->setInput(info, 0, 1.0f, true);
    }

    ref_ptr<EventModule> module_;
    UserNotifyNode* node_ = nullptr;
    ref_ptr<ScaleformHUD> hud_{new ScaleformHUD(ScaleformHUD::KIND_DRIVER, 0, 0)};
};

TEST_F(NotifyGraphTest, WithAHudTwoAndAHalfSecondsStayActiveFor2500Milliseconds) {
    node_->setDisplayTime(2.5f);
    node_->setMessageHUD(hud_.get());
    trigger();
    update(100.0f);  // the start, whose step already counts
    EXPECT_FLOAT_EQ(node_->getLifetimeMax(), 2500.0f);
    // With the first update these make 25 steps of 100 ms, which lands exactly on the limit of
    // 2500.
    for (int i = 0; i < 24; ++i) update(100.0f);
    EXPECT_FLOAT_EQ(node_->getLifetimeCurrent(), 2500.0f);
    EXPECT_TRUE(node_->isActive()) << "2500 ms of graph time reached but not passed";
    // The graph looks at the lifetime before it advances it: the step that passes 2500 ms is the last one,
    // and the next update ends the node.
    update(100.0f);
    EXPECT_TRUE(node_->isActive());
    update(100.0f);
    EXPECT_FALSE(node_->isActive());
    // The lifetime stays at 2600 and not 2700, because the update that ends the node adds no time.
    EXPECT_FLOAT_EQ(node_->getLifetimeCurrent(), 2600.0f);
}

TEST_F(NotifyGraphTest, WithoutAHudOrWithATimeThatIsNoNumberTheNodeEndsAtOnce) {
    trigger();
    update(100.0f);
    EXPECT_FALSE(node_->isActive());
    node_->setMessageHUD(hud_.get());
    // The HUD is set by now, so only the time can end the node here; the NaN must come out as a
    // lifetime of 0, since comparisons with a NaN limit would never be true.
    node_->setDisplayTime(std::nanf(""));
    trigger();
    update(100.0f);
    EXPECT_FALSE(node_->isActive());
    EXPECT_FLOAT_EQ(node_->getLifetimeMax(), 0.0f);
}

}  // namespace
