// The leaderboard client of the game's web service: asks for a range of a track's board, submits a player's
// result or clears a track's board, one request at a time, and keeps the entries of the last board reply, which
// it can draw as a text overlay. Replies come later through the network entity; only the reply to the request
// this client is waiting for counts, matched by the request's id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/RGBA_float.h"
#include "Network/HTTPRequest.h"

struct LeaderboardEntry {
    std::string user_;
    int32_t rank_ = 0;
    float value_ = 0.0f;
};

class VellornLeaderboard : public UserHTTPListener {
public:
    enum State : int32_t {
        STATE_IDLE = 0,
        STATE_LIST_PENDING = 1,
        STATE_SUBMIT_PENDING = 2,
        STATE_CLEAR_PENDING = 3,
        STATE_REPLY_RECEIVED = 4,
    };
    enum Order : int32_t { ORDER_NONE = 0, ORDER_ASCENDING = 1, ORDER_DESCENDING = 2 };

    static constexpr const char* kDefaultEndpoint = "http://127.0.0.1:8090";
    // A board reply with more entries than this, or a user id longer than kMaxUserBytes, is refused whole.
    static constexpr size_t kMaxEntries = 1000;
    static constexpr size_t kMaxUserBytes = 64;

    // One text of the overlay as it is drawn.
    struct DrawnText {
        float x;
        float y;
        int size;
        RGBA_float colour;
        std::string text;
    };

    // An empty address means the default endpoint.
    explicit VellornLeaderboard(const std::string& serverUrl);
    ~VellornLeaderboard() override;
    VellornLeaderboard(const VellornLeaderboard&) = delete;
    VellornLeaderboard& operator=(const VellornLeaderboard&) = delete;

    // Each sends one request, only while idle or after a reply (else nothing, false), and waits for its reply.
    // A request the network entity cannot start (no entity, or a URL it cannot fetch) leaves the state as it was.
    bool requestLeaderboard(int32_t trackId, int32_t first, int32_t last, int32_t order);
    bool submitRank(int32_t trackId, const LeaderboardEntry& entry);
    bool clearLeaderboard(int32_t trackId);
    // A reply without a request id cannot be told from other listeners' replies: it is not this client's.
    void onHttpResponse(const std::string& response, bool ok) override;
    // The reply to the waiting request ends the wait; any other is ignored. A board reply that reads, without
    // "server_error", replaces the entries; one that does not read, is an error or is oversized leaves them.
    void onHttpReply(uint32_t requestId, const std::string& response, bool ok) override;
    // Draws the board with the current renderer; the number of entries.
    int drawLeaderboard(float x, float y, const std::string& title, const std::string& font) const;
    // The texts drawLeaderboard draws, shadows included, in drawing order.
    std::vector<DrawnText> layout(float x, float y, const std::string& title) const;
    // The entries of a board reply, in reply order; false, the entries untouched, for a reply that does not read,
    // says "server_error", holds more than kMaxEntries entries, a user over kMaxUserBytes or a value that is not a
    // number.
    static bool readBoardReply(const std::string& response, std::vector<LeaderboardEntry>& entries);
    // Minutes, seconds and hundredths, two digits each, separated by ":".
    static std::string formatTime(float seconds);

    State getState() const { return request_state_; }
    const std::string& getServerUrl() const { return server_url_; }
    const std::string& getLastUrl() const { return last_url_; }
    uint32_t getPendingRequestId() const { return pending_id_; }

    // The entries of the last board reply, in reply order; the owner may empty them.
    std::vector<LeaderboardEntry> entries_;

private:
    bool send(const std::string& url, State next);
    bool readEntries(const std::string& response);

    std::string server_url_;
    State request_state_ = STATE_IDLE;
    bool listening_ = false;
    uint32_t pending_id_ = 0;
    std::string last_url_;
};
