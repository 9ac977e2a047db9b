// A record of the sound requests a manager was given, in order, for tests and
// headless runs that check what a frame asked to hear. Off until switched on;
// requests may come from any thread, so the record takes its own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace sound {
struct SoundRequest {
    std::string call;  // the manager operation, such as "startSFX"
    std::string name;  // the event or effect it names
    std::string args;  // its other arguments, space separated, in call order
};

class SoundRequestRecord {
public:
    // A record that is switched off keeps nothing; switching it on or off keeps what was recorded.
    void setRecording(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        recording_ = on;
    }
    bool isRecording() const {
        std::lock_guard<std::mutex> guard(lock_);
        return recording_;
    }
    template <class... Args>
    void add(const char* call, const std::string& name, const Args&... args) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!recording_) return;
        std::ostringstream text;
        text.imbue(std::locale::classic());
        const char* separator = "";
        ((text << separator << args, separator = " "), ...);
        requests_.push_back(SoundRequest{call, name, text.str()});
    }
    // A copy, so a reader never races a writer.
    std::vector<SoundRequest> get() const {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.clear();
    }

private:
    mutable std::mutex lock_;
    bool recording_ = false;
    std::vector<SoundRequest> requests_;
};
}  // namespace sound
