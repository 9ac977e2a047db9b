// Collects the text of every log line while alive, with every channel on,
// and puts the log back as it was on every exit path.
#pragma once

#include <string>
#include <vector>

#include "Core/Kernel/Log.h"

class LogCapture {
public:
    LogCapture() : saved_(Log::getInstance().activeChannels()) {
        lines().clear();
        Log::getInstance().activateRuntimeOutput(static_cast<int>(Log::ALL));
        Log::getInstance().setExternalLogFunc(&LogCapture::take);
    }
    ~LogCapture() {
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().activateRuntimeOutput(saved_);
        lines().clear();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    size_t count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& line : lines()) n += line.find(part) != std::string::npos;
        return n;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> taken;
        return taken;
    }

private:
    static void take(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                     const std::string& text, unsigned int) {
        lines().push_back(text);
    }
    int saved_;
};
