/*
 * Turns file events into one-line records, a letter followed by a path or text, and keeps them in
 * memory and, if wanted, in a file. The log methods build a record and pass it to writeLine, which
 * sends it to both places, while openFiles_, maxOpenFiles_ and bytesRead_ gather the figures that
 * getStatistics appends. FilePackager::accessedFilenamesFromText reads such text back, so the
 * letters and the single space after them are a format both sides share.
 */
#include "FileIO/FileAccessLog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <locale>
#include <vector>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

std::string normalizeLogPath(const std::string& path) {
    std::string out(path);
    for (char& c : out) {
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

namespace {
std::string decimal(int32_t value) { return std::to_string(value); }
}  // namespace

FileAccessLog::FileAccessLog(bool writeToFile) : maxOpenFiles_(0), bytesRead_(0), fileOutput_(writeToFile) {
    memory_.imbue(std::locale::classic());
    if (writeToFile) {
        // Binary mode keeps '\n' from becoming "\r\n" on Windows, so file and memory hold the same
        // line ends.
        file_.open("FileAccess.txt", std::ios::out | std::ios::trunc | std::ios::binary);
        if (!file_.is_open()) LOG_ERROR(Log::NO_NAME, "cannot create FileAccess.txt");
    }
}

FileAccessLog::~FileAccessLog() {
    if (file_.is_open()) file_.close();
}

// Takes lock_ again while its callers already hold it, so the lock must let one thread enter
// twice. logOpen, logClose and logRead hold it around both the line and the figures, which
// therefore change together.
void FileAccessLog::writeLine(const std::string& text) {
    CriticalSectionLock lock(lock_);
    memory_ << text << '\n';
    memory_.flush();
    if (fileOutput_ && file_.is_open()) {
        file_ << text << '\n';
        file_.flush();
    }
}

// The record gets the normalized path but openFiles_ the path as given, so logClose must receive
// the same spelling to remove it. Being a set, it counts a path opened twice once.
void FileAccessLog::logOpen(const std::string& path) {
    CriticalSectionLock lock(lock_);
    writeLine("O " + normalizeLogPath(path));
    openFiles_.insert(path);
    maxOpenFiles_ = std::max<int32_t>(maxOpenFiles_, static_cast<int32_t>(openFiles_.size()));
}

void FileAccessLog::logClose(const std::string& path) {
    CriticalSectionLock lock(lock_);
    writeLine("C " + normalizeLogPath(path));
    openFiles_.erase(path);
}

// A count of zero or less is still recorded but adds nothing. With bytesRead_ at 2147483000 and a
// count of 1000, only 647 are left, so the total stays at 2147483647.
void FileAccessLog::logRead(const std::string& path, int32_t count, int32_t position) {
    CriticalSectionLock lock(lock_);
    writeLine("R " + normalizeLogPath(path) + " " + decimal(count) + " " + decimal(position));
    // The counter is printed as a signed 32-bit figure; it stops at its top
    // rather than overflow after 2 GiB of reads.
    if (count > 0) bytesRead_ = count > INT32_MAX - bytesRead_ ? INT32_MAX : bytesRead_ + count;
}

void FileAccessLog::logExternalFileAccess(const std::string& path) {
    CriticalSectionLock lock(lock_);
    writeLine("A " + normalizeLogPath(path));
}

void FileAccessLog::logSuppressFileAccess(const std::string& path) {
    CriticalSectionLock lock(lock_);
    writeLine("P " + normalizeLogPath(path));
}

void FileAccessLog::logIOInfo(const std::string& text) {
    CriticalSectionLock lock(lock_);
    writeLine("I " + text);
}

void FileAccessLog::logExternalFileAccessDir(const std::string& folder, bool recursive) {
    CriticalSectionLock lock(lock_);
    IOEngine* engine = IOEngine::getInstance();
    if (!engine) {
        LOG_ERROR(Log::NO_NAME, "no IO engine to list " + folder);
        return;
    }
    struct Level {
        std::vector<std::string> folders;
        int index;
    };
    // Each level holds the sub-folders of one folder and the index of the one being visited; -1
    // means none yet. With b and c in "a/" and d in b, the order is a/, a/b/, a/b/d/, a/c/. Paths
    // are joined without a separator, so the folder passed in must end in one.
    std::vector<Level> stack;
    std::string current = folder;
    for (;;) {
        if (recursive) {
            std::vector<std::string> subFolders;
            for (const std::string& name : engine->listSubDirectories(current, "*")) {
                if (name != ".svn") subFolders.push_back(current + name + "/");
            }
            if (!subFolders.empty()) stack.push_back(Level{subFolders, -1});
        }
        for (const std::string& name : engine->listFilesInDirectory(current)) {
            logExternalFileAccess(current + name);
        }
        if (stack.empty()) return;
        ++stack.back().index;
        while (stack.back().index >= static_cast<int>(stack.back().folders.size())) {
            stack.pop_back();
            if (stack.empty()) return;
            ++stack.back().index;
        }
        current = stack.back().folders[static_cast<size_t>(stack.back().index)];
    }
}

void FileAccessLog::getStatistics(std::string& out) {
    CriticalSectionLock lock(lock_);
    std::string line = "I  max open: " + decimal(maxOpenFiles_) + " bytes read: " + decimal(bytesRead_);
    memory_ << '\n' << line;
    memory_.flush();
    if (fileOutput_ && file_.is_open()) {
        file_ << line;
        file_.flush();
    }
    out = memory_.str();
}

void FileAccessLog::reset() {
    CriticalSectionLock lock(lock_);
    memory_.clear();
    openFiles_.clear();
}

void FileAccessLog::enableFileLogging(bool enable) {
    CriticalSectionLock lock(lock_);
    fileOutput_ = enable;
}

size_t FileAccessLog::getOpenFileCount() {
    CriticalSectionLock lock(lock_);
    return openFiles_.size();
}
