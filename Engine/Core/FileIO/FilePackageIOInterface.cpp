/*
 * Presents package entries as if they were open files. A handle is a PackageHandle pointer cast to
 * an integer, holding a shared entry and a read position of its own; open creates it, toHandle
 * turns it back and close deletes it. Names are looked up and bytes are read through packager_,
 * while seeks only change the position in the handle.
 */
#include "FileIO/FilePackageIOInterface.h"

FilePackageIOInterface::FilePackageIOInterface(IOMessages* messages, int deviceId)
    : messages_(messages), deviceId_(deviceId) {}

FilePackageIOInterface::~FilePackageIOInterface() = default;

bool FilePackageIOInterface::addPackage(const std::string& packagePath, const std::string& expectedDigest) {
    return packager_.registerPackage(packagePath, expectedDigest);
}

// Only the two invalid values are caught; any other number is taken for a pointer. The handle must
// therefore come from open and not have been closed yet.
FilePackageIOInterface::PackageHandle* FilePackageIOInterface::toHandle(IONativeHandle handle) {
    if (handle == IO_INVALID_HANDLE || handle == 0) return nullptr;
    return reinterpret_cast<PackageHandle*>(handle);
}

// The disposition is ignored, since an entry can be neither created nor emptied. The handle shares
// ownership of the entry, so it outlives the entry's removal from the packager's table.
IONativeHandle FilePackageIOInterface::open(const std::string& path, uint32_t access, IODisposition) {
    if (access == IO_ACCESS_UNBUFFERED_READ) return IO_INVALID_HANDLE;
    std::shared_ptr<ArchivedFile> entry = packager_.getArchivedFileShared(path);
    if (!entry) return IO_INVALID_HANDLE;
    PackageHandle* h = new PackageHandle;
    h->entry = std::move(entry);
    return reinterpret_cast<IONativeHandle>(h);
}

bool FilePackageIOInterface::close(IONativeHandle handle) {
    PackageHandle* h = toHandle(handle);
    if (!h) return false;
    delete h;
    return true;
}

// A name that is not packaged gives 0, just as an empty entry does; doesFileExist tells them
// apart. The overload for handles reports failure as IO_INVALID_SIZE instead.
uint32_t FilePackageIOInterface::getFileSize(const std::string& path) {
    ArchivedFile* entry = packager_.getArchivedAnyFile(path);
    return entry ? entry->size_ : 0;
}

uint32_t FilePackageIOInterface::getFileSize(IONativeHandle handle) {
    PackageHandle* h = toHandle(handle);
    return h ? h->entry->size_ : IO_INVALID_SIZE;
}

uint32_t FilePackageIOInterface::getFilePointer(IONativeHandle handle) {
    PackageHandle* h = toHandle(handle);
    return h ? h->position : IO_INVALID_SIZE;
}

// In an entry of 100 bytes, IOMOVE_END with -10 gives 90 and with 0 gives 100, a valid place where
// a read succeeds with no bytes. A target of 101 is refused and the position stays as it was.
bool FilePackageIOInterface::setFilePointer(IONativeHandle handle, IOMoveMethod method, int64_t distance) {
    PackageHandle* h = toHandle(handle);
    if (!h) return false;
    int64_t base = 0;
    switch (method) {
    case IOMOVE_BEGIN: base = 0; break;
    case IOMOVE_CURRENT: base = h->position; break;
    case IOMOVE_END: base = h->entry->size_; break;
    default: return false;
    }
    // The whole 64-bit distance counts: a seek that would leave the entry is
    // refused rather than wrapped onto another place of the package.
    int64_t target = 0;
    if (__builtin_add_overflow(base, distance, &target) || target < 0 ||
        target > static_cast<int64_t>(h->entry->size_)) {
        return false;
    }
    // The target lies between 0 and a 32-bit size here, so the cast loses nothing.
    h->position = static_cast<uint32_t>(target);
    return true;
}

bool FilePackageIOInterface::setEndOfFile(IONativeHandle handle) {
    PackageHandle* h = toHandle(handle);
    if (!h) return false;
    h->position = h->entry->size_;
    return true;
}

bool FilePackageIOInterface::write(IONativeHandle, const void*, uint64_t) { return false; }

// A count beyond 32 bits is cut down, which loses nothing because an entry's size has 32 bits too.
// The position moves by the bytes that arrived, even when the read fails part way.
bool FilePackageIOInterface::read(IONativeHandle handle, void* buffer, uint64_t count, uint64_t& countRead) {
    countRead = 0;
    PackageHandle* h = toHandle(handle);
    if (!h) return false;
    const uint32_t n = count > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
    uint32_t read = 0;
    const bool ok = packager_.readFile(h->entry.get(), buffer, h->position, n, read);
    h->position += read;
    countRead = read;
    return ok;
}

bool FilePackageIOInterface::deleteFile(const std::string&) { return false; }

std::vector<std::string> FilePackageIOInterface::listFiles(const std::string& folder, const std::string& pattern) {
    // The IO engine lists names relative to the folder, as the plain-file back end does.
    std::vector<std::string> names = packager_.listFilesInDirectory(folder, pattern);
    // "data/gfx/a.png" becomes "a.png". Without a slash rfind gives npos, npos + 1 is 0, and the
    // name stays whole.
    for (std::string& name : names) name.erase(0, name.rfind('/') + 1);
    return names;
}

std::vector<std::string> FilePackageIOInterface::listDirectories(const std::string& folder,
                                                                 const std::string& pattern) {
    return packager_.listSubDirectories(folder, pattern);
}

bool FilePackageIOInterface::doesFileExist(const std::string& path) { return packager_.isFileInPackage(path); }

bool FilePackageIOInterface::isFileCorrupt(const std::string&) { return false; }

bool FilePackageIOInterface::createDirectory(const std::string&) { return false; }

bool FilePackageIOInterface::removeDirectory(const std::string&) { return false; }

intptr_t FilePackageIOInterface::getWindowsHandle(IONativeHandle) { return -1; }

uint64_t FilePackageIOInterface::getLastFileWriteTime(const std::string& path) {
    ArchivedFile* entry = packager_.getArchivedAnyFile(path);
    return entry ? entry->lastWriteTime_ : 0;
}
