// An in-memory IO interface that stands for a package or a device whose
// behaviour a test scripts, and a recorder of the reports an interface makes.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FileIO/IODirectInterface.h"
#include "FileIO/IOMessages.h"
#include "TestSupport/TempFolder.h"

// Files held in memory under their full native path.
class MemoryIOInterface : public IODirectInterface {
public:
    // The path is recorded before any check, so `opened` also lists attempts that fail. The
    // disposition is ignored: a write open creates the file or empties an existing one, while a
    // read open needs the file to be there. Access with both read and write bits counts as a
    // write.
    IONativeHandle open(const std::string& path, uint32_t access, IODisposition) override {
        std::lock_guard<std::mutex> lock(mutex_);
        opened.push_back(path);
        if ((access & IO_ACCESS_WRITE) != 0 && !writable) return IO_INVALID_HANDLE;
        if ((access & IO_ACCESS_WRITE) == 0 && files.find(path) == files.end()) return IO_INVALID_HANDLE;
        IONativeHandle handle = nextHandle_++;
        handles_[handle] = Open{path, 0};
        if ((access & IO_ACCESS_WRITE) != 0) files[path].clear();
        return handle;
    }
    bool close(IONativeHandle handle) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return handles_.erase(handle) == 1;
    }
    // A missing path gives 0, the same answer as an empty file; only the handle overloads tell an
    // unknown file apart.
    uint32_t getFileSize(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = files.find(path);
        return it == files.end() ? 0 : static_cast<uint32_t>(it->second.size());
    }
    uint32_t getFileSize(IONativeHandle handle) override {
        // Takes no lock itself, because getFileSize64 locks the same mutex and std::mutex must not
        // be locked twice by one thread.
        int64_t size = getFileSize64(handle);
        return size < 0 ? IO_INVALID_SIZE : static_cast<uint32_t>(size);
    }
    int64_t getFileSize64(IONativeHandle handle) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handles_.find(handle);
        if (it == handles_.end()) return -1;
        // A scripted size replaces the real one for open handles only, so a test can claim a huge
        // file without holding its bytes.
        if (reportedSize >= 0) return reportedSize;
        return static_cast<int64_t>(files[it->second.path].size());
    }
    uint32_t getFilePointer(IONativeHandle handle) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handles_.find(handle);
        return it == handles_.end() ? 0 : static_cast<uint32_t>(it->second.position);
    }
    // The move method is ignored and the distance becomes the new position, so callers have to
    // pass offsets from the start of the file.
    bool setFilePointer(IONativeHandle handle, IOMoveMethod, int64_t distance) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handles_.find(handle);
        if (it == handles_.end()) return false;
        it->second.position = static_cast<uint64_t>(distance);
        return true;
    }
    bool setEndOfFile(IONativeHandle) override { return true; }
    bool write(IONativeHandle handle, const void* bytes, uint64_t count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Noted before the handle is checked, so even a refused write leaves its count here.
        lastWriteCount = count;
        auto it = handles_.find(handle);
        if (it == handles_.end()) return false;
        // Succeeds without touching `bytes`, which lets a test pass a count far larger than its
        // buffer.
        if (recordOnly) return true;
        // Data goes to the end of the file whatever the handle's position, and the position does
        // not move.
        files[it->second.path].append(static_cast<const char*>(bytes), count);
        return true;
    }
    bool read(IONativeHandle handle, void* buffer, uint64_t count, uint64_t& countRead) override {
        std::lock_guard<std::mutex> lock(mutex_);
        countRead = 0;
        auto it = handles_.find(handle);
        if (it == handles_.end()) return false;
        const std::string& data = files[it->second.path];
        // With 9 bytes held, position 7 and a count of 10, 2 bytes are available and delivered. At
        // position 9 the read still succeeds, with countRead 0, which is how the end of the file
        // shows.
        uint64_t available = it->second.position < data.size() ? data.size() - it->second.position : 0;
        countRead = std::min<uint64_t>(count, available);
        data.copy(static_cast<char*>(buffer), countRead, it->second.position);
        it->second.position += countRead;
        return true;
    }
    bool deleteFile(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return files.erase(path) == 1;
    }
    std::vector<std::string> listFiles(const std::string& folder, const std::string&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto& file : files) {
            // The folder must end in its slash: for "m/", "m/a.txt" is listed as "a.txt", and
            // "m/s/b.txt" is left out because another slash follows the prefix. The pattern is
            // ignored, and the order is that of the map's keys.
            if (file.first.compare(0, folder.size(), folder) == 0 &&
                file.first.find('/', folder.size()) == std::string::npos) {
                out.push_back(file.first.substr(folder.size()));
            }
        }
        return out;
    }
    std::vector<std::string> listDirectories(const std::string&, const std::string&) override { return {}; }
    bool doesFileExist(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return files.find(path) != files.end();
    }
    bool isFileCorrupt(const std::string&) override { return corrupt; }
    bool createDirectory(const std::string&) override { return true; }
    bool removeDirectory(const std::string&) override { return true; }
    intptr_t getWindowsHandle(IONativeHandle handle) override { return handle; }
    // Any existing file has time 1 and a missing one 0. The lock is taken inside doesFileExist.
    uint64_t getLastFileWriteTime(const std::string& path) override { return doesFileExist(path) ? 1 : 0; }
    std::string getFullPathName(const std::string& path) override { return "/full/" + path; }
    bool hasFreeSpace(uint64_t) override { return freeSpace; }
    // Overwrites the target if it exists; a missing source fails and leaves the target as it was.
    // Both steps happen under one lock, so no other call sees the file under both names.
    bool replaceFile(const std::string& from, const std::string& to) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = files.find(from);
        if (it == files.end()) return false;
        files[to] = it->second;
        files.erase(from);
        return true;
    }

    // The mutex covers the methods only. Tests reach these public members directly, so they should
    // do it while no other thread is using the interface.
    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
    bool writable = true;
    bool freeSpace = true;
    bool corrupt = false;
    bool recordOnly = false;
    // Negative means that the real size is reported.
    int64_t reportedSize = -1;
    uint64_t lastWriteCount = 0;

private:
    struct Open {
        std::string path;
        uint64_t position;
    };
    std::mutex mutex_;
    std::map<IONativeHandle, Open> handles_;
    // Counts up and is not reset, so a closed handle's number is not given out again and later
    // calls with it find nothing.
    IONativeHandle nextHandle_ = 100;
};

// Follows the reports an interface makes.
class RecordingMessages : public IOMessages {
public:
    void notifyBeginWrite(int device) override {
        // record() releases the lock before the base class is called, so the base call runs
        // without it.
        record("begin " + std::to_string(device));
        IOMessages::notifyBeginWrite(device);
    }
    void notifyEndWrite(int device) override {
        record("end " + std::to_string(device));
        IOMessages::notifyEndWrite(device);
    }
    // Unlike the begin and end reports, this one and the disc error are only recorded and not
    // passed on to the base class.
    void notifyDiskFull(int device) override { record("full " + std::to_string(device)); }
    void showDiscError() override { record("disc error"); }
    std::vector<std::string> events() {
        // Returns a copy made under the lock, so the caller can go through it while other threads
        // still report.
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    void record(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};
