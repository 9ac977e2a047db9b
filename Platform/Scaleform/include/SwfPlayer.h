// The movie player under the HUD's movie service. No Flash runs here: a
// movie file is accepted when it carries a movie file's header, and a
// playing movie keeps the number variables set on it and counts how often
// it was advanced and drawn, which is what the engine and its tests observe.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace swf {

// A loaded movie file: its header, read and checked.
class MovieFile {
public:
    // Accepts the plain ("FWS") and compressed ("CWS", "ZWS") signatures
    // followed by a version byte and a little-endian 32-bit length of at least
    // the header's 8 bytes. False, with the reason in error(), otherwise.
    bool parse(const std::string& bytes);

    bool isValid() const { return valid_; }
    uint8_t getVersion() const { return version_; }
    uint32_t getDeclaredLength() const { return declared_length_; }
    bool isCompressed() const { return compressed_; }
    const std::string& error() const { return error_; }

    static constexpr size_t kHeaderSize = 8;

private:
    bool valid_ = false;
    bool compressed_ = false;
    uint8_t version_ = 0;
    uint32_t declared_length_ = 0;
    std::string error_;
};

// One playing movie: variables by path, advance and draw counts, the time it
// has played. Not locked: its owner serialises access.
class MovieState {
public:
    // False for an empty path.
    bool setNumber(const std::string& path, double value);
    // False when the variable was never set.
    bool getNumber(const std::string& path, double& value) const;
    size_t getVariableCount() const { return numbers_.size(); }

    // A negative step counts as an advance of nothing.
    void advance(float seconds);
    void display() { ++display_count_; }

    uint64_t getAdvanceCount() const { return advance_count_; }
    uint64_t getDisplayCount() const { return display_count_; }
    double getPlayedSeconds() const { return played_seconds_; }

private:
    std::map<std::string, double> numbers_;
    uint64_t advance_count_ = 0;
    uint64_t display_count_ = 0;
    double played_seconds_ = 0.0;
};

// The player's recursive lock, which tells its owner thread and depth.
class RecursiveLock {
public:
    void lock();
    bool tryLock();
    // A thread that does not hold the lock changes nothing.
    void unlock();
    bool isHeldByCurrentThread() const;
    // 0 when free.
    int getDepth() const { return depth_.load(); }
    uint64_t getOwner() const { return owner_.load(); }

    static uint64_t currentThread();

private:
    std::recursive_mutex mutex_;
    std::atomic<uint64_t> owner_{0};
    std::atomic<int> depth_{0};
};

}  // namespace swf
