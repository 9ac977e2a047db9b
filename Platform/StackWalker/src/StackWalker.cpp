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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
constexpr int kMaxFrames = 128;

// The process's modules as the debug information reader sees them: source file and line of an address, and the
// name of a function the dynamic symbol table does not export. Without debug information both stay empty.
class SourceLines {
public:
    SourceLines() {
        static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                                 nullptr};
        dwfl_ = dwfl_begin(&callbacks);
        if (!dwfl_) return;
        if (dwfl_linux_proc_report(dwfl_, getpid()) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0) {
            dwfl_end(dwfl_);
            dwfl_ = nullptr;
        }
    }
    ~SourceLines() {
        if (dwfl_) dwfl_end(dwfl_);
    }
    SourceLines(const SourceLines&) = delete;
    SourceLines& operator=(const SourceLines&) = delete;

    // The file (its base name kept whole) and line of the instruction at `address`.
    bool line(uintptr_t address, std::string& file, int& number) const {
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
        if (name) start = address - offset;
        return name;
    }

private:
    Dwfl* dwfl_ = nullptr;
};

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

std::string baseName(const char* path) {
    if (!path || !*path) return std::string();
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(slash + 1) : std::string(path);
}

std::string demangled(const char* symbol) {
    if (!symbol) return std::string();
    int status = 0;
    char* text = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    if (status == 0 && text) {
        std::string out(text);
        std::free(text);
        return out;
    }
    return std::string(symbol);
}

int moduleLine(struct dl_phdr_info* info, size_t, void* data) {
    std::string* out = static_cast<std::string*>(data);
    uint64_t size = 0;
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const auto& ph = info->dlpi_phdr[k];
        if (ph.p_type == PT_LOAD && ph.p_vaddr + ph.p_memsz > size) size = ph.p_vaddr + ph.p_memsz;
    }
    char buffer[1200];
    const char* name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "(main program)";
    std::snprintf(buffer, sizeof buffer, "%s:%s (0x%08llx), size: %llu (result: 0), SymType: 'ELF'\n",
                  baseName(name).c_str(), name, static_cast<unsigned long long>(info->dlpi_addr),
                  static_cast<unsigned long long>(size));
    *out += buffer;
    return 0;
}

std::string numbersUtc(time_t t) {
    struct tm parts {};
    gmtime_r(&t, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d_%d_%d_%d_%d_%d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

// Creates every folder of the path before its last separator.
void makeParentFolders(const std::string& path) {
    for (size_t k = 1; k < path.size(); ++k) {
        if (path[k] == '/' || path[k] == '\\') {
            ::mkdir(path.substr(0, k).c_str(), 0755);
        }
    }
}

bool copyFile(const char* from, const std::string& to) {
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[16384];
    ssize_t n;
    while ((n = ::read(in, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) writeAll(out, buffer, static_cast<size_t>(n));
    }
    ::close(in);
    ::close(out);
    return true;
}
}  // namespace

StackWalker::StackWalker(int options) : options_(options) {}

StackWalker::~StackWalker() {
    if (fd_ >= 0) ::close(fd_);
}

bool StackWalker::setOutputFile(const std::string& path, const std::string& header) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    OnOutput(header.c_str());
    return true;
}

void StackWalker::OnOutput(const char* text) {
    if (fd_ >= 0 && text) writeAll(fd_, text, std::strlen(text));
}

std::string StackWalker::formatFrame(DWORD64 address, const char* module, const char* file, int line,
                                     const char* function, DWORD64 displacement) {
    const char* mod = module && *module ? module : "(module-name not available)";
    const char* fn = function && *function ? function : "(function-name not available)";
    char buffer[2048];
    if (file && *file) {
        std::snprintf(buffer, sizeof buffer, "0x%08llx (%s):  %s (%d): %s 0x%08llx\n",
                      static_cast<unsigned long long>(address), mod, file, line, fn,
                      static_cast<unsigned long long>(displacement));
    } else {
        std::snprintf(buffer, sizeof buffer, "0x%08llx (%s): %s: %s\n", static_cast<unsigned long long>(address), mod,
                      "(filename not available)", fn);
    }
    return buffer;
}

bool StackWalker::ShowCallstack(const CONTEXT* context) {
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
        std::string modules;
        dl_iterate_phdr(moduleLine, &modules);
        OnOutput(modules.c_str());
    }

    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    int first = 0;
    if (context && context->Rip != 0) {
        for (int k = 0; k < count; ++k) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(frames[k]);
            if (a == context->Rip || a == context->Rip + 1) {
                first = k;
                break;
            }
        }
    }
    const SourceLines sources;
    for (int k = first; k < count; ++k) {
        Dl_info info{};
        const DWORD64 address = reinterpret_cast<uintptr_t>(frames[k]);
        // A return address is the instruction after the call; its line is the call's only for the frame that
        // faulted, so the others are looked up one byte back.
        const uintptr_t lookup = k == first && context && context->Rip != 0 ? address : address - 1;
        std::string module;
        std::string function;
        DWORD64 displacement = 0;
        if (dladdr(frames[k], &info) != 0) {
            module = baseName(info.dli_fname);
            if ((options_ & RetrieveSymbol) && info.dli_sname) {
                function = demangled(info.dli_sname);
                displacement = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
            }
        }
        if ((options_ & RetrieveSymbol) && function.empty()) {
            uintptr_t start = 0;
            if (const char* name = sources.function(lookup, start)) {
                function = demangled(name);
                displacement = address - start;
            }
        }
        std::string file;
        int number = 0;
        const bool withLine = (options_ & RetrieveLine) && sources.line(lookup, file, number);
        const std::string line = formatFrame(address, module.c_str(), withLine ? file.c_str() : nullptr, number,
                                             function.c_str(), displacement);
        OnOutput(line.c_str());
    }
    return true;
}

std::string StackWalker::exceptionCodeName(DWORD code) {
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
    default: return std::to_string(code);
    }
}

std::string StackWalker::exceptionLine(DWORD code, const EXCEPTION_RECORD* record) {
    std::string line = "ExceptionCode: " + exceptionCodeName(code);
    if (code == 0xC0000005u && record && record->NumberParameters >= 2) {
        const ULONG_PTR kind = record->ExceptionInformation[0];
        if (kind == 0)
            line += " reading";
        else if (kind == 1)
            line += " writing";
        else if (kind == 8)
            line += " user-mode data execution prevention (DEP)";
        else
            line += " undefined(" + std::to_string(kind) + ")";
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(record->ExceptionInformation[1]));
        line += " location 0x";
        line += hex;
    }
    return line;
}

std::string StackWalker::dateText() {
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y_%m_%d_%H_%M_%S", &parts);
    return buffer;
}

std::string StackWalker::writeExceptionTraceToFile(DWORD code, EXCEPTION_POINTERS* pointers, const char* pathPrefix,
                                                   const char* appName, const char* appVersion, const char* userName) {
    const std::string date = dateText();
    char exe[1024];
    const DWORD exeLength = GetModuleFileNameA(nullptr, exe, sizeof exe);
    const std::string exePath = exeLength ? std::string(exe) : std::string();
    std::string exeTime;
    struct stat st {};
    if (!exePath.empty() && ::stat(exePath.c_str(), &st) == 0) exeTime = numbersUtc(st.st_mtime);

    std::string header;
    header += std::string("AppName: ") + (appName ? appName : "") + " " + exePath + "\n";
    header += std::string("AppVersion: ") + (appVersion ? appVersion : "") + " " + exeTime + "\n";
    header += std::string("UserName: ") + (userName ? userName : "") + "\n";
    header += "Date: " + date + "\n";
    header += exceptionLine(code, pointers ? pointers->ExceptionRecord : nullptr) + "\n";

    const std::string prefix = pathPrefix ? pathPrefix : "";
    makeParentFolders(prefix);

    // Claim a trace name that no earlier crash has taken.
    std::string suffix;
    std::string tracePath;
    for (int n = 0; n < 1000; ++n) {
        suffix = n == 0 ? std::string() : std::string("_").append(std::to_string(n));
        tracePath = prefix + "_trace_" + date + suffix + ".txt";
        const int fd = ::open(tracePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno != EEXIST) {
            tracePath.clear();
            break;
        }
        tracePath.clear();
    }

    if (!tracePath.empty()) {
        copyFile("VqLogFile.txt", prefix + "_log_" + date + suffix + ".txt");
    }

    if (tracePath.empty()) {
        return std::string();
    }
    StackWalker walker(OptionsAll);
    if (!walker.setOutputFile(tracePath, header)) {
        return std::string();
    }
    walker.ShowCallstack(pointers ? pointers->ContextRecord : nullptr);

    const int last = ::open("last_exception.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (last >= 0) {
        writeAll(last, tracePath.data(), tracePath.size());
        ::close(last);
    }
    return tracePath;
}
