/*
 * Starts Xvfb with a pipe as its descriptor 3, reads the display number the server writes there,
 * and accepts the display once its socket exists. The process id is kept from the spawn on, so the
 * destructor also ends a server whose start failed later.
 */
#include "TestSupport/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

extern char** environ;

namespace {
constexpr const char* kServer = "/usr/bin/Xvfb";
constexpr auto kStartBound = std::chrono::seconds(20);
}  // namespace

bool XvfbServer::installed() { return access(kServer, X_OK) == 0; }

bool XvfbServer::start(std::string& why, int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe for the display number";
        return false;
    }
    std::vector<std::string> args = {
        "Xvfb",      "-displayfd", "3", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp"};
    std::vector<char*> argv;
    // These pointers reach into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end goes first: it may be descriptor 3 itself.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&server_, kServer, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that dies early gives end of file on the read,
    // so the loop stops before the full bound.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        server_ = 0;
        why = "Xvfb did not start";
        return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    // The number may arrive in pieces, say "1" and then "2\n"; the newline shows that 12 is
    // complete.
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd wait{fds[0], POLLIN, 0};
        // The short poll returns at least about every 100 ms, so the deadline is checked even
        // while the server stays silent.
        if (poll(&wait, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        why = "Xvfb did not tell its display";
        return false;
    }
    display_ = std::stoi(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display_))) {
        why = "Xvfb did not open its socket";
        return false;
    }
    return true;
}

XvfbServer::~XvfbServer() {
    if (server_ > 0) {
        kill(server_, SIGTERM);
        int status = 0;
        // Waiting reaps the child, so no zombie is left and the server has ended when the
        // destructor returns.
        waitpid(server_, &status, 0);
    }
}
