#include "Core/FileIO/IOJobs.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "Core/Kernel/Log.h"

bool IOReadJob::execute() {
    bool failed = false;
    uint64_t count = bytesToRead_;
    if (bytesToRead_ == kReadToEnd) {
        int64_t size = interface_->getFileSize64(handle_);
        int64_t position = interface_->getFilePointer64(handle_);
        if (size < 0 || position < 0) {
            failed = true;
        } else {
            count = size > position ? static_cast<uint64_t>(size - position) : 0;
        }
    }
    IOStatus status = IOSTATUS_FAILED;
    if (!failed) {
        if (count == 0) {
            buffer_.allocate(0);
            status = IOSTATUS_OK;
        } else if (buffer_.allocate(count) && buffer_.getData()) {
            uint64_t countRead = 0;
            if (interface_->read(handle_, buffer_.getData(), count, countRead)) {
                buffer_.shrink(countRead);
                status = IOSTATUS_OK;
            } else {
                buffer_.release();
            }
        }
    }
    if (closeWhenDone_) interface_->close(handle_);
    setStatus(status);
    return status == IOSTATUS_OK;
}

IOWriteJob::IOWriteJob(ref_ptr<IODirectInterface> ioInterface, IONativeHandle handle, const std::string& data,
                       bool copy, bool closeWhenDone, bool forgetWhenDone)
    : IOJobBase(JOB_WRITE, ioInterface, handle, closeWhenDone, forgetWhenDone) {
    if (copy) {
        buffer_.copyFrom(data);
    } else {
        buffer_.attach(&data);
    }
}

bool IOWriteJob::execute() {
    bool ok = buffer_.hasString() && interface_->write(handle_, buffer_.getData(), buffer_.getSize());
    if (closeWhenDone_) interface_->close(handle_);
    buffer_.release();
    setStatus(ok ? IOSTATUS_OK : IOSTATUS_FAILED);
    return ok;
}

IOWriteJobAllAtOnce::IOWriteJobAllAtOnce(ref_ptr<IODirectInterface> ioInterface, const std::string& nativePath,
                                         uint32_t access, IODisposition disposition, const std::string& data, bool copy,
                                         bool forgetWhenDone)
    : IOJobBase(JOB_WRITE_ALL_AT_ONCE, ioInterface, IO_INVALID_HANDLE, true, forgetWhenDone),
      nativePath_(nativePath),
      access_(access),
      disposition_(disposition) {
    if (copy) {
        buffer_.copyFrom(data);
    } else {
        buffer_.attach(&data);
    }
}

bool IOWriteJobAllAtOnce::execute() {
    IOStatus status = IOSTATUS_FAILED;
    if (buffer_.hasString()) {
        status = writeReplacing(*interface_, nativePath_, buffer_.getData(), buffer_.getSize());
    }
    handle_ = IO_INVALID_HANDLE;
    buffer_.release();
    // A refusal for space is a failure to the poller, as a failed write is.
    if (status != IOSTATUS_OK) status = IOSTATUS_FAILED;
    setStatus(status);
    return status == IOSTATUS_OK;
}

IONativeHandle IOWriteJobAllAtOnce::openTemporary(IODirectInterface& ioInterface, const std::string& nativePath,
                                                  std::string& temporaryPath) {
    static std::atomic<uint32_t> counter{0};
    temporaryPath =
        nativePath + ".~" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter.fetch_add(1)) + ".tmp";
    return ioInterface.open(temporaryPath, IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS);
}

IOStatus IOWriteJobAllAtOnce::finishReplacing(IODirectInterface& ioInterface, IONativeHandle handle,
                                              const std::string& temporaryPath, const std::string& nativePath,
                                              const void* bytes, uint64_t count) {
    bool written = ioInterface.write(handle, bytes, count) && ioInterface.flushFile(handle);
    bool closed = ioInterface.close(handle);
    if (written && closed && ioInterface.replaceFile(temporaryPath, nativePath)) return IOSTATUS_OK;
    ioInterface.deleteFile(temporaryPath);
    LOG_ERROR(Log::NO_NAME, "writing " + nativePath + " failed; the file was left as it was");
    return IOSTATUS_FAILED;
}

IOStatus IOWriteJobAllAtOnce::writeReplacing(IODirectInterface& ioInterface, const std::string& nativePath,
                                             const void* bytes, uint64_t count) {
    std::string temporaryPath;
    IONativeHandle handle = openTemporary(ioInterface, nativePath, temporaryPath);
    if (handle == IO_INVALID_HANDLE) return IOSTATUS_FAILED;
    return finishReplacing(ioInterface, handle, temporaryPath, nativePath, bytes, count);
}
