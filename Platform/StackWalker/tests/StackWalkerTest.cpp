/*
 * Checks the crash reporter in two ways: the pure text functions against exact strings, and the
 * file-writing call inside a temporary working folder. The file tests go through traceFromHere,
 * which packs a record and a context into exception pointers and returns the path of the written
 * trace, or an empty string on failure. They then read back what landed on disk. Because the
 * working folder belongs to the whole process, tests using the fixture cannot run concurrently in
 * one process.
 */
#include <gtest/gtest.h>

#include <StackWalker.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs in a fresh folder, the working folder the trace paths are relative to.
class StackWalkerTrace : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override { fs::current_path(old_); }
    TempFolder folder_{"stackwalker"};
    // Initialised from folder_, so it must stay declared after it.
    const fs::path dir_ = folder_.root();
    fs::path old_;
};

// Slot 0 holds the kind of access and slot 1 the address: kind 1 with 0x10 is expected to read
// "writing location 0x10", kind 0 "reading", 8 DEP, and another value such as 5 "undefined(5)".
EXCEPTION_RECORD accessViolation(ULONG_PTR kind, ULONG_PTR address) {
    EXCEPTION_RECORD r{};
    r.ExceptionCode = 0xC0000005u;
    r.NumberParameters = 2;
    r.ExceptionInformation[0] = kind;
    r.ExceptionInformation[1] = address;
    return r;
}
}  // namespace

TEST(StackWalkerText, ExceptionLines) {
    struct Case {
        DWORD code;
        EXCEPTION_RECORD record;
        const char* line;
    } cases[] = {
        {0xC0000005u, accessViolation(1, 0x10), "ExceptionCode: STATUS_ACCESS_VIOLATION writing location 0x10"},
        {0xC0000005u, accessViolation(0, 0xDEADBEEF),
         "ExceptionCode: STATUS_ACCESS_VIOLATION reading location 0xdeadbeef"},
        {0xC0000005u, accessViolation(8, 0x1000),
         "ExceptionCode: STATUS_ACCESS_VIOLATION user-mode data execution prevention (DEP) location 0x1000"},
        {0xC0000005u, accessViolation(5, 0x20), "ExceptionCode: STATUS_ACCESS_VIOLATION undefined(5) location 0x20"},
        {0xC0000094u, {}, "ExceptionCode: 3221225620"},
        {0xE06D7363u, {}, "ExceptionCode: MEM(3765269347)"},
        {0x80000003u, {}, "ExceptionCode: ASSERT(3765269347)"},
        {0xC00000FDu, {}, "ExceptionCode: STATUS_STACK_OVERFLOW"},
        {0xC0000409u, {}, "ExceptionCode: STATUS_STACK_BUFFER_OVERRUN"},
    };
    // Rows with an empty record have ExceptionCode 0 there, so their text has to come from the
    // code passed separately.
    for (const auto& c : cases) {
        EXPECT_EQ(StackWalker::exceptionLine(c.code, &c.record), c.line);
    }
}

// Addresses are padded to eight hex digits but never cut, so 0x10 gives 0x00000010 while
// 0x7f0012345678 keeps all twelve. The expected lines without a file name carry neither line
// number nor offset.
TEST(StackWalkerText, FrameLineForms) {
    EXPECT_EQ(StackWalker::formatFrame(0x401000, "Game", "main.cpp", 12, "runGame", 0x1c),
              "0x00401000 (Game):  main.cpp (12): runGame 0x0000001c\n");
    EXPECT_EQ(StackWalker::formatFrame(0x7f0012345678ull, "libc.so.6", nullptr, 0, "abort", 0),
              "0x7f0012345678 (libc.so.6): (filename not available): abort\n");
    EXPECT_EQ(StackWalker::formatFrame(0x10, nullptr, nullptr, 0, nullptr, 0),
              "0x00000010 ((module-name not available)): (filename not available): (function-name not available)\n");
}

// Must not be inlined: the trace test searches the stack for this function's name, which needs a
// frame of its own.
__attribute__((noinline)) std::string traceFromHere(DWORD code, EXCEPTION_RECORD* record) {
    CONTEXT context{};
    EXCEPTION_POINTERS pointers{record, &context};
    return StackWalker::writeExceptionTraceToFile(code, &pointers, "exceptions/exception", "Kestrune", "1.0",
                                                  "undefined");
}

TEST_F(StackWalkerTrace, TraceHeaderStackLogCopyAndLastExceptionFile) {
    // The temporary stream closes at the end of the statement, so the log is on disk before the
    // trace runs. Mixed line endings show that the copy is byte for byte.
    std::ofstream("VqLogFile.txt", std::ios::binary) << "line one\r\nline two\n";
    EXCEPTION_RECORD record = accessViolation(1, 0x10);
    const std::string path = traceFromHere(0xC0000005u, &record);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind("exceptions/exception_trace_", 0), 0u);
    EXPECT_TRUE(fs::is_directory("exceptions"));

    const std::string trace = readFile(path);
    std::istringstream lines(trace);
    std::string l1, l2, l3, l4, l5;
    std::getline(lines, l1);
    std::getline(lines, l2);
    std::getline(lines, l3);
    std::getline(lines, l4);
    std::getline(lines, l5);
    char exe[1024];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    EXPECT_EQ(l1, "AppName: Kestrune " + std::string(exe, n));
    // The version is followed by the program's modification time, UTC.
    struct stat st {};
    ASSERT_EQ(::stat(std::string(exe, n).c_str(), &st), 0);
    struct tm parts {};
    gmtime_r(&st.st_mtime, &parts);
    char built[64];
    // Fields are not zero-padded, so 4 September 2013 starts 2013_9_4; tm_year counts from 1900
    // and tm_mon from 0.
    std::snprintf(built, sizeof built, "%d_%d_%d_%d_%d_%d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    EXPECT_EQ(l2, std::string("AppVersion: 1.0 ") + built);
    EXPECT_EQ(l3, "UserName: undefined");
    EXPECT_EQ(l4.rfind("Date: ", 0), 0u);
    // Here the fields are padded, which keeps the length fixed at 25 characters.
    EXPECT_EQ(l4.size(), std::string("Date: 2013_09_04_17_05_33").size());
    EXPECT_EQ(l5, "ExceptionCode: STATUS_ACCESS_VIOLATION writing location 0x10");
    // The stack holds this test's own frame by name.
    EXPECT_NE(trace.find("traceFromHere"), std::string::npos) << trace;
    // This file's frames carry their source file and line; the C library's, built without them, say so.
    EXPECT_NE(trace.find("StackWalkerTest.cpp ("), std::string::npos) << trace;
    EXPECT_NE(trace.find("(filename not available)"), std::string::npos);

    // Skips the six characters of "Date: "; the same stamp names both the trace and the log copy.
    const std::string date = l4.substr(6);
    EXPECT_EQ(path, "exceptions/exception_trace_" + date + ".txt");
    EXPECT_EQ(readFile("exceptions/exception_log_" + date + ".txt"), "line one\r\nline two\n");
    EXPECT_EQ(readFile("last_exception.txt"), path);
}

TEST_F(StackWalkerTrace, TwoTracesInOneSecondGetTwoNames) {
    EXCEPTION_RECORD record{};
    std::string first;
    std::string second;
    // Retry if the second ticked over between the two writes.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The stamp resolves whole seconds, so equal stamps before and after prove both writes
        // shared one second and competed for the same name.
        const std::string before = StackWalker::dateText();
        first = traceFromHere(0xC0000094u, &record);
        second = traceFromHere(0xC0000094u, &record);
        if (StackWalker::dateText() == before) break;
    }
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(readFile("last_exception.txt"), second);
    // Without a log file there is no log copy, but the trace is written.
    for (const auto& entry : fs::directory_iterator("exceptions")) {
        EXPECT_EQ(entry.path().filename().string().find("_log_"), std::string::npos);
    }
}

TEST_F(StackWalkerTrace, UnwritableFolderGivesNoTrace) {
    // A regular file already holding the name keeps the folder from being created.
    std::ofstream("exceptions") << "a file where the folder should be";
    EXCEPTION_RECORD record{};
    EXPECT_EQ(traceFromHere(0xC0000094u, &record), "");
    // A failed trace must not leave a pointer to a file that does not exist.
    EXPECT_FALSE(fs::exists("last_exception.txt"));
}
