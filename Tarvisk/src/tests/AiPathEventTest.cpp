/*
 * Checks an event that opens and closes named paths, first as a stored record and then as a source
 * of messages. The record must survive a write and a read, and damaged bytes must be refused
 * without changing the event. In the message tests a subscriber collects the path lists sent
 * through the engine, which arrive only once dispatch() is called.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "Scene/MessageSubscriber.h"
#include "Scene/SourceNodeInfo.h"
#include "Tarvisk/players/ai/AiPathEvent.h"
#include "Tarvisk/players/ai/PathEventMessage.h"

namespace {

typedef std::vector<std::string> Names;

// Keeps the lists of every path event message it is handed.
struct Announcements : MessageSubscriber {
    // Holds its own lists, so they can be compared after the message is gone.
    std::vector<std::pair<Names, Names>> got;  // (closed, open)
    void onMessage(GSMessage* message) override {
        if (auto* event = dynamic_cast<PathEventMessage*>(message))
            got.emplace_back(event->getClosedPaths(), event->getOpenPaths());
    }
};

TEST(AiPathEventTest, TheRecordRoundTripsAndRefusesOtherVersionsAndLies) {
    AiPathEvent event;
    event.setOpenPaths({"a", "shortcut"});
    event.setClosedPaths({"loop"});
    ByteWriter writer;
    ASSERT_TRUE(event.onSerializeEvent(writer));
    ByteReader reader(writer.getBuffer(), uint32_t(writer.getBufferSize()), false);
    AiPathEvent read;
    ASSERT_TRUE(read.onDeserializeEvent(reader));
    EXPECT_EQ(read.getOpenPaths(), (Names{"a", "shortcut"}));
    EXPECT_EQ(read.getClosedPaths(), (Names{"loop"}));

    ByteWriter empty;
    AiPathEvent().onSerializeEvent(empty);
    EXPECT_EQ(empty.getBufferSize(), 15 + 4 + 4 + 4 + 4);
    ByteReader emptyReader(empty.getBuffer(), uint32_t(empty.getBufferSize()), false);
    // Reads into an event that already has paths: a record replaces the lists instead of adding to
    // them.
    ASSERT_TRUE(read.onDeserializeEvent(emptyReader));
    EXPECT_TRUE(read.getOpenPaths().empty());

    const std::vector<uint8_t> whole(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    std::vector<std::vector<uint8_t>> bad;
    std::vector<uint8_t> version2 = whole;
    // The version follows the first 15 + 4 bytes, low byte first, so this turns it into 2.
    version2[19] = 2;
    bad.push_back(version2);
    std::vector<uint8_t> lying = whole;
    // The open count takes bytes 23 to 26, and 26 is its high byte: a count of 2 becomes
    // 0x7f000002. The reader has to refuse it for lack of bytes.
    lying[26] = 0x7f;  // an open count of about two thousand million
    bad.push_back(lying);
    // Adds every shorter prefix of the record, from no bytes at all to all but the last one.
    for (size_t cut = 0; cut < whole.size(); ++cut) bad.emplace_back(whole.begin(), whole.begin() + long(cut));
    Log::getInstance().setOutputTargets(0);
    for (const auto& bytes : bad) {
        AiPathEvent kept;
        kept.setOpenPaths({"kept"});
        ByteReader r(bytes.data(), uint32_t(bytes.size()), false);
        // EXPECT and not ASSERT: an early return would skip the line that turns the log output
        // back on, leaving later tests silent.
        EXPECT_FALSE(kept.onDeserializeEvent(r)) << bytes.size();
        // A refused record must leave the old lists alone, even when the damage lies near its end.
        EXPECT_EQ(kept.getOpenPaths(), (Names{"kept"})) << bytes.size();
    }
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    // Starts with an entry to show that getOutputNames empties the list it is given.
    Names inputs, outputs{"x"};
    event.getInputNames(inputs);
    event.getOutputNames(outputs);
    EXPECT_EQ(inputs, (Names{"Trigger"}));
    EXPECT_TRUE(outputs.empty());
    EXPECT_FALSE(event.isRemovedOnZeroLifetime());
    // The caller owns the new instance. It starts with empty lists instead of copying those of the
    // event it was made from.
    std::unique_ptr<AbstractEventNode> made(event.createInstance());
    EXPECT_TRUE(static_cast<AiPathEvent*>(made.get())->getOpenPaths().empty());
}

class AiPathEventMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::getInstance().setOutputTargets(0);
        engine_ = GameEngine::createInstance();
        engine_->getMessageEngine()->addSubscriber(&announcements_);
    }
    void TearDown() override {
        // Has to come before the engine is deleted, since the message engine is reached through
        // it.
        engine_->getMessageEngine()->removeSubscriber(&announcements_);
        GameEngine::deleteInstance();
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    }

    GameEngine* engine_ = nullptr;
    Announcements announcements_;
};

TEST_F(AiPathEventMessagesTest, StartAnnouncesAtTheNextDispatchAndAnActiveEndTheReverse) {
    AiPathEvent event;
    event.setOpenPaths({"A"});
    event.setClosedPaths({"B"});
    SourceNodeInfo info;
    AbstractEventNode::ActuatorList none;
    event.onStartFrameMove(info, none);  // not active: nothing
    ASSERT_TRUE(event.setActive(true, info));
    event.onStartFrameMove(info, none);
    // Starting only queues the message; the dispatch below delivers it.
    EXPECT_TRUE(announcements_.got.empty());  // not at once
    engine_->getMessageEngine()->dispatch();
    ASSERT_EQ(announcements_.got.size(), 1u);
    EXPECT_EQ(announcements_.got[0], std::make_pair(Names{"B"}, Names{"A"}));
    // The event is still active, so its end swaps the lists: A, opened at the start, is closed and
    // B is opened.
    event.onEndFrameMove(info, none);
    engine_->getMessageEngine()->dispatch();
    ASSERT_EQ(announcements_.got.size(), 2u);
    EXPECT_EQ(announcements_.got[1], std::make_pair(Names{"A"}, Names{"B"}));
    // Switched off before its end: no reverse.
    event.setActive(false, info);
    event.onEndFrameMove(info, none);
    // Dispatches anyway, so that a message queued by mistake would show up in the count.
    engine_->getMessageEngine()->dispatch();
    EXPECT_EQ(announcements_.got.size(), 2u);
}

}  // namespace
