/*
 * Runs the native thread layer against real operating system threads: starting one, its stack size
 * and exit code, priorities, thread-local slots and the reserved call. The fixture installs a
 * NativeThreadOS behind Thread's static functions, so a test reaches it either through Thread or
 * directly through os_. The small thread functions report back by an event, an exit code or a
 * probe struct, which the test reads after waiting for the thread.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "Kernel/Thread.h"
#include "Kernel/ThreadEvent.h"
#include "Tarvisk/NativeThreadOS.h"

namespace {
constexpr DWORD kBound = 10000;

// Installed for one test, removed and deleted afterwards as the program entry does.
class NativeThreadOSTest : public ::testing::Test {
protected:
    void SetUp() override {
        os_ = new NativeThreadOS();
        Thread::setThreadOSInterface(os_);
    }
    void TearDown() override {
        // Uninstalled before the delete, so that Thread never holds a pointer to a deleted
        // interface.
        Thread::setThreadOSInterface(nullptr);
        delete os_;
    }
    NativeThreadOS* os_ = nullptr;
};

DWORD runThread(LPVOID argument) {
    static_cast<ThreadEvent*>(argument)->signal();
    return 11;
}

DWORD exitThroughInterface(LPVOID) {
    // The exit code tells the two ways out apart: 23 if exitThread ended the thread here, 0 if it
    // came back.
    Thread::getThreadOSInterface()->exitThread(23);
    return 0;
}

struct TlsProbe {
    DWORD slot;
    LPVOID seen;
};
DWORD readTls(LPVOID argument) {
    auto* probe = static_cast<TlsProbe*>(argument);
    probe->seen = Thread::getThreadOSInterface()->tlsGetValue(probe->slot);
    return 0;
}
}  // namespace

TEST_F(NativeThreadOSTest, StartRunsAThreadWithAtLeastTheAskedStack) {
    ThreadEvent ran("ran");
    Thread thread;
    thread.start(runThread, &ran);
    ASSERT_NE(thread.getThread(), nullptr);
    EXPECT_TRUE(ran.wait(kBound));
    // Asked for 64 KiB; this platform never gives less than 256 KiB.
    EXPECT_GE(platform::threadStackSize(thread.getThread()), 256u * 1024u);
    // The event is signalled before the function returns, so the thread may still be running here;
    // its exit code is final only once its handle is signalled.
    ASSERT_EQ(WaitForSingleObject(thread.getThread(), kBound), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread.getThread(), &code);
    EXPECT_EQ(code, 11u);
    CloseHandle(thread.getThread());
}

TEST_F(NativeThreadOSTest, ExitThreadEndsTheCallingThread) {
    HANDLE thread = Thread::startThreadOS(exitThroughInterface, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 23u);
    CloseHandle(thread);
}

TEST_F(NativeThreadOSTest, PriorityFailuresReportFalse) {
    EXPECT_TRUE(Thread::setThreadPriorityOS(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
    EXPECT_FALSE(Thread::setThreadPriorityOS(reinterpret_cast<HANDLE>(0x7770), THREAD_PRIORITY_NORMAL));
    EXPECT_FALSE(Thread::setThreadPriorityOS(nullptr, THREAD_PRIORITY_HIGHEST));
}

TEST_F(NativeThreadOSTest, ThreadLocalSlots) {
    DWORD slot = os_->tlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int value = 5;
    EXPECT_TRUE(os_->tlsSetValue(slot, &value));
    EXPECT_EQ(os_->tlsGetValue(slot), &value);
    // The probe starts out holding &value, so the null read back later must have been written by
    // the new thread, whose slot is empty although this thread's is set.
    TlsProbe probe{slot, &value};
    HANDLE thread = Thread::startThreadOS(readTls, &probe);
    ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(probe.seen, nullptr);
    EXPECT_TRUE(os_->tlsFree(slot));
    EXPECT_FALSE(os_->tlsFree(slot));
}

TEST_F(NativeThreadOSTest, ReservedOperationDoesNothing) {
    const size_t handles = platform::openHandleCount();
    for (DWORD value : {0u, 1u, 0xFFFFFFFFu}) os_->reserved(value);
    EXPECT_EQ(platform::openHandleCount(), handles);
    EXPECT_EQ(Thread::getThreadOSInterface(), os_);
}
