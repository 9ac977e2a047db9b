// The counted file back end behind every storage-prefix mapping: one virtual
// operation per primitive file action, on native paths and native handles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/IOTypes.h"
#include "Kernel/Referenced.h"

class IODirectInterface : public Referenced {
public:
    virtual IONativeHandle open(const std::string& path, uint32_t access, IODisposition disposition) = 0;
    virtual bool close(IONativeHandle handle) = 0;
    // IO_INVALID_SIZE also when the size does not fit 32 bits.
    virtual uint32_t getFileSize(const std::string& path) = 0;
    virtual uint32_t getFileSize(IONativeHandle handle) = 0;
    virtual uint32_t getFilePointer(IONativeHandle handle) = 0;
    virtual bool setFilePointer(IONativeHandle handle, IOMoveMethod method, int64_t distance) = 0;
    virtual bool setEndOfFile(IONativeHandle handle) = 0;
    // True only when every byte was written.
    virtual bool write(IONativeHandle handle, const void* bytes, uint64_t count) = 0;
    virtual bool read(IONativeHandle handle, void* buffer, uint64_t count, uint64_t& countRead) = 0;
    virtual bool deleteFile(const std::string& path) = 0;
    virtual std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) = 0;
    virtual std::vector<std::string> listDirectories(const std::string& folder, const std::string& pattern) = 0;
    virtual bool doesFileExist(const std::string& path) = 0;
    virtual bool isFileCorrupt(const std::string& path) = 0;
    virtual bool createDirectory(const std::string& path) = 0;
    virtual bool removeDirectory(const std::string& path) = 0;
    virtual intptr_t getWindowsHandle(IONativeHandle handle) = 0;
    virtual uint64_t getLastFileWriteTime(const std::string& path) = 0;
    virtual std::string getFullPathName(const std::string& path) { return path; }
    virtual bool hasFreeSpace(uint64_t) { return true; }

    // Sizes and positions of files of 4 GiB and more; -1 on failure. The
    // defaults widen the 32-bit answers for interfaces that never see such files.
    virtual int64_t getFileSize64(IONativeHandle handle) {
        uint32_t size = getFileSize(handle);
        return size == IO_INVALID_SIZE ? -1 : static_cast<int64_t>(size);
    }
    virtual int64_t getFilePointer64(IONativeHandle handle) { return getFilePointer(handle); }
    // The size the file had when this handle opened it, for a reader that takes the whole file straight after
    // opening it; by default the size now.
    virtual int64_t getFileSizeAtOpen(IONativeHandle handle) { return getFileSize64(handle); }
    // Whole-file writes go to a temporary file that then replaces the target,
    // so the old file survives a failed write. An interface that cannot
    // replace files answers false and cannot take whole-file writes.
    virtual bool flushFile(IONativeHandle) { return true; }
    // Replacing an existing file keeps what the file system keeps of it
    // beside its bytes (its mode and owner).
    virtual bool replaceFile(const std::string& /*from*/, const std::string& /*to*/) { return false; }
    // The file that a write of path lands in: path itself, or the file that a
    // link of that name points to, so that a replacing write goes through the
    // link instead of replacing it.
    virtual std::string getFinalPathName(const std::string& path) { return path; }
};
