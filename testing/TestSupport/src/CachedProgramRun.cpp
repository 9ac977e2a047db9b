#include "TestSupport/CachedProgramRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kOutputName = "output.txt";
// Written last into a finished run's folder: a folder without it is a run cut short.
constexpr const char* kDoneName = "done";
constexpr const char* kPartialSuffix = ".partial";

class Digest {
public:
    void add(const std::string& text) {
        // FNV-1a over the text and a separator, so that ("ab", "c") and ("a", "bc") differ.
        for (unsigned char c : text) mix(c);
        mix(0);
    }
    std::string hex() const {
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(value_));
        return out;
    }

private:
    void mix(unsigned char c) {
        value_ ^= c;
        value_ *= 0x100000001b3ull;
    }
    uint64_t value_ = 0xcbf29ce484222325ull;
};

void addFile(Digest& digest, const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    const auto time = fs::last_write_time(file, error);
    digest.add(file.string());
    digest.add(std::to_string(error ? 0 : size));
    digest.add(std::to_string(error ? 0 : time.time_since_epoch().count()));
}

// A folder by its files, in name order so that the walk's order does not change the key.
void addFolder(Digest& digest, const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    digest.add(folder.string() + "/");
    for (const fs::path& file : files) addFile(digest, file);
}

std::string readAllText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds an exclusive lock on a file for its lifetime; the kernel drops it if the process dies.
class FolderLock {
public:
    explicit FolderLock(const fs::path& file) : fd_(::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Runs of other keys left for this long are removed. A younger one may belong to a process that runs beside this
// one with other inputs (another build of the program, other settings) and still reads it, or is still drawing it.
constexpr auto kStaleAge = std::chrono::hours(1);

// Every run but the lock, the kept key and those of other keys made less than kStaleAge ago.
void removeStale(const fs::path& cacheFolder, const std::string& keep) {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> stale;
    for (const auto& entry : fs::directory_iterator(cacheFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == kLockName || name == keep) continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(entry.path(), timeError);
        if (timeError || now - written >= kStaleAge) stale.push_back(entry.path());
    }
    for (const fs::path& path : stale) fs::remove_all(path, error);
}

}  // namespace

std::string cacheKeyOf(const std::vector<fs::path>& inputs) {
    Digest digest;
    for (const fs::path& input : inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            addFolder(digest, input);
        } else {
            addFile(digest, input);
        }
    }
    // The stand-ins' settings change what a program draws or plays.
    std::vector<std::string> settings;
    for (char** variable = environ; variable && *variable; ++variable) {
        if (std::string(*variable).rfind("PLATFORM_", 0) == 0) settings.emplace_back(*variable);
    }
    std::sort(settings.begin(), settings.end());
    for (const std::string& setting : settings) digest.add(setting);
    return digest.hex();
}

CachedProgramRun runCached(const fs::path& cacheFolder, const std::vector<fs::path>& inputs, const ProgramRunner& run) {
    CachedProgramRun result;
    std::error_code error;
    fs::create_directories(cacheFolder, error);
    const FolderLock lock(cacheFolder / kLockName);
    if (!lock.held()) {
        result.output = "cannot lock the cache folder " + cacheFolder.string();
        return result;
    }
    const std::string key = cacheKeyOf(inputs);
    const fs::path kept = cacheFolder / key;
    if (fs::exists(kept / kDoneName, error)) {
        result.status = 0;
        result.output = readAllText(kept / kOutputName);
        result.folder = kept;
        result.reused = true;
        return result;
    }
    // A new key: stale runs (and runs cut short) go, so the cache does not grow with every build.
    const fs::path partial = cacheFolder / (key + kPartialSuffix);
    removeStale(cacheFolder, partial.filename().string());
    fs::remove_all(partial, error);
    fs::create_directories(partial, error);
    result.status = run(partial, result.output);
    if (result.status != 0) {
        fs::remove_all(partial, error);
        return result;
    }
    std::ofstream(partial / kOutputName, std::ios::binary) << result.output;
    std::ofstream(partial / kDoneName) << key << '\n';
    fs::rename(partial, kept, error);
    if (error) {
        result.status = -1;
        result.output += "\ncannot keep the run in " + kept.string() + ": " + error.message();
        fs::remove_all(partial, error);
        return result;
    }
    result.folder = kept;
    return result;
}
