/*
 * Runs HTTP requests on one worker thread and hands their replies back through a queue. get and
 * post both go through start, which checks the URL, sets up a Transfer and puts it in queued_;
 * pump moves it to the multi handle, and finish turns it into a Reply that waits in done_ for
 * takeReplies. A Transfer has one owner at a time: the caller, the queue, then the worker. lock_
 * guards the two queues, the pending count, the ids and the stop flag, and is not held while data
 * is being transferred.
 */
#include "Network/HTTPRequest.h"

#include <curl/curl.h>

#include <algorithm>

#include "Kernel/Log.h"

std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned so that bytes above 127 give a valid index into hex: 0xC3 becomes %C3, with
    // 12 and 3 as indices.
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
    // Endpoint and path go in as given; percent-encoding covers the query alone.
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
        // With no path or query the search returns npos, which min turns into the end of the URL.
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

namespace {

// Shared by all clients in the process, because libcurl's global setup should run once, before the
// first handle is made.
std::once_flag g_curlReady;

}  // namespace

// libcurl holds raw pointers to this object, its body and its header list, so it must stay at one
// address until the easy handle is cleaned up.
struct HTTPGetClient::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    uint32_t id = 0;
    bool flag = false;
    bool tooLarge = false;
    std::string host;
    std::string body;
    std::string reply;

    ~Transfer() {
        // The handle goes before the header list it refers to.
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

namespace {

size_t keepReply(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<HTTPGetClient::Transfer*>(user);
    const size_t bytes = size * count;
    // Tested before appending, as libcurl delivers a reply in pieces: exactly kMaxReplyBytes is
    // accepted, one byte more ends the transfer. The flag lets finish report the real cause.
    if (transfer->reply.size() + bytes > HTTPGetClient::kMaxReplyBytes) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    transfer->reply.append(data, bytes);
    return bytes;
}

}  // namespace

HTTPGetClient::HTTPGetClient() {
    std::call_once(g_curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HTTPGetClient::~HTTPGetClient() {
    {
        // The guard ends before the join below: pump needs the same lock to see stopping_, and
        // holding it here would block both threads for ever.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
    // There is no worker to join if no request was ever started.
    if (worker_.joinable()) worker_.join();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

uint32_t HTTPGetClient::get(const std::string& url, bool flag) { return start(url, nullptr, flag); }

uint32_t HTTPGetClient::post(const std::string& url, const std::string& body, bool flag) {
    return start(url, &body, flag);
}

// A null body makes a GET, any other a POST, even an empty one. When 0 is returned nothing was
// queued or counted, so no reply will follow.
uint32_t HTTPGetClient::start(const std::string& url, const std::string* body, bool flag) {
    std::string host, port, target;
    if (!splitUrl(url, host, port, target)) {
        LOG_ERROR(Log::NO_NAME, "a web request with the address \"" + url + "\" cannot be sent");
        return 0;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->easy = curl_easy_init();
    if (!transfer->easy) {
        LOG_ERROR(Log::NO_NAME, "a web request to " + host + " cannot be set up");
        return 0;
    }
    transfer->host = host;
    transfer->flag = flag;
    CURL* easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Plain HTTP only, never redirected elsewhere, and no proxy taken from the environment.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keepReply);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    // The way back from a finished easy handle to its Transfer, read in pump.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    transfer->headers = curl_slist_append(transfer->headers, "Connection: close");
    if (body) {
        // Copied because libcurl does not copy POSTFIELDS, and the caller's string may be gone
        // before the worker sends it.
        transfer->body = *body;
        transfer->headers = curl_slist_append(transfer->headers, "Content-Type: text/plain; charset=UTF-8");
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // An explicit size keeps a body with a zero byte in it from being cut short there.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

    std::lock_guard<std::mutex> guard(lock_);
    // The deadline is fixed here; a later setTimeoutMs affects only requests started after it.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms_));
    const uint32_t id = next_id_++;
    transfer->id = id;
    ++pending_;
    queued_.push_back(std::move(transfer));
    if (!multi_) {
        // Made with the first request. multi_ must be set before the thread starts, since pump
        // reads it at once without the lock.
        multi_ = curl_multi_init();
        worker_ = std::thread(&HTTPGetClient::pump, this);
    } else {
        // Cuts short the worker's poll, which could otherwise leave the new request waiting for up
        // to a second.
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
    return id;
}

std::vector<HTTPGetClient::Reply> HTTPGetClient::takeReplies() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Reply> out;
    out.swap(done_);
    return out;
}

size_t HTTPGetClient::getPendingCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return pending_;
}

void HTTPGetClient::pump() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<Transfer>> running;
    while (true) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (auto& transfer : queued_) {
                curl_multi_add_handle(multi, transfer->easy);
                running.push_back(std::move(transfer));
            }
            queued_.clear();
            // Tested after the queue has been taken over, so requests queued before the stop still
            // run to their end.
            if (stopping_ && running.empty()) return;
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // Copied out first: the message is no longer valid once its handle has been removed.
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, message->easy_handle);
            // Must come before the erase, which destroys the Transfer.
            finish(*transfer, result);
            running.erase(std::find_if(running.begin(), running.end(),
                                       [transfer](const auto& held) { return held.get() == transfer; }));
        }
        // Sleeps until a socket is ready, a wakeup arrives or a second has passed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

void HTTPGetClient::finish(Transfer& transfer, int result) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    std::string error;
    // Checked first, because libcurl reports an oversized reply merely as a write error. Any
    // status but 200 is a failure as well, including 204 and redirects, which are not followed.
    if (transfer.tooLarge) {
        error = "the reply is too large";
    } else if (result != CURLE_OK) {
        error = curl_easy_strerror(static_cast<CURLcode>(result));
    } else if (status != 200) {
        error = "the server answered " + std::to_string(status) + ", not with a page";
    }
    if (!error.empty()) {
        LOG_ERROR(Log::NO_NAME, "web request to " + transfer.host + " failed: " + error);
        transfer.reply.clear();
    }
    std::lock_guard<std::mutex> guard(lock_);
    // The reply is filed and the count lowered under one lock, so a pending count of 0 means that
    // each reply has already reached done_.
    done_.push_back(Reply{transfer.id, std::move(transfer.reply), error.empty(), transfer.flag});
    --pending_;
}
