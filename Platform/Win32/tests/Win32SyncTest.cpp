/*
 * Checks the Win32 waiting and threading calls: events, mutexes, critical sections, threads,
 * thread-local slots and processor affinity. A wait with timeout 0 asks for an object's present
 * state without blocking, while waits that have to succeed for a thread's sake mostly use the
 * bound kBound. Ownership belongs to a thread, so those tests run some steps on a second thread
 * and join it before they read what it noted. The affinity tests measure results against the
 * processors that sched_getaffinity reports.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
// Bound for waits that must succeed; a hang fails the test instead of blocking it.
constexpr DWORD kBound = 10000;

// Closes its handle at the end of the scope and accepts the null of a failed creation. One object
// stands for one handle; a copy would close it a second time.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE value) : h(value) {}
    ~Handle() {
        if (h) CloseHandle(h);
    }
    // Lets the wrapper go straight into Win32 calls. Thread parameters and null checks use h
    // itself.
    operator HANDLE() const { return h; }
};
}  // namespace

TEST(Win32Event, ManualResetStaysSignalled) {
    // TRUE asks for manual reset and FALSE for an event that starts unsignalled.
    Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(e.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    // A wait does not use up a manual-reset signal, so three in a row succeed until ResetEvent.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Win32Event, AutoResetReleasesOneWait) {
    // Without the manual-reset flag the event resets itself: the first wait uses up the initial
    // signal and the second finds none.
    Handle e(CreateEventExA(nullptr, nullptr, CREATE_EVENT_INITIAL_SET, SYNCHRONIZE | EVENT_MODIFY_STATE));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Win32Event, TimedWaitTimesOutThenWakesOnSignal) {
    Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(e, 20), WAIT_TIMEOUT);
    // The signal may come before or after the wait begins. As the event is manual-reset it stays
    // set, so the result is the same either way.
    std::thread setter([&] { SetEvent(e); });
    EXPECT_EQ(WaitForSingleObject(e, kBound), WAIT_OBJECT_0);
    setter.join();
}

TEST(Win32Event, NamedEventIsShared) {
    Handle a(CreateEventA(nullptr, TRUE, FALSE, "win32test_named"));
    // Both creations return a usable handle, and the last error is what tells a new event from an
    // existing one. It has to be read before another call changes it.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Handle b(CreateEventA(nullptr, TRUE, FALSE, "win32test_named"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The handles differ but lead to one event, so a signal through a is seen through b, and both
    // have to be closed.
    ASSERT_NE(a.h, b.h);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
}

TEST(Win32Wait, BadHandlesAndCountsFail) {
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7770), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A raw HANDLE is used because the test closes it itself; the wrapper would close it once more
    // at the end.
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(e));
    // A count of 0 is an error of its own, reported as a bad parameter and not as a bad handle.
    EXPECT_EQ(WaitForMultipleObjects(0, &e, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Win32Wait, MultipleAnyAndAll) {
    Handle a(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle b(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(b);
    // Waiting for either one returns the index of the signalled handle added to WAIT_OBJECT_0,
    // here 1 for b.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    // With TRUE both must be signalled, and a is not yet, so the same pair times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    std::thread setter([&] { SetEvent(a); });
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kBound), WAIT_OBJECT_0);
    setter.join();
}

TEST(Win32Mutex, RecursiveOwnershipAndForeignRelease) {
    Handle m(CreateMutexExA(nullptr, nullptr, 0, SYNCHRONIZE));
    // The owner may wait again without blocking, but two waits need two releases. The third
    // release below finds the mutex no longer owned and fails.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    DWORD otherWait = 0;
    // Starts as TRUE, so that a release that did not run cannot pass for one that was refused.
    BOOL otherRelease = TRUE;
    DWORD otherError = 0;
    std::thread([&] {
        otherWait = WaitForSingleObject(m, 10);
        otherRelease = ReleaseMutex(m);
        // The last error belongs to the calling thread, so it has to be read here and not after
        // the join.
        otherError = GetLastError();
    }).join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    std::thread([&] {
        otherWait = WaitForSingleObject(m, 0);
        ReleaseMutex(m);
    }).join();
    EXPECT_EQ(otherWait, WAIT_OBJECT_0);
}

TEST(Win32Mutex, OwnerEndingAbandonsIt) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    // The thread ends while it still owns the mutex.
    std::thread([&] { WaitForSingleObject(m, 0); }).join();
    // WAIT_ABANDONED hands over ownership all the same, so the release succeeds and the next wait
    // is an ordinary one.
    EXPECT_EQ(WaitForSingleObject(m, kBound), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
}

namespace {
// Takes and gives back the mutex when it is destroyed, as a renderer held by a static object does at exit.
struct TakesAtTheEnd {
    HANDLE mutex = nullptr;
    ~TakesAtTheEnd() {
        // The mutex is given back only if the wait got it; a null handle means the object was
        // never given one.
        if (mutex && WaitForSingleObject(mutex, kBound) == WAIT_OBJECT_0) ReleaseMutex(mutex);
    }
};
}  // namespace

// Under the address checker, a mutex taken after the thread's list of owned mutexes is gone must not touch it.
TEST(Win32Mutex, ADestructorAfterTheThreadsOwnListStillTakesAMutex) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    std::thread([&] {
        // Made before the thread's first mutex, so destroyed after the list of the mutexes it owns.
        thread_local TakesAtTheEnd last;
        last.mutex = m;
        ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        // Given back before the thread ends, so the take in the destructor is a fresh one.
        EXPECT_TRUE(ReleaseMutex(m));
    }).join();
    // A destructor that took the mutex without releasing it would show here as an abandoned or
    // timed-out wait.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "nobody holds it after the thread ended";
    EXPECT_TRUE(ReleaseMutex(m));
}

namespace {
// Returns without releasing, so the mutex has to be marked as abandoned while the thread is
// ending.
DWORD takeMutexAndEnd(LPVOID mutex) {
    WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
    return 0;
}
}  // namespace

TEST(Win32Mutex, AbandonedBeforeTheOwnersHandleIsSignalled) {
    // Whoever waited for the owner's end must find the mutex abandoned, not
    // still owned by a thread that is gone.
    for (int round = 0; round < 200; ++round) {
        // The order of the two events is a matter of timing that a single round could miss, hence
        // the many rounds with fresh objects.
        Handle m(CreateMutexA(nullptr, FALSE, nullptr));
        Handle t(CreateThread(nullptr, 0, takeMutexAndEnd, m.h, 0, nullptr));
        ASSERT_NE(t.h, nullptr);
        ASSERT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
        // The timeout of 0 leaves no time for a mutex that is abandoned only after the thread's
        // handle was signalled.
        ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED) << "round " << round;
        EXPECT_TRUE(ReleaseMutex(m));
    }
}

TEST(Win32CriticalSection, RecursionOwnerAndForeignLeave) {
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionEx(&cs, 0, 0));
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // The enter and the try each add a level, so two leaves are needed before the section has no
    // owner.
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    BOOL otherTry = TRUE;
    std::thread([&] {
        LeaveCriticalSection(&cs);  // not the owner: nothing changes
        otherTry = TryEnterCriticalSection(&cs);
    }).join();
    // The other thread's leave must not have taken away a level, or its try could have succeeded
    // after a second one.
    EXPECT_FALSE(otherTry);
    EXPECT_EQ(cs.RecursionCount, 2);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.OwningThread, 0u);
    std::thread([&] {
        // A thread that gets the section has to leave it itself, as a leave from another thread
        // has no effect.
        otherTry = TryEnterCriticalSection(&cs);
        if (otherTry) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherTry);
    DeleteCriticalSection(&cs);
}

TEST(Win32CriticalSection, SerialisesThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&cs);
                // The counter is a plain int, so without the section increments from the threads
                // could overwrite one another. 4 threads of 10000 rounds must give exactly 40000.
                ++counter;
                LeaveCriticalSection(&cs);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
    // Deleted only after the joins, when no thread can still be using it.
    DeleteCriticalSection(&cs);
}

namespace {
// The pointer goes through uintptr_t because it is wider than a DWORD; small values such as 42
// come through unchanged.
DWORD returnParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }
// ExitThread does not return, so the function needs no return statement, and 77 becomes the exit
// code.
DWORD exitEarly(LPVOID) { ExitThread(77); }
DWORD waitOnEvent(LPVOID p) {
    // The wait is bounded, so the thread ends even if a test stops before it sets the event.
    WaitForSingleObject(static_cast<HANDLE>(p), kBound);
    return 5;
}
}  // namespace

TEST(Win32Thread, RunsAndReportsExitCode) {
    DWORD id = 0;
    Handle t(CreateThread(nullptr, 0x10000, returnParameter, reinterpret_cast<LPVOID>(42), 0, &id));
    ASSERT_NE(t.h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(t), id);
    EXPECT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    // The thread asks for 0x10000 bytes, 64 KiB, yet at least 256 KiB is expected, so a small
    // request must be raised.
    EXPECT_GE(platform::threadStackSize(t), 256u * 1024u);
}

TEST(Win32Thread, ExitThreadEndsWithCode) {
    Handle t(CreateThread(nullptr, 0, exitEarly, nullptr, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 77u);
}

TEST(Win32Thread, StillActiveWhileRunning) {
    Handle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle t(CreateThread(nullptr, 0, waitOnEvent, go.h, 0, nullptr));
    DWORD code = 0;
    // The thread is held by the event, so both questions meet it running, whatever the timing.
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 5u);
}

TEST(Win32Thread, ScriptedCreationFailureAndBadFlags) {
    // The planned failure is used up by one creation. The next one fails for its flags, as its
    // different error shows, and the last one succeeds.
    platform::failNextCreateThread();
    EXPECT_EQ(CreateThread(nullptr, 0, returnParameter, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(CreateThread(nullptr, 0, returnParameter, nullptr, 0x4 /* suspended */, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    Handle t(CreateThread(nullptr, 0, returnParameter, nullptr, 0, nullptr));
    EXPECT_NE(t.h, nullptr);
    WaitForSingleObject(t, kBound);
}

TEST(Win32Thread, PrioritiesAreBestEffort) {
    Handle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The event keeps the thread alive while its priority is set and read.
    Handle t(CreateThread(nullptr, 0, waitOnEvent, go.h, 0, nullptr));
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_FALSE(SetThreadPriority(t, 7));
    EXPECT_FALSE(SetThreadPriority(reinterpret_cast<HANDLE>(0x7770), THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetEvent(go);
    WaitForSingleObject(t, kBound);
}

TEST(Win32Thread, NamesAreCutTo15) {
    std::thread([] {
        // Linux holds a thread name in 16 bytes with the null, so these 23 characters are cut to
        // the first 15.
        EXPECT_TRUE(platform::setThreadName(0xFFFFFFFFu, "a_very_long_thread_name"));
        EXPECT_EQ(platform::threadName(0xFFFFFFFFu), "a_very_long_thr");
    }).join();
    EXPECT_FALSE(platform::setThreadName(0x7FFFFFF0u, "nobody"));
}

TEST(Win32Tls, PerThreadValuesAndFree) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    // A null value may mean an empty slot or a bad one. The last error tells them apart: success
    // here, ERROR_INVALID_PARAMETER once the slot is freed.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    int mine = 1, theirs = 2;
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    // Starts as a pointer that is not null, so the null below must have been read by the other
    // thread.
    void* seen = &mine;
    std::thread([&] {
        seen = TlsGetValue(slot);
        TlsSetValue(slot, &theirs);
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_TRUE(TlsFree(slot));
    // A slot can be freed once; after that its index is refused by both TlsFree and TlsGetValue.
    EXPECT_FALSE(TlsFree(slot));
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    DWORD again = TlsAlloc();
    // A reused slot starts empty, not with the value stored before the free.
    EXPECT_EQ(TlsGetValue(again), nullptr);
    TlsFree(again);
}

TEST(Win32ThreadAffinity, NewThreadsTakeTheProcessorsOfTheProcess) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "needs two processors";
    // Narrow a creating thread to one processor, as the frame timers do with
    // the main thread, and look at what a thread it creates may use.
    int lowest = 0;
    while (lowest < 63 && !CPU_ISSET(lowest, &before)) ++lowest;
    const DWORD_PTR one = DWORD_PTR(1) << lowest;
    int childCount = 0;
    // The mask is narrowed on a separate thread, so the runner's thread keeps all the processors
    // it had.
    std::thread creator([&] {
        ASSERT_NE(SetThreadAffinityMask(GetCurrentThread(), one), 0u);
        // A Linux thread inherits its creator's mask, so unless CreateThread widens it again the
        // child would count one processor.
        HANDLE child = CreateThread(
            nullptr, 0,
            [](LPVOID out) -> DWORD {
                cpu_set_t mine;
                CPU_ZERO(&mine);
                sched_getaffinity(0, sizeof mine, &mine);
                *static_cast<int*>(out) = CPU_COUNT(&mine);
                return 0;
            },
            &childCount, 0, nullptr);
        ASSERT_NE(child, nullptr);
        // The child writes into a variable of the test, so it has to end before the count is read.
        EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0);
        CloseHandle(child);
    });
    creator.join();
    EXPECT_EQ(childCount, CPU_COUNT(&before));
}

// A thread's processors are some of those its process started with: the mask is cut to them, and a mask that
// keeps none of them fails and changes nothing. The process is started anew on one processor (the death test's
// child runs this program again and inherits the narrowed affinity), as under "taskset".
TEST(Win32ThreadAffinity, AThreadsMaskIsCutToTheProcessorsTheProcessStartedWith) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) cpus.push_back(cpu);
    if (cpus.size() < 2) GTEST_SKIP() << "needs two processors below 64";
    // Taken from the two ends of the list, which holds at least two entries, so the processors
    // differ.
    const int given = cpus.back();
    const int other = cpus.front();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(given, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EXIT(
        {
            int failures = 0;
            std::thread([&] {
                const DWORD_PTR outside = DWORD_PTR(1) << other;
                // Each check sets a bit of its own, so the exit status names the ones that failed:
                // 5 would mean the first and the third.
                if (SetThreadAffinityMask(GetCurrentThread(), outside) != 0) failures |= 1;
                if (GetLastError() != ERROR_INVALID_PARAMETER) failures |= 2;
                const DWORD_PTR both = outside | (DWORD_PTR(1) << given);
                // The previous mask comes back as the given processor alone, which also shows that
                // the refused call changed nothing.
                if (SetThreadAffinityMask(GetCurrentThread(), both) != (DWORD_PTR(1) << given)) failures |= 4;
                cpu_set_t now;
                CPU_ZERO(&now);
                sched_getaffinity(0, sizeof now, &now);
                // Of the two processors asked for, the one outside the process's set must have
                // been dropped.
                if (CPU_COUNT(&now) != 1 || !CPU_ISSET(given, &now)) failures |= 8;
                if (SetThreadAffinityMask(GetCurrentThread(), ~DWORD_PTR(0)) == 0) failures |= 16;
            }).join();
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
    // Gives this thread back the processors noted at the start, since later tests run on it too.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}
