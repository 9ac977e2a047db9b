/*
 * Checks how writes in progress are counted, by device and across two threads, and then the disk
 * and device flags and the fixed answers to the user prompts. A begin must be matched by an end
 * for the same device before isWriting turns false.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FileIO/IOMessages.h"
#include "Kernel/ThreadEvent.h"

TEST(IOMessagesTest, OnlyDevicesWithBitTwoAreCounted) {
    const struct {
        int device;
        // Whether a device counts depends on the bit of value 2: 6 is binary 110 and has it, 4 is
        // binary 100 and does not.
        bool counted;
    } cases[] = {{1, false}, {2, true}, {3, true}, {4, false}, {6, true}};
    for (const auto& c : cases) {
        IOMessages messages;
        messages.notifyBeginWrite(c.device);
        EXPECT_EQ(messages.isWriting(), c.counted) << c.device;
        messages.notifyEndWrite(c.device);
        EXPECT_FALSE(messages.isWriting()) << c.device;
    }
}

TEST(IOMessagesTest, OverlappingWritesFromTwoThreads) {
    IOMessages messages;
    ThreadEvent firstBegun("first");
    ThreadEvent secondBegun("second");
    ThreadEvent firstMayEnd("firstMayEnd");
    ThreadEvent firstEnded("firstEnded");
    ThreadEvent secondMayEnd("secondMayEnd");
    std::thread first([&] {
        messages.notifyBeginWrite(3);
        firstBegun.signal();
        firstMayEnd.wait(10000);
        messages.notifyEndWrite(3);
        firstEnded.signal();
    });
    std::thread second([&] {
        // The events force one order: first begins, second begins, first ends, second ends.
        // Without them the writes might not overlap.
        firstBegun.wait(10000);
        messages.notifyBeginWrite(3);
        secondBegun.signal();
        secondMayEnd.wait(10000);
        messages.notifyEndWrite(3);
    });
    ASSERT_TRUE(secondBegun.wait(10000));
    EXPECT_EQ(messages.getWritesInProgress(), 2);
    firstMayEnd.signal();
    ASSERT_TRUE(firstEnded.wait(10000));
    // One end takes the count from 2 to 1, so writing goes on until the second thread ends too.
    EXPECT_TRUE(messages.isWriting());
    secondMayEnd.signal();
    first.join();
    second.join();
    EXPECT_FALSE(messages.isWriting());
}

TEST(IOMessagesTest, FlagsAndFixedAnswers) {
    IOMessages messages;
    messages.showDiskFull(true);
    EXPECT_TRUE(messages.isDiskFull());
    messages.showDiskFull(false);
    EXPECT_FALSE(messages.isDiskFull());
    messages.showDeviceDisconnected(true);
    EXPECT_TRUE(messages.isDeviceDisconnected());
    EXPECT_TRUE(messages.showNoSave());
    EXPECT_TRUE(messages.showOverwriteData());
    EXPECT_EQ(messages.queryNoSave(), IOMessages::NOSAVE_NONE);
    EXPECT_EQ(messages.queryOverwriteData(), IOMessages::NOSAVE_NONE);
    EXPECT_FALSE(IOMessages::confirmDeleteUserdata());
    EXPECT_FALSE(IOMessages::informDLCCorrupt("pack"));
}
