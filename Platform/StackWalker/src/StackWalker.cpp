/*
 * Writes the trace of a crash in two passes, so that something is on disk before anything risky is
 * tried. writeExceptionTrace builds the header, claims a free file name, copies the log and runs
 * walk() in its plain form, which works with fixed buffers. If that pass met no allocator function
 * on the stack, a detailed walk goes into a second file that is renamed over the first. While the
 * second file exists, its name and a flag are kept in globals so that abandonPendingTrace can
 * delete it from a signal handler. The time zone and the unwinder are loaded during start-up,
 * because the crash path relies on them being there.
 */
#include "StackWalker.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
// backtrace fills the array from the innermost frame outwards, so on a deeper stack it is the
// outermost callers that are missing.
constexpr int kMaxFrames = 128;

// The process's modules as the debug information reader sees them: source file and line of an address, and the
// name of a function the dynamic symbol table does not export. Without debug information both stay empty.
class SourceLines {
public:
    SourceLines() {
        // Static because the session keeps a pointer to this table for as long as it lives.
        static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                                 nullptr};
        dwfl_ = dwfl_begin(&callbacks);
        if (!dwfl_) return;
        // The modules are read from the running process itself. If either step fails the session
        // is closed and the pointer cleared, so the lookups find nothing and the destructor does
        // not close it again.
        if (dwfl_linux_proc_report(dwfl_, getpid()) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0) {
            dwfl_end(dwfl_);
            dwfl_ = nullptr;
        }
    }
    ~SourceLines() {
        if (dwfl_) dwfl_end(dwfl_);
    }
    // A copy would end the same session twice.
    SourceLines(const SourceLines&) = delete;
    SourceLines& operator=(const SourceLines&) = delete;

    // The file (its base name kept whole) and line of the instruction at `address`.
    bool line(uintptr_t address, std::string& file, int& number) const {
        // Each step runs only if the one before found something: session, module, line entry, file
        // name. On false the caller's file is left unchanged.
        Dwfl_Module* module = dwfl_ ? dwfl_addrmodule(dwfl_, address) : nullptr;
        Dwfl_Line* found = module ? dwfl_module_getsrc(module, address) : nullptr;
        const char* name = found ? dwfl_lineinfo(found, nullptr, &number, nullptr, nullptr, nullptr) : nullptr;
        if (!name || !*name) return false;
        file = name;
        return true;
    }
    // The symbol's name from the full symbol table, and the address's distance from its start.
    const char* function(uintptr_t address, uintptr_t& start) const {
        Dwfl_Module* module = dwfl_ ? dwfl_addrmodule(dwfl_, address) : nullptr;
        if (!module) return nullptr;
        GElf_Sym symbol;
        GElf_Off offset = 0;
        const char* name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
        // Hands back the absolute start of the function: for an address 0x1010 lying 0x10 into it,
        // start becomes 0x1000. It stays untouched when no name is found.
        if (name) start = address - offset;
        return name;
    }

private:
    Dwfl* dwfl_ = nullptr;
};

// One write may take only part of the text, so the loop goes on with the rest. An interrupted call
// is repeated; any other error drops what is left, and callers are not told.
void writeAll(int fd, const char* text, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, text, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// Returns a pointer into the given path and allocates nothing, so it lives only as long as the
// path. Null gives an empty text.
const char* baseName(const char* path) {
    if (!path) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Allocates, so only the detailed walk may use it. A name that is not a mangled C++ one, such as
// "main", fails to demangle and is returned as it is.
std::string demangled(const char* symbol) {
    if (!symbol) return std::string();
    int status = 0;
    char* text = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    if (status == 0 && text) {
        std::string out(text);
        // The demangler allocates its result with malloc and leaves freeing it to the caller.
        std::free(text);
        return out;
    }
    return std::string(symbol);
}

// The allocator's entry points: a fault below one of them may hold an arena's lock, and then nothing on this
// thread may ask the heap for memory again.
bool isAllocatorFunction(const char* name) {
    static const char* const kNames[] = {
        "malloc",
        "calloc",
        "realloc",
        "reallocarray",
        "free",
        "cfree",
        "memalign",
        "posix_memalign",
        "aligned_alloc",
        "valloc",
        "pvalloc",
        "malloc_trim",
        "mallinfo",
        "mallinfo2",
        "malloc_stats",
        "malloc_info",
        "malloc_usable_size",
        "__libc_malloc",
        "__libc_calloc",
        "__libc_realloc",
        "__libc_free",
        "__libc_memalign",
    };
    // An address without a known symbol has no name and counts as no allocator.
    if (!name) return false;
    for (const char* known : kNames) {
        // Names must match in full: "malloc" is found, "my_malloc" is not.
        if (std::strcmp(name, known) == 0) return true;
    }
    return false;
}

// Calendar fields of a UTC time, computed here: gmtime_r takes the time zone's lock, and may load the zone.
void utcFields(time_t t, int fields[6]) {
    long long days = static_cast<long long>(t) / 86400;
    long long seconds = static_cast<long long>(t) % 86400;
    // Division rounds towards zero, so a time before 1970 leaves a negative rest. For t = -1 this
    // turns day 0, second -1 into day -1, second 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Moves day 0 from 1 January 1970 to 1 March of year 0. With years that begin in March the
    // leap day comes last and does not shift the months. An era is 400 years, 146097 days, after
    // which the calendar repeats.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. For day 59 after the epoch,
    // days is 719527, the era 4, the day of the era 135139 and the year (135139 - 92 + 3) / 365 =
    // 370.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March as 0. Continuing with day 59, dayOfYear is 0, so mp is 0 and
    // the month 3; with 370 + 4 * 400 the result is 1 March 1970.
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so they get one year added. For
    // t = 0 the sum is 369 + 1600 + 1 = 1970.
    fields[0] = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    fields[1] = static_cast<int>(month);
    fields[2] = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    fields[3] = static_cast<int>(seconds / 3600);
    fields[4] = static_cast<int>(seconds / 60 % 60);
    fields[5] = static_cast<int>(seconds % 60);
}

void numbersUtc(time_t t, char* out, size_t size) {
    int f[6];
    utcFields(t, f);
    // The numbers are not padded: the epoch gives "1970_1_1_0_0_0", whereas the dates in file
    // names have fixed widths.
    std::snprintf(out, size, "%d_%d_%d_%d_%d_%d", f[0], f[1], f[2], f[3], f[4], f[5]);
}

// The local date of a trace name, "%Y_%m_%d_%H_%M_%S". The time zone was loaded at start-up (below), so
// localtime_r reads it without the heap.
void dateInto(char* out, size_t size) {
    const time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    // The year is held as years since 1900 and the month counts from 0, hence the two corrections.
    // Fixed widths make the file names sort by time.
    std::snprintf(out, size, "%04d_%02d_%02d_%02d_%02d_%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// What the crash handler needs later without the heap is loaded once at start-up: the time zone, and the
// unwinder that backtrace loads on its first call.
const bool g_warm = [] {
    tzset();
    void* frames[2];
    // The frames themselves are thrown away; the call is made for the loading it causes.
    backtrace(frames, 2);
    return true;
}();

// Creates every folder of the path before its last separator.
void makeParentFolders(const char* path) {
    // Works on a copy on the stack, since the path has to be cut at each separator in turn.
    char folder[1024];
    const size_t n = std::strlen(path);
    // A path that does not fit gets no folders at all.
    if (n >= sizeof folder) return;
    std::memcpy(folder, path, n + 1);
    // Starts at 1 so that a leading slash is not cut down to an empty name. For "logs/run/game"
    // this makes "logs" and then "logs/run"; "game" is the start of a file name and makes no
    // folder. The result of mkdir is ignored, since most often the folder is already there.
    for (size_t k = 1; k < n; ++k) {
        if (folder[k] == '/' || folder[k] == '\\') {
            const char kept = folder[k];
            folder[k] = '\0';
            ::mkdir(folder, 0755);
            // The separator goes back in, so that the next cut sees the whole path up to that
            // point.
            folder[k] = kept;
        }
    }
}

// The source is opened first, so a missing one leaves no empty copy behind. True means that both
// files could be opened.
bool copyFile(const char* from, const char* to) {
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[16384];
    ssize_t n;
    // Ends at the end of the file or at a real error. An interrupted read gives n < 0 and goes
    // round again without writing.
    while ((n = ::read(in, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) writeAll(out, buffer, static_cast<size_t>(n));
    }
    ::close(in);
    ::close(out);
    return true;
}

void exceptionLineInto(char* out, size_t size, DWORD code, const EXCEPTION_RECORD* record) {
    const char* name = StackWalker::knownExceptionCodeName(code);
    int n = name ? std::snprintf(out, size, "ExceptionCode: %s", name)
                 : std::snprintf(out, size, "ExceptionCode: %u", static_cast<unsigned>(code));
    // snprintf returns the length the text would have had. If it was cut, n is at or past size,
    // and the subtraction below would wrap to a huge number.
    if (n < 0 || static_cast<size_t>(n) >= size) return;
    // An access violation carries two parameters, the kind of access and the address. Kind 1 at
    // 0x10 gives "ExceptionCode: STATUS_ACCESS_VIOLATION writing location 0x10". The tail is
    // printed from offset n, over the terminating zero.
    if (code == 0xC0000005u && record && record->NumberParameters >= 2) {
        const ULONG_PTR kind = record->ExceptionInformation[0];
        const unsigned long long where = record->ExceptionInformation[1];
        if (kind == 0 || kind == 1 || kind == 8) {
            const char* what = kind == 0   ? "reading"
                               : kind == 1 ? "writing"
                                           : "user-mode data execution prevention (DEP)";
            std::snprintf(out + n, size - static_cast<size_t>(n), " %s location 0x%llx", what, where);
        } else {
            std::snprintf(out + n, size - static_cast<size_t>(n), " undefined(%llu) location 0x%llx",
                          static_cast<unsigned long long>(kind), where);
        }
    }
}

// With a file the line reads "0x00401136 (game):  a.cpp (12): run 0x00000016". Without one it has
// a placeholder for the file, and neither line number nor displacement is printed, even if they
// were passed. Null and empty names are treated alike.
int formatFrameInto(char* out, size_t size, DWORD64 address, const char* module, const char* file, int line,
                    const char* function, DWORD64 displacement) {
    const char* mod = module && *module ? module : "(module-name not available)";
    const char* fn = function && *function ? function : "(function-name not available)";
    if (file && *file) {
        return std::snprintf(out, size, "0x%08llx (%s):  %s (%d): %s 0x%08llx\n",
                             static_cast<unsigned long long>(address), mod, file, line, fn,
                             static_cast<unsigned long long>(displacement));
    }
    return std::snprintf(out, size, "0x%08llx (%s): %s: %s\n", static_cast<unsigned long long>(address), mod,
                         "(filename not available)", fn);
}

// The full trace's copy while it is written, for a handler that gives up on it.
char g_pendingTrace[1024];
// Of a type that a signal handler can read whole even when it interrupts the writer. It is raised
// only once the path above is complete.
volatile sig_atomic_t g_tracePending = 0;
}  // namespace

StackWalker::StackWalker(int options) : options_(options) {}

StackWalker::~StackWalker() { closeOutput(); }

// May be called any number of times, since -1 marks that nothing is open.
void StackWalker::closeOutput() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool StackWalker::setOutputFile(const std::string& path, const std::string& header) {
    return openOutput(path.c_str(), header.c_str());
}

// Takes plain C strings so that the crash path need not build a std::string. A file that was open
// is closed first; if the new one cannot be opened, fd_ stays negative and walk() refuses to run.
bool StackWalker::openOutput(const char* path, const char* header) {
    closeOutput();
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    OnOutput(header);
    return true;
}

// All output passes through here, the header included, so an override sees the whole trace piece
// by piece.
void StackWalker::OnOutput(const char* text) {
    if (fd_ >= 0 && text) writeAll(fd_, text, std::strlen(text));
}

std::string StackWalker::formatFrame(DWORD64 address, const char* module, const char* file, int line,
                                     const char* function, DWORD64 displacement) {
    char buffer[2048];
    formatFrameInto(buffer, sizeof buffer, address, module, file, line, function, displacement);
    return buffer;
}

// Called by dl_iterate_phdr once for each loaded module; the walker itself comes in through the
// data pointer.
int StackWalker::moduleLine(struct dl_phdr_info* info, size_t, void* data) {
    StackWalker* walker = static_cast<StackWalker*>(data);
    uint64_t size = 0;
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const auto& ph = info->dlpi_phdr[k];
        // The size is the furthest end of the loaded segments, counted from the load address.
        // Segments at 0 with 0x1000 bytes and at 0x2000 with 0x500 give 0x2500, printed as 9472.
        if (ph.p_type == PT_LOAD && ph.p_vaddr + ph.p_memsz > size) size = ph.p_vaddr + ph.p_memsz;
    }
    char buffer[1200];
    // The loader reports the main program with an empty name.
    const char* name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "(main program)";
    std::snprintf(buffer, sizeof buffer, "%s:%s (0x%08llx), size: %llu (result: 0), SymType: 'ELF'\n", baseName(name),
                  name, static_cast<unsigned long long>(info->dlpi_addr), static_cast<unsigned long long>(size));
    walker->OnOutput(buffer);
    // Any other value would stop the iteration after this module.
    return 0;
}

bool StackWalker::ShowCallstack(const CONTEXT* context) { return walk(context, true, nullptr); }

// Needs an open output. allocatorOnStack is only ever raised to true, so the caller has to start
// it as false; the detailed form does not touch it.
bool StackWalker::walk(const CONTEXT* context, bool detailed, bool* allocatorOnStack) {
    if (fd_ < 0) return false;
    char buffer[2048];
    if (options_ & (SymBuildPath | RetrieveSymbol)) {
        char exe[1024];
        const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
        std::snprintf(buffer, sizeof buffer, "SymInit: Symbol-SearchPath: '%s', symOptions: %d\n", n ? exe : "",
                      options_);
        OnOutput(buffer);
        struct utsname os {};
        if (uname(&os) == 0) {
            std::snprintf(buffer, sizeof buffer, "OS-Version: %s %s (%s) %s\n", os.sysname, os.release, os.version,
                          os.machine);
            OnOutput(buffer);
        }
    }
    if (options_ & RetrieveModuleInfo) {
        dl_iterate_phdr(moduleLine, this);
    }

    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    int first = 0;
    // The frames ahead of the faulting one belong to the handling of the crash. If the match is at
    // index 5, frames 0 to 4 are left out; without a match first stays 0 and all of them are
    // written.
    if (context && context->Rip != 0) {
        for (int k = 0; k < count; ++k) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(frames[k]);
            if (a == context->Rip || a == context->Rip + 1) {
                first = k;
                break;
            }
        }
    }
    if (!detailed) {
        for (int k = first; k < count; ++k) {
            Dl_info info{};
            const DWORD64 address = reinterpret_cast<uintptr_t>(frames[k]);
            const char* module = nullptr;
            const char* function = nullptr;
            DWORD64 displacement = 0;
            if (dladdr(frames[k], &info) != 0) {
                module = baseName(info.dli_fname);
                // Looks at the name whatever the options say, because the decision to run the full
                // trace depends on it.
                if (allocatorOnStack && isAllocatorFunction(info.dli_sname)) *allocatorOnStack = true;
                if ((options_ & RetrieveSymbol) && info.dli_sname) {
                    function = info.dli_sname;
                    displacement = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
                }
            }
            // No file is passed, so the line takes the short form.
            formatFrameInto(buffer, sizeof buffer, address, module, nullptr, 0, function, displacement);
            OnOutput(buffer);
        }
        return true;
    }
    // Made only past the plain form's return, since reading debug information needs the heap. One
    // object serves the whole loop, so the modules are read once.
    const SourceLines sources;
    for (int k = first; k < count; ++k) {
        Dl_info info{};
        const DWORD64 address = reinterpret_cast<uintptr_t>(frames[k]);
        // A return address is the instruction after the call; its line is the call's only for the frame that
        // faulted, so the others are looked up one byte back.
        const uintptr_t lookup = k == first && context && context->Rip != 0 ? address : address - 1;
        const char* module = nullptr;
        std::string function;
        DWORD64 displacement = 0;
        if (dladdr(frames[k], &info) != 0) {
            module = baseName(info.dli_fname);
            if ((options_ & RetrieveSymbol) && info.dli_sname) {
                function = demangled(info.dli_sname);
                displacement = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
            }
        }
        // dladdr knows exported names only, so a static function, for instance, is looked up in
        // the full symbol table here.
        if ((options_ & RetrieveSymbol) && function.empty()) {
            uintptr_t start = 0;
            if (const char* name = sources.function(lookup, start)) {
                function = demangled(name);
                // Measured from the real address and not from the lookup one, so it agrees with
                // the displacement worked out from dladdr.
                displacement = address - start;
            }
        }
        std::string file;
        int number = 0;
        const bool withLine = (options_ & RetrieveLine) && sources.line(lookup, file, number);
        const std::string line =
            formatFrame(address, module, withLine ? file.c_str() : nullptr, number, function.c_str(), displacement);
        OnOutput(line.c_str());
    }
    return true;
}

// Returns string literals, so nothing is allocated and nothing has to be freed. Null tells the
// caller to print the number.
const char* StackWalker::knownExceptionCodeName(DWORD code) {
    switch (code) {
    case 0xC0000409u: return "STATUS_STACK_BUFFER_OVERRUN";
    case 0xC0000005u: return "STATUS_ACCESS_VIOLATION";
    case 0xC0000008u: return "STATUS_INVALID_HANDLE";
    case 0xC0000017u: return "STATUS_NO_MEMORY";
    case 0xC000001Du: return "STATUS_ILLEGAL_INSTRUCTION";
    case 0xC0000025u: return "STATUS_NONCONTINUABLE_EXCEPTION";
    case 0xC00000FDu: return "STATUS_STACK_OVERFLOW";
    case 0xC0000420u: return "STATUS_ASSERTION_FAILURE";
    case 0xE06D7363u: return "MEM(3765269347)";
    case 0x80000003u: return "ASSERT(3765269347)";
    default: return nullptr;
    }
}

std::string StackWalker::exceptionCodeName(DWORD code) {
    const char* name = knownExceptionCodeName(code);
    // A code outside the table, such as 5, becomes "5".
    return name ? std::string(name) : std::to_string(code);
}

std::string StackWalker::exceptionLine(DWORD code, const EXCEPTION_RECORD* record) {
    char line[256];
    exceptionLineInto(line, sizeof line, code, record);
    return line;
}

std::string StackWalker::dateText() {
    char date[64];
    dateInto(date, sizeof date);
    return date;
}

std::string StackWalker::writeExceptionTraceToFile(DWORD code, EXCEPTION_POINTERS* pointers, const char* pathPrefix,
                                                   const char* appName, const char* appVersion, const char* userName) {
    char tracePath[1024];
    // The result can be ignored: the callee empties the buffer before doing anything else, so a
    // failure comes back as an empty string.
    writeExceptionTrace(code, pointers, pathPrefix, appName, appVersion, userName, tracePath, sizeof tracePath);
    return tracePath;
}

void StackWalker::abandonPendingTrace() {
    // Without a pending file this does nothing, so a second call is harmless.
    if (g_tracePending) {
        ::unlink(g_pendingTrace);
        g_tracePending = 0;
    }
}

bool StackWalker::writeExceptionTrace(DWORD code, EXCEPTION_POINTERS* pointers, const char* pathPrefix,
                                      const char* appName, const char* appVersion, const char* userName,
                                      char* tracePath, size_t tracePathSize) {
    if (!tracePath || tracePathSize == 0) return false;
    // Set first, so that each early return below leaves an empty path.
    tracePath[0] = '\0';
    char date[64];
    dateInto(date, sizeof date);
    char exe[1024];
    const DWORD exeLength = GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (exeLength == 0) exe[0] = '\0';
    char exeTime[64] = "";
    struct stat st {};
    // The modification time of the executable goes into the header beside the version, and stays
    // empty if the file cannot be examined.
    if (exe[0] && ::stat(exe, &st) == 0) numbersUtc(st.st_mtime, exeTime, sizeof exeTime);

    char exceptionText[256];
    exceptionLineInto(exceptionText, sizeof exceptionText, code, pointers ? pointers->ExceptionRecord : nullptr);
    char header[2048];
    std::snprintf(header, sizeof header, "AppName: %s %s\nAppVersion: %s %s\nUserName: %s\nDate: %s\n%s\n",
                  appName ? appName : "", exe, appVersion ? appVersion : "", exeTime, userName ? userName : "", date,
                  exceptionText);

    const char* prefix = pathPrefix ? pathPrefix : "";
    makeParentFolders(prefix);

    // Claim a trace name that no earlier crash has taken.
    char suffix[16] = "";
    char path[1024] = "";
    for (int n = 0; n < 1000; ++n) {
        // The first try has no suffix; later ones get "_1" up to "_999".
        if (n > 0) std::snprintf(suffix, sizeof suffix, "_%d", n);
        const int length = std::snprintf(path, sizeof path, "%s_trace_%s%s.txt", prefix, date, suffix);
        if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
            path[0] = '\0';
            break;
        }
        // O_EXCL makes the check and the creation one step, so two crashing processes cannot claim
        // the same name.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        // An empty path after the loop means that no name was claimed. Only an existing file is
        // worth another try; a missing permission, say, would stop the next name too.
        path[0] = '\0';
        if (errno != EEXIST) break;
    }
    // The path must fit the caller's buffer in full, since a shortened one would name a different
    // file.
    if (!path[0] || std::strlen(path) >= tracePathSize) return false;

    char logPath[1024];
    // Uses the same suffix as the trace, so the two files of one crash can be matched.
    std::snprintf(logPath, sizeof logPath, "%s_log_%s%s.txt", prefix, date, suffix);
    copyFile("VqLogFile.txt", logPath);

    bool allocatorOnStack = false;
    {
        // The inner block closes the file before the full trace is moved over it.
        StackWalker walker(OptionsAll);
        if (!walker.openOutput(path, header)) return false;
        walker.walk(pointers ? pointers->ContextRecord : nullptr, false, &allocatorOnStack);
    }
    // Handed out before the full walk, which may not finish, so the caller already has the path of
    // a complete plain trace. The length was checked above.
    std::memcpy(tracePath, path, std::strlen(path) + 1);

    // Lies in the current folder and is overwritten by each crash, so it names the latest trace
    // only.
    const int last = ::open("last_exception.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (last >= 0) {
        writeAll(last, path, std::strlen(path));
        ::close(last);
    }

    // The full trace, only where the heap is not held by the fault itself.
    if (allocatorOnStack) return true;
    // Shares prefix and folder with the trace, so the rename stays within one file system. If the
    // name does not fit, the plain trace is kept and counts as success.
    const int length = std::snprintf(g_pendingTrace, sizeof g_pendingTrace, "%s_walk_%s%s.txt", prefix, date, suffix);
    if (length < 0 || static_cast<size_t>(length) >= sizeof g_pendingTrace) return true;
    // Raised before the file is created, so there is no moment at which the file exists and could
    // not be cleaned up.
    g_tracePending = 1;
    bool written = false;
    {
        StackWalker walker(OptionsAll);
        written = walker.openOutput(g_pendingTrace, header) &&
                  walker.walk(pointers ? pointers->ContextRecord : nullptr, true, nullptr);
    }
    // The rename replaces the plain trace in one step, so a reader finds one or the other but
    // never a half-written file.
    if (written && ::rename(g_pendingTrace, path) == 0) {
        g_tracePending = 0;
    } else {
        // The unfinished copy is removed and the plain trace stays in place, which is why the
        // result is still true.
        abandonPendingTrace();
    }
    return true;
}
