/*
 * Checks the base Win32 calls on a POSIX host: random numbers, clocks, message boxes, interlocked
 * operations, handles and the debugger break. Tests call the Windows-style function and compare
 * its result with fixed values, steering clocks and message box answers through hooks in the
 * platform namespace. Those hooks outlive a single test and there is no fixture to reset them, so
 * a test that sets a clock source or a forced answer also takes it back. The debugger test needs a
 * second process, since a program cannot trace itself.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <win32/win32_render_rand.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

TEST(Win32Crt, RandFollowsTheRuntimeSequence) {
    crt_srand(1);
    // The first values of the Windows runtime for seed 1.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int value : expected) {
        EXPECT_EQ(crt_rand(), value);
    }
    // Seeding again restarts the sequence instead of going on with the ninth value.
    crt_srand(1);
    EXPECT_EQ(crt_rand(), 41);
}

TEST(Win32Crt, SeedIsPerThread) {
    crt_srand(1);
    // One draw moves this thread on, so a state shared between threads would give the new thread
    // 18467. The 41 also shows that an unseeded thread starts as if seeded with 1.
    crt_rand();
    int first = 0;
    std::thread([&] { first = crt_rand(); }).join();
    EXPECT_EQ(first, 41);
}

// What is drawn takes its numbers from a stream of its own: the game's stream is where it was, however many
// numbers the drawing took, and each stream follows the runtime's sequence from its own seed.
TEST(Win32Crt, TheRenderStreamLeavesTheGameStreamAlone) {
    crt_srand(1);
    crt_render_srand(1);
    EXPECT_EQ(crt_rand(), 41);
    // The game stream has given only 41 so far, so its next value must be 18467 whatever is drawn
    // here.
    for (int k = 0; k < 1000; ++k) crt_render_rand();
    EXPECT_EQ(crt_rand(), 18467);
    crt_render_srand(1);
    EXPECT_EQ(crt_render_rand(), 41);
    EXPECT_EQ(crt_render_rand(), 18467);
    EXPECT_EQ(crt_rand(), 6334);
    int other = 0;
    std::thread([&] { other = crt_render_rand(); }).join();
    EXPECT_EQ(other, 41) << "per thread, seeded with 1";
    // Puts both streams of this thread back at seed 1 for whatever runs after this test.
    crt_srand(1);
    crt_render_srand(1);
}

TEST(Win32Time, InjectedCounter) {
    LONGLONG now = 5000;
    // The source holds a reference to the local variable, so it must be removed before the test
    // returns.
    platform::setPerformanceCounterSource([&] { return now; });
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    EXPECT_EQ(c.QuadPart, 5000);
    EXPECT_EQ(f.QuadPart, 1000000000LL);
    platform::setPerformanceCounterSource(nullptr);
    QueryPerformanceCounter(&c);
    EXPECT_NE(c.QuadPart, 5000);
}

// The shortest period still requested is the current one: 5 and 1 give 1, and ending 1 brings back
// 5. Each end must match an open request, so the second end of 5 is refused, as is a period of 0.
TEST(Win32Time, TimerPeriodsNest) {
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(platform::currentTimerPeriod(), 1u);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(platform::currentTimerPeriod(), 5u);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

TEST(Win32MessageBox, AnswersWithoutBlocking) {
    platform::clearShownMessageBoxes();
    struct Case {
        UINT type;
        int forced;
        int answer;
    } cases[] = {
        {MB_OK, 0, IDOK},
        {MB_ABORTRETRYIGNORE | MB_ICONWARNING, 0, IDIGNORE},
        {MB_ABORTRETRYIGNORE, IDABORT, IDABORT},
        {MB_YESNO, IDOK, IDYES},  // an answer the box lacks falls back
        {MB_RETRYCANCEL, 0, IDCANCEL},
        {MB_CANCELTRYCONTINUE, 0, IDCONTINUE},
        {MB_CANCELTRYCONTINUE, IDTRYAGAIN, IDTRYAGAIN},
    };
    for (const auto& c : cases) {
        // With 0 nothing is forced and the box type decides, for example IDIGNORE for abort, retry
        // and ignore.
        platform::setMessageBoxAnswer(c.forced);
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << c.type;
    }
    platform::setMessageBoxAnswer(0);
    auto shown = platform::shownMessageBoxes();
    // One record per call in call order since the clearing above, so index 2 is the case forced to
    // IDABORT.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0].caption, "caption");
    EXPECT_EQ(shown[2].answer, IDABORT);
}

TEST(Win32Interlocked, CompareExchangeReturnsInitial) {
    volatile LONG v = 5;
    // The comparand 4 does not match 5, so nothing is stored. The return value is the old one
    // either way, and comparing it with the comparand tells whether the swap took place.
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
    EXPECT_EQ(v, 9);
    // Increment returns the new value, while the exchange-add below returns the old one: both give
    // 10, and 15 is left.
    EXPECT_EQ(InterlockedIncrement(&v), 10);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 5), 10);
    EXPECT_EQ(v, 15);
}

namespace {
// Reports its own destruction through a flag it does not own, which must outlive it.
struct Probe : platform::KernelObject {
    explicit Probe(bool* flag) : destroyed(flag) {}
    ~Probe() override { *destroyed = true; }
    bool* destroyed;
};
}  // namespace

TEST(Win32Handle, CloseOnceThenStale) {
    bool destroyed = false;
    // The process may hold other handles already, so only the difference is checked.
    const size_t before = platform::openHandleCount();
    HANDLE h = platform::registerHandle(std::make_shared<Probe>(&destroyed));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(platform::lookupHandleAs<Probe>(h), nullptr);
    EXPECT_EQ(platform::openHandleCount(), before + 1);
    EXPECT_TRUE(CloseHandle(h));
    // The handle table held the only lasting reference, so closing destroys the object at once.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(platform::lookupHandle(h), nullptr);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(Win32Debug, BreakWithoutADebuggerReturns) {
    // Holds only while the test program itself is not run under a debugger.
    EXPECT_FALSE(IsDebuggerPresent());
    DebugBreak();
}

TEST(Win32Debug, BreakStopsInTheDebuggerAndTheProgramGoesOn) {
    // The child is traced by this process, as by a debugger: DebugBreak must
    // stop it with a breakpoint, and continuing must let it run to its end.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The exit codes tell the parent what happened: 3 for no tracing, 4 for no debugger seen
        // after the break, 7 for the expected course. _exit keeps the child from running the exit
        // handlers and flushing the buffers it copied from the parent.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
        ::raise(SIGSTOP);
        DebugBreak();
        ::_exit(IsDebuggerPresent() ? 7 : 4);
    }
    int status = 0;
    // The first stop is the SIGSTOP the child raises once tracing is on, so the break cannot come
    // before the parent is ready.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(::ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool stoppedAtBreak = WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP;
    EXPECT_TRUE(stoppedAtBreak) << "stop signal " << (WIFSTOPPED(status) ? WSTOPSIG(status) : -1);
    // A child that has already ended has been reaped by the wait above, so there is nothing left
    // to continue or wait for.
    if (WIFSTOPPED(status)) {
        // Continue without passing the signal on, as a debugger does.
        ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    if (!WIFEXITED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the program did not go on after the break";
    }
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(Win32Time, TheSystemTimeCountsFrom1601AndTestsCanPinIt) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Whole seconds since 1970 times 10,000,000 give ticks of 100 ns. The constant subtracted
    // below is the 11,644,473,600 seconds from 1601 to 1970 in the same unit, and the tolerance of
    // 6e8 ticks is 60 seconds.
    const ULONGLONG unixTicks = static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::seconds>(
                                                           std::chrono::system_clock::now().time_since_epoch())
                                                           .count()) *
                                10000000ull;
    // Within a minute of the calendar clock, counted from 1601.
    EXPECT_NEAR(static_cast<double>(ticks - 116444736000000000ull), static_cast<double>(unixTicks), 6e8);

    // The two halves differ, so swapped high and low words would show.
    platform::setSystemTimeSource([] { return ULONGLONG(0x0123456789ABCDEFull); });
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(now.dwHighDateTime, 0x01234567u);
    EXPECT_EQ(now.dwLowDateTime, 0x89ABCDEFu);
    platform::setSystemTimeSource({});
    GetSystemTimeAsFileTime(&now);
    // The pinned time falls in the year 1860, so the real clock cannot share its high word.
    EXPECT_NE(now.dwHighDateTime, 0x01234567u);
}
