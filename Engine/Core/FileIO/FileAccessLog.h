// Records which files a run used, so a package can be built from exactly
// those: one record per line in "FileAccess.txt", the same text kept in memory.
#pragma once

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Kernel/CriticalSection.h"

// Lower-cased, with every '\' turned into '/'.
std::string normalizeLogPath(const std::string& path);

class FileAccessLog {
public:
    // With writeToFile the log file is created (emptied) in the current folder.
    explicit FileAccessLog(bool writeToFile);
    ~FileAccessLog();
    FileAccessLog(const FileAccessLog&) = delete;
    FileAccessLog& operator=(const FileAccessLog&) = delete;

    void writeLine(const std::string& text);
    void logOpen(const std::string& path);
    void logClose(const std::string& path);
    // count is the number of bytes read (added to the statistics when
    // positive); position is where the read began.
    void logRead(const std::string& path, int32_t count, int32_t position);
    void logExternalFileAccess(const std::string& path);
    void logSuppressFileAccess(const std::string& path);
    void logIOInfo(const std::string& text);
    // Logs the files of a folder (and of its sub-folders, depth first, when
    // recursive) through the IO engine's listings; ".svn" folders are skipped.
    void logExternalFileAccessDir(const std::string& folder, bool recursive);
    // Everything logged since construction, with the statistics line added.
    void getStatistics(std::string& out);
    void reset();
    void enableFileLogging(bool enable);

    size_t getOpenFileCount();

private:
    std::set<std::string> openFiles_;
    int32_t maxOpenFiles_;
    int32_t bytesRead_;
    std::ostringstream memory_;
    std::ofstream file_;
    bool fileOutput_;
    CriticalSection lock_;
};
