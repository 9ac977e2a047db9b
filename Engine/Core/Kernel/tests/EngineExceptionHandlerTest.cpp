#include <gtest/gtest.h>

#include <windows.h>

#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <atomic>

#include "Kernel/EngineExceptionHandler.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/Eventually.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_THREAD__)
// The crash handler writes its trace and status lines from inside the fault's
// signal handler, as a structured-exception filter does; that is its job, so
// the thread sanitizer's report of calls unsafe in signal handlers is off.
extern "C" const char* __tsan_default_options() { return "report_signal_unsafe=0"; }
#endif

// Outside the anonymous namespace, so that its exported name appears in traces.
int* volatile g_lowAddress = reinterpret_cast<int*>(0x10);
__attribute__((noinline)) void crashByWritingLow() { *g_lowAddress = 1; }

namespace {
// Through pointers, so the compiler cannot pair the calls away.
void* (*volatile g_allocate)(size_t) = std::malloc;
void (*volatile g_release)(void*) = std::free;
size_t g_fakeChunk[8];
}  // namespace

// A block past the tcache's sizes goes to the unsorted bin when freed; with
// its links overwritten, the next allocation of that size fails glibc's list
// check and aborts inside malloc, the arena's lock still held.
__attribute__((noinline)) void abortInsideMalloc() {
    void* block = g_allocate(0x600);
    void* guard = g_allocate(0x20);
    g_release(block);
    size_t* links = static_cast<size_t*>(block);
    links[0] = reinterpret_cast<size_t>(g_fakeChunk);
    links[1] = reinterpret_cast<size_t>(g_fakeChunk);
    g_release(g_allocate(0x600));
    g_release(guard);
}

namespace {
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

std::vector<fs::path> traces(const fs::path& dir) {
    std::vector<fs::path> found;
    if (!fs::is_directory(dir / "exceptions")) return found;
    for (const auto& e : fs::directory_iterator(dir / "exceptions")) {
        if (e.path().filename().string().find("_trace_") != std::string::npos) found.push_back(e.path());
    }
    return found;
}

// The handler keeps its state in statics for the whole process, so every
// case runs in a child process of its own, in a fresh working folder. The
// child's body answers 0 for success or the line of the first failed check.
class CrashHandlerChild : public ::testing::Test {
protected:
    int runInChild(const std::function<int()>& body) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            fs::current_path(dir_);
            std::freopen("stdout.txt", "w", stdout);
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    // The same, for a body that may hang: the child gets `bound` to end by
    // itself and is killed past it (`hung` then).
    int runInChildFor(const std::function<int()>& body, std::chrono::seconds bound, bool& hung) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            fs::current_path(dir_);
            std::freopen("stdout.txt", "w", stdout);
            std::freopen("stderr.txt", "w", stderr);
            _exit(body());
        }
        int status = 0;
        hung = !eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
        if (hung) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        return status;
    }
    std::string childStdout() const { return readFile(dir_ / "stdout.txt"); }
    std::string childStderr() const { return readFile(dir_ / "stderr.txt"); }

    TempFolder folder_{"crashhandler"};
    const fs::path dir_ = folder_.root();
};

#define CHILD_CHECK(condition)             \
    do {                                   \
        if (!(condition)) return __LINE__; \
    } while (0)

EXCEPTION_POINTERS* accessViolationPointers() {
    static EXCEPTION_RECORD record{};
    static CONTEXT context{};
    static EXCEPTION_POINTERS pointers{&record, &context};
    record.ExceptionCode = 0xC0000005u;
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0x10;
    return &pointers;
}
}  // namespace

TEST(CrashHandler, Captions) {
    struct Case {
        unsigned code;
        const char* caption;
    } cases[] = {
        {0xC0000005u, "Critical Exception STATUS_ACCESS_VIOLATION"},
        {0xC00000FDu, "Critical Exception STATUS_STACK_OVERFLOW"},
        {0xE06D7363u, "Critical Exception MEM(3765269347)"},
        {0x80000003u, "Critical Exception UNKOWN"},
        {0xC0000094u, "Critical Exception UNKOWN"},
        {0xC0000420u, "Critical Exception STATUS_ASSERTION_FAILURE"},
    };
    for (const auto& c : cases) EXPECT_EQ(EngineExceptionHandler::captionFor(c.code), c.caption);
}

TEST_F(CrashHandlerChild, MainThreadFaultWritesTraceAndStartsTheProgramsOwnReporter) {
    // The reporter lives beside the program; a decoy in the working folder
    // must never be the one started.
    char exe[1024];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    const fs::path reporter = fs::path(std::string(exe, n)).parent_path() / "CrashReporter.exe";
    // It stands outside the test's folder, so it is removed on its own whichever way the test leaves.
    struct RemoveOnExit {
        fs::path path;
        ~RemoveOnExit() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } removeReporter{reporter};
    writeScript(reporter, "printf '%s\\n' \"$#\" \"$@\" > reporter_args.txt\n");
    writeScript(dir_ / "CrashReporter.exe", "echo decoy > decoy_ran.txt\n");
    std::ofstream(dir_ / "VqLogFile.txt") << "the log so far\n";

    const int status = runInChild([] {
        EngineExceptionHandler::setAppName("Kestrune");
        EngineExceptionHandler::setAppVersion("1.0");
        EngineExceptionHandler::setUserName("undefined");
        EngineExceptionHandler::setCallCrashReporterOnExcpetion(true);
        EngineExceptionHandler::setCrashReporterStartAllowed(true);
        platform::runGuarded([] { crashByWritingLow(); }, EngineExceptionHandler::guardFilter);
        return 0;  // not reached: the filter hands the fault on to the system
    });
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto found = traces(dir_);
    ASSERT_EQ(found.size(), 1u);
    const std::string trace = readFile(found[0]);
    EXPECT_EQ(trace.rfind("AppName: Kestrune ", 0), 0u) << trace;
    EXPECT_NE(trace.find("\nUserName: undefined\n"), std::string::npos);
    EXPECT_NE(trace.find("\nExceptionCode: STATUS_ACCESS_VIOLATION writing location 0x10\n"), std::string::npos);
    // The walk starts at the faulting frame.
    EXPECT_NE(trace.find("crashByWritingLow"), std::string::npos) << trace;
    const std::string logName = found[0].filename().string();
    EXPECT_EQ(readFile(dir_ / "exceptions" / ("exception_log_" + logName.substr(16))), "the log so far\n");
    EXPECT_FALSE(fs::exists(dir_ / "last_exception.txt"));

    const std::string expectedArgs = "1\nexceptions/" + found[0].filename().string() + "\n";
    std::string args;
    eventually([&] {
        args = readFile(dir_ / "reporter_args.txt");
        return args == expectedArgs;
    });
    EXPECT_EQ(args, expectedArgs);
    EXPECT_FALSE(fs::exists(dir_ / "decoy_ran.txt"));
}

TEST_F(CrashHandlerChild, ReporterIsNotStartedUnlessAllowed) {
    char exe[1024];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    (void)n;
    const int status = runInChild([] {
        EngineExceptionHandler::setCallCrashReporterOnExcpetion(true);
        CHILD_CHECK(EngineExceptionHandler::handleCoreException(0xC0000005u, accessViolationPointers()) == 0);
        CHILD_CHECK(!EngineExceptionHandler::lastTracePath().empty());
        CHILD_CHECK(!fs::exists("last_exception.txt"));
        // A second exception is handled at once, without a new trace.
        CHILD_CHECK(EngineExceptionHandler::handleCoreException(0xC0000094u, accessViolationPointers()) == 1);
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(traces(dir_).size(), 1u);
    const std::string out = childStdout();
    EXPECT_NE(out.find(" handleCoreException 3221225477 exception_handling_enabled_ 1 exception_caught_ 0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" handleCoreException 3221225620 exception_handling_enabled_ 1 exception_caught_ 1\n"),
              std::string::npos);
    EXPECT_NE(out.find("the crash reporter is not enabled"), std::string::npos);
}

TEST_F(CrashHandlerChild, DisabledHandlingOnlyWritesTheStatusLine) {
    const int status = runInChild([] {
        EngineExceptionHandler::setExceptionHandlingEnabled(false);
        CHILD_CHECK(EngineExceptionHandler::handleCoreException(0xC0000005u, accessViolationPointers()) == 0);
        CHILD_CHECK(!EngineExceptionHandler::exceptionCaught());
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(dir_ / "exceptions"));
    EXPECT_EQ(childStdout(), " handleCoreException 3221225477 exception_handling_enabled_ 0 exception_caught_ 0\n");
}

TEST_F(CrashHandlerChild, SilentCatchAnswersOneWithoutTrace) {
    const int status = runInChild([] {
        EngineExceptionHandler::setCatchExceptionsSilently(true);
        const bool completed = platform::runGuarded([] { crashByWritingLow(); }, EngineExceptionHandler::guardFilter);
        CHILD_CHECK(!completed);
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(traces(dir_).empty());
}

TEST_F(CrashHandlerChild, QuestionBoxWithoutReporter) {
    // Without the reporter switch the user is asked: Continue leaves the
    // guarded call, Try also stops engine updates from then on.
    struct Case {
        int answer;
        bool skipUpdates;
    } cases[] = {{IDCONTINUE, false}, {IDTRYAGAIN, true}};
    for (const auto& c : cases) {
        const int answer = c.answer;
        const bool skip = c.skipUpdates;
        const int status = runInChild([answer, skip] {
            platform::clearShownMessageBoxes();
            platform::setMessageBoxAnswer(answer);
            const bool completed =
                platform::runGuarded([] { crashByWritingLow(); }, EngineExceptionHandler::guardFilter);
            CHILD_CHECK(!completed);
            const auto boxes = platform::shownMessageBoxes();
            CHILD_CHECK(boxes.size() == 1);
            CHILD_CHECK(boxes[0].caption == "Critical Exception STATUS_ACCESS_VIOLATION");
            CHILD_CHECK(boxes[0].text.rfind("There was a critical engine exeception \n\nPress TRY", 0) == 0);
            CHILD_CHECK(boxes[0].answer == answer);
            CHILD_CHECK(EngineExceptionHandler::skipEngineUpdate() == skip);
            return 0;
        });
        ASSERT_TRUE(WIFEXITED(status)) << answer;
        EXPECT_EQ(WEXITSTATUS(status), 0) << answer;
    }
    EXPECT_EQ(traces(dir_).size(), 2u);
}

TEST_F(CrashHandlerChild, NoTraceMeansNoReporter) {
    const int status = runInChild([] {
        EngineExceptionHandler::setCrashReporterStartAllowed(true);
        std::ofstream("last_exception.txt") << "exceptions/exception_trace_2013_09_04_17_05_33.txt";
        CHILD_CHECK(!EngineExceptionHandler::openCrashReporterIfExcecptionDumped(
            "exceptions/exception_trace_2013_09_04_17_05_33.txt"));
        CHILD_CHECK(!fs::exists("last_exception.txt"));
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CrashHandlerChild, LongNamesAreCut) {
    const int status = runInChild([] {
        EngineExceptionHandler::setCallCrashReporterOnExcpetion(true);
        EngineExceptionHandler::setUserName(std::string(300, 'u').c_str());
        EngineExceptionHandler::handleCoreException(0xC0000094u, accessViolationPointers());
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    const auto found = traces(dir_);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(readFile(found[0]).find("\nUserName: " + std::string(127, 'u') + "\nDate: "), std::string::npos);
}

namespace {
// The game's own set-up of the handler, as it runs the engine.
void installAsTheGameDoes() {
    EngineExceptionHandler::setAppName("Kestrune");
    EngineExceptionHandler::setAppVersion("1.0");
    EngineExceptionHandler::setUserName("undefined");
    EngineExceptionHandler::setCallCrashReporterOnExcpetion(true);
}

// A thread that lives on: with it, malloc takes its arena's lock.
void startIdleThread() {
    std::thread([] {
        while (true) pause();
    }).detach();
}

// Holds the loader's lock for good, as a thread stopped inside a module walk.
int holdLoaderLock(struct dl_phdr_info*, size_t, void* ready) {
    static_cast<std::atomic<bool>*>(ready)->store(true);
    while (true) pause();
    return 0;
}
}  // namespace

TEST_F(CrashHandlerChild, HeapAbortWithTheArenaLockedEndsTheProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator replaces glibc's heap";
#endif
    std::ofstream(dir_ / "VqLogFile.txt") << "the log so far\n";
    bool hung = false;
    const int status = runInChildFor(
        [] {
            startIdleThread();
            installAsTheGameDoes();
            // No backstop: the handler must get through without the heap.
            EngineExceptionHandler::setWatchdogSeconds(0);
            platform::runGuarded([] { abortInsideMalloc(); }, EngineExceptionHandler::guardFilter);
            return 0;
        },
        std::chrono::seconds(60), hung);
    ASSERT_FALSE(hung) << childStdout();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_NE(childStderr().find("malloc(): unsorted double linked list corrupted"), std::string::npos)
        << childStderr();
    const std::string out = childStdout();
    EXPECT_NE(out.find(" handleCoreException 3221226505 exception_handling_enabled_ 1 exception_caught_ 0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("the crash reporter is not enabled; exception trace: exceptions/exception_trace_"),
              std::string::npos)
        << out;

    const auto found = traces(dir_);
    ASSERT_EQ(found.size(), 1u);
    const std::string trace = readFile(found[0]);
    EXPECT_EQ(trace.rfind("AppName: Kestrune ", 0), 0u) << trace;
    EXPECT_NE(trace.find("\nExceptionCode: STATUS_STACK_BUFFER_OVERRUN\n"), std::string::npos) << trace;
    // The stack down from the abort: the allocator's frame and the test's own.
    EXPECT_NE(trace.find("): (filename not available): malloc\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("abortInsideMalloc"), std::string::npos) << trace;
    const std::string logName = found[0].filename().string();
    EXPECT_EQ(readFile(dir_ / "exceptions" / ("exception_log_" + logName.substr(16))), "the log so far\n");
    // The trace and the log copy, no unfinished copy of a fuller trace.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "exceptions")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST_F(CrashHandlerChild, WatchdogEndsAHandlerThatCannotFinish) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer holds signals back from a thread blocked outside its interceptors";
#endif
    bool hung = false;
    const int status = runInChildFor(
        [] {
            static std::atomic<bool> ready{false};
            std::thread([] { dl_iterate_phdr(holdLoaderLock, &ready); }).detach();
            while (!ready.load()) std::this_thread::yield();
            installAsTheGameDoes();
            EngineExceptionHandler::setWatchdogSeconds(1);
            platform::runGuarded([] { crashByWritingLow(); }, EngineExceptionHandler::guardFilter);
            return 0;
        },
        std::chrono::seconds(60), hung);
    ASSERT_FALSE(hung) << childStdout();
    // Ended as the fault's own signal would have ended it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    EXPECT_NE(childStdout().find(" handleCoreException 3221225477 exception_handling_enabled_ 1 exception_caught_ 0\n"),
              std::string::npos);
    EXPECT_NE(childStderr().find("the crash handler did not finish in time: the process ends\n"), std::string::npos)
        << childStderr();
    // The header was out before the walk stopped.
    const auto found = traces(dir_);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(readFile(found[0]).find("\nExceptionCode: STATUS_ACCESS_VIOLATION writing location 0x10\n"),
              std::string::npos);
}

TEST_F(CrashHandlerChild, AnsweredQuestionLeavesNoWatchdogBehind) {
    // The box's answer lets the program go on: the handler's bound must not
    // end it later.
    const int status = runInChild([] {
        EngineExceptionHandler::setWatchdogSeconds(1);
        platform::setMessageBoxAnswer(IDCONTINUE);
        CHILD_CHECK(!platform::runGuarded([] { crashByWritingLow(); }, EngineExceptionHandler::guardFilter));
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
