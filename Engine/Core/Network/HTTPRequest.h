// Web requests to the game's web service: one builder makes every request
// URL (query values percent-encoded, so no value can add or change a
// parameter), and GET and POST requests run side by side on one worker thread
// of the client (libcurl's multi interface), each with a deadline, their
// replies collected for the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class UserHTTPListener {
public:
    virtual ~UserHTTPListener() = default;
    // The reply body; ok is false (and the text empty) when the request
    // failed, was refused by the server or ran out of time.
    virtual void onHttpResponse(const std::string& reply, bool ok) = 0;
    // The same, with the id the request was started under; a listener that
    // waits for one request of its own tells its reply from the others' here.
    virtual void onHttpReply(uint32_t requestId, const std::string& reply, bool ok) {
        (void)requestId;
        onHttpResponse(reply, ok);
    }
};

typedef std::vector<std::pair<std::string, std::string>> HTTPQuery;

// Unreserved characters stay, every other byte becomes %XX.
std::string percentEncode(const std::string& text);
// endpoint + path + "?k=v&k=v", keys and values percent-encoded.
std::string buildHTTPUrl(const std::string& endpoint, const std::string& path, const HTTPQuery& query);

class HTTPGetClient {
public:
    struct Reply {
        uint32_t id;
        std::string body;
        bool ok;
        bool flag;
    };

    static constexpr size_t kMaxReplyBytes = 1 << 20;
    // One request in flight; defined beside the worker that runs it.
    struct Transfer;

    HTTPGetClient();
    // Waits for the requests still running; each ends by its deadline.
    ~HTTPGetClient();
    HTTPGetClient(const HTTPGetClient&) = delete;
    HTTPGetClient& operator=(const HTTPGetClient&) = delete;

    void setTimeoutMs(int64_t ms) { timeout_ms_ = ms > 0 ? ms : 1; }
    int64_t getTimeoutMs() const { return timeout_ms_; }
    // Starts the request ("http://host[:port]/path?query") and returns its id
    // at once; 0 when the URL is not one this client can fetch (logged).
    uint32_t get(const std::string& url, bool flag);
    // The same as a POST whose body is the given text ("text/plain; charset=UTF-8").
    uint32_t post(const std::string& url, const std::string& body, bool flag);
    // The replies finished since the last call, in finishing order.
    std::vector<Reply> takeReplies();
    size_t getPendingCount();

    // Parses "http://host[:port]/rest"; false for any other form.
    static bool splitUrl(const std::string& url, std::string& host, std::string& port, std::string& target);

private:
    uint32_t start(const std::string& url, const std::string* body, bool flag);
    // The worker: adds queued transfers to the multi handle, drives them and
    // files each reply as it finishes, until the client ends with none left.
    void pump();
    void finish(Transfer& transfer, int result);

    std::mutex lock_;
    std::vector<Reply> done_;
    std::vector<std::unique_ptr<Transfer>> queued_;
    void* multi_ = nullptr;
    std::thread worker_;
    bool stopping_ = false;
    size_t pending_ = 0;
    uint32_t next_id_ = 1;
    int64_t timeout_ms_ = 5000;
};
