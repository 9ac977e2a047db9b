// The sink for storage conditions the user would have to be told about:
// writes in progress, a full disk, a lost device, corrupt files. In this
// system it counts writes and keeps two flags; it shows nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Kernel/CriticalSection.h"

class IOMessages {
public:
    enum NoSaveStatus { NOSAVE_NONE = 0 };

    IOMessages();
    virtual ~IOMessages();
    IOMessages(const IOMessages&) = delete;
    IOMessages& operator=(const IOMessages&) = delete;

    // Virtual so that a test sink can follow the interfaces' reports.
    virtual void notifyBeginWrite(int device);
    virtual void notifyEndWrite(int device);
    bool isWriting() const { return writesInProgress_.load(std::memory_order_acquire) > 0; }

    void showDeviceDisconnected(bool disconnected);
    void showDiskFull(bool full);
    bool showNoSave();
    bool showOverwriteData();
    NoSaveStatus queryNoSave();
    NoSaveStatus queryOverwriteData();
    static bool confirmDeleteUserdata() { return false; }
    static bool confirmDeletePhotodata() { return false; }
    static bool informDLCCorrupt(const std::string&) { return false; }

    void showMessages() {}
    virtual void notifyDiskFull(int) {}
    virtual void showFileCorrupt(const std::string&, const std::string&) {}
    virtual void showDiscError() {}

    bool isDeviceDisconnected() const;
    bool isDiskFull() const;
    int getWritesInProgress() const { return writesInProgress_.load(std::memory_order_acquire); }

private:
    bool countsDevice(int device) const { return (static_cast<uint32_t>(device) & deviceMask_ & 2u) != 0; }

    mutable CriticalSection lock_;
    uint32_t deviceMask_;
    // Changed under the lock; read without it by isWriting.
    std::atomic<int32_t> writesInProgress_;
    bool deviceDisconnected_;
    bool diskFull_;
};
