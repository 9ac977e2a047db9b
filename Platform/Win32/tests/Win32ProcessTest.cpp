/*
 * Checks the process side of the Win32 layer: command lines, program and user names, child
 * processes, structured exceptions and thread affinity masks. Child programs are mostly small
 * shell scripts in a temporary folder that leave their results in a file, which a test reads once
 * waitForExit has seen the child end. The exception tests run a body under platform::runGuarded
 * with recordingFilter, which notes in a Seen what it was given and returns the answer stored
 * there. That answer decides whether the fault is handled, the body resumed or the search passed
 * on.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "TestSupport/Eventually.h"
#include "TestSupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so missing output shows up as a failed
// comparison in the caller.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for a started process to end, with a bound.
DWORD waitForExit(HANDLE process) {
    DWORD code = STILL_ACTIVE;
    // If the bound runs out, code is still STILL_ACTIVE, and the caller's comparison with the
    // expected exit code fails.
    eventually([&] { return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE; });
    return code;
}

void writeScript(const std::string& path, const std::string& body) {
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete before it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // The execute bits are needed because the script is started directly as a program.
    chmod(path.c_str(), 0755);
}
}  // namespace

TEST(Win32CommandLine, SplitFollowsTheWindowsRules) {
    // Backslashes are plain unless a quote follows them. Three before a quote give one backslash
    // and a literal quote; two give one backslash and a quote that opens a quoted part, which is
    // why the space in that row stays inside its argument. An empty pair of quotes is an argument,
    // an empty line has none.
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" one", {"C:\\Program Files\\x.exe", "one"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
        {"prog a\\b", {"prog", "a\\b"}},
        {"prog \"\"", {"prog", ""}},
        {"prog   \t  x  ", {"prog", "x"}},
        {"C:\\dir\\prog.exe x", {"C:\\dir\\prog.exe", "x"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::splitCommandLine(c.line), c.args) << c.line;
    }
}

TEST(Win32CommandLine, JoinAndSplitRoundTrip) {
    // The hard case is a word that needs quotes and ends in a backslash: put in quotes as it
    // stands, its backslash would escape the closing quote.
    const std::vector<std::string> args = {"CrashReporter.exe", "plain",         "with space", "",         "quo\"te",
                                           "trail\\",           "trail space\\", "a\\\\\"b",   "tab\there"};
    EXPECT_EQ(platform::splitCommandLine(platform::joinCommandLine(args)), args);
}

TEST(Win32CommandLine, WideSplitAndConversion) {
    const std::u16string line = u"game.exe perf_hud \"two words\" caf\u00e9";
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::u16string(argv[2]), u"two words");
    // With no buffer the call returns the size needed. The length -1 means the text runs to its
    // null, so the size counts that null too.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, argv[3], -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, argv[3], -1, narrow.data(), bytes, nullptr, nullptr);
    // CP_ACP yields UTF-8 here: the one accented character becomes the two bytes C3 A9. Going
    // through c_str drops the counted null.
    EXPECT_EQ(std::string(narrow.c_str()), "caf\xc3\xa9");
    // The array ends in a null pointer after its count of arguments, like the argv of main.
    EXPECT_EQ(argv[4], nullptr);
    // One call gives back the whole result, so argv and its strings must not be used after it.
    LocalFree(argv);

    // The process's own line splits back into its arguments.
    int own = 0;
    LPWSTR* ownArgs = CommandLineToArgvW(GetCommandLineW(), &own);
    ASSERT_NE(ownArgs, nullptr);
    EXPECT_GE(own, 1);
    LocalFree(ownArgs);
}

TEST(Win32Program, ModuleFileNameAndUserName) {
    char path[1024];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(platform::programFolder(), fs::path(path).parent_path().string() + "/");

    char tiny[4];
    // A buffer that is too small gets a cut path that still ends in a null: the return is the
    // buffer size 4, and three characters fit.
    EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, sizeof tiny), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::strlen(tiny), 3u);

    DWORD size = 0;
    // The first call fails on purpose to learn the size, which counts the null, as the comparison
    // with strlen + 1 confirms.
    EXPECT_FALSE(GetUserNameA(nullptr, &size));
    EXPECT_GT(size, 1u);
    std::string name(size, '\0');
    EXPECT_TRUE(GetUserNameA(name.data(), &size));
    EXPECT_EQ(std::strlen(name.c_str()) + 1, size);
}

TEST(Win32Process, StartsWithoutAShellInTheGivenFolder) {
    TempFolder dir("win32proc");
    const std::string script = dir.path() + "/Reporter";
    // The script records its working folder and then its arguments one to a line, in brackets so
    // that spaces and splits can be seen. Exit code 3 cannot be mistaken for a plain success.
    writeScript(script, "pwd > out.txt\nfor a in \"$@\"; do echo \"[$a]\" >> out.txt; done\nexit 3\n");
    // A word that a shell would expand stays one plain argument.
    std::string line = platform::joinCommandLine({"Reporter.exe", "path with space.txt", "$(touch boom)", "*"});
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The name asked for ends in .exe while the file on disk does not, so the start has to find
    // the program without the extension. The line is passed through data() because the call takes
    // a writable buffer.
    ASSERT_TRUE(CreateProcessA((script + ".exe").c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                               nullptr, dir.path().c_str(), &si, &pi));
    EXPECT_EQ(waitForExit(pi.hProcess), 3u);
    // The temporary folder may lie behind a symbolic link, so its path is resolved before it is
    // compared with what pwd printed.
    EXPECT_EQ(readFile(dir.path() + "/out.txt"),
              fs::canonical(dir.path()).string() + "\n[path with space.txt]\n[$(touch boom)]\n[*]\n");
    // The file would exist if a shell had expanded the argument.
    EXPECT_FALSE(fs::exists(dir.path() + "/boom"));
    // The thread and the process come back as two handles, and the caller has to close both.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// A process is found by id while it runs; an id whose process has ended
// gives no handle, and a handle opened while it ran sees it end.
TEST(Win32Process, OpenByIdSeesWhetherTheProcessRuns) {
    // The parent is tried as well because it is not a child of this process, so its state cannot
    // be learned by waiting for it.
    for (DWORD running : {static_cast<DWORD>(getpid()), static_cast<DWORD>(getppid())}) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running);
        ASSERT_NE(process, nullptr) << running;
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(process, &code));
        EXPECT_EQ(code, STILL_ACTIVE);
        CloseHandle(process);
    }
    // The child blocks on this pipe, so it is certain to be running when it is opened by id; a
    // single byte lets it end.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        char byte = 0;
        (void)read(ready[0], &byte, 1);  // waits until told to end
        // _exit leaves without running the exit handlers or flushing the buffers that fork copied
        // from the test program.
        _exit(3);
    }
    HANDLE opened = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(child));
    ASSERT_NE(opened, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    ASSERT_EQ(write(ready[1], "x", 1), 1);
    int status = 0;
    // An ended child keeps its id until it is waited for. Reaping it here frees the id, so that
    // opening it below finds no process.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    close(ready[1]);
    // Reaped here, so it is no child of the handle's any more: it has ended.
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_NE(code, STILL_ACTIVE);
    CloseHandle(opened);
    // Cleared first, so that the code read afterwards comes from the failed open.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(child)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0), nullptr);
}

TEST(Win32Process, MissingProgramFails) {
    char line[] = "nothing-here.exe x";
    PROCESS_INFORMATION pi{};
    // The missing file must be reported by the call itself, not later through the exit code of a
    // child.
    EXPECT_FALSE(CreateProcessA("/nonexistent/nothing-here.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, &pi));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Process, EnvironmentBlock) {
    TempFolder dir("win32proc");
    const std::string script = dir.path() + "/envdump";
    writeScript(script, "echo \"$ONLY\" > \"$1\"\n");
    // Entries end in a null and the block in one more. The literal's own terminator supplies that
    // last one after the written null.
    const char block[] = "ONLY=this\0PATH=/usr/bin:/bin\0";
    std::string out = dir.path() + "/env.txt";
    std::string line = platform::joinCommandLine({"envdump", out});
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(script.c_str(), line.data(), nullptr, nullptr, FALSE, 0, const_cast<char*>(block),
                               nullptr, nullptr, &pi));
    EXPECT_EQ(waitForExit(pi.hProcess), 0u);
    // The variable is set in the block, so its arrival shows that the child received the block
    // given to it.
    EXPECT_EQ(readFile(out), "this\n");
}

// ---- structured exceptions ---------------------------------------------------

namespace {
// What the filter was given, together with the answer it returns. By default the fault counts as
// handled; a test that wants another outcome sets answer before it starts the guard.
struct Seen {
    int calls = 0;
    DWORD code = 0;
    DWORD params = 0;
    ULONG_PTR info0 = 0;
    ULONG_PTR info1 = 0;
    bool hadContext = false;
    int answer = EXCEPTION_EXECUTE_HANDLER;
};

int recordingFilter(DWORD code, EXCEPTION_POINTERS* pointers, void* context) {
    Seen& seen = *static_cast<Seen*>(context);
    ++seen.calls;
    seen.code = code;
    seen.params = pointers->ExceptionRecord->NumberParameters;
    // Both entries are copied whatever the parameter count is, so info0 and info1 have meaning
    // only as far as params covers them.
    seen.info0 = pointers->ExceptionRecord->ExceptionInformation[0];
    seen.info1 = pointers->ExceptionRecord->ExceptionInformation[1];
    // Rip ties this check to x86-64; a value other than 0 shows that the registers at the fault
    // were filled in.
    seen.hadContext = pointers->ContextRecord != nullptr && pointers->ContextRecord->Rip != 0;
    return seen.answer;
}

// Being volatile, the zero is read at run time, so the compiler cannot work out the division
// beforehand.
volatile int g_zero = 0;
// The pointer itself is volatile, not the int behind it. Its low address is not mapped, and the
// tests expect 0x10 back as the faulting address.
int* volatile g_lowAddress = reinterpret_cast<int*>(0x10);

// noipa: an optimised build would otherwise drop a call whose result goes unused, fault and all.
__attribute__((noipa)) void writeLow() { *g_lowAddress = 1; }
__attribute__((noipa)) int readLow() { return *g_lowAddress; }
// Without no_sanitize, a build with the undefined-behaviour checker would act on the division
// before the processor faults.
__attribute__((noipa, no_sanitize("undefined"))) int divideByZero() { return 7 / g_zero; }
}  // namespace

TEST(Win32Exceptions, AccessViolationIsMappedAndHandled) {
    // kind is the first exception parameter of an access violation: 1 for a write, 0 for a read.
    // The second is the address.
    struct Case {
        void (*body)();
        ULONG_PTR kind;
    } cases[] = {
        {[] { writeLow(); }, 1},
        {[] { (void)readLow(); }, 0},
    };
    for (const auto& c : cases) {
        Seen seen;
        bool after = false;
        const bool completed = platform::runGuarded(
            [&] {
                c.body();
                after = true;
            },
            recordingFilter, &seen);
        // A handled fault abandons the body where it stood: runGuarded returns false and the line
        // after the fault does not run.
        EXPECT_FALSE(completed);
        EXPECT_FALSE(after);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.code, EXCEPTION_ACCESS_VIOLATION);
        EXPECT_EQ(seen.params, 2u);
        EXPECT_EQ(seen.info0, c.kind);
        EXPECT_EQ(seen.info1, 0x10u);
        EXPECT_TRUE(seen.hadContext);
    }
}

TEST(Win32Exceptions, IntegerDivisionAndRaisedCodes) {
    Seen seen;
    EXPECT_FALSE(platform::runGuarded([] { (void)divideByZero(); }, recordingFilter, &seen));
    EXPECT_EQ(seen.code, EXCEPTION_INT_DIVIDE_BY_ZERO);

    Seen raised;
    const ULONG_PTR args[2] = {5, 6};
    EXPECT_FALSE(platform::runGuarded([&] { RaiseException(0xC0000420u, 0, 2, args); }, recordingFilter, &raised));
    EXPECT_EQ(raised.code, 0xC0000420u);
    // The caller's own arguments reach the filter in order, 5 and then 6.
    EXPECT_EQ(raised.info1, 6u);

    // Continue execution returns from RaiseException.
    Seen resumed;
    // With this answer the body goes on after the raise and runs to its end, so the guard reports
    // completion.
    resumed.answer = EXCEPTION_CONTINUE_EXECUTION;
    bool after = false;
    EXPECT_TRUE(platform::runGuarded(
        [&] {
            RaiseException(0x1234u, 0, 0, nullptr);
            after = true;
        },
        recordingFilter, &resumed));
    EXPECT_TRUE(after);
}

TEST(Win32Exceptions, UncaughtCppExceptionArrivesWithItsCode) {
    // On a thread of its own, since the test runner catches exceptions of the test body.
    Seen seen;
    // Starts as true, so the check below passes only if the guard really returned false.
    bool completed = true;
    std::thread([&] {
        completed =
            platform::runGuarded([] { throw std::runtime_error("nobody catches this"); }, recordingFilter, &seen);
    }).join();
    EXPECT_FALSE(completed);
    EXPECT_EQ(seen.code, EXCEPTION_CPP_UNCAUGHT);
}

TEST(Win32Exceptions, InnerGuardPassesOnToOuter) {
    Seen inner;
    // The inner filter declines, so the search goes on to the outer one, which handles the fault.
    // Control then leaves the inner guard for good, and innerReturned stays false.
    inner.answer = EXCEPTION_CONTINUE_SEARCH;
    Seen outer;
    bool innerReturned = false;
    EXPECT_FALSE(platform::runGuarded(
        [&] {
            platform::runGuarded([] { writeLow(); }, recordingFilter, &inner);
            innerReturned = true;
        },
        recordingFilter, &outer));
    EXPECT_FALSE(innerReturned);
    EXPECT_EQ(inner.calls, 1);
    EXPECT_EQ(outer.calls, 1);
    // After the guard is gone the handlers hand faults to the system again.
    Seen later;
    EXPECT_TRUE(platform::runGuarded([] {}, recordingFilter, &later));
    EXPECT_EQ(later.calls, 0);
}

TEST(Win32ExceptionsDeathTest, ContinueSearchEndsTheProcessBySignal) {
    // This style runs the program again for the child and does not carry on from a fork of a
    // process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Seen seen;
            seen.answer = EXCEPTION_CONTINUE_SEARCH;
            platform::runGuarded([] { writeLow(); }, recordingFilter, &seen);
            std::_Exit(0);
        },
        // The system's handling: the signal's default action, or a sanitizer's
        // report when one is linked in.
        [](int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); }, "");
}

// The same SIGSEGV gives two codes: with nearStack it counts as a stack overflow, 0xC00000FD,
// without it as an access violation, 0xC0000005.
TEST(Win32Exceptions, SignalCodeTable) {
    struct Case {
        int sig;
        int code;
        bool nearStack;
        DWORD expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005u}, {SIGSEGV, SEGV_MAPERR, true, 0xC00000FDu},
        {SIGFPE, FPE_INTDIV, false, 0xC0000094u},   {SIGFPE, FPE_FLTDIV, false, 0xC000008Eu},
        {SIGILL, ILL_ILLOPC, false, 0xC000001Du},   {SIGTRAP, 0, false, 0x80000003u},
        {SIGABRT, 0, false, 0xC0000409u},           {SIGBUS, BUS_ADRALN, false, 0x80000002u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::exceptionCodeForSignal(c.sig, c.code, c.nearStack), c.expected) << c.sig;
    }
}

TEST(Win32Process, ThreadAffinityMaskAnswersThePreviousMask) {
    // The process may have been started on some processors only (taskset): the masks are made of those.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    DWORD_PTR all = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) all |= DWORD_PTR(1) << cpu;
    ASSERT_NE(all, 0u) << "no processor below 64";
    // Keeps the lowest set bit: for all = 1100 in binary, ~all + 1 ends in 0100, and the two share
    // just 0100.
    const DWORD_PTR one = all & (~all + 1);
    // A thread of its own takes the narrowed mask, so the test runner's thread keeps its
    // processors.
    std::thread([all, one] {
        // The return value is the mask before the call, so the second call shows what the first
        // one set. 0 means failure, as for the empty mask.
        const DWORD_PTR first = SetThreadAffinityMask(GetCurrentThread(), one);
        EXPECT_NE(first, 0u);
        EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), all), one);
        EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }).join();
}
