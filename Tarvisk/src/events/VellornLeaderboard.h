// The leaderboard client of the game's web service: asks for a track's list
// or sends a player's value, one request at a time, and keeps the entries of
// the last list reply. Replies come asynchronously through the network
// entity; a failed or timed-out request ends the wait all the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Network/HTTPRequest.h"

class VellornLeaderboard : public UserHTTPListener {
public:
    enum State : int32_t { STATE_NEW = 0, STATE_LIST_REQUESTED = 1, STATE_RANK_SENT = 2, STATE_REPLY_RECEIVED = 4 };
    enum Order : int32_t { ORDER_ASCENDING = 1, ORDER_DESCENDING = 2 };

    struct Entry {
        std::string user;
        int32_t rank = 0;
        int32_t value = 0;
    };

    static constexpr const char* kDefaultEndpoint = "http://127.0.0.1:8090";
    // More entries than a board shows is a damaged reply.
    static constexpr size_t kMaxEntries = 1000;

    // An empty endpoint means the default one.
    explicit VellornLeaderboard(const std::string& endpoint);
    ~VellornLeaderboard() override;
    VellornLeaderboard(const VellornLeaderboard&) = delete;
    VellornLeaderboard& operator=(const VellornLeaderboard&) = delete;

    // Both requests are refused (false) while another one waits, and without a network entity.
    bool requestList(int32_t track, int32_t from, int32_t to, Order order);
    bool sendRank(int32_t track, const Entry& entry);
    void onHttpResponse(const std::string& reply, bool ok) override;

    State getState() const { return state_; }
    const std::string& getEndpoint() const { return endpoint_; }
    const std::string& getLastUrl() const { return last_url_; }
    const std::vector<Entry>& getEntries() const { return entries_; }
    void clearEntries() { entries_.clear(); }
    // The title, then "rank. user value" per entry, 14 pixels apart from (x, y), in that font.
    void draw(float x, float y, const std::string& title, const std::string& fontFile) const;
    std::vector<std::string> getDrawLines(const std::string& title) const;

private:
    bool send(const std::string& url, State next);

    std::string endpoint_;
    State state_ = STATE_NEW;
    bool listening_ = false;
    std::string last_url_;
    std::vector<Entry> entries_;
};
