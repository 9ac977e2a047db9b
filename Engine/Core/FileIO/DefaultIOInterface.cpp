/*
 * Turns each file operation into a Win32 call on an opaque handle or an ANSI path. A handle comes
 * from open, carries its own file position through read, write and setFilePointer, and stays valid
 * until close. Failures come back as return values such as false, 0, -1 or an empty list, with the
 * detail left in the thread's last error. Several methods pass that error to testError, and write
 * also brackets its work with notifications for the device. The object itself holds just the
 * message sink and device id, so no state about open files is kept here.
 */
#include "FileIO/DefaultIOInterface.h"

#include <windows.h>

#include <algorithm>

#include "FileIO/IOMessages.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"

namespace {
// ReadFile and WriteFile take 32-bit counts; larger transfers go in slices.
constexpr uint64_t kSliceBytes = 0x40000000ull;

HANDLE toHandle(IONativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

DefaultIOInterface::DefaultIOInterface(IOMessages* messages, int deviceId) : messages_(messages), deviceId_(deviceId) {}

// Reads the thread's last error, so it must run straight after the failing call, before another
// Win32 call can replace the code.
void DefaultIOInterface::testError() {
    DWORD error = GetLastError();
    if ((error == ERROR_FILE_CORRUPT || error == ERROR_DISK_CORRUPT) && messages_) {
        messages_->showDiscError();
    }
}

IONativeHandle DefaultIOInterface::open(const std::string& path, uint32_t access, IODisposition disposition) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    // This access value is a marker of the engine and not a Win32 mask, so it is swapped for
    // GENERIC_READ. Other access values and the disposition reach CreateFileA unchanged and must
    // match its constants.
    if (access == IO_ACCESS_UNBUFFERED_READ) {
        access = GENERIC_READ;
        // With these flags Windows demands sector-aligned offsets, sizes and buffers, and an
        // OVERLAPPED structure for each read; read() passes none.
        flags = FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL;
    }
    HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        testError();
        return IO_INVALID_HANDLE;
    }
    return reinterpret_cast<IONativeHandle>(file);
}

bool DefaultIOInterface::close(IONativeHandle handle) { return CloseHandle(toHandle(handle)) != FALSE; }

// A missing file gives 0, just like an empty one. A 5 GiB file has a high part of 1 and gives
// IO_INVALID_SIZE instead of 1 GiB.
uint32_t DefaultIOInterface::getFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // A size beyond 32 bits is not cut to its low part.
    return data.nFileSizeHigh != 0 ? IO_INVALID_SIZE : data.nFileSizeLow;
}

uint32_t DefaultIOInterface::getFileSize(IONativeHandle handle) {
    int64_t size = getFileSize64(handle);
    return (size < 0 || size > 0xFFFFFFFFll) ? IO_INVALID_SIZE : static_cast<uint32_t>(size);
}

int64_t DefaultIOInterface::getFileSize64(IONativeHandle handle) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(toHandle(handle), &size)) return -1;
    return size.QuadPart;
}

int64_t DefaultIOInterface::getFileSizeAtOpen(IONativeHandle handle) {
    int64_t size = 0;
    return platform::fileSizeAtOpen(toHandle(handle), size) ? size : getFileSize64(handle);
}

// 0 may mean the start of the file, a failure or a position past 32 bits; getFilePointer64 tells
// them apart.
uint32_t DefaultIOInterface::getFilePointer(IONativeHandle handle) {
    int64_t position = getFilePointer64(handle);
    return (position < 0 || position > 0xFFFFFFFFll) ? 0u : static_cast<uint32_t>(position);
}

int64_t DefaultIOInterface::getFilePointer64(IONativeHandle handle) {
    LARGE_INTEGER distance;
    distance.QuadPart = 0;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(toHandle(handle), distance, &position, FILE_CURRENT)) return -1;
    return position.QuadPart;
}

bool DefaultIOInterface::setFilePointer(IONativeHandle handle, IOMoveMethod method, int64_t distance) {
    LARGE_INTEGER move;
    move.QuadPart = distance;
    if (!SetFilePointerEx(toHandle(handle), move, nullptr, method)) {
        testError();
        return false;
    }
    return true;
}

// Cuts or extends the file to the current position, so setFilePointer comes first.
bool DefaultIOInterface::setEndOfFile(IONativeHandle handle) { return SetEndOfFile(toHandle(handle)) != FALSE; }

bool DefaultIOInterface::write(IONativeHandle handle, const void* bytes, uint64_t count) {
    if (messages_) messages_->notifyBeginWrite(deviceId_);
    const char* data = static_cast<const char*>(bytes);
    uint64_t done = 0;
    bool ok = true;
    do {
        // The minimum is taken in 64 bits before the cast, so nothing is truncated: 2.5 GiB goes
        // as slices of 1, 1 and 0.5 GiB. A count of 0 still makes one empty call.
        DWORD slice = static_cast<DWORD>(std::min(count - done, kSliceBytes));
        DWORD written = 0;
        if (!WriteFile(toHandle(handle), data + done, slice, &written, nullptr)) {
            ok = false;
            break;
        }
        // A write that makes no progress would loop for ever; it is a failure.
        if (written == 0 && slice != 0) {
            // WriteFile reported success here, so the last error would be stale; this gives the
            // caller a real code, and one that does not count as a full disk.
            SetLastError(ERROR_WRITE_FAULT);
            ok = false;
            break;
        }
        done += written;
    } while (done < count);
    // Saved before the notifications, which may change the last error, and put back at the end for
    // the caller.
    DWORD error = GetLastError();
    if (messages_) messages_->notifyEndWrite(deviceId_);
    if (!ok && (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) && messages_) {
        messages_->notifyDiskFull(deviceId_);
    }
    SetLastError(error);
    return ok;
}

// Reaching the end of the file is a success: asking for 100 bytes with 40 left returns true and a
// countRead of 40, so callers must compare the counts. After a failure countRead still holds the
// bytes of the earlier slices.
bool DefaultIOInterface::read(IONativeHandle handle, void* buffer, uint64_t count, uint64_t& countRead) {
    countRead = 0;
    IOOwnershipScope ownership("DefaultIOInterface::read", 33);
    char* out = static_cast<char*>(buffer);
    uint64_t done = 0;
    bool ok = true;
    do {
        DWORD slice = static_cast<DWORD>(std::min(count - done, kSliceBytes));
        DWORD got = 0;
        if (!ReadFile(toHandle(handle), out + done, slice, &got, nullptr)) {
            testError();
            ok = false;
            break;
        }
        done += got;
        if (got < slice) break;  // end of file
    } while (done < count);
    countRead = done;
    return ok;
}

bool DefaultIOInterface::deleteFile(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

// Returns bare names without the folder, in the order the file system yields them. No match and a
// failed search both give an empty list.
std::vector<std::string> DefaultIOInterface::scanFolder(const std::string& folder, const std::string& pattern,
                                                        bool files, bool folders) {
    std::vector<std::string> names;
    std::string search = folder;
    if (!search.empty() && search.back() != '\\') search += '\\';
    search += pattern;
    WIN32_FIND_DATAA data = {};
    HANDLE find = FindFirstFileA(search.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        testError();
        return names;
    }
    // FindFirstFileA has already filled in the first entry, so it is handled before the next is
    // fetched.
    do {
        std::string name(data.cFileName);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (folders && name != "." && name != "..") names.push_back(name);
        } else if (files) {
            names.push_back(name);
        }
    } while (FindNextFileA(find, &data));
    // Comes before FindClose, which could overwrite the error that ended the loop; normally that
    // is just the end of the listing.
    testError();
    FindClose(find);
    return names;
}

std::vector<std::string> DefaultIOInterface::listFiles(const std::string& folder, const std::string& pattern) {
    return scanFolder(folder, pattern, true, false);
}

std::vector<std::string> DefaultIOInterface::listDirectories(const std::string& folder, const std::string& pattern) {
    return scanFolder(folder, pattern, false, true);
}

bool DefaultIOInterface::doesFileExist(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
           (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DefaultIOInterface::isFileCorrupt(const std::string&) { return false; }

bool DefaultIOInterface::createDirectory(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool DefaultIOInterface::removeDirectory(const std::string& path) { return RemoveDirectoryA(path.c_str()) != FALSE; }

intptr_t DefaultIOInterface::getWindowsHandle(IONativeHandle handle) { return handle; }

uint64_t DefaultIOInterface::getLastFileWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // The result counts 100 ns steps, so later times compare greater.
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

std::string DefaultIOInterface::getFullPathName(const std::string& path) {
    char buffer[256];
    DWORD length = GetFullPathNameA(path.c_str(), 255, buffer, nullptr);
    // When the buffer is too small the call returns the size it needs, so a large length means the
    // buffer holds no usable path.
    if (length == 0 || length >= 255) return path;
    return std::string(buffer, length);
}

bool DefaultIOInterface::flushFile(IONativeHandle handle) { return FlushFileBuffers(toHandle(handle)) != FALSE; }

bool DefaultIOInterface::replaceFile(const std::string& from, const std::string& to) {
    // ReplaceFile hands the old file's mode and owner to the new one; a move
    // would give the target those of a freshly made temporary file.
    DWORD attributes = GetFileAttributesA(to.c_str());
    // ReplaceFileA needs an existing target, so a first save takes the move below. Neither call
    // copies across volumes, so both paths must lie on the same one.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ReplaceFileA(to.c_str(), from.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr) != FALSE;
    }
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

std::string DefaultIOInterface::getFinalPathName(const std::string& path) {
    // Access 0 is enough to query the name. Directories cannot be opened with these flags, so
    // their path comes back unchanged, as does that of a missing file.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    char buffer[4096];
    DWORD length = GetFinalPathNameByHandleA(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (length == 0 || length >= sizeof buffer) return path;
    return std::string(buffer, length);
}
