// The IO engine's back end for packages: opens, reads, sizes, times,
// existence tests and listings answered from the entries of the registered
// packages; everything that would write, delete or create is refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileIO/FilePackager.h"
#include "FileIO/IODirectInterface.h"

class IOMessages;

class FilePackageIOInterface : public IODirectInterface {
public:
    FilePackageIOInterface(IOMessages* messages, int deviceId);
    ~FilePackageIOInterface() override;
    FilePackageIOInterface(const FilePackageIOInterface&) = delete;
    FilePackageIOInterface& operator=(const FilePackageIOInterface&) = delete;

    bool addPackage(const std::string& packagePath, const std::string& expectedDigest);
    FilePackager& getPackager() { return packager_; }
    int getDeviceId() const { return deviceId_; }
    IOMessages* getMessages() const { return messages_; }

    IONativeHandle open(const std::string& path, uint32_t access, IODisposition disposition) override;
    bool close(IONativeHandle handle) override;
    uint32_t getFileSize(const std::string& path) override;
    uint32_t getFileSize(IONativeHandle handle) override;
    uint32_t getFilePointer(IONativeHandle handle) override;
    bool setFilePointer(IONativeHandle handle, IOMoveMethod method, int64_t distance) override;
    bool setEndOfFile(IONativeHandle handle) override;
    bool write(IONativeHandle handle, const void* bytes, uint64_t count) override;
    bool read(IONativeHandle handle, void* buffer, uint64_t count, uint64_t& countRead) override;
    bool deleteFile(const std::string& path) override;
    std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) override;
    std::vector<std::string> listDirectories(const std::string& folder, const std::string& pattern) override;
    bool doesFileExist(const std::string& path) override;
    bool isFileCorrupt(const std::string& path) override;
    bool createDirectory(const std::string& path) override;
    bool removeDirectory(const std::string& path) override;
    intptr_t getWindowsHandle(IONativeHandle handle) override;
    uint64_t getLastFileWriteTime(const std::string& path) override;

private:
    // An open entry. It shares the entry, so closing packages while it is
    // open cannot leave it pointing at freed memory; such a handle reads nothing.
    struct PackageHandle {
        std::shared_ptr<ArchivedFile> entry;
        uint32_t position = 0;
    };
    static PackageHandle* toHandle(IONativeHandle handle);

    IOMessages* messages_;
    int deviceId_;
    FilePackager packager_;
};
