// Collects the log entries written while it lives, on every channel, and
// keeps them off the console and out of the log file; the log is put back as
// it was on every exit path.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "Kernel/Log.h"

class LogCapture {
public:
    LogCapture()
        : channels_(Log::getInstance().activeChannels()),
          targets_(Log::getInstance().outputTargets()),
          types_(Log::getInstance().typeMask()) {
        {
            std::lock_guard<std::mutex> lock(mutex());
            entries().clear();
        }
        Log::getInstance().setOutputTargets(0);
        Log::getInstance().setExternalLogFunc(collect);
        Log::getInstance().activateRuntimeOutput(static_cast<int>(Log::ALL));
        // Debug entries too, whatever log words an engine started earlier in the process read.
        Log::getInstance().setTypeMask(types_ | Log::LT_DEBUG);
    }
    ~LogCapture() {
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().activateRuntimeOutput(channels_);
        Log::getInstance().setOutputTargets(targets_);
        Log::getInstance().setTypeMask(types_);
        std::lock_guard<std::mutex> lock(mutex());
        entries().clear();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> lock(mutex());
        return entries();
    }
    // Whether some entry holds every one of the given parts.
    bool has(std::initializer_list<std::string> parts) const {
        for (const std::string& text : texts()) {
            bool all = true;
            for (const std::string& part : parts) all = all && text.find(part) != std::string::npos;
            if (all) return true;
        }
        return false;
    }
    size_t count() const { return texts().size(); }
    // The entries holding the part.
    size_t count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& text : texts()) n += text.find(part) != std::string::npos;
        return n;
    }

private:
    static void collect(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                        const std::string& text, unsigned int) {
        std::lock_guard<std::mutex> lock(mutex());
        entries().push_back(text);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& entries() {
        static std::vector<std::string> e;
        return e;
    }

    int channels_;
    int targets_;
    int types_;
};
