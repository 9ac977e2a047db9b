/*
 * Builds package files and serves their entries by name. A package is a header, a directory of
 * names, sizes and write times, and then the entries' bytes in directory order, so offsets are not
 * stored but summed up from the sizes. Registering checks header and directory and adds the
 * entries to fileTable_, a sorted table of lower-case names; lookups go through that table and
 * reads end in readEntryBytes. Entries share their package, and closing marks it closed, so an
 * entry still held elsewhere fails to read. createPackageFile writes the layout that
 * parseDirectory reads, and the two must change together.
 */
#include "FileIO/FilePackager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"

const char* const FilePackager::PACKAGE_ID = "IO_PACKAGE";
FilePackager* FilePackager::packagery_ = nullptr;

namespace {

// "Data\Gfx\A.PNG" becomes "data/gfx/a.png". Registration, listing and building share this form,
// so the names they compare agree.
std::string normalizeName(const std::string& s) {
    std::string n = toLowerAscii(s);
    std::replace(n.begin(), n.end(), '\\', '/');
    return n;
}

// Windows wildcards: '*' any run, '?' one character, without regard to case;
// "*.*" also matches names without a dot.
bool wildcardMatch(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*") return true;
    const std::string p = toLowerAscii(pattern);
    const std::string n = toLowerAscii(name);
    size_t pi = 0, ni = 0, star = std::string::npos, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && p[pi] == n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            // The star first stands for nothing; its place and the current place in the name are
            // kept so the match can return here.
            star = pi++;
            resume = ni;
        } else if (star != std::string::npos) {
            // On a mismatch the latest star takes in one more character and matching resumes
            // behind it. For "*.esgp" and "a.b.esgp" the dot at index 1 fits, 'e' fails against
            // 'b', and the star grows until the dot at index 3 fits. Earlier stars need no second
            // try.
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up; whatever is left of the pattern besides stars has nothing to match, so
    // "a?" does not match "a".
    return pi == p.size();
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // An empty search text is found at every position, so the loop below might never end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Goes on behind the inserted text, so a replacement that contains the search text, such
        // as "a" by "aa", is not replaced again.
        pos += to.size();
    }
}

// Reads exactly count bytes at the handle's current position.
bool readExactly(IOEngine& io, IOFileHandleType* file, void* destination, uint32_t count) {
    uint32_t done = 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (done < count) {
        uint64_t read = 0;
        // A read may deliver fewer bytes than asked, hence the loop. Success with no bytes counts
        // as failure, or the loop would spin for ever at the end of the file. The destination may
        // be partly filled by then.
        if (io.readFileBlocking(file, out + done, count - done, read) != IOSTATUS_OK || read == 0) return false;
        done += static_cast<uint32_t>(read);
    }
    return true;
}

}  // namespace

FilePackager::FilePackager() = default;

FilePackager::~FilePackager() { closePackages(); }

FilePackager* FilePackager::createInstance() {
    // An earlier instance is destroyed with its packages, so pointers to it or to entries only its
    // table held must no longer be used.
    delete packagery_;
    packagery_ = new FilePackager();
    return packagery_;
}

void FilePackager::deleteInstance() {
    delete packagery_;
    packagery_ = nullptr;
}

// ----------------------------------------------------------- package format

bool FilePackager::checkPackageFileFromData(const uint8_t* bytes, uint32_t byteCount, uint32_t& count,
                                            uint32_t& totalSize, uint32_t& dataStart) {
    // The three results are set only when the whole header was read. They are returned as stored,
    // and the caller still has to compare them with the real size.
    if (!bytes || byteCount < PACKAGE_HEADER_SIZE) return false;
    ByteReader reader(bytes, byteCount, false);
    if (reader.validateBuffer(PACKAGE_ID, PACKAGE_VERSION) != 0) return false;
    uint32_t n = 0, total = 0, start = 0;
    if (!reader.readDWORD(n) || !reader.readDWORD(total) || !reader.readDWORD(start)) return false;
    count = n;
    totalSize = total;
    dataStart = start;
    return true;
}

// Reads from where the handle stands, so the caller must have it at the start of the package.
// Afterwards it stands right behind the header, where registerPackage goes on to read the
// directory.
bool FilePackager::checkPackageFile(IOFileHandleType* file, uint32_t& count, uint32_t& totalSize, uint32_t& dataStart) {
    IOEngine* io = IOEngine::getInstance();
    if (!io || !file) return false;
    uint8_t header[PACKAGE_HEADER_SIZE];
    if (!readExactly(*io, file, header, PACKAGE_HEADER_SIZE)) return false;
    return checkPackageFileFromData(header, PACKAGE_HEADER_SIZE, count, totalSize, dataStart);
}

bool FilePackager::checkPackageFile(const std::string& packagePath, uint32_t& count, uint32_t& totalSize,
                                    uint32_t& dataStart) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    IOFileHandleType* file = io->openFile(packagePath, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (!file) return false;
    bool ok = checkPackageFile(file, count, totalSize, dataStart);
    io->closeFile(file);
    return ok;
}

bool FilePackager::parseDirectory(const uint8_t* directory, uint32_t directorySize, uint32_t count, uint32_t dataStart,
                                  uint64_t packageSize, std::vector<PackageDirectoryEntry>& entries) {
    entries.clear();
    // A package without entries is refused. These tests come first because the subtraction in the
    // next one would wrap if dataStart were below the header size.
    if (count == 0 || dataStart < PACKAGE_HEADER_SIZE || dataStart > packageSize) return false;
    if (directorySize != dataStart - PACKAGE_HEADER_SIZE) return false;
    // Each entry takes at least its NUL, its size and its time.
    if (static_cast<uint64_t>(count) * PACKAGE_ENTRY_SIZE > directorySize) return false;
    entries.reserve(count);
    uint32_t pos = 0;
    // Sums in 64 bits, so that large sizes cannot wrap round to a value that seems to fit. With
    // dataStart 100 and sizes 10 and 20 the sum ends at 130; a package of 129 bytes is refused at
    // the second entry.
    uint64_t offset = dataStart;
    for (uint32_t i = 0; i < count; ++i) {
        // The search stops at the end of the directory, so a last name without its NUL is refused
        // instead of being read past the buffer.
        const void* nul = std::memchr(directory + pos, 0, directorySize - pos);
        if (!nul) return false;
        const uint32_t nameLength = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (directory + pos));
        // The NUL was found within the remaining bytes, so this unsigned subtraction cannot go
        // below zero. It makes sure that size and time are there before they are read.
        if (directorySize - pos - nameLength - 1 < PACKAGE_ENTRY_FIELDS_SIZE) return false;
        PackageDirectoryEntry e;
        e.name.assign(reinterpret_cast<const char*>(directory + pos), nameLength);
        pos += nameLength + 1;
        ByteReader fields(directory + pos, PACKAGE_ENTRY_FIELDS_SIZE, false);
        fields.readDWORD(e.size);
        fields.readULONGLONG(e.lastWriteTime);
        pos += PACKAGE_ENTRY_FIELDS_SIZE;
        offset += e.size;
        if (offset > packageSize) return false;
        entries.push_back(std::move(e));
    }
    // Bytes left over mean that count and directory disagree. On a false return the list may hold
    // the entries read so far, so callers must not use it.
    return pos == directorySize;
}

// ----------------------------------------------------------- registration

bool FilePackager::registerPackage(const std::string& packagePath, const std::string& expectedDigest) {
    // The same path, compared exactly as spelled, is refused a second time without a log line, and
    // the first registration stays in force.
    for (const auto& p : packages_) {
        if (p->name_ == packagePath) return false;
    }
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    IOFileHandleType* file = io->openFile(packagePath, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (!file) {
        LOG_ERROR(Log::LOADING, "FilePackager: cannot open package '" + packagePath + "'");
        return false;
    }
    // From here on a failure must leave through this helper, which closes the handle; it returns
    // false so that the caller can return its result directly. After the last check the handle
    // passes to the LoadedPackage.
    auto refuse = [&](const std::string& why) {
        io->closeFile(file);
        LOG_ERROR(Log::LOADING, "FilePackager: package '" + packagePath + "' refused: " + why);
        return false;
    };

    std::vector<PackageDirectoryEntry> entries;
    uint32_t dataStart = 0;
    {
        IOOwnershipScope ownership("FilePackager::readinPackageFile", 1000);
        const uint32_t fileSize = io->getFileSize(file);
        if (fileSize == IO_INVALID_SIZE || fileSize < PACKAGE_HEADER_SIZE) return refuse("too short");

        // The digest is taken on the handle that is then kept, so the bytes
        // checked are the bytes served.
        if (!expectedDigest.empty()) {
            // At most the first MAX_DIGEST_BYTES bytes go into the digest, so the expected value
            // of a longer package must be taken over that same part.
            const uint32_t length = std::min(fileSize, MAX_DIGEST_BYTES);
            std::vector<uint8_t> all(length);
            if (!io->setFilePointer(file, IOMOVE_BEGIN, 0) || !readExactly(*io, file, all.data(), length)) {
                return refuse("cannot read it for its digest");
            }
            std::string digest = md5Base64(all.data(), length);
            if (digest != expectedDigest) {
                return refuse("its digest '" + digest + "' does not match the expected '" + expectedDigest + "'");
            }
        }

        uint32_t count = 0, totalSize = 0;
        // The digest has moved the handle, so it goes back to the start before the header is read.
        if (!io->setFilePointer(file, IOMOVE_BEGIN, 0) || !checkPackageFile(file, count, totalSize, dataStart)) {
            return refuse("not an IO_PACKAGE file of version 2");
        }
        // Checked against the real file before anything is allocated.
        if (count == 0 || dataStart < PACKAGE_HEADER_SIZE || dataStart > fileSize || totalSize > fileSize ||
            static_cast<uint64_t>(count) * PACKAGE_ENTRY_SIZE > dataStart - PACKAGE_HEADER_SIZE) {
            return refuse("its directory does not fit the file");
        }
        std::vector<uint8_t> directory(dataStart - PACKAGE_HEADER_SIZE);
        if (!readExactly(*io, file, directory.data(), static_cast<uint32_t>(directory.size()))) {
            return refuse("its directory cannot be read");
        }
        if (!parseDirectory(directory.data(), static_cast<uint32_t>(directory.size()), count, dataStart, fileSize,
                            entries)) {
            return refuse("its directory is damaged");
        }
    }

    // Nothing is added to fileTable_ or packages_ before this point, so a refused file leaves both
    // unchanged.
    auto package = std::make_shared<LoadedPackage>();
    package->file_ = file;
    package->name_ = packagePath;
    // The handle stands after the directory; the cached position says so.
    package->cachedPosition_ = dataStart;
    addEntries(package, entries, dataStart);
    packages_.push_back(package);
    return true;
}

void FilePackager::addEntries(const std::shared_ptr<LoadedPackage>& package,
                              const std::vector<PackageDirectoryEntry>& entries, uint32_t dataStart) {
    // 32 bits are enough because parseDirectory has checked that the sum of all sizes stays within
    // the package.
    uint32_t offset = dataStart;
    for (const PackageDirectoryEntry& e : entries) {
        // Lookups lower-case the name and use '/', so a name stored in another
        // form is registered in that form or it could never be found.
        const std::string name = normalizeName(e.name);
        // The first registration of a name wins; a later entry of the same name, from this package
        // or another, is left out. The order of registration therefore decides which file is
        // served.
        if (!fileTable_.count(name)) {
            auto file = std::make_shared<ArchivedFile>();
            file->package_ = package;
            file->offset_ = offset;
            file->size_ = e.size;
            file->lastWriteTime_ = e.lastWriteTime;
            file->name_ = name;
            fileTable_.emplace(name, std::move(file));
        }
        // Moves on for a left-out entry too, because its bytes still lie in the package and the
        // next entry starts behind them.
        offset += e.size;
    }
}

// Checks a package without registering it, on a handle of its own. An empty expected digest passes
// without the file being opened, while a file that yields no bytes fails.
bool FilePackager::checkPackageMD5(const std::string& packagePath, const std::string& expectedDigest) {
    if (expectedDigest.empty()) return true;
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    IOFileHandleType* file = io->openFile(packagePath, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (!file) return false;
    uint32_t size = io->getFileSize(file);
    if (size == IO_INVALID_SIZE) size = 0;
    const uint32_t length = std::min(size, MAX_DIGEST_BYTES);
    std::vector<uint8_t> all(length);
    uint64_t read = 0;
    if (length > 0) io->readFileBlocking(file, all.data(), length, read);
    io->closeFile(file);
    if (read == 0) return false;
    // Covers the bytes the read delivered, not the length asked for.
    std::string digest = md5Base64(all.data(), static_cast<uint32_t>(read));
    if (digest == expectedDigest) return true;
    LOG_ERROR(Log::LOADING, "FilePackager: package '" + packagePath + "' refused: its digest '" + digest +
                                "' does not match the expected '" + expectedDigest + "'");
    return false;
}

bool FilePackager::registerPackagesInFolder(const std::string& folder, const std::string& pattern) {
    return readInPackagesInFolder(folder, pattern);
}

bool FilePackager::readInPackagesInFolder(const std::string& folder, const std::string& pattern) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return true;
    std::set<std::string> names;
    io->listFilesInDirectoryAddToSet(folder, names, pattern);
    // The set gives the names in sorted order, which settles which package wins when two hold the
    // same entry. A refused package does not stop the others and does not change the result.
    // Folder and name are joined as they are, so the folder must end in a separator.
    for (const std::string& name : names) registerPackage(folder + name, std::string());
    return true;
}

// The caller owns the returned array and must free it with delete[]. On failure the result is null
// and size is 0.
uint8_t* FilePackager::getEmbeddedPackageData(const std::string& name, uint32_t& size) {
    size = 0;
    IOEngine* io = IOEngine::getInstance();
    if (!io) return nullptr;
    std::string bytes;
    if (io->readEntireFileBlocking(IO_MEDIA_PREFIX + name + ".esgp", bytes, UINT32_MAX) != IOSTATUS_OK ||
        bytes.empty()) {
        return nullptr;
    }
    uint8_t* data = new uint8_t[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    size = static_cast<uint32_t>(bytes.size());
    return data;
}

// An embedded package is a package file held in memory: the same header,
// directory and entry bytes.
bool FilePackager::registerEmbeddedPackage(const std::string& name) {
    uint32_t size = 0;
    // Takes ownership at once, so the array is freed even if registration refuses it.
    std::unique_ptr<uint8_t[]> data(getEmbeddedPackageData(name, size));
    if (!data) return false;
    return registerPackageFromData(std::move(data), size);
}

bool FilePackager::registerPackageFromData(std::unique_ptr<uint8_t[]> bytes, uint32_t byteCount) {
    uint32_t count = 0, totalSize = 0, dataStart = 0;
    if (!checkPackageFileFromData(bytes.get(), byteCount, count, totalSize, dataStart)) return false;
    std::vector<PackageDirectoryEntry> entries;
    // The order of the tests matters: dataStart is known to lie between the header size and
    // byteCount before it is used to work out the directory's length.
    if (dataStart < PACKAGE_HEADER_SIZE || dataStart > byteCount ||
        !parseDirectory(bytes.get() + PACKAGE_HEADER_SIZE, dataStart - PACKAGE_HEADER_SIZE, count, dataStart, byteCount,
                        entries)) {
        LOG_ERROR(Log::LOADING, "FilePackager: embedded package refused: its directory is damaged");
        return false;
    }
    auto package = std::make_shared<LoadedPackage>();
    package->data_ = std::move(bytes);
    package->dataSize_ = byteCount;
    package->inMemory_ = true;
    // Offsets count from the start of the package, header included, so they index data_ directly,
    // just as they serve as file positions for a package on disk.
    addEntries(package, entries, dataStart);
    packages_.push_back(package);
    return true;
}

// ----------------------------------------------------------- reading

ArchivedFile* FilePackager::getArchivedAnyFile(const std::string& name) const {
    // The plain pointer stays valid only while the table or another holder keeps the entry. Code
    // that holds on to an entry across a close needs getArchivedFileShared.
    return getArchivedFileShared(name).get();
}

std::shared_ptr<ArchivedFile> FilePackager::getArchivedFileShared(const std::string& name) const {
    // Only the case is adapted here; the name must already use '/' to be found.
    auto it = fileTable_.find(toLowerAscii(name));
    return it == fileTable_.end() ? nullptr : it->second;
}

bool FilePackager::readEntryBytes(const ArchivedFile& entry, uint32_t position, void* destination, uint32_t count,
                                  uint32_t& bytesRead, const char* label) {
    bytesRead = 0;
    LoadedPackage* package = entry.package_.get();
    if (!package || package->closed_) return false;
    // Reading at or behind the end is a success with no bytes, which is how a caller sees the end
    // of the entry.
    if (position >= entry.size_ || count == 0) return true;
    // Cuts the read at the end of the entry so that it cannot run into the next one. With size
    // 100, offset 1000, position 90 and count 50, n is 10 and the read starts at 1090. Such a
    // shortened read still returns true, so callers must look at bytesRead.
    const uint32_t n = std::min(count, entry.size_ - position);
    const uint32_t at = entry.offset_ + position;
    if (package->inMemory_) {
        // The lock keeps a close on another thread from freeing the bytes
        // under the copy.
        std::lock_guard<std::mutex> guard(package->fileLock_);
        // Asked again under the lock, since a close may have come between the first test and
        // taking the lock.
        if (package->closed_ || !package->data_) return false;
        // Offsets were checked against the data when the package was registered.
        std::memcpy(destination, package->data_.get() + at, n);
        bytesRead = n;
        return true;
    }
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    IOOwnershipScope ownership(label, 1000);
    // The entries of a package share one file handle and so one file position. Seek, read and the
    // update of cachedPosition_ must happen under one lock, or another thread could move the
    // handle in between.
    std::lock_guard<std::mutex> guard(package->fileLock_);
    if (package->closed_ || !package->file_) return false;
    // Consecutive reads find the handle already in place and need no seek. This holds only while
    // every move of the handle is also noted in cachedPosition_.
    if (at != package->cachedPosition_) {
        if (!io->setFilePointer(package->file_, IOMOVE_BEGIN, at)) return false;
        package->cachedPosition_ = at;
    }
    uint64_t read = 0;
    bool ok = io->readFileBlocking(package->file_, destination, n, read) == IOSTATUS_OK;
    bytesRead = static_cast<uint32_t>(read);
    package->cachedPosition_ = at + bytesRead;
    // n was already limited to the entry, so fewer bytes here mean a failed read and not the end
    // of the entry.
    return ok && read == n;
}

bool FilePackager::readFile(const ArchivedFile* entry, void* destination, uint32_t position, uint32_t count,
                            uint32_t& bytesRead) {
    bytesRead = 0;
    // Accepting null lets the overload below pass on its lookup result without a test; an unknown
    // name simply fails.
    if (!entry) return false;
    return readEntryBytes(*entry, position, destination, count, bytesRead, "FilePackager::readFile");
}

bool FilePackager::readFile(const std::string& name, void* destination, uint32_t position, uint32_t count,
                            uint32_t& bytesRead) {
    return readFile(getArchivedAnyFile(name), destination, position, count, bytesRead);
}

// The caller frees the array with delete[]. Null means that the name is not packaged, and size is
// then left untouched.
uint8_t* FilePackager::createFileFromPackage(const std::string& name, uint32_t& size) {
    ArchivedFile* entry = getArchivedAnyFile(name);
    if (!entry) return nullptr;
    size = entry->size_;
    // An empty entry gets an array of one byte while size says 0.
    uint8_t* data = new uint8_t[entry->size_ > 0 ? entry->size_ : 1];
    uint32_t read = 0;
    if (!readEntryBytes(*entry, 0, data, entry->size_, read, "FilePackager::createFileFromPackage")) {
        if (IOEngine* io = IOEngine::getInstance()) io->showDiscError();
    }
    return data;
}

bool FilePackager::createFileFromPackageStr(const std::string& name, std::string& out) {
    ArchivedFile* entry = getArchivedAnyFile(name);
    if (!entry) return false;
    out.resize(entry->size_);
    uint32_t read = 0;
    bool ok = readEntryBytes(*entry, 0, out.data(), entry->size_, read, "FilePackager::createFileFromPackageStr");
    // After a failed read the string keeps just the bytes that arrived, so the result must be
    // checked and not the length. For an unknown name the string is not touched.
    out.resize(read);
    return ok;
}

bool FilePackager::loadFileStr(const std::string& name, std::string& out) {
    return createFileFromPackageStr(toLowerAscii(name), out);
}

// ----------------------------------------------------------- listing

// Names relative to the folder, as a folder on disk lists them, so that a
// folder served both ways lists each file once and folder + name finds it.
std::vector<std::string> FilePackager::listFilesInDirectory(const std::string& folder,
                                                            const std::string& pattern) const {
    std::string f = normalizeName(folder);
    // The closing slash keeps "data" from also matching "database/a.txt". An empty folder stays
    // empty and stands for the top level.
    if (!f.empty() && f.back() != '/') f += '/';
    const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
    std::vector<std::string> result;
    // The table is sorted, so names that begin with the folder lie side by side. The walk starts
    // at the first of them and ends at the first name that does not fit.
    for (auto it = fileTable_.lower_bound(f); it != fileTable_.end(); ++it) {
        const std::string& name = it->first;
        if (name.compare(0, f.size(), f) != 0) break;
        const std::string rest = name.substr(f.size());
        // A further slash means that the entry belongs to a sub-folder: for "data", "data/a.txt"
        // is kept and "data/gfx/b.png" is passed over.
        if (rest.empty() || rest.find('/') != std::string::npos) continue;
        // A pattern with wildcards matches as the plain-file listing does; any
        // other pattern is a substring of the name.
        const bool match = wildcard ? wildcardMatch(pattern, rest) : rest.find(pattern) != std::string::npos;
        // The pattern was tested on the part behind the folder, but the full entry name is
        // returned; FilePackageIOInterface::listFiles cuts it down.
        if (match) result.push_back(name);
    }
    return result;
}

// Entry names use '/' only; a sub-folder is the text between the folder and
// the next '/' of an entry below it.
std::vector<std::string> FilePackager::listSubDirectories(const std::string& folder, const std::string&) const {
    std::string f = normalizeName(folder);
    if (!f.empty() && f.back() != '/') f += '/';
    // Many entries can share a sub-folder; the set reports it once.
    std::set<std::string> names;
    for (auto it = fileTable_.lower_bound(f); it != fileTable_.end(); ++it) {
        const std::string& name = it->first;
        if (name.compare(0, f.size(), f) != 0) break;
        size_t slash = name.find('/', f.size());
        // For the folder "data/", "data/gfx/ui/b.png" gives "gfx": the text from index 5 up to the
        // slash at index 8. Deeper levels are not reported, and an empty part between two slashes
        // is skipped.
        if (slash != std::string::npos && slash > f.size()) names.insert(name.substr(f.size(), slash - f.size()));
    }
    return std::vector<std::string>(names.begin(), names.end());
}

// ----------------------------------------------------------- closing

void FilePackager::closePackage(LoadedPackage& package) {
    // Waits for a read through an open handle that is still under way.
    std::lock_guard<std::mutex> guard(package.fileLock_);
    package.closed_ = true;
    // A package held in memory has no file. Handle and bytes are cleared once released, so a
    // second close finds nothing left to free.
    if (package.file_) {
        if (IOEngine* io = IOEngine::getInstance()) {
            io->closeFile(package.file_);
        } else {
            // The engine may be gone before its last package interface; the
            // handle still knows the interface that opened it.
            if (package.file_->interface_.valid()) package.file_->interface_->close(package.file_->handle_);
            delete package.file_;
        }
        package.file_ = nullptr;
    }
    package.data_.reset();
    package.dataSize_ = 0;
}

void FilePackager::closePackages() {
    // Dropping the table does not destroy entries that open handles share. Those keep their
    // package object alive, and its closed_ flag makes their reads fail.
    fileTable_.clear();
    for (auto& p : packages_) closePackage(*p);
    packages_.clear();
}

void FilePackager::closePackages(const std::vector<std::string>& namesToKeep) {
    std::vector<std::shared_ptr<LoadedPackage>> kept;
    for (auto& p : packages_) {
        // Names are compared with the path exactly as it was given to registerPackage.
        if (std::find(namesToKeep.begin(), namesToKeep.end(), p->name_) != namesToKeep.end()) {
            kept.push_back(p);
            continue;
        }
        for (auto it = fileTable_.begin(); it != fileTable_.end();) {
            // erase returns the next valid iterator; stepping on from an erased one would be
            // undefined.
            it = it->second->package_ == p ? fileTable_.erase(it) : std::next(it);
        }
        closePackage(*p);
    }
    packages_.swap(kept);
}

// ----------------------------------------------------------- building

bool FilePackager::createPackageFile(const std::vector<std::string>& fileNames, const std::string& packagePath,
                                     const ReplacementList& replacements) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    ReplacementList pairs;
    // The pairs are brought into the same form as the entry names, or a pair with capitals or
    // backslashes would never be found. They are applied in order, each to the result of the one
    // before: with "C:\Game\" replaced by nothing, "C:\Game\Data\a.png" is stored as "data/a.png".
    for (const auto& r : replacements) pairs.emplace_back(normalizeName(r.first), normalizeName(r.second));

    // path is the name the file is opened by, while entry.name is the name it is stored and later
    // looked up under.
    struct Source {
        std::string path;
        PackageDirectoryEntry entry;
    };
    std::vector<Source> sources;
    // The directory comes before the data and contains all sizes, so this first pass measures
    // every file before anything is written. Both sums have 64 bits so that the limit below can be
    // tested without wrapping.
    uint64_t dataStart = PACKAGE_HEADER_SIZE;
    uint64_t totalSize = 0;
    for (const std::string& fileName : fileNames) {
        Source s;
        s.path = fileName;
        s.entry.name = normalizeName(fileName);
        for (const auto& r : pairs) replaceAll(s.entry.name, r.first, r.second);
        // A missing file would be packaged empty and silently break its users.
        if (!io->doesFileExist(fileName)) {
            LOG_ERROR(Log::LOADING, "FilePackager: cannot package '" + fileName + "': the file is missing");
            return false;
        }
        s.entry.size = io->getFileSize(fileName);
        if (s.entry.size == IO_INVALID_SIZE) {
            LOG_ERROR(Log::LOADING, "FilePackager: cannot package '" + fileName + "': no size");
            return false;
        }
        s.entry.lastWriteTime = io->getLastFileWriteTime(fileName);
        // An entry takes its name plus a NUL, a 4-byte size and an 8-byte time, so a name of 10
        // characters needs 23 bytes.
        dataStart += s.entry.name.size() + PACKAGE_ENTRY_SIZE;
        totalSize += s.entry.size;
        sources.push_back(std::move(s));
    }
    totalSize += dataStart;
    if (totalSize > 0xFFFFFFFFull) {
        LOG_ERROR(Log::LOADING, "FilePackager: package '" + packagePath + "' would exceed 4 GiB");
        return false;
    }

    ByteWriter writer;
    writer.writeBufferValidate(PACKAGE_ID, PACKAGE_VERSION);
    DWORD count = static_cast<DWORD>(sources.size());
    DWORD total = static_cast<DWORD>(totalSize);
    DWORD start = static_cast<DWORD>(dataStart);
    writer.writeDWORD(count);
    writer.writeDWORD(total);
    writer.writeDWORD(start);
    for (const Source& s : sources) {
        writer.writeString(s.entry.name);
        writer.writeDWORD(s.entry.size);
        writer.writeULONGLONG(s.entry.lastWriteTime);
    }
    // Readers find the first entry through dataStart. If the bytes written did not match the
    // planned length, every offset would be shifted, so the build stops before a file is created.
    if (static_cast<uint64_t>(writer.getBufferSize()) != dataStart) return false;

    // Built beside the target and renamed into place, so a failed build
    // leaves no half-written package behind.
    const std::string temporary = packagePath + ".tmp";
    IOFileHandleType* out = io->openFile(temporary, IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS);
    if (!out) {
        LOG_ERROR(Log::LOADING, "FilePackager: cannot create '" + temporary + "'");
        return false;
    }
    // Closes before deleting, because Windows does not normally delete a file that is still open.
    // It may be used only while out is open.
    auto fail = [&](const std::string& why) {
        io->closeFile(out);
        io->deleteFile(temporary);
        LOG_ERROR(Log::LOADING, "FilePackager: package '" + packagePath + "' not built: " + why);
        return false;
    };
    if (io->writeFileBlocking(out, writer.getBuffer(), static_cast<uint64_t>(writer.getBufferSize())) != IOSTATUS_OK) {
        return fail("cannot write its directory");
    }
    std::vector<uint8_t> chunk;
    for (const Source& s : sources) {
        if (s.entry.size == 0) continue;
        IOFileHandleType* in = io->openFile(s.path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
        if (!in) return fail("'" + s.path + "' cannot be opened");
        // Exactly the recorded size is copied, or the build fails.
        bool ok = io->getFileSize(in) == s.entry.size;
        uint32_t left = s.entry.size;
        // Files are copied in pieces of at most 1 MiB: one of 2.5 MiB takes two full pieces and a
        // half one. Empty files were skipped above, so the buffer has at least one byte and the
        // loop makes progress.
        chunk.resize(std::min<uint32_t>(left, 1u << 20));
        while (ok && left > 0) {
            const uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(chunk.size()));
            ok = readExactly(*io, in, chunk.data(), n) && io->writeFileBlocking(out, chunk.data(), n) == IOSTATUS_OK;
            left -= ok ? n : 0;
        }
        io->closeFile(in);
        if (!ok) return fail("'" + s.path + "' changed or could not be read");
        // The directory with the old size and time is already written. A file altered since the
        // first pass would no longer agree with it, so the build is given up.
        if (io->getLastFileWriteTime(s.path) != s.entry.lastWriteTime || io->getFileSize(s.path) != s.entry.size) {
            return fail("'" + s.path + "' changed while it was packaged");
        }
    }
    // On the disk before it takes the package's name, as the settings save
    // does: a crash after the rename must not leave a package of holes.
    if (!out->interface_ || !out->interface_->flushFile(out->handle_)) return fail("cannot flush it to the disk");
    if (!io->closeFile(out)) {
        // The cleanup is written out here because fail would close the handle a second time.
        io->deleteFile(temporary);
        LOG_ERROR(Log::LOADING, "FilePackager: cannot finish '" + temporary + "'");
        return false;
    }
    // The rename calls Windows directly, past the IO engine, so both names must first become
    // native paths. MOVEFILE_REPLACE_EXISTING lets the new package take the place of an older one;
    // without it the move fails when the target exists.
    const std::string nativeTemporary = io->getNativeFilePath(temporary, true);
    const std::string nativeTarget = io->getNativeFilePath(packagePath, false);
    if (nativeTemporary.empty() || nativeTarget.empty() ||
        !MoveFileExA(nativeTemporary.c_str(), nativeTarget.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        io->deleteFile(temporary);
        LOG_ERROR(Log::LOADING, "FilePackager: cannot move '" + temporary + "' to '" + packagePath + "'");
        return false;
    }
    return true;
}

// Adds up a total for each name: "O" and "A" lines count +1, "P" lines -1 and others nothing. Only
// names with a total above zero are appended to the list, which is not cleared first. One "O" and
// one "P" cancel out, whichever comes first, while two "O" and one "P" leave 1 and keep the name.
void FilePackager::accessedFilenamesFromText(const std::string& text, std::vector<std::string>& names) {
    std::vector<std::string> order;
    std::map<std::string, int> totals;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool delimited = end != std::string::npos;
        if (!delimited) end = text.size();
        // Lines longer than 255 bytes go on as the next line.
        size_t lineEnd = std::min(end, pos + 255);
        std::string line = text.substr(pos, lineEnd - pos);
        // Steps over the line break only when the whole line was taken. With a break at index 300,
        // the first piece is 0 to 254 and pos becomes 255; the second ends at 300 and pos becomes
        // 301.
        pos = lineEnd == end ? (delimited ? end + 1 : end) : lineEnd;
        size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        // Removes the carriage return of a "\r\n" line end, which would otherwise become part of
        // the name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The shortest useful record has three characters: the letter, a blank and a name of one
        // character.
        if (line.size() <= 2) continue;

        size_t firstEnd = line.find_first_of(" \t");
        std::string first = line.substr(0, firstEnd);
        int delta = (first == "O" || first == "A") ? 1 : (first == "P" ? -1 : 0);
        if (delta == 0 || firstEnd == std::string::npos) continue;
        if (line.find_first_not_of(" \t", firstEnd) == std::string::npos) continue;

        // The first word is a single letter here, so the name starts at index 2. It runs to the
        // end of the line, which keeps names with spaces whole.
        std::string name = toLowerAscii(line.substr(2));
        auto it = totals.find(name);
        if (it == totals.end()) {
            // The map sorts by name, so the order of first appearance is kept separately; it
            // becomes the order of the entries in a package built from the log.
            order.push_back(name);
            totals[name] = delta;
        } else {
            it->second += delta;
        }
    }
    for (const std::string& name : order) {
        if (totals[name] > 0) names.push_back(name);
    }
}

bool FilePackager::getAccessedFilenamesFromLog(const std::string& logPath, std::vector<std::string>& names) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    std::string text;
    // If the log cannot be read, the list stays as it was.
    if (io->readEntireFileBlocking(logPath, text) != IOSTATUS_OK) return false;
    accessedFilenamesFromText(text, names);
    return true;
}

bool FilePackager::createPackageFileFromLog(const std::string& logPath, const std::string& packagePath,
                                            const ReplacementList& replacements) {
    std::vector<std::string> names;
    if (!getAccessedFilenamesFromLog(logPath, names)) return false;
    return createPackageFile(names, packagePath, replacements);
}
