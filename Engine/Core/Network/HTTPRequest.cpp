#include "Core/Network/HTTPRequest.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Core/Kernel/Log.h"

std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string buildHTTPUrl(const std::string& endpoint, const std::string& path, const HTTPQuery& query) {
    std::string url = endpoint + path;
    for (size_t i = 0; i < query.size(); ++i) {
        url += i == 0 ? '?' : '&';
        url += percentEncode(query[i].first) + "=" + percentEncode(query[i].second);
    }
    return url;
}

bool HTTPGetClient::splitUrl(const std::string& url, std::string& host, std::string& port, std::string& target) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    const size_t hostStart = scheme.size();
    size_t hostEnd = url.find_first_of(":/?", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    host = url.substr(hostStart, hostEnd - hostStart);
    if (host.empty()) return false;
    port = "80";
    size_t rest = hostEnd;
    if (rest < url.size() && url[rest] == ':') {
        const size_t portEnd = std::min(url.find_first_of("/?", rest), url.size());
        port = url.substr(rest + 1, portEnd - rest - 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        rest = portEnd;
    }
    target = rest < url.size() ? url.substr(rest) : "/";
    if (target[0] == '?') target = "/" + target;
    // Spaces and line breaks would end the request line early.
    for (unsigned char c : host + target)
        if (c <= ' ' || c == 127) return false;
    return true;
}

HTTPGetClient::~HTTPGetClient() {
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

uint32_t HTTPGetClient::get(const std::string& url, bool flag) { return start(url, nullptr, flag); }

uint32_t HTTPGetClient::post(const std::string& url, const std::string& body, bool flag) {
    return start(url, &body, flag);
}

uint32_t HTTPGetClient::start(const std::string& url, const std::string* body, bool flag) {
    std::string host, port, target;
    if (!splitUrl(url, host, port, target)) {
        LOG_ERROR(Log::NO_NAME, "a web request with the address \"" + url + "\" cannot be sent");
        return 0;
    }
    std::string request = (body ? "POST " : "GET ") + target + " HTTP/1.0\r\nHost: " + host + "\r\n";
    if (body) {
        request +=
            "Content-Type: text/plain; charset=UTF-8\r\nContent-Length: " + std::to_string(body->size()) + "\r\n";
    }
    request += "Connection: close\r\n\r\n";
    if (body) request += *body;
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t id = next_id_++;
    ++pending_;
    workers_.emplace_back(&HTTPGetClient::run, this, id, host, port, std::move(request), flag, timeout_ms_);
    return id;
}

std::vector<HTTPGetClient::Reply> HTTPGetClient::takeReplies() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Reply> out;
    out.swap(done_);
    // Finished workers are joined here so their threads do not pile up.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (pending_ == 0 && it->joinable()) {
            it->join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

size_t HTTPGetClient::getPendingCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return pending_;
}

namespace {

typedef std::chrono::steady_clock Clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The body of a whole "HTTP/1.x 200" reply; false for anything else.
bool takeBody(const std::string& reply, std::string& body) {
    const size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const size_t space = reply.find(' ');
    if (reply.compare(0, 7, "HTTP/1.") != 0 || space == std::string::npos || space > end ||
        reply.compare(space + 1, 3, "200") != 0)
        return false;
    body = reply.substr(end + 4);
    return true;
}

}  // namespace

void HTTPGetClient::run(uint32_t id, std::string host, std::string port, std::string request, bool flag,
                        int64_t timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string error;
    std::string received;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int fd = -1;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        error = "the host " + host + " is not known";
    } else {
        fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
        if (fd < 0) error = "no socket";
        if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS)
            error = "the connection was refused";
    }
    if (found) freeaddrinfo(found);
    if (error.empty()) {
        pollfd p{fd, POLLOUT, 0};
        int soError = 0;
        socklen_t len = sizeof(soError);
        if (poll(&p, 1, remainingMs(deadline)) <= 0) {
            error = "no connection in time";
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            error = "the connection was refused";
        }
    }
    if (error.empty()) {
        size_t sent = 0;
        while (error.empty() && sent < request.size()) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, remainingMs(deadline)) <= 0) {
                error = "the request could not be sent in time";
                break;
            }
            const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) error = "the request could not be sent";
            if (n > 0) sent += size_t(n);
        }
    }
    while (error.empty()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, remainingMs(deadline)) <= 0) {
            error = "no reply in time";
            break;
        }
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) error = "the reply broke off";
            continue;
        }
        received.append(buffer, size_t(n));
        if (received.size() > kMaxReplyBytes) error = "the reply is too large";
    }
    if (fd >= 0) close(fd);
    std::string body;
    if (error.empty() && !takeBody(received, body)) error = "the server did not answer with a page";
    if (!error.empty()) {
        LOG_ERROR(Log::NO_NAME, "web request to " + host + " failed: " + error);
        body.clear();
    }
    std::lock_guard<std::mutex> guard(lock_);
    done_.push_back(Reply{id, body, error.empty(), flag});
    --pending_;
}
