// A private X server for tests that open real windows: Xvfb picks a free
// display itself and tells its number, so tests running at the same time
// never race for one. The server ends with the object.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool installed();
    // False with the reason in why when the server does not come up within its bound.
    // The screen is width x height at 24 bits.
    bool start(std::string& why, int width = 640, int height = 480);
    // ":N", for DISPLAY.
    std::string display() const { return ":" + std::to_string(display_); }

private:
    pid_t server_ = 0;
    int display_ = -1;
};
