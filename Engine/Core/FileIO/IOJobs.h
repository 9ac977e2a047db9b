// The IO engine's jobs: read a count or the rest of an open file, write a
// buffer to an open file, and write a whole file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "FileIO/DataBufferBase.h"
#include "FileIO/Dispatchable.h"
#include "FileIO/IODirectInterface.h"
#include "FileIO/IOTypes.h"
#include "Kernel/ref_ptr.h"

class IOJobBase : public Dispatchable {
public:
    IOJobBase(int32_t jobType, ref_ptr<IODirectInterface> ioInterface, IONativeHandle handle, bool closeWhenDone,
              bool forgetWhenDone)
        : Dispatchable(jobType, true),
          interface_(ioInterface),
          handle_(handle),
          closeWhenDone_(closeWhenDone),
          forgetWhenDone_(forgetWhenDone),
          status_(IOSTATUS_PENDING) {}

    // Stored as each job's last action, so a poller that reads a final status
    // sees everything the job did before it.
    IOStatus getStatus() const { return static_cast<IOStatus>(status_.load(std::memory_order_acquire)); }
    bool isForgetWhenDone() const { return forgetWhenDone_; }

    ref_ptr<IODirectInterface> interface_;
    IONativeHandle handle_;
    bool closeWhenDone_;
    bool forgetWhenDone_;

protected:
    void setStatus(IOStatus status) { status_.store(status, std::memory_order_release); }

private:
    std::atomic<int32_t> status_;
};

class IOReadJob : public IOJobBase {
public:
    // Reads from the current position to the end of the file.
    static constexpr uint64_t kReadToEnd = 0xFFFFFFFFu;

    IOReadJob(ref_ptr<IODirectInterface> ioInterface, IONativeHandle handle, uint64_t bytesToRead, bool closeWhenDone)
        : IOJobBase(JOB_READ, ioInterface, handle, closeWhenDone, false), bytesToRead_(bytesToRead) {}

    bool execute() override;
    // Only meaningful once the status is IOSTATUS_OK.
    void copyDataTo(std::string& out) const { buffer_.copyTo(out); }

    uint64_t bytesToRead_;

private:
    CharBuffer buffer_;
};

class IOWriteJob : public IOJobBase {
public:
    // Without copy the caller's string must live until the job has run.
    IOWriteJob(ref_ptr<IODirectInterface> ioInterface, IONativeHandle handle, const std::string& data, bool copy,
               bool closeWhenDone, bool forgetWhenDone);

    bool execute() override;

private:
    ConstCharBuffer buffer_;
};

class IOWriteJobAllAtOnce : public IOJobBase {
public:
    IOWriteJobAllAtOnce(ref_ptr<IODirectInterface> ioInterface, const std::string& nativePath, uint32_t access,
                        IODisposition disposition, const std::string& data, bool copy, bool forgetWhenDone);

    bool execute() override;

    // Writes the whole file through a temporary file in the same folder that
    // replaces the target only once every byte is written and flushed, so a
    // failed or refused write leaves the old file as it was.
    static IOStatus writeReplacing(IODirectInterface& ioInterface, const std::string& nativePath, const void* bytes,
                                   uint64_t count);
    // Opens the temporary file beside the file that a write of nativePath
    // lands in (targetPath: nativePath, or the file its link names), after
    // removing temporary files that ended saves of that file left behind.
    // IO_INVALID_HANDLE on failure, with the reason in `why`.
    static IONativeHandle openTemporary(IODirectInterface& ioInterface, const std::string& nativePath,
                                        std::string& temporaryPath, std::string& targetPath, std::string& why);
    // Writes, flushes, closes and puts the temporary file in place of the
    // target; removes the temporary file on any failure.
    static IOStatus finishReplacing(IODirectInterface& ioInterface, IONativeHandle handle,
                                    const std::string& temporaryPath, const std::string& targetPath, const void* bytes,
                                    uint64_t count);
    // The log line of a save that could not make its temporary file.
    static void reportNoTemporary(const std::string& path, const std::string& why);

    std::string nativePath_;
    uint32_t access_;
    IODisposition disposition_;

private:
    ConstCharBuffer buffer_;
};
