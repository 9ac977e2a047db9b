// Plain files through the Win32 file functions. One instance serves the media,
// pmedia, extension media and user-data folders and the fallback mapping.
#pragma once

#include "FileIO/IODirectInterface.h"

class IOMessages;

class DefaultIOInterface : public IODirectInterface {
public:
    // messages may be null; the device id goes with every write notification.
    DefaultIOInterface(IOMessages* messages, int deviceId);
    DefaultIOInterface(const DefaultIOInterface&) = delete;
    DefaultIOInterface& operator=(const DefaultIOInterface&) = delete;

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
    std::string getFullPathName(const std::string& path) override;

    int64_t getFileSize64(IONativeHandle handle) override;
    // A read-only handle keeps what its open found, which saves a call of the system on every whole-file read.
    int64_t getFileSizeAtOpen(IONativeHandle handle) override;
    int64_t getFilePointer64(IONativeHandle handle) override;
    bool flushFile(IONativeHandle handle) override;
    bool replaceFile(const std::string& from, const std::string& to) override;
    std::string getFinalPathName(const std::string& path) override;

    int getDeviceId() const { return deviceId_; }

private:
    // Corrupt files and disks are the only errors reported to the user.
    void testError();
    std::vector<std::string> scanFolder(const std::string& folder, const std::string& pattern, bool files,
                                        bool folders);

    IOMessages* messages_;
    int deviceId_;
};
