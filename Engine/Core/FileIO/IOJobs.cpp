/*
 * Does the file work of read and write jobs: each execute goes through the job's IO interface,
 * settles handle and buffer, and records the status last. A whole-file write passes through
 * writeReplacing, which fills a temporary file beside the target and then swaps it in, so a save
 * that fails before the swap leaves the old file in place. Before making its own temporary file,
 * such a save clears those that ended processes left for the same target.
 */
#include "FileIO/IOJobs.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>

#include "Kernel/Log.h"

bool IOReadJob::execute() {
    bool failed = false;
    uint64_t count = bytesToRead_;
    // Reading to the end counts from the current file pointer: size 100 at position 40 reads 60
    // bytes, and a position at or past the end reads none. An unknown size or position fails the
    // job.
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
        // Nothing to read is a success with an empty buffer, and the interface is not asked to
        // read.
        if (count == 0) {
            buffer_.allocate(0);
            status = IOSTATUS_OK;
        } else if (buffer_.allocate(count) && buffer_.getData()) {
            uint64_t countRead = 0;
            if (interface_->read(handle_, buffer_.getData(), count, countRead)) {
                // The read may return fewer bytes than asked for, so the buffer is cut to what
                // arrived.
                buffer_.shrink(countRead);
                status = IOSTATUS_OK;
            } else {
                buffer_.release();
            }
        }
    }
    // Reached on failure too, so a job that owns its handle closes it whatever happened. The
    // status follows, so whoever sees it set finds the file already closed.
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
        // Without a copy the buffer is given just the address of the caller's string, which must
        // therefore stay alive and unchanged until the job has run.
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

// The base gets an invalid handle because no file is open yet; execute opens and closes its own.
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

namespace {

// A temporary file is named after its target and the saving process:
// "<target>.~<process id>_<number>.tmp".
const char* const kTemporaryMark = ".~";
const char* const kTemporaryEnd = ".tmp";

// Changes A to Z and no other byte, so the length stays the same and offsets found in the lowered
// text fit the original.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool allDigits(const std::string& text) {
    // Empty text is refused, so a name with no digits before or after the underscore is not taken
    // for a temporary file.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The id of the process whose save of `leaf` left the temporary file `name`;
// 0 when the name is not one of that file's temporary files.
DWORD temporaryOwner(const std::string& name, const std::string& leaf) {
    const std::string start = lowerAscii(leaf) + kTemporaryMark;
    const std::string lower = lowerAscii(name);
    const size_t endSize = std::strlen(kTemporaryEnd);
    // The size test comes first, so at least one character lies between mark and ending and the
    // substr below cannot underflow.
    if (lower.size() <= start.size() + endSize || lower.compare(0, start.size(), start) != 0 ||
        lower.compare(lower.size() - endSize, endSize, kTemporaryEnd) != 0) {
        return 0;
    }
    const std::string middle = lower.substr(start.size(), lower.size() - start.size() - endSize);
    const size_t underscore = middle.find('_');
    // At most nine digits before the underscore keep the number within 32 bits. For leaf
    // "Save.dat", the name "save.dat.~1234_7.tmp" has the middle "1234_7", its underscore at 4,
    // and gives 1234.
    if (underscore == std::string::npos || !allDigits(middle.substr(0, underscore)) ||
        !allDigits(middle.substr(underscore + 1)) || underscore > 9) {
        return 0;
    }
    return static_cast<DWORD>(std::stoul(middle.substr(0, underscore)));
}

bool processHasEnded(DWORD id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    // Windows reports an invalid parameter when no process has this id. Other errors, such as
    // access denied, can mean it is running, so they count as not ended.
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = STILL_ACTIVE;
    // An ended process can still be opened while someone holds a handle to it, hence the look at
    // its exit code. If the code cannot be read, the process counts as running and its file is
    // kept.
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// A save that was killed leaves its temporary file; the next save of the same
// file removes those of processes that have ended. Saves under way, in this
// process or a running one, keep theirs.
void removeLeftoverTemporaries(IODirectInterface& ioInterface, const std::string& targetPath) {
    const size_t split = targetPath.find_last_of("\\/");
    // The folder keeps its trailing separator, so folder + name below is a whole path; a target
    // without a separator gives an empty folder.
    const std::string folder = split == std::string::npos ? std::string() : targetPath.substr(0, split + 1);
    const std::string leaf = split == std::string::npos ? targetPath : targetPath.substr(split + 1);
    if (leaf.empty()) return;
    const DWORD self = GetCurrentProcessId();
    for (const std::string& name : ioInterface.listFiles(folder, leaf + kTemporaryMark + "*" + kTemporaryEnd)) {
        const DWORD owner = temporaryOwner(name, leaf);
        // The listing pattern is just a first sieve; temporaryOwner checks the exact form before
        // anything is deleted. Files of this process are skipped because another of its saves may
        // still be writing them.
        if (owner == 0 || owner == self || !processHasEnded(owner)) continue;
        if (ioInterface.deleteFile(folder + name)) {
            LOG_INFO(Log::NO_NAME, "removed " + folder + name + ", left by an ended save of " + targetPath);
        }
    }
}

std::string describeError(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS: return "no system error given";
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "folder not found";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "sharing violation";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    case ERROR_INVALID_PARAMETER: return "invalid parameter";
    case ERROR_FILENAME_EXCED_RANGE: return "name too long";
    default: return "system error " + std::to_string(error);
    }
}

}  // namespace

IONativeHandle IOWriteJobAllAtOnce::openTemporary(IODirectInterface& ioInterface, const std::string& nativePath,
                                                  std::string& temporaryPath, std::string& targetPath,
                                                  std::string& why) {
    // Shared by all saves in the process; the atomic step gives simultaneous saves of one file
    // different numbers, while the process id keeps them apart from other processes.
    static std::atomic<uint32_t> counter{0};
    targetPath = ioInterface.getFinalPathName(nativePath);
    removeLeftoverTemporaries(ioInterface, targetPath);
    // The name extends the target's own path, so the temporary file lies in the same folder and
    // the later replacement stays within it.
    temporaryPath = targetPath + kTemporaryMark + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(counter.fetch_add(1)) + kTemporaryEnd;
    // Clears any older error code, so an open that fails without setting one is not reported with
    // a stale reason.
    SetLastError(ERROR_SUCCESS);
    IONativeHandle handle = ioInterface.open(temporaryPath, IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS);
    if (handle == IO_INVALID_HANDLE) why = "cannot create " + temporaryPath + ": " + describeError(GetLastError());
    return handle;
}

void IOWriteJobAllAtOnce::reportNoTemporary(const std::string& path, const std::string& why) {
    LOG_ERROR(Log::NO_NAME,
              "saving " + path + " failed, no temporary file could be made (" + why + "); the file was left as it was");
}

// Takes over the open handle and closes it on every path; the caller must not use it afterwards.
IOStatus IOWriteJobAllAtOnce::finishReplacing(IODirectInterface& ioInterface, IONativeHandle handle,
                                              const std::string& temporaryPath, const std::string& targetPath,
                                              const void* bytes, uint64_t count) {
    // The data is flushed before the replacement, so the new file does not take the old one's
    // place while its contents are still unwritten. A failed write skips the flush but not the
    // close below.
    bool written = ioInterface.write(handle, bytes, count) && ioInterface.flushFile(handle);
    bool closed = ioInterface.close(handle);
    // The close must come before the replacement, which needs the temporary file no longer held
    // open here. A failure in any step ends in deleting the temporary file.
    if (written && closed && ioInterface.replaceFile(temporaryPath, targetPath)) return IOSTATUS_OK;
    ioInterface.deleteFile(temporaryPath);
    LOG_ERROR(Log::NO_NAME, "writing " + targetPath + " failed; the file was left as it was");
    return IOSTATUS_FAILED;
}

IOStatus IOWriteJobAllAtOnce::writeReplacing(IODirectInterface& ioInterface, const std::string& nativePath,
                                             const void* bytes, uint64_t count) {
    std::string temporaryPath;
    std::string targetPath;
    std::string why;
    IONativeHandle handle = openTemporary(ioInterface, nativePath, temporaryPath, targetPath, why);
    // Nothing has touched the target yet, so giving up here leaves it as it was.
    if (handle == IO_INVALID_HANDLE) {
        reportNoTemporary(nativePath, why);
        return IOSTATUS_FAILED;
    }
    return finishReplacing(ioInterface, handle, temporaryPath, targetPath, bytes, count);
}
