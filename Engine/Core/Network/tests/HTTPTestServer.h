// A one-connection web server on the loopback interface for the web request
// tests: it records the request line and head and answers with the given
// text, or stays silent until it is destroyed.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class HTTPTestServer {
public:
    // answer empty: never answers.
    explicit HTTPTestServer(std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(fd_, 4);
        socklen_t len = sizeof(address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &len);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~HTTPTestServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }

    std::string url(const std::string& rest) const { return "http://127.0.0.1:" + std::to_string(port_) + rest; }
    std::string requestLine() {
        std::lock_guard<std::mutex> guard(lock_);
        return request_line_;
    }
    // Everything received before the answer went: the head and a posted body.
    std::string request() {
        std::lock_guard<std::mutex> guard(lock_);
        return request_;
    }

private:
    void serve() {
        int client = -1;
        std::string received;
        while (!stop_) {
            if (client < 0) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 20) > 0) client = accept(fd_, nullptr, nullptr);
                continue;
            }
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[1024];
            const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            received.append(buffer, size_t(n));
            const size_t headEnd = received.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            // A posted body is read whole before the answer.
            const size_t length = received.find("Content-Length: ");
            if (length != std::string::npos && length < headEnd &&
                received.size() < headEnd + 4 + std::stoul(received.substr(length + 16)))
                continue;
            {
                std::lock_guard<std::mutex> guard(lock_);
                request_line_ = received.substr(0, received.find("\r\n"));
                request_ = received;
            }
            if (answer_.empty()) {
                while (!stop_) poll(nullptr, 0, 20);
                break;
            }
            send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            break;
        }
        if (client >= 0) close(client);
    }

    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string request_line_;
    std::string request_;
    std::thread thread_;
};
