/*
 * Carries out Windows file calls on Linux files, turning names, access modes, times and errno
 * values into their counterparts. A name goes through refusesName and then resolvePath, which
 * finds the on-disk spelling without regard to case by way of two caches, one of folder listings
 * and one of resolved folder paths. Calls that create, remove or rename entries drop the listings
 * they change. Open files and searches are shared objects behind handles. Tests can script
 * failures and a disk budget, both kept under one mutex and consulted by the calls.
 */
#include <windows.h>
#include <platform_settings.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// FILETIME counts from 1601, Unix time from 1970: 369 years of 100 ns steps.
constexpr ULONGLONG kFileTimeUnixEpoch = 116444736000000000ull;
constexpr int64_t kFileTimeTicksPerSecond = 10000000;
// Windows takes no FILETIME with the top bit set.
constexpr ULONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

// Folds A to Z and leaves other bytes alone, so the result does not depend on the locale and the
// bytes of a UTF-8 letter outside ASCII compare exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// The general mapping. Callers that need a finer answer change it themselves: CreateFileA reports
// EEXIST as ERROR_FILE_EXISTS, and CreateDirectoryA reports ENOENT as a missing path rather than a
// missing file.
DWORD errorFromErrno(int error) {
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EIO: return ERROR_READ_FAULT;
    case ENXIO: return ERROR_ACCESS_DENIED;  // a FIFO opened for writing without a reader
    default: return ERROR_ACCESS_DENIED;
    }
}

// Has to follow the failed call directly, since another library call in between may overwrite
// errno.
void setErrorFromErrno() { SetLastError(errorFromErrno(errno)); }

// Through seconds, not nanoseconds: 64 bits of nanoseconds end in 2262, and a
// file may carry any time. Times before 1601 give 0, beyond the last FILETIME
// the last one.
ULONGLONG fileTimeOf(const struct timespec& t) {
    int64_t ticks = 0;
    // Seconds become ticks, the nanoseconds add whole ticks, and the epoch shifts the sum to 1601.
    // One second and 500 ns after 1970 gives 116444736000000000 + 10000000 + 5 =
    // 116444736010000005.
    if (__builtin_mul_overflow(static_cast<int64_t>(t.tv_sec), kFileTimeTicksPerSecond, &ticks) ||
        __builtin_add_overflow(ticks, static_cast<int64_t>(t.tv_nsec / 100), &ticks) ||
        __builtin_add_overflow(ticks, static_cast<int64_t>(kFileTimeUnixEpoch), &ticks)) {
        // On overflow the sign of the seconds tells which end was passed.
        return t.tv_sec < 0 ? 0 : kMaxFileTime;
    }
    return ticks < 0 ? 0 : static_cast<ULONGLONG>(ticks);
}

// The Unix time of a FILETIME; false for a value Windows refuses.
bool timespecOf(ULONGLONG fileTime, struct timespec& out) {
    if (fileTime > kMaxFileTime) return false;
    // Both below 2^63, so the difference cannot overflow.
    const int64_t relative = static_cast<int64_t>(fileTime) - static_cast<int64_t>(kFileTimeUnixEpoch);
    int64_t seconds = relative / kFileTimeTicksPerSecond;
    int64_t rest = relative % kFileTimeTicksPerSecond;
    // Division rounds toward zero, but tv_nsec must not be negative, so one second is borrowed.
    // One tick before 1970 is 0 seconds and -1 ticks, which becomes -1 seconds and 9999999 ticks,
    // or 999999900 ns.
    if (rest < 0) {
        rest += kFileTimeTicksPerSecond;
        --seconds;
    }
    out.tv_sec = static_cast<time_t>(seconds);
    out.tv_nsec = static_cast<long>(rest * 100);
    return true;
}

// Splits the value into two 32-bit halves, which fromFileTime joins again. The start of 1970,
// 0x019DB1DED53E8000, gives high 0x019DB1DE and low 0xD53E8000.
FILETIME toFileTime(ULONGLONG value) {
    FILETIME out;
    out.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    out.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return out;
}

ULONGLONG fromFileTime(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Read-only follows the owner's write bit alone, not what the running process may do. Other kinds
// of entry are reported as archive files, so the result is never zero.
DWORD attributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        DWORD attributes = FILE_ATTRIBUTE_DIRECTORY;
        if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
        return attributes;
    }
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

// Directory listings keyed by Linux folder path, used only when a component
// is not found with the caller's spelling. A listing is trusted while the
// folder's change time is unchanged; the stand-in's own changes drop it.
class DirectoryCache {
public:
    // When this many listings are held and another is needed, the whole map is emptied rather than
    // one entry chosen for removal.
    static constexpr size_t kMaxFolders = 64;

    enum Lookup { FOUND, NO_SUCH_NAME, NO_SUCH_FOLDER };

    // The on-disk name in `folder` equal to `name` (exactly, or else without
    // regard to case).
    // Without validate a listing already held is trusted as it is; the caller
    // then checks its answer on disk and asks again with validate.
    Lookup findName(const std::string& folder, const std::string& name, std::string& found, bool validate = true) {
        // The quick way in costs no system call. A folder without a listing falls through to the
        // full check, so the answer still rests on a listing that was read.
        if (!validate) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = folders_.find(folder);
            if (it != folders_.end()) return lookup(it->second, name, found);
        }
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return NO_SUCH_FOLDER;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = folders_.find(folder);
        // Besides both times the inode is compared, which notices a different folder that has been
        // moved to the same path.
        if (it == folders_.end() || it->second.mtime.tv_sec != st.st_mtim.tv_sec ||
            it->second.mtime.tv_nsec != st.st_mtim.tv_nsec || it->second.ctime.tv_sec != st.st_ctim.tv_sec ||
            it->second.ctime.tv_nsec != st.st_ctim.tv_nsec || it->second.inode != st.st_ino) {
            if (folders_.size() >= kMaxFolders) folders_.clear();
            Listing listing;
            // The stamps come from the stat made before the folder is read. An entry added during
            // the reading gives the folder newer times, so the next validated lookup reads it
            // again.
            listing.mtime = st.st_mtim;
            listing.ctime = st.st_ctim;
            listing.inode = st.st_ino;
            // A folder that exists but cannot be read gets an empty listing. Its names then count
            // as not found, the caller's spelling is kept, and an open with the exact name can
            // still succeed.
            if (DIR* dir = ::opendir(folder.c_str())) {
                while (struct dirent* entry = ::readdir(dir)) {
                    std::string entryName(entry->d_name);
                    if (entryName == "." || entryName == "..") continue;
                    // On a clash of spellings the first one listed wins, as a
                    // case-insensitive file system could hold only one.
                    listing.names.emplace(lowerAscii(entryName), entryName);
                    listing.exact.insert(entryName);
                }
                ::closedir(dir);
            }
            it = folders_.insert_or_assign(folder, std::move(listing)).first;
        }
        return lookup(it->second, name, found);
    }

    // Validated lookup for callers that need no reason for a miss: a missing name and a missing
    // folder both give an empty string.
    std::string findName(const std::string& folder, const std::string& name) {
        std::string found;
        return findName(folder, name, found) == FOUND ? found : std::string();
    }

    // To be called after the program itself changes a folder, since an unvalidated lookup would
    // otherwise go on answering from the old listing. The key is the path without a trailing '/',
    // as parentFolder and the lookups form it.
    void forget(const std::string& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_.erase(folder);
    }

private:
    struct Listing {
        struct timespec mtime {};
        struct timespec ctime {};
        ino_t inode = 0;
        // Lower-cased name to on-disk name.
        std::unordered_map<std::string, std::string> names;
        // On-disk names as they are, needed because names keeps one spelling where several differ
        // only in case.
        std::unordered_set<std::string> exact;
    };
    static Lookup lookup(const Listing& listing, const std::string& name, std::string& found) {
        // The exact spelling comes first, so with both "Data" and "data" on disk each can still be
        // reached. "DATA" gets whichever of them was listed first.
        if (listing.exact.count(name) != 0) {
            found = name;
            return FOUND;
        }
        auto match = listing.names.find(lowerAscii(name));
        if (match == listing.names.end()) return NO_SUCH_NAME;
        found = match->second;
        return FOUND;
    }
    std::mutex mutex_;
    std::unordered_map<std::string, Listing> folders_;
};

// Not destroyed, so file calls made during program exit still find it.
DirectoryCache& directoryCache() {
    static DirectoryCache* cache = new DirectoryCache();
    return *cache;
}

// The folder that holds a path's last component, in the form the listings are keyed by: "/a/b/"
// gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string parentFolder(const std::string& linuxPath) {
    std::string path(linuxPath);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void forgetParent(const std::string& linuxPath) { directoryCache().forget(parentFolder(linuxPath)); }

// Test-scripted failures and the disk budget.
struct FailureRule {
    platform::FileOperation operation;
    // Matched as a plain, case-sensitive substring of the paths given to scriptedFailure.
    std::string pathPart;
    DWORD error;
    // How many more calls fail. A negative count does not run down and lasts until
    // clearFileFailures.
    int count;
};

// Guards the rules and the budget below.
std::mutex g_faultMutex;
std::vector<FailureRule> g_failures;
// Lets every file call skip the lock while no failure is scripted.
std::atomic<size_t> g_failureRules{0};
// Set once the budget has been decided, by the environment or by setDiskSpaceBudget, so the
// environment cannot replace a budget set in code.
bool g_budgetLoaded = false;
// The bytes that may still be written; a negative value means no limit.
int64_t g_budget = -1;

// Call it with g_faultMutex held. The setting is read once, and text that is not entirely a number
// means no limit.
void loadBudgetSetting() {
    if (g_budgetLoaded) return;
    g_budgetLoaded = true;
    std::string text = platform::setting("DISK_FREE_BYTES");
    int64_t value = -1;
    if (!text.empty()) {
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) value = -1;
    }
    g_budget = value;
}

// True (and the last error set) when a scripted failure applies to this call.
bool scriptedFailure(platform::FileOperation operation, const std::string& path,
                     const std::string& otherPath = std::string()) {
    // Pairs with the release stores made where rules are added or removed.
    if (g_failureRules.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    for (auto it = g_failures.begin(); it != g_failures.end(); ++it) {
        if (it->operation != operation) continue;
        // Some callers pass the resolved path and the name they were given, so a rule may be
        // written in either spelling; a move passes its source and its destination.
        if (path.find(it->pathPart) == std::string::npos &&
            (otherPath.empty() || otherPath.find(it->pathPart) == std::string::npos)) {
            continue;
        }
        // Copied first, as the rule may be erased below. Rules are tried in the order they were
        // added, and one with a count of 2 fails two matching calls and then disappears.
        DWORD error = it->error;
        if (it->count > 0 && --it->count == 0) {
            g_failures.erase(it);
            g_failureRules.store(g_failures.size(), std::memory_order_release);
        }
        SetLastError(error);
        return true;
    }
    return false;
}

// Owns the descriptor of an open file. The calls hold a shared pointer while they work, so the
// descriptor stays open until the last of them has let go of it.
class FileObject : public platform::KernelObject {
public:
    FileObject(int fd, DWORD access, std::string path, int64_t sizeAtOpen)
        : fd_(fd), access_(access), path_(std::move(path)), size_at_open_(sizeAtOpen) {}
    ~FileObject() override { ::close(fd_); }
    int fd() const { return fd_; }
    // Judged by the access the caller asked for, not by the mode of the descriptor, which
    // CreateFileA may have opened more widely in order to truncate.
    bool canRead() const { return (access_ & (GENERIC_READ | GENERIC_ALL)) != 0; }
    bool canWrite() const { return (access_ & (GENERIC_WRITE | GENERIC_ALL)) != 0; }
    const std::string& path() const { return path_; }
    int64_t sizeAtOpen() const { return size_at_open_; }

private:
    int fd_;
    DWORD access_;
    std::string path_;
    int64_t size_at_open_;
};

// A search's results, gathered in full by FindFirstFileA. FindNextFileA walks them by index, so
// files that appear or vanish meanwhile do not disturb it.
class FindObject : public platform::KernelObject {
public:
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

// The shared pointer keeps the file alive for as long as the caller holds it, whatever becomes of
// the handle.
std::shared_ptr<FileObject> fileOf(HANDLE handle) {
    auto file = platform::lookupHandleAs<FileObject>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// The file a ReadFile or WriteFile call transfers to or from: an open file
// with the access the operation needs, a buffer when bytes are asked for, and
// no scripted failure. Null, with the last error set, when the call fails.
std::shared_ptr<FileObject> transferFile(HANDLE handle, const void* buffer, DWORD count,
                                         platform::FileOperation operation) {
    auto file = fileOf(handle);
    if (!file) return nullptr;
    const bool permitted = operation == platform::FileOperation::Read ? file->canRead() : file->canWrite();
    if (!permitted) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A null buffer is accepted when no bytes are asked for.
    if (count > 0 && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (scriptedFailure(operation, file->path())) return nullptr;
    return file;
}

// Windows wildcards: '*' any run, '?' one character, without regard to case;
// "*.*" also matches names without a dot.
bool wildcardMatch(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char* star = nullptr;
    const char* resume = nullptr;
    // Without recursion: at a mismatch the pattern goes back to just after the latest '*', which
    // then takes one more character. With "*.xml" and "a.b.xml", the first '.' fits but 'x' meets
    // 'b', so the star grows until the last ".xml" fits.
    while (*name) {
        if (*pattern == '?' || (*pattern != '*' && lowerAscii(*pattern) == lowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up; what is left of the pattern may have been stars only.
    return *pattern == '\0';
}

void fillFindData(WIN32_FIND_DATAA& data, const std::string& name, const struct stat& st) {
    // Zeroing first ends the name with a NUL, since at most MAX_PATH - 1 bytes are copied into it,
    // and leaves a folder's size at 0.
    std::memset(&data, 0, sizeof(data));
    data.dwFileAttributes = attributesOf(st);
    data.ftCreationTime = toFileTime(fileTimeOf(st.st_mtim));
    data.ftLastAccessTime = toFileTime(fileTimeOf(st.st_atim));
    data.ftLastWriteTime = toFileTime(fileTimeOf(st.st_mtim));
    if (!S_ISDIR(st.st_mode)) {
        // A file of 5 GiB, 0x140000000 bytes, gives high 1 and low 0x40000000.
        uint64_t size = static_cast<uint64_t>(st.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    }
    std::strncpy(data.cFileName, name.c_str(), MAX_PATH - 1);
}

// Windows takes a colon only after a drive letter: "pmedia:/x", the path of a storage prefix nobody mapped, is no
// name there, and here it would quietly make a folder called "pmedia:" beside the program.
bool refusesName(LPCSTR name) {
    for (const char* c = name; *c; ++c) {
        if (*c != ':') continue;
        // The colon must be the second character, after a letter: "C:/x" passes, while "1:/x" and
        // the second colon of "C:/a:b" are refused. The cast matters because isalpha is undefined
        // for negative values.
        const bool driveLetter = c == name + 1 && std::isalpha(static_cast<unsigned char>(name[0]));
        if (!driveLetter) {
            SetLastError(ERROR_INVALID_NAME);
            return true;
        }
    }
    return false;
}

// Resolves the name, fills in the status and leaves the last error set when it returns false; on
// success the caller sets it. stat follows links, so a link to nothing counts as missing.
bool statResolved(LPCSTR fileName, std::string& resolved, struct stat& st) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // What cannot be opened does not exist either, so existence, attributes and reads answer alike.
    if (refusesName(fileName)) return false;
    resolved = platform::resolveFilePath(fileName);
    if (::stat(resolved.c_str(), &st) != 0) {
        setErrorFromErrno();
        return false;
    }
    return true;
}

// As statResolved, and a folder or device named is refused as access denied.
bool statRegularFile(LPCSTR fileName, std::string& resolved, struct stat& st) {
    if (!statResolved(fileName, resolved, st)) return false;
    // ReplaceFileA depends on this for both of its files, whose mode it copies and which it
    // renames.
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// The open file's status; false, with the error set, for a handle of no file or a failed call.
bool statOf(HANDLE handle, struct stat& st) {
    auto file = fileOf(handle);
    if (!file) return false;
    if (::fstat(file->fd(), &st) != 0) {
        setErrorFromErrno();
        return false;
    }
    return true;
}

// Lexical form of a full path: '/' separators, "." and ".." folded.
std::string fullPathOf(const std::string& path) {
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    // A relative path is put behind the current folder.
    if (text.empty() || text[0] != '/') {
        std::vector<char> cwd(4096);
        if (!::getcwd(cwd.data(), cwd.size())) return std::string();
        text = std::string(cwd.data()) + "/" + text;
    }
    bool trailing = text.size() > 1 && text.back() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        // A ".." at the root has nothing to remove and is dropped, as "/../a" gives "/a". Folding
        // works on the text alone: the disk is not asked about links, spelling or existence. From
        // /game, "data/../cfg/./a.xml" gives "/game/cfg/a.xml".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    if (out.empty()) return "/";
    if (trailing) out += "/";
    return out;
}

// Folder paths as asked for, mapped to their on-disk spelling, so that a
// path's folders are matched once and then only its last component.
class FolderCache {
public:
    // As in DirectoryCache, a full map is emptied as a whole.
    static constexpr size_t kMaxFolders = 1024;
    // The answer is not checked on disk here. If the folder has gone, a validated joinLeaf
    // notices, and resolvePath forgets the entry and walks the path again.
    bool find(const std::string& asked, std::string& resolved) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = folders_.find(asked);
        if (it == folders_.end()) return false;
        resolved = it->second;
        return true;
    }
    void store(const std::string& asked, const std::string& resolved) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (folders_.size() >= kMaxFolders) folders_.clear();
        folders_[asked] = resolved;
    }
    void forget(const std::string& asked) {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_.erase(asked);
    }
    // Used after a folder is moved or removed: it may be a middle component of many cached paths,
    // or be cached under several spellings, so single entries cannot be picked out.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_.clear();
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> folders_;
};

// Kept until the process ends, like the directory cache.
FolderCache& folderCache() {
    static FolderCache* cache = new FolderCache();
    return *cache;
}

// Resolves every component of a '/'-separated path without a trailing '/'.
// allExist turns false at the first component that is not on disk; from
// there on the caller's spelling is kept.
std::string walkPath(const std::string& text, bool& allExist) {
    allExist = true;
    bool absolute = !text.empty() && text[0] == '/';
    std::string current = absolute ? "/" : "";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::string name = part;
        // "." and ".." go through unchanged for the kernel to interpret, and after the first
        // missing component nothing more is looked up.
        if (allExist && part != "." && part != "..") {
            std::string candidate = current + part;
            struct stat st;
            // The given spelling is tried first, which saves reading the folder when it is right.
            // lstat also accepts a link whose target is missing, since the name itself exists.
            if (::lstat(candidate.c_str(), &st) != 0) {
                std::string folder = current.empty() ? "." : current;
                // current ends in '/' after a component, while listings are keyed without it.
                if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
                std::string found = directoryCache().findName(folder, part);
                if (found.empty()) {
                    allExist = false;
                } else {
                    name = found;
                }
            }
        }
        // With "data/textures" on disk, "Data/Textures" goes as follows: "Data" is missing, the
        // listing of "." gives "data", the listing of "data" gives "textures", and current ends as
        // "data/textures/".
        current += name;
        current += '/';
    }
    if (current.empty()) return ".";
    // Drops the '/' added after the last component.
    if (current.size() > 1) current.pop_back();
    return current;
}

// The folder joined to the on-disk spelling of leaf. Empty when the folder
// was expected to exist but has gone, so the caller can look it up afresh.
std::string joinLeaf(const std::string& folder, const std::string& leaf, bool folderShouldExist, bool validate = true) {
    // An empty folder stands for the current one and adds no prefix, and the root already ends in
    // '/'.
    std::string prefix = folder.empty() ? std::string() : (folder == "/" ? folder : folder + "/");
    // The listings leave these two names out, so they are not looked up.
    if (leaf == "." || leaf == "..") return prefix + leaf;
    // One look at the folder's listing answers both the exact and the
    // case-blind question.
    std::string found;
    switch (directoryCache().findName(folder.empty() ? "." : folder, leaf, found, validate)) {
    case DirectoryCache::FOUND: return prefix + found;
    case DirectoryCache::NO_SUCH_FOLDER:
        // The empty result asks resolvePath to walk the folder again. It cannot be mistaken for a
        // path, as the other returns include the leaf.
        if (folderShouldExist) return std::string();
        break;
    case DirectoryCache::NO_SUCH_NAME: break;
    }
    // An unknown name keeps the caller's spelling, which is what a new file or folder will be
    // called.
    return prefix + leaf;
}

// Paths resolved for an open that checks its answer on disk may trust a
// folder listing without looking at the folder again.
std::string resolvePath(const std::string& path, bool validate);

}  // namespace

namespace platform {

// The validated form, for callers that go on to create, move or report on what the path names.
std::string resolveFilePath(const std::string& path) { return resolvePath(path, true); }

}  // namespace platform

namespace {
std::string resolvePath(const std::string& path, bool validate) {
    if (path.empty()) return path;
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    // Remembered and put back at the end, so that "file/" still fails on disk when it names a
    // regular file.
    bool trailing = text.size() > 1 && text.back() == '/';
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text == "/") return text;

    // "Data/x.txt" splits into "Data" and "x.txt", "/x" into "/" and "x", and a bare "x" has an
    // empty parent.
    size_t split = text.rfind('/');
    std::string leaf = split == std::string::npos ? text : text.substr(split + 1);
    std::string parent = split == std::string::npos ? std::string() : (split == 0 ? "/" : text.substr(0, split));
    bool parentFromCache = false;
    std::string resolvedParent;
    bool parentExists = true;
    if (!parent.empty()) {
        parentFromCache = folderCache().find(parent, resolvedParent);
        if (!parentFromCache) {
            resolvedParent = walkPath(parent, parentExists);
            // A path with a missing folder is not cached, because that folder may yet be created
            // under another spelling.
            if (parentExists) folderCache().store(parent, resolvedParent);
        }
    }
    // Only a parent taken from the cache can be out of date, so only then may joinLeaf answer with
    // the empty string.
    std::string resolved = joinLeaf(resolvedParent, leaf, parentExists && parentFromCache, validate);
    if (resolved.empty()) {
        // The cached folder is gone or was renamed: look it up afresh once.
        folderCache().forget(parent);
        resolvedParent = walkPath(parent, parentExists);
        if (parentExists) folderCache().store(parent, resolvedParent);
        // Passing false lets this second attempt end with a usable path even when the folder
        // really is gone.
        resolved = joinLeaf(resolvedParent, leaf, false);
    }
    if (trailing && resolved != "/") resolved += '/';
    return resolved;
}
}  // namespace

namespace platform {

void setDiskSpaceBudget(int64_t bytes) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    // Marks the budget as decided, so the environment is not read afterwards.
    g_budgetLoaded = true;
    g_budget = bytes < 0 ? -1 : bytes;
}

int64_t diskSpaceBudget() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    loadBudgetSetting();
    return g_budget;
}

void injectFileFailure(FileOperation operation, const std::string& pathPart, DWORD error, int count) {
    // A count of 0 asks for no failures; stored, it would act as an unlimited rule, since only
    // positive counts run down.
    if (count == 0) return;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_failures.push_back(FailureRule{operation, pathPart, error, count});
    // Updated under the lock, after the rule is in place, so a call that sees the new count finds
    // the rule once it has the mutex.
    g_failureRules.store(g_failures.size(), std::memory_order_release);
}

void clearFileFailures() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_failures.clear();
    g_failureRules.store(0, std::memory_order_release);
}

ULONGLONG fileTimeFromUnixNanoseconds(int64_t nanoseconds) {
    // The division comes first, which keeps the sum within 64 bits for the whole input range. One
    // second, 1000000000 ns, gives 116444736010000000.
    int64_t ticks = nanoseconds / 100 + static_cast<int64_t>(kFileTimeUnixEpoch);
    return ticks < 0 ? 0 : static_cast<ULONGLONG>(ticks);
}

bool unixNanosecondsFromFileTime(ULONGLONG fileTime, int64_t& nanoseconds) {
    int64_t result = 0;
    // Nanoseconds in 64 bits end in 2262, so a valid FILETIME beyond that is refused and the
    // output is left as it was.
    if (fileTime > kMaxFileTime ||
        __builtin_mul_overflow(static_cast<int64_t>(fileTime) - static_cast<int64_t>(kFileTimeUnixEpoch), 100,
                               &result)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    nanoseconds = result;
    return true;
}

}  // namespace platform

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (refusesName(fileName)) return INVALID_HANDLE_VALUE;
    // An open that creates nothing finds out at once whether the name was
    // right, so it may trust the cached listings and look again on a miss.
    bool createsFile =
        creationDisposition == CREATE_NEW || creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    // A creating open cannot rely on a miss to reveal an outdated listing: with the wrong spelling
    // it would succeed and leave a second file beside the real one.
    std::string path = resolvePath(fileName, createsFile);
    if (scriptedFailure(platform::FileOperation::Open, path, fileName)) return INVALID_HANDLE_VALUE;

    // Only the generic access bits count; a request with none of them opens the file read-only.
    bool read = (desiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool write = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    // Without blocking: opening a FIFO waits for its other end, which would
    // hang the caller; only regular files are taken (below).
    int flags = O_CLOEXEC | O_NONBLOCK;
    bool truncate = false;
    switch (creationDisposition) {
    // O_EXCL makes the test for an existing file and its creation one step, so two callers cannot
    // both create it.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
        flags |= O_CREAT;
        truncate = true;
        break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        truncate = true;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (truncate) flags |= O_TRUNC;
    if (read && write) {
        flags |= O_RDWR;
    } else if (write || truncate) {
        // Truncating needs a writable descriptor even when the caller asked only to read, hence
        // O_RDWR there. WriteFile still refuses such a handle, as it goes by the access asked for.
        flags |= write ? O_WRONLY : O_RDWR;
    } else {
        flags |= O_RDONLY;
    }

    // Only a creating open needs to know beforehand whether the file was there.
    bool creates = (flags & O_CREAT) != 0;
    struct stat before;
    // Looked at before the open, which would otherwise create the file and make the question
    // pointless. It also turns a folder or device away before it is opened.
    bool existed = creates && ::stat(path.c_str(), &before) == 0;
    if (existed && !S_ISREG(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    // A trusted listing may have given an old spelling. The name is resolved again with
    // validation, and a second open is made only if that gives a different path.
    if (fd < 0 && errno == ENOENT && !creates) {
        std::string checked = resolvePath(fileName, true);
        if (checked != path) {
            path = checked;
            fd = ::open(path.c_str(), flags, 0666);
        }
    }
    if (fd < 0) {
        // Saved because the access call below may change errno.
        int error = errno;
        if (error == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
        } else if (error == ENOENT && ::access(parentFolder(path).c_str(), F_OK) != 0) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            SetLastError(errorFromErrno(error));
        }
        return INVALID_HANDLE_VALUE;
    }
    // A folder, FIFO, device or socket is no file, whatever took its place
    // since the stat above; Windows answers a folder so, and the same here.
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        // If the open made a new entry, the parent's listing no longer matches the disk.
        if (creates && !existed) forgetParent(path);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The non-blocking flag stays: on a regular file, the only kind taken,
    // reads and writes wait for the disk whatever it says, so clearing it
    // would cost a call on every open for nothing.
    if (!creates) {
        // An open without O_CREAT succeeds only on a file that was already there.
        existed = true;
    } else if (!existed) {
        forgetParent(path);
    }
    // From here the FileObject owns the descriptor. The size is the one after truncation, so it is
    // 0 for CREATE_ALWAYS.
    HANDLE handle = platform::registerHandle(
        std::make_shared<FileObject>(fd, desiredAccess, path, static_cast<int64_t>(opened.st_size)));
    // Windows reports an existing file that was opened or overwritten anyway.
    bool reportsExisting = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    // The call has succeeded in both cases; callers can read ERROR_ALREADY_EXISTS to learn that no
    // new file was made.
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED) {
    // Cleared first, so a refused call reports no bytes.
    if (bytesRead) *bytesRead = 0;
    auto file = transferFile(handle, buffer, bytesToRead, platform::FileOperation::Read);
    if (!file) return FALSE;
    DWORD done = 0;
    char* out = static_cast<char*>(buffer);
    while (done < bytesToRead) {
        // One read may return less than asked, so the loop goes on until the count is reached or
        // the file ends.
        ssize_t n = ::read(file->fd(), out + done, bytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            setErrorFromErrno();
            if (bytesRead) *bytesRead = done;
            return FALSE;
        }
        // The end of the file is no error: reading 4096 bytes from a 100-byte file returns TRUE
        // with 100, and the next call TRUE with 0.
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED) {
    if (bytesWritten) *bytesWritten = 0;
    auto file = transferFile(handle, buffer, bytesToWrite, platform::FileOperation::Write);
    if (!file) return FALSE;
    DWORD allowed = bytesToWrite;
    bool full = false;
    {
        // The bytes are taken off the budget before they are written and under the lock, so two
        // threads cannot spend the same ones. With 100 left, a write of 150 puts 100 in the file,
        // reports 100 and fails with ERROR_DISK_FULL.
        std::lock_guard<std::mutex> lock(g_faultMutex);
        loadBudgetSetting();
        if (g_budget >= 0) {
            if (static_cast<int64_t>(bytesToWrite) > g_budget) {
                allowed = static_cast<DWORD>(g_budget);
                full = true;
            }
            // The budget counts bytes written rather than space in use: overwriting costs as much
            // as appending, and DeleteFileA gives nothing back.
            g_budget -= allowed;
        }
    }
    DWORD done = 0;
    const char* in = static_cast<const char*>(buffer);
    while (done < allowed) {
        ssize_t n = ::write(file->fd(), in + done, allowed - done);
        if (n < 0) {
            // Interrupted by a signal before anything was written, so the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            setErrorFromErrno();
            if (bytesWritten) *bytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = done;
    if (full) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod) {
    auto file = fileOf(handle);
    if (!file) return FALSE;
    // Chooses the base position; the final seek is made from the start of the file with the
    // computed target.
    int whence;
    switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    off_t current = ::lseek(file->fd(), 0, SEEK_CUR);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = current;
    } else if (whence == SEEK_END) {
        struct stat st;
        if (::fstat(file->fd(), &st) != 0) {
            setErrorFromErrno();
            return FALSE;
        }
        base = st.st_size;
    }
    int64_t target = 0;
    // The target is computed here rather than by lseek, so that a sum beyond 64 bits and a
    // position before the start give different errors. At position 10, a distance of -20 makes
    // -10: ERROR_NEGATIVE_SEEK, and the position stays at 10.
    if (__builtin_add_overflow(static_cast<int64_t>(base), distance.QuadPart, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    // A target past the end is accepted and does not lengthen the file by itself.
    off_t position = ::lseek(file->fd(), static_cast<off_t>(target), SEEK_SET);
    if (position < 0) {
        setErrorFromErrno();
        return FALSE;
    }
    if (newPosition) newPosition->QuadPart = position;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod) {
    LARGE_INTEGER distance;
    if (distanceHigh) {
        // With a high part the two halves form one signed 64-bit number, so the low half must not
        // be sign-extended: high -1 and low -5 give -5, while high 0 and low -1 give 4294967295.
        // Without a high part the low one is signed by itself.
        distance.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                  static_cast<DWORD>(distanceLow));
    } else {
        distance.QuadPart = distanceLow;
    }
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle, distance, &position, moveMethod)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh) *distanceHigh = static_cast<LONG>(position.QuadPart >> 32);
    // A position of 4 GiB or more does not fit the result without the high part.
    if (!distanceHigh && position.QuadPart > 0xFFFFFFFFll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // A position whose low half is 0xFFFFFFFF looks just like INVALID_SET_FILE_POINTER, so callers
    // tell the two apart by this cleared error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position.QuadPart & 0xFFFFFFFFu);
}

namespace platform {

bool fileSizeAtOpen(HANDLE handle, int64_t& size) {
    auto file = platform::lookupHandleAs<FileObject>(handle);
    // Refused for a handle that can write, as the size may have changed through it since. The last
    // error is left alone, unlike with fileOf.
    if (!file || file->canWrite()) return false;
    size = file->sizeAtOpen();
    return true;
}

}  // namespace platform

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* fileSize) {
    struct stat st;
    // Asks the descriptor rather than the path, so the size is current and is still found after
    // the file has been renamed.
    if (!statOf(handle, st)) return FALSE;
    if (fileSize) fileSize->QuadPart = st.st_size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD fileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
    if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
    // A low half equal to INVALID_FILE_SIZE is possible for a large file, so success has to show
    // in the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE handle) {
    auto file = fileOf(handle);
    if (!file) return FALSE;
    if (!file->canWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The file is cut or grown to the current position: of 100 bytes, position 40 keeps 40, and
    // position 200 adds 100 zero bytes.
    off_t position = ::lseek(file->fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd(), position) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto file = fileOf(handle);
    if (!file) return FALSE;
    if (!file->canWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (scriptedFailure(platform::FileOperation::Flush, file->path())) return FALSE;
    // Waits for the data and what is needed to read it back, such as the size; the file's times
    // may reach the disk later.
    if (::fdatasync(file->fd()) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime) {
    struct stat st;
    if (!statOf(handle, st)) return FALSE;
    // Linux keeps no creation time in stat; the write time is the nearest.
    if (creationTime) *creationTime = toFileTime(fileTimeOf(st.st_mtim));
    if (lastAccessTime) *lastAccessTime = toFileTime(fileTimeOf(st.st_atim));
    if (lastWriteTime) *lastWriteTime = toFileTime(fileTimeOf(st.st_mtim));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* lastAccessTime, const FILETIME* lastWriteTime) {
    auto file = fileOf(handle);
    if (!file) return FALSE;
    struct timespec times[2];
    // UTIME_OMIT keeps a time as it is, which is what a null pointer asks for. timespecOf
    // overwrites the mark for a time that is given; the creation time is not used.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    const FILETIME* given[2] = {lastAccessTime, lastWriteTime};
    for (int i = 0; i < 2; ++i) {
        if (!given[i]) continue;
        // Both values are converted before futimens runs, so a refused one leaves both times
        // unchanged.
        if (!timespecOf(fromFileTime(*given[i]), times[i])) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (::futimens(file->fd(), times) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
    std::string path;
    struct stat st;
    if (!statResolved(fileName, path, st)) return FALSE;
    // unlink is for files; a folder has to go through RemoveDirectoryA.
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Comes after the lookup, so a missing file is reported as missing even when a rule matches
    // its name.
    if (scriptedFailure(platform::FileOperation::Delete, path, fileName)) return FALSE;
    if (::unlink(path.c_str()) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    forgetParent(path);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    std::string from;
    struct stat st;
    if (!statResolved(existingFileName, from, st)) return FALSE;
    if (!newFileName || !*newFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (refusesName(newFileName)) return FALSE;
    // Resolved without regard to case, so moving onto "Save.dat" meets an existing "save.dat"
    // instead of putting a second file beside it.
    std::string to = platform::resolveFilePath(newFileName);
    if (scriptedFailure(platform::FileOperation::Move, from, to)) return FALSE;
    struct stat target;
    if (::stat(to.c_str(), &target) == 0) {
        // Device and inode together identify a file, so moving a file onto itself under another
        // spelling needs no replace flag.
        bool sameFile = target.st_dev == st.st_dev && target.st_ino == st.st_ino;
        if (!sameFile && (flags & MOVEFILE_REPLACE_EXISTING) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // An existing folder is not replaced, even with the flag set.
        if (!sameFile && S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        int error = errno;
        // rename cannot cross file systems, and there is no fallback that copies, so the caller
        // gets an error of its own for this case.
        SetLastError(error == EXDEV ? ERROR_NOT_SAME_DEVICE : errorFromErrno(error));
        return FALSE;
    }
    forgetParent(from);
    forgetParent(to);
    // Paths inside a moved folder may be cached at any depth below it, so its listing is dropped
    // and the folder paths are cleared.
    if (S_ISDIR(st.st_mode)) {
        directoryCache().forget(from);
        folderCache().clear();
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ReplaceFileA(LPCSTR replacedFileName, LPCSTR replacementFileName, LPCSTR backupFileName, DWORD replaceFlags,
                  LPVOID, LPVOID) {
    // No backup is made, so a request for one is refused before a file is touched.
    if (backupFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string replaced;
    struct stat kept;
    if (!statRegularFile(replacedFileName, replaced, kept)) return FALSE;
    std::string replacement;
    struct stat incoming;
    if (!statRegularFile(replacementFileName, replacement, incoming)) return FALSE;
    // Scripted as a Move, and checked before the mode is changed, so a scripted failure leaves
    // both files as they were.
    if (scriptedFailure(platform::FileOperation::Move, replacement, replaced)) return FALSE;
    // The replaced file's mode and owner go over to its successor; an owner
    // the process may not give stays as it is.
    if (::chmod(replacement.c_str(), kept.st_mode & 07777) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    // The common case of equal owner and group saves the call. Changing the owner usually needs
    // privileges, and a refusal does not stop the replacement.
    if (incoming.st_uid != kept.st_uid || incoming.st_gid != kept.st_gid) {
        if (::chown(replacement.c_str(), kept.st_uid, kept.st_gid) != 0) {
            // Not allowed for another owner: the group alone may still be.
            (void)::chown(replacement.c_str(), static_cast<uid_t>(-1), kept.st_gid);
        }
    }
    // rename swaps the name in one step, so another process opening it finds either the old file
    // or the new one.
    if (::rename(replacement.c_str(), replaced.c_str()) != 0) {
        int error = errno;
        SetLastError(error == EXDEV ? ERROR_UNABLE_TO_MOVE_REPLACEMENT : errorFromErrno(error));
        return FALSE;
    }
    forgetParent(replacement);
    forgetParent(replaced);
    // Flushes the folder entry so that the new name survives a power loss. The result is not
    // checked, and the file's contents are not flushed here; FlushFileBuffers does that
    // beforehand.
    if (replaceFlags & REPLACEFILE_WRITE_THROUGH) {
        int folder = ::open(parentFolder(replaced).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFinalPathNameByHandleA(HANDLE handle, LPSTR filePath, DWORD size, DWORD) {
    auto file = fileOf(handle);
    if (!file) return 0;
    std::string final;
    std::vector<char> buffer(4096);
    const std::string link = "/proc/self/fd/" + std::to_string(file->fd());
    // The kernel keeps this link up to date when the file is renamed, unlike the path stored at
    // open. readlink adds no NUL, so the returned length marks the end.
    ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    if (length > 0) {
        final.assign(buffer.data(), static_cast<size_t>(length));
    } else if (char* real = ::realpath(file->path().c_str(), nullptr)) {
        // Reached when the link cannot be read; the path stored at open is resolved instead.
        // realpath allocates its result.
        final = real;
        ::free(real);
    } else {
        setErrorFromErrno();
        return 0;
    }
    // The two results count differently: too small a buffer returns the size needed with the NUL,
    // success the length without it. A path of 20 characters and a buffer of 20 give 21.
    if (!filePath || size < final.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<DWORD>(final.size() + 1);
    }
    std::memcpy(filePath, final.c_str(), final.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(final.size());
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    if (!pathName || !*pathName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (refusesName(pathName)) return FALSE;
    std::string path = platform::resolveFilePath(pathName);
    if (scriptedFailure(platform::FileOperation::CreateDirectory, path, pathName)) return FALSE;
    // Makes one level only. ENOENT therefore means that the parent is missing, and a name already
    // taken gives ERROR_ALREADY_EXISTS.
    if (::mkdir(path.c_str(), 0777) != 0) {
        int error = errno;
        SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(error));
        return FALSE;
    }
    // The folder path cache needs no change, as it does not hold paths with missing folders.
    forgetParent(path);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
    std::string path;
    struct stat st;
    if (!statResolved(pathName, path, st)) return FALSE;
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // rmdir takes an empty folder only; otherwise the error is ERROR_DIR_NOT_EMPTY.
    if (::rmdir(path.c_str()) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    forgetParent(path);
    // The folder's own listing goes too, so that a folder made later under this path does not
    // start with the old names.
    directoryCache().forget(path);
    folderCache().clear();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
    std::string path;
    struct stat st;
    if (!statResolved(fileName, path, st)) return INVALID_FILE_ATTRIBUTES;
    SetLastError(ERROR_SUCCESS);
    return attributesOf(st);
}

BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS infoLevel, LPVOID fileInformation) {
    if (infoLevel != GetFileExInfoStandard || !fileInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path;
    struct stat st;
    if (!statResolved(fileName, path, st)) return FALSE;
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(fileInformation);
    WIN32_FIND_DATAA find;
    // Filled by the same routine as the search results, so both describe a file alike; the name is
    // not needed here.
    fillFindData(find, std::string(), st);
    data->dwFileAttributes = find.dwFileAttributes;
    data->ftCreationTime = find.ftCreationTime;
    data->ftLastAccessTime = find.ftLastAccessTime;
    data->ftLastWriteTime = find.ftLastWriteTime;
    data->nFileSizeHigh = find.nFileSizeHigh;
    data->nFileSizeLow = find.nFileSizeLow;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    if (filePart) *filePart = nullptr;
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string full = fullPathOf(fileName);
    if (full.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Too small a buffer gives the size with the NUL, success the length without it. The file need
    // not exist.
    if (!buffer || bufferLength < full.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<DWORD>(full.size() + 1);
    }
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    // Points into the caller's buffer at the last component: "a.xml" within "/game/cfg/a.xml". A
    // path that ends in '/' has none, and the pointer stays null.
    if (filePart && full.back() != '/') *filePart = buffer + full.rfind('/') + 1;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(full.size());
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::vector<char> cwd(4096);
    if (!::getcwd(cwd.data(), cwd.size())) {
        setErrorFromErrno();
        return 0;
    }
    size_t length = std::strlen(cwd.data());
    // For "/game" a buffer of 5 bytes is too small and the answer is 6; with 6 bytes the answer is
    // 5.
    if (!buffer || bufferLength < length + 1) return static_cast<DWORD>(length + 1);
    std::memcpy(buffer, cwd.data(), length + 1);
    return static_cast<DWORD>(length);
}

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    if (!fileName || !*fileName || !findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (refusesName(fileName)) return INVALID_HANDLE_VALUE;
    std::string text(fileName);
    size_t split = text.find_last_of("/\\");
    std::string folder = split == std::string::npos ? std::string(".") : text.substr(0, split + 1);
    std::string pattern = split == std::string::npos ? text : text.substr(split + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string linuxFolder = platform::resolveFilePath(folder);
    DIR* dir = ::opendir(linuxFolder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name(entry->d_name);
        // "." and ".." are matched like other names, so a search for "*" returns them and the
        // caller has to skip them.
        if (!wildcardMatch(pattern.c_str(), name.c_str())) continue;
        std::string full = linuxFolder;
        if (full.back() != '/') full += '/';
        full += name;
        struct stat st;
        // lstat steps in for a link whose target is missing, which is then listed as itself. An
        // entry deleted since readdir fails both calls and is left out.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
        WIN32_FIND_DATAA data;
        fillFindData(data, name, st);
        find->entries.push_back(data);
    }
    ::closedir(dir);
    // A search without a match gives no handle, so a FindObject behind a handle holds at least one
    // entry.
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The order of readdir is the file system's; sort for a stable scan.
    std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
        return lowerAscii(std::string(a.cFileName)) < lowerAscii(std::string(b.cFileName));
    });
    *findData = find->entries[0];
    // The first entry has just been handed out, so FindNextFileA goes on with the second.
    find->next = 1;
    HANDLE handle = platform::registerHandle(find);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData) {
    auto find = platform::lookupHandleAs<FindObject>(findFile);
    if (!find || !findData) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The index stays at the end, so further calls give the same answer.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = find->entries[find->next++];
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    // Checked so that the handle of an open file is refused here rather than closed.
    if (!platform::lookupHandleAs<FindObject>(findFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(findFile);
}

BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes) {
    std::string path = (directoryName && *directoryName) ? platform::resolveFilePath(directoryName) : ".";
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
        return FALSE;
    }
    // f_bavail is what an unprivileged process may use, while f_bfree also counts blocks reserved
    // for the system. Both are in units of f_frsize and are widened before multiplying, so large
    // disks do not overflow 32 bits.
    ULONGLONG available = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize;
    ULONGLONG total = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize;
    ULONGLONG free = static_cast<ULONGLONG>(vfs.f_bfree) * vfs.f_frsize;
    int64_t budget = platform::diskSpaceBudget();
    // A budget lowers the two free figures and leaves the total alone, which keeps the answer in
    // step with WriteFile: with a budget of 1000 and gigabytes free, both figures are 1000.
    if (budget >= 0) {
        available = std::min<ULONGLONG>(available, static_cast<ULONGLONG>(budget));
        free = std::min<ULONGLONG>(free, static_cast<ULONGLONG>(budget));
    }
    if (freeBytesAvailable) freeBytesAvailable->QuadPart = available;
    if (totalBytes) totalBytes->QuadPart = total;
    if (totalFreeBytes) totalFreeBytes->QuadPart = free;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
