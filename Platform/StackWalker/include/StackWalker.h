// Call-stack walker of the crash handler: writes a header and one line per
// stack frame of the calling thread into a trace file. Backed by glibc's
// backtrace and dladdr; symbol names are demangled and frames given their
// source lines when the heap may be used (see writeExceptionTrace).
#pragma once

#include <windows.h>

#include <string>

class StackWalker {
public:
    enum StackWalkOptions {
        RetrieveNone = 0,
        RetrieveSymbol = 1,
        RetrieveLine = 2,
        RetrieveModuleInfo = 4,
        RetrieveFileVersion = 8,
        RetrieveVerbose = 0xF,
        SymBuildPath = 0x10,
        SymUseSymSrv = 0x20,
        SymAll = 0x30,
        OptionsAll = 0x3F
    };

    explicit StackWalker(int options = OptionsAll);
    virtual ~StackWalker();

    // Creates the output file (truncating it) and writes the header first.
    bool setOutputFile(const std::string& path, const std::string& header);
    // Writes the set-up and module lines, then one line per frame of the
    // calling thread, starting at the frame of the context's instruction
    // pointer (the whole stack when the context is null or not on it).
    bool ShowCallstack(const CONTEXT* context = nullptr);

    // The trace of an exception, as the crash handler leaves it: prefix +
    // "_trace_" + date + ".txt" with its header and call stack, a copy of
    // "VqLogFile.txt" as prefix + "_log_" + date + ".txt", and the trace path
    // in "last_exception.txt". The prefix's folder is created when missing; a
    // trace name already taken (two crashes in one second) gets "_1", "_2" ...
    // Returns the trace path that was written, empty when none could be.
    static std::string writeExceptionTraceToFile(DWORD code, EXCEPTION_POINTERS* pointers, const char* pathPrefix,
                                                 const char* appName, const char* appVersion, const char* userName);
    // The same trace, written by a crash handler: the header, the log copy,
    // "last_exception.txt" and a first trace of the stack come without the
    // heap (fixed buffers, raw symbol names, no source lines), since a fault
    // inside malloc holds its arena's lock. When no allocator function is on
    // the stack, that trace is then replaced by the full one (demangled names,
    // source lines), written beside it and renamed over it: that part asks the
    // heap for memory and may not finish. The path goes to `tracePath`
    // (empty when no trace could be written); true when a trace was written.
    static bool writeExceptionTrace(DWORD code, EXCEPTION_POINTERS* pointers, const char* pathPrefix,
                                    const char* appName, const char* appVersion, const char* userName, char* tracePath,
                                    size_t tracePathSize);
    // Removes the full trace's unfinished copy, if one is being written;
    // safe in a signal handler (a crash handler that gives up on the walk).
    static void abandonPendingTrace();

    // The name of an exception code in the trace, or its decimal value.
    static std::string exceptionCodeName(DWORD code);
    // The name of a known code, null for one written as its decimal value.
    static const char* knownExceptionCodeName(DWORD code);
    // The header's exception line: "ExceptionCode: " + name, with the access
    // kind and address for an access violation.
    static std::string exceptionLine(DWORD code, const EXCEPTION_RECORD* record);
    // The date of a trace name, local time, "%Y_%m_%d_%H_%M_%S".
    static std::string dateText();

    // One frame line, in the form of the trace.
    static std::string formatFrame(DWORD64 address, const char* module, const char* file, int line,
                                   const char* function, DWORD64 displacement);

protected:
    virtual void OnOutput(const char* text);

private:
    StackWalker(const StackWalker&) = delete;
    StackWalker& operator=(const StackWalker&) = delete;

    bool openOutput(const char* path, const char* header);
    void closeOutput();
    // The detailed walk demangles and reads source lines (heap); the other
    // writes raw symbol names only and tells whether an allocator function
    // is on the stack.
    bool walk(const CONTEXT* context, bool detailed, bool* allocatorOnStack);
    static int moduleLine(struct dl_phdr_info* info, size_t, void* walker);

    int options_;
    int fd_ = -1;
};
