/*
 * Turns prefixed paths such as "media:/a.txt" into native paths and runs file actions on the back
 * end that a mapping names. Mappings are tried in the order they were added, then the fallback;
 * visitMappings drives that walk, and its callback decides whether a mapping's answer ends it.
 * Blocking calls do their work at once, while queued reads and writes become jobs whose ids are
 * later passed to fetchReadResult or fetchWriteResult. File hooks are polled: checkFileHooks
 * compares write times and calls the hooks of files that became newer.
 */
#include "Kernel/KernelUtils.h"
#include "FileIO/IOEngine.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>

#include "FileIO/IOJobs.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

// Each prefix ends in ":/", the mark createFoldersFor searches for. The constants alone map
// nothing: a prefix takes effect once a mapping carrying it is added. They are built during static
// initialization, so static initializers in other source files cannot count on them being ready.
const std::string IO_MEDIA_PREFIX = "media:/";
const std::string IO_PMEDIA_PREFIX = "pmedia:/";
const std::string IO_KORVANEMEDIA_PREFIX = "korvanemedia:/";
const std::string IO_USERDATA_PREFIX = "userdata:/";
const std::string IO_DLC_PREFIX = "marketplacecontent:/";
const std::string IO_USERDATA_PLAYER_PREFIX = "player:/";
const std::string IO_CPMEDIA_PREFIX = "cpmedia:/";
const std::string IO_XLIVEMEDIA_PREFIX = "xlivemedia:/";

IOEngine* IOEngine::instance_ = nullptr;

namespace {
bool startsWith(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

// True when the part of a path after its prefix names a place outside the
// mapping's folder: an absolute path, a drive, or ".." below the top. Read in
// place: every open asks this of its path, once per mapping.
bool leavesRoot(std::string_view rest) {
    // Nothing after the prefix means the mapping's folder itself, which is inside.
    if (rest.empty()) return false;
    if (rest[0] == '/' || rest[0] == '\\') return true;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) return true;
    // Depth counts the folders entered below the top. "a/../b" goes 1, 0, 1 and stays inside;
    // "a/../../b" goes 1, 0, -1 and is reported at the second "..", whatever follows it.
    int depth = 0;
    size_t start = 0;
    // The bound includes size() so that a path ending in a slash yields one last empty part; after
    // the final part start becomes size() + 1 and the loop ends.
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view part = rest.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            // Empty parts and "." do not move, so "a//./.." still returns to depth 0. Counting
            // them would let later ".." parts climb out unnoticed.
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

// An empty folder gives the bare name: a slash put before it would turn a relative name into an
// absolute one.
std::string composePath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') return folder + "/" + name;
    return folder + name;
}
}  // namespace

IOEngine::IOEngine() = default;

IOEngine::~IOEngine() {
    // Destroying an engine that is not the current instance leaves the shared pointer alone.
    if (instance_ == this) instance_ = nullptr;
}

IOEngine* IOEngine::createInstance() {
    instance_ = new IOEngine();
    return instance_;
}

void IOEngine::deleteInstance() {
    delete instance_;
    instance_ = nullptr;
}

// The order of these calls is the order of the search, and several mappings may share one prefix.
// With two for "media:/", a file missing from the first is looked for in the second.
void IOEngine::addInterfaceMapping(const IOInterfaceMappingDesc& mapping) { mappings_.push_back(mapping); }

// The fallback serves paths that start with no mapped prefix; its native path is put in front of
// the whole path.
void IOEngine::setFallbackMapping(const IOInterfaceMappingDesc& mapping) { fallback_mapping_ = mapping; }

// Stricter than leavesRoot: a ".." part is refused even where the path would stay inside, as in
// "a/../b", and so is a colon at any position. An empty name passes.
bool IOEngine::isContainedRelativeName(const std::string& name) {
    if (name.empty()) return true;
    if (name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // The whole part is compared, so names such as "a..b" or "..." pass.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool IOEngine::isValidPrefixFileName(const std::string& path) const {
    for (const IOInterfaceMappingDesc& mapping : mappings_) {
        if (startsWith(path, mapping.prefix_)) return true;
    }
    return false;
}

// Returns true, after logging, when the path must not be used. A path is refused if it leaves the
// folder of even one mapping whose prefix it starts with, so no other mapping gets to serve it.
bool IOEngine::refusesEscape(const std::string& path) const {
    // The operating system takes a path up to its first NUL: what follows
    // would be checked here and then dropped there.
    if (path.find('\0') != std::string::npos) {
        // Only the text before the NUL is logged.
        LOG_ERROR(Log::NO_NAME, "refused path holding a NUL byte: " + path.substr(0, path.find('\0')));
        return true;
    }
    for (const IOInterfaceMappingDesc& mapping : mappings_) {
        if (startsWith(path, mapping.prefix_) && leavesRoot(std::string_view(path).substr(mapping.prefix_.size()))) {
            LOG_ERROR(Log::NO_NAME, "refused path that leaves its storage folder: " + path);
            return true;
        }
    }
    return false;
}

// Resolves for one step alone: 0 to mappings_.size() - 1 pick a mapping, mappings_.size() picks
// the fallback. It makes the same checks as refusesEscape but only for that step, and refuses
// without logging.
ref_ptr<IODirectInterface> IOEngine::resolveFileName(const std::string& path, std::string& nativePath,
                                                     size_t step) const {
    if (path.find('\0') != std::string::npos) return nullptr;
    if (step < mappings_.size()) {
        const IOInterfaceMappingDesc& mapping = mappings_[step];
        if (startsWith(path, mapping.prefix_) && leavesRoot(std::string_view(path).substr(mapping.prefix_.size())))
            return nullptr;
    }
    return mapCheckedName(path, nativePath, step);
}

// The caller must already have checked the path for a NUL and for leaving the folder; nothing here
// repeats that. With prefix "media:/", native path "D:/data/" and separator '\\',
// "media:/tex/a.dds" becomes "D:\data\tex\a.dds". The native path and the rest are joined as they
// are, so a needed slash has to be part of the mapping.
ref_ptr<IODirectInterface> IOEngine::mapCheckedName(const std::string& path, std::string& nativePath,
                                                    size_t step) const {
    size_t count = mappings_.size();
    if (step == count) {
        // A path with a mapped prefix never reaches the fallback. Otherwise "media:/x", not found
        // in its mappings, would be tried as a literal name below the fallback's folder.
        if (isValidPrefixFileName(path)) return nullptr;
        nativePath.assign(fallback_mapping_.nativePath_);
        nativePath.append(path);
        return fallback_mapping_.interface_;
    }
    if (step > count) return nullptr;
    const IOInterfaceMappingDesc& mapping = mappings_[step];
    if (!startsWith(path, mapping.prefix_) || !mapping.interface_) return nullptr;
    // Built in the caller's string, whose room the next step reuses.
    nativePath.assign(mapping.nativePath_);
    nativePath.append(path, mapping.prefix_.size());
    // Separator 0 keeps the slashes as written. Any other value replaces both kinds across the
    // whole string, the mapping's own native path included.
    if (mapping.separator_ != 0) {
        for (char& c : nativePath) {
            if (c == '\\' || c == '/') c = mapping.separator_;
        }
    }
    return mapping.interface_;
}

// Calls visit for each step that resolves until one returns true, and returns whether one did. A
// visitor returning false passes the path on to the next mapping; one that returns false every
// time sees them all. The native string is rewritten at each step, so a visitor has to copy it to
// keep it.
template <class Visit>
bool IOEngine::visitMappings(const std::string& path, MappingScope scope, Visit visit) const {
    if (refusesEscape(path)) return false;
    // The fallback is the step just past the last mapping, which mapCheckedName recognizes by its
    // number.
    const size_t steps = mappings_.size() + (scope == MAPPINGS_AND_FALLBACK ? 1 : 0);
    std::string native;
    // The escape check above covered every step: a NUL and every mapping the path starts with.
    for (size_t step = 0; step < steps; ++step) {
        ref_ptr<IODirectInterface> found = mapCheckedName(path, native, step);
        if (found && visit(found, native)) return true;
    }
    return false;
}

// Takes the first mapping that resolves the path, without asking whether the file exists there.
// With no match the result is null and nativePath keeps its old content.
ref_ptr<IODirectInterface> IOEngine::resolveFileNameTryAll(const std::string& path, std::string& nativePath) const {
    ref_ptr<IODirectInterface> result;
    visitMappings(path, MAPPINGS_AND_FALLBACK, [&](const ref_ptr<IODirectInterface>& found, const std::string& native) {
        result = found;
        nativePath = native;
        return true;
    });
    return result;
}

// Goes on to the next mapping whenever an open fails, so the disposition matters: opening an
// existing file searches all candidates, while a creating one lands in the first mapping that can
// create it. Null means none could. The caller owns the result and gives it back through
// closeFile.
IOFileHandleType* IOEngine::openFile(const std::string& path, uint32_t access, IODisposition disposition) {
    IOFileHandleType* file = nullptr;
    visitMappings(path, MAPPINGS_AND_FALLBACK, [&](const ref_ptr<IODirectInterface>& found, const std::string& native) {
        IONativeHandle handle = found->open(native, access, disposition);
        if (handle == IO_INVALID_HANDLE) return false;
        file = new IOFileHandleType(found, handle);
        return true;
    });
    return file;
}

// Deletes the handle object even when the native close fails, so the pointer must not be used
// again whatever the result.
bool IOEngine::closeFile(IOFileHandleType* file) {
    if (!file) return false;
    if (!file->interface_) {
        delete file;
        return false;
    }
    bool result = file->interface_->close(file->handle_);
    delete file;
    return result;
}

// A size of 0 does not end the search: an empty file in an earlier mapping gives way to a nonzero
// answer from a later one. A result of 0 therefore does not tell an empty file from a missing one.
uint32_t IOEngine::getFileSize(const std::string& path) {
    uint32_t size = 0;
    visitMappings(path, MAPPINGS_AND_FALLBACK, [&](const ref_ptr<IODirectInterface>& found, const std::string& native) {
        size = found->getFileSize(native);
        return size != 0;
    });
    return size;
}

uint32_t IOEngine::getFileSize(IOFileHandleType* file) {
    if (!file || !file->interface_) return IO_INVALID_SIZE;
    return file->interface_->getFileSize(file->handle_);
}

uint32_t IOEngine::getFilePointer(IOFileHandleType* file) {
    if (!file || !file->interface_ || file->handle_ == 0) return 0xFFFFFFFFu;
    return file->interface_->getFilePointer(file->handle_);
}

bool IOEngine::setFilePointer(IOFileHandleType* file, IOMoveMethod method, int64_t distance) {
    if (!file || !file->interface_ || file->handle_ == 0) return false;
    return file->interface_->setFilePointer(file->handle_, method, distance);
}

bool IOEngine::setEndOfFile(IOFileHandleType* file) {
    if (!file || !file->interface_ || file->handle_ == 0) return false;
    return file->interface_->setEndOfFile(file->handle_);
}

intptr_t IOEngine::getWindowsHandle(IOFileHandleType* file) {
    if (!file || !file->interface_) return -1;
    return file->interface_->getWindowsHandle(file->handle_);
}

IOStatus IOEngine::readFileBlocking(IOFileHandleType* file, void* buffer, uint64_t count, uint64_t& countRead) {
    // Cleared before the checks, so a call with no usable file reports no bytes.
    countRead = 0;
    if (!file || !file->interface_) return IOSTATUS_FAILED;
    return file->interface_->read(file->handle_, buffer, count, countRead) ? IOSTATUS_OK : IOSTATUS_FAILED;
}

// The string is grown to count before reading, so count costs memory even if the file is far
// shorter.
IOStatus IOEngine::readFileBlocking(IOFileHandleType* file, std::string& out, uint64_t count) {
    if (!file || !file->interface_) return IOSTATUS_FAILED;
    try {
        out.resize(count);
    } catch (const std::exception&) {
        LOG_ERROR(Log::NO_NAME, "no memory for a read of " + std::to_string(count) + " bytes");
        return IOSTATUS_FAILED;
    }
    uint64_t countRead = 0;
    if (!file->interface_->read(file->handle_, out.data(), count, countRead)) return IOSTATUS_FAILED;
    // Reaching the end early is a success here, unlike in readEntireFileBlocking: asking for 100
    // bytes with 40 left gives a 40-byte string and IOSTATUS_OK.
    if (countRead < count) out.resize(countRead);
    return IOSTATUS_OK;
}

IOStatus IOEngine::writeFileBlocking(IOFileHandleType* file, const std::string& data) {
    return writeFileBlocking(file, data.data(), data.size());
}

IOStatus IOEngine::writeFileBlocking(IOFileHandleType* file, const void* bytes, uint64_t count) {
    if (!file || !file->interface_) return IOSTATUS_FAILED;
    // Asked before writing, so lack of space gets its own status and no part of the data is
    // written.
    if (!file->interface_->hasFreeSpace(count)) return IOSTATUS_NO_SPACE;
    return file->interface_->write(file->handle_, bytes, count) ? IOSTATUS_OK : IOSTATUS_FAILED;
}

// With mustExist false this is where the first matching mapping would put the file; with it true,
// the first place that has it. An empty string means no match.
std::string IOEngine::getNativeFilePath(const std::string& path, bool mustExist) {
    std::string result;
    visitMappings(path, MAPPINGS_AND_FALLBACK, [&](const ref_ptr<IODirectInterface>& found, const std::string& native) {
        if (mustExist && !found->doesFileExist(native)) return false;
        result = native;
        return true;
    });
    return result;
}

bool IOEngine::doesFileExist(const std::string& path) {
    return visitMappings(path, MAPPINGS_AND_FALLBACK,
                         [](const ref_ptr<IODirectInterface>& found, const std::string& native) {
                             return found->doesFileExist(native);
                         });
}

bool IOEngine::doesFileExist(const std::string& folder, const std::string& name) {
    return doesFileExist(composePath(folder, name));
}

bool IOEngine::doesFileExistSearchPackage(const std::string& folder, const std::string& name) {
    return doesFileExist(composePath(folder, name));
}

uint64_t IOEngine::getLastFileWriteTime(const std::string& path) {
    uint64_t time = 0;
    visitMappings(path, MAPPINGS_AND_FALLBACK, [&](const ref_ptr<IODirectInterface>& found, const std::string& native) {
        time = found->getLastFileWriteTime(native);
        // A time of 0 counts as not found and moves on to the next mapping.
        return time != 0;
    });
    return time;
}

// Only the first mapping that resolves the path is asked, unlike openFile, which moves on after a
// failure. A file of that name in a later mapping is not touched. createDirectory and
// removeDirectory choose in the same way.
bool IOEngine::deleteFile(const std::string& path) {
    std::string native;
    ref_ptr<IODirectInterface> found = resolveFileNameTryAll(path, native);
    return found && found->deleteFile(native);
}

bool IOEngine::createDirectory(const std::string& path) {
    std::string native;
    ref_ptr<IODirectInterface> found = resolveFileNameTryAll(path, native);
    return found && found->createDirectory(native);
}

// For "userdata:/a/b/c.txt" this creates "userdata:/", "userdata:/a" and "userdata:/a/b", parents
// first; the last part is taken as the file name. Only '/' separates folders here. The results are
// not looked at, so folders that already exist do not stop the walk.
void IOEngine::createFoldersFor(const std::string& filePath) {
    const size_t prefix = filePath.find(":/");
    // The storage folder a prefix names comes first: a fresh installation may not have it yet.
    if (prefix != std::string::npos) createDirectory(filePath.substr(0, prefix + 2));
    const size_t first = prefix == std::string::npos ? 0 : prefix + 2;
    for (size_t at = filePath.find('/', first); at != std::string::npos; at = filePath.find('/', at + 1)) {
        createDirectory(filePath.substr(0, at));
    }
}

bool IOEngine::removeDirectory(const std::string& path) {
    std::string native;
    ref_ptr<IODirectInterface> found = resolveFileNameTryAll(path, native);
    return found && found->removeDirectory(native);
}

// True as soon as one mapping calls its file corrupt. The fallback is not asked.
bool IOEngine::isFileCorrupt(const std::string& path) {
    return visitMappings(path, MAPPINGS_ONLY, [](const ref_ptr<IODirectInterface>& found, const std::string& native) {
        return found->isFileCorrupt(native);
    });
}

// Merges the listings of all matching mappings. Names are stored in lower case, so a file present
// in two mappings, or spelled with different case, appears once.
void IOEngine::listFilesInDirectoryAddToSet(const std::string& folder, std::set<std::string>& names,
                                            const std::string& pattern) {
    // Returning here also keeps a refused folder from reaching the fallback step below.
    if (refusesEscape(folder)) return;
    visitMappings(folder, MAPPINGS_ONLY, [&](const ref_ptr<IODirectInterface>& found, const std::string& native) {
        for (const std::string& name : found->listFiles(native, pattern)) names.insert(toLowerAscii(name));
        // False keeps the walk going, so each mapping adds its files.
        return false;
    });
    // The fallback is listed only while the set is empty. Names the caller had put in beforehand
    // count too and keep it from being asked.
    if (names.empty()) {
        std::string native;
        ref_ptr<IODirectInterface> found = resolveFileName(folder, native, mappings_.size());
        if (found) {
            for (const std::string& name : found->listFiles(native, pattern)) names.insert(toLowerAscii(name));
        }
    }
}

std::vector<std::string> IOEngine::listFilesInDirectory(const std::string& folder) {
    std::set<std::string> names;
    listFilesInDirectoryAddToSet(folder, names, "*");
    return std::vector<std::string>(names.begin(), names.end());
}

// The extension is matched from the first dot on both sides: "*.tar.gz" becomes ".tar.gz" and
// matches "a.tar.gz", while ".gz" does not. An extension without a dot gives an empty list. The
// names arrive in lower case, so lowering the arguments makes the match ignore case; an empty
// substring accepts every name.
std::vector<std::string> IOEngine::listFilesInDirectory(const std::string& folder, const std::string& extension,
                                                        const std::string& substring) {
    std::string wanted = toLowerAscii(extension);
    size_t dot = wanted.find('.');
    if (dot == std::string::npos) return std::vector<std::string>();
    wanted = wanted.substr(dot);
    std::string part = toLowerAscii(substring);
    std::vector<std::string> result;
    for (const std::string& name : listFilesInDirectory(folder)) {
        size_t nameDot = name.find('.');
        if (nameDot == std::string::npos || name.substr(nameDot) != wanted) continue;
        if (!part.empty() && name.find(part) == std::string::npos) continue;
        result.push_back(name);
    }
    return result;
}

// Merges like the file listing, but the fallback is not asked even when nothing was found.
void IOEngine::listSubDirectoriesAddToSet(const std::string& folder, std::set<std::string>& names,
                                          const std::string& pattern) {
    visitMappings(folder, MAPPINGS_ONLY, [&](const ref_ptr<IODirectInterface>& found, const std::string& native) {
        for (const std::string& name : found->listDirectories(native, pattern)) names.insert(toLowerAscii(name));
        return false;
    });
}

std::vector<std::string> IOEngine::listSubDirectories(const std::string& folder, const std::string& pattern) {
    std::set<std::string> names;
    listSubDirectoriesAddToSet(folder, names, pattern);
    return std::vector<std::string>(names.begin(), names.end());
}

// The first mapping whose folder begins the path wins; an empty prefix allows any mapping. What
// follows the prefix comes from the normalized key, so it may be spelled differently from
// nativePath. An empty result means no mapping fits.
std::string IOEngine::getPrefixFilePathFromNativeFilePath(const std::string& nativePath, const std::string& prefix) {
    std::string key = normalizePathKey(nativePath);
    for (const IOInterfaceMappingDesc& mapping : mappings_) {
        if (!prefix.empty() && mapping.prefix_ != prefix) continue;
        // An empty base is skipped below, since it would match every path.
        std::string base = normalizePathKey(mapping.nativePath_);
        // Only the leading base is replaced: the same text later in the path stays.
        if (!base.empty() && startsWith(key, base)) return mapping.prefix_ + key.substr(base.size());
        // Compared as stored, without normalizing, so it matches only if it already has the form
        // of the key.
        const std::string& full = mapping.fullNativePath_;
        if (!full.empty() && startsWith(key, full)) return mapping.prefix_ + key.substr(full.size());
    }
    return std::string();
}

// Accepts a prefixed path or a full native one and returns the part below the mapping. If nothing
// matches, the path comes back unchanged, not empty as in getPrefixFilePathFromNativeFilePath.
std::string IOEngine::getFilePathRelativToPrefix(const std::string& path, const std::string& prefix) {
    std::string key = normalizePathKey(path);
    for (const IOInterfaceMappingDesc& mapping : mappings_) {
        if (!prefix.empty() && mapping.prefix_ != prefix) continue;
        std::string mappingPrefix = normalizePathKey(mapping.prefix_);
        if (!mappingPrefix.empty() && startsWith(key, mappingPrefix)) return key.substr(mappingPrefix.size());
        const std::string& full = mapping.fullNativePath_;
        if (!full.empty() && startsWith(key, full)) return key.substr(full.size());
    }
    return path;
}

bool IOEngine::refusesSize(const std::string& path, int64_t size, uint64_t maxBytes) {
    // Tested before the cast below: -1 as an unsigned number is the largest there is, and would
    // pass when maxBytes is that large too.
    if (size < 0) {
        LOG_ERROR(Log::NO_NAME, "the size of " + path + " cannot be read");
        return true;
    }
    // The limit itself is allowed: with maxBytes 100, a file of 100 bytes passes and one of 101 is
    // refused.
    if (static_cast<uint64_t>(size) <= maxBytes) return false;
    LOG_ERROR(Log::NO_NAME, "refused " + path + ": it holds " + std::to_string(size) + " bytes, more than the " +
                                std::to_string(maxBytes) + " its reader takes");
    return true;
}

// The size is checked against maxBytes before any memory is taken, so an oversized file costs no
// allocation. Each exit after the open closes the file.
IOStatus IOEngine::readEntireFileBlocking(const std::string& path, std::string& out, uint64_t maxBytes) {
    IOFileHandleType* file = openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (!file) return IOSTATUS_FAILED;
    int64_t size = file->interface_->getFileSizeAtOpen(file->handle_);
    if (refusesSize(path, size, maxBytes)) {
        closeFile(file);
        return IOSTATUS_FAILED;
    }
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::exception&) {
        LOG_ERROR(Log::NO_NAME, "no memory to read " + path);
        closeFile(file);
        return IOSTATUS_FAILED;
    }
    bool ok = true;
    // An empty file needs no read and succeeds with an empty string.
    if (size != 0) {
        uint64_t countRead = 0;
        ok = file->interface_->read(file->handle_, out.data(), static_cast<uint64_t>(size), countRead);
        // Fewer bytes than the file holds is no whole file: it was cut short
        // after it was opened, or the read broke off.
        if (countRead != static_cast<uint64_t>(size)) {
            // Drops the zero bytes that resize put beyond what was read; the call still fails.
            out.resize(countRead);
            ok = false;
        }
    }
    closeFile(file);
    if (!ok) LOG_ERROR(Log::NO_NAME, "reading " + path + " failed or came back short");
    return ok ? IOSTATUS_OK : IOSTATUS_FAILED;
}

IOStatus IOEngine::readEntireFileBlockingSearchPackage(const std::string& path, std::string& out, uint64_t maxBytes) {
    return readEntireFileBlocking(path, out, maxBytes);
}

// On success the caller owns the buffer, to be freed with delete[] if no allocator was given. If
// the read fails, a buffer from the allocator stays in the caller's hands with count 0. Failures
// before the allocation leave the buffer argument unchanged.
IOStatus IOEngine::readEntireFileBlocking(const std::string& path, uint8_t*& buffer, uint64_t& count,
                                          Allocator allocator, uint64_t maxBytes) {
    count = 0;
    IOFileHandleType* file = openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (!file) return IOSTATUS_FAILED;
    int64_t size = file->interface_->getFileSizeAtOpen(file->handle_);
    if (refusesSize(path, size, maxBytes)) {
        closeFile(file);
        return IOSTATUS_FAILED;
    }
    size_t bytes = static_cast<size_t>(size);
    // At least one byte, so an empty file still gives a buffer to free.
    buffer = allocator ? static_cast<uint8_t*>(allocator(bytes)) : new (std::nothrow) uint8_t[bytes ? bytes : 1];
    if (!buffer) {
        closeFile(file);
        return IOSTATUS_FAILED;
    }
    bool ok = true;
    if (bytes != 0) ok = file->interface_->read(file->handle_, buffer, bytes, count) && count == bytes;
    closeFile(file);
    if (ok) return IOSTATUS_OK;
    LOG_ERROR(Log::NO_NAME, "reading " + path + " failed or came back short");
    // Only memory taken with new[] can be released here; how the allocator's memory is freed is
    // known to the caller alone.
    if (!allocator) {
        delete[] buffer;
        buffer = nullptr;
    }
    count = 0;
    return IOSTATUS_FAILED;
}

IOStatus IOEngine::readEntireFileBlocking(const std::string& path, ByteReader& reader, uint64_t maxBytes) {
    uint8_t* buffer = nullptr;
    uint64_t count = 0;
    // No allocator is passed, so the buffer comes from new[], matching the delete[] below, and a
    // failed read has already freed it.
    IOStatus status = readEntireFileBlocking(path, buffer, count, nullptr, maxBytes);
    if (status != IOSTATUS_OK) return status;
    if (count > 0xFFFFFFFFull) {
        // A byte reader addresses at most 4 GiB; the file is not cut short.
        LOG_ERROR(Log::NO_NAME, "file too large for a byte reader: " + path);
        delete[] buffer;
        return IOSTATUS_FAILED;
    }
    reader.set(buffer, static_cast<uint32_t>(count), true);
    return IOSTATUS_OK;
}

IOStatus IOEngine::writeEntireFileBlocking(const std::string& path, const void* bytes, uint64_t count) {
    // Without this early return a refused path would also be reported below as one that no storage
    // accepts.
    if (refusesEscape(path)) return IOSTATUS_FAILED;
    // Why the last mapping that was tried could not take the file.
    std::string why = "no storage accepts the path";
    IOStatus status = IOSTATUS_FAILED;
    // A mapping takes the file once it can open a temporary. From then on its outcome is final:
    // lack of space or a failed replacement does not send the write on to the next mapping.
    const bool taken = visitMappings(
        path, MAPPINGS_AND_FALLBACK, [&](const ref_ptr<IODirectInterface>& found, const std::string& native) {
            std::string temporary;
            std::string target;
            IONativeHandle handle = IOWriteJobAllAtOnce::openTemporary(*found, native, temporary, target, why);
            if (handle == IO_INVALID_HANDLE) return false;
            if (!found->hasFreeSpace(count)) {
                // The temporary is closed before it is deleted, since a platform may refuse to
                // delete an open file. The target has not been written to at this point.
                found->close(handle);
                found->deleteFile(temporary);
                status = IOSTATUS_NO_SPACE;
            } else {
                status = IOWriteJobAllAtOnce::finishReplacing(*found, handle, temporary, target, bytes, count);
            }
            return true;
        });
    if (!taken) IOWriteJobAllAtOnce::reportNoTemporary(path, why);
    return status;
}

IOStatus IOEngine::writeEntireFileBlocking(const std::string& path, const std::string& data) {
    return writeEntireFileBlocking(path, data.data(), data.size());
}

IOStatus IOEngine::writeEntireFileBlocking(const std::string& path, const ByteWriter& writer) {
    return writeEntireFileBlocking(path, writer.getBuffer(), static_cast<uint64_t>(writer.getBufferSize()));
}

// The job gets the raw handle of the caller's file, so the file has to stay open until the job is
// done. A result of -1 means no job was made.
int32_t IOEngine::readFile(IOFileHandleType* file, uint64_t count, bool runNow) {
    if (!file || !file->interface_) return -1;
    return addJob(new IOReadJob(file->interface_, file->handle_, count, false), runNow);
}

// The string argument is unused; the data is collected through fetchReadResult with the returned
// id.
int32_t IOEngine::readEntireFile(const std::string& path, std::string&) {
    IOFileHandleType* file = openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (!file) return -1;
    IOReadJob* job = new IOReadJob(file->interface_, file->handle_, IOReadJob::kReadToEnd, true);
    // Deletes only the wrapper. closeFile would also close the native handle, which the queued job
    // still needs.
    delete file;
    return addJob(job, false);
}

// A finished job is removed here, whether it succeeded or failed, so its result can be fetched
// once; asking again gives -1, as does the id of a job that is no read. While the job is pending
// it stays, and out is filled only on success.
int32_t IOEngine::fetchReadResult(int32_t id, std::string& out) {
    IOReadJob* job = dynamic_cast<IOReadJob*>(getJob(id));
    if (!job) return -1;
    IOStatus status = job->getStatus();
    if (status == IOSTATUS_PENDING) return IOSTATUS_PENDING;
    // Copied before removeJob, after which the job must not be used.
    if (status == IOSTATUS_OK) job->copyDataTo(out);
    removeJob(id);
    return status;
}

int32_t IOEngine::writeFile(IOFileHandleType* file, const std::string& data, bool runNow) {
    if (!file || !file->interface_) return -1;
    return addJob(new IOWriteJob(file->interface_, file->handle_, data, !runNow, false, false), runNow);
}

// The mapping is fixed now, before the job runs: the first that resolves the path, with no move to
// a later one as in writeEntireFileBlocking. Both a missing storage and a lack of space give -1.
int32_t IOEngine::writeEntireFile(const std::string& path, const std::string& data) {
    std::string native;
    ref_ptr<IODirectInterface> found = resolveFileNameTryAll(path, native);
    if (!found || !found->hasFreeSpace(data.size())) return -1;
    return addJob(
        new IOWriteJobAllAtOnce(found, native, IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS, data, true, false), false);
}

// Returns a status instead of a job id, so there is nothing to fetch: IOSTATUS_PENDING says only
// that the write was queued, and a later failure does not reach the caller.
int32_t IOEngine::writeEntireFileForget(const std::string& path, const std::string& data) {
    std::string native;
    ref_ptr<IODirectInterface> found = resolveFileNameTryAll(path, native);
    if (!found) return IOSTATUS_FAILED;
    if (!found->hasFreeSpace(data.size())) return IOSTATUS_NO_SPACE;
    addJob(new IOWriteJobAllAtOnce(found, native, IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS, data, true, true),
           false);
    return IOSTATUS_PENDING;
}

// Takes any IO job, not only writes. Once the job is no longer pending it is removed, so a second
// call with the same id gives -1.
int32_t IOEngine::fetchWriteResult(int32_t id) {
    IOJobBase* job = dynamic_cast<IOJobBase*>(getJob(id));
    if (!job) return -1;
    IOStatus status = job->getStatus();
    if (status != IOSTATUS_PENDING) removeJob(id);
    return status;
}

void IOEngine::onJobDone(int32_t id, Dispatchable* job, bool) {
    IOJobBase* ioJob = dynamic_cast<IOJobBase*>(job);
    // Other jobs are kept, because their results still wait for a fetch call.
    if (ioJob && ioJob->isForgetWhenDone()) removeJob(id);
}

// The path is the key exactly as spelled, so two spellings of one file get separate entries. Hooks
// are kept as plain pointers and not owned: each has to be removed before it is destroyed. Adding
// one twice registers it twice.
bool IOEngine::addFileHook(const std::string& path, FileHookObjectInterface* hook) {
    auto it = file_hooks_.find(path);
    if (it == file_hooks_.end()) {
        FileHookEntry entry;
        // Taking the present time as the start means only later changes call the hook. A missing
        // file that reports 0 triggers it when it appears. Hooks added later to the same path
        // share this time.
        entry.lastWriteTime = getLastFileWriteTime(path);
        it = file_hooks_.emplace(path, std::move(entry)).first;
    }
    it->second.hooks.push_back(hook);
    return true;
}

// Removes one registration; a hook added twice for the path stays once. clearHooks instead removes
// every registration of a hook, on all paths.
bool IOEngine::removeFileHook(const std::string& path, FileHookObjectInterface* hook) {
    auto it = file_hooks_.find(path);
    if (it == file_hooks_.end()) return false;
    auto found = std::find(it->second.hooks.begin(), it->second.hooks.end(), hook);
    if (found == it->second.hooks.end()) return false;
    it->second.hooks.erase(found);
    // Dropping the empty entry ends the polling of this file, and a hook added later starts from a
    // fresh write time.
    if (it->second.hooks.empty()) file_hooks_.erase(it);
    return true;
}

void IOEngine::clearHooks(FileHookObjectInterface* hook) {
    for (auto it = file_hooks_.begin(); it != file_hooks_.end();) {
        it->second.hooks.remove(hook);
        if (it->second.hooks.empty()) {
            // erase invalidates the iterator and returns the next one, so the loop advances either
            // here or in the other branch.
            it = file_hooks_.erase(it);
        } else {
            ++it;
        }
    }
}

void IOEngine::checkFileHooks() {
    // A hook may remove or re-register itself (or others) while it runs, so the
    // walk goes over a copy and asks the live table before each call.
    std::vector<std::pair<std::string, std::vector<FileHookObjectInterface*>>> snapshot;
    for (const auto& entry : file_hooks_) {
        snapshot.emplace_back(
            entry.first, std::vector<FileHookObjectInterface*>(entry.second.hooks.begin(), entry.second.hooks.end()));
    }
    for (const auto& entry : snapshot) {
        auto live = file_hooks_.find(entry.first);
        if (live == file_hooks_.end()) continue;
        uint64_t time = getLastFileWriteTime(entry.first);
        // Only a newer time counts. A file replaced by an older copy, or one that is gone and
        // reports 0, calls no hook and leaves the stored time as it was.
        if (time <= live->second.lastWriteTime) continue;
        // Stored before the hooks run: a hook may erase this entry, and one that calls
        // checkFileHooks itself does not see the same change again.
        live->second.lastWriteTime = time;
        for (FileHookObjectInterface* hook : entry.second) {
            // Looked up afresh for each hook, since the previous call may have erased the entry
            // and left the iterator invalid.
            live = file_hooks_.find(entry.first);
            if (live == file_hooks_.end()) break;
            const auto& hooks = live->second.hooks;
            // A hook removed by an earlier one in this round may already be destroyed, so it is
            // skipped. Hooks added during the round are not in the copy and wait for the next
            // change.
            if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) continue;
            hook->hookCall(entry.first);
        }
    }
}
