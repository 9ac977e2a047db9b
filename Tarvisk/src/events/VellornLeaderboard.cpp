/*
 * Sends leaderboard requests as HTTP GET queries and turns board replies into entries and overlay
 * texts. The three request methods build a URL and go through send, which allows one request at a
 * time and records its id and kind. onHttpReply matches that id, ends the wait and, for a board
 * request, parses the reply into entries_. Drawing reads entries_ and the request state, so old
 * entries stay visible while a new board is loading.
 */
#include "Tarvisk/events/VellornLeaderboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Renderer/AbstractRenderer.h"

namespace {
const RGBA_float kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const RGBA_float kRed{0.8f, 0.0f, 0.0f, 1.0f};
const RGBA_float kYellow{0.8f, 0.8f, 0.0f, 1.0f};
const RGBA_float kGold{1.0f, 0.8f, 0.0f, 1.0f};
constexpr size_t kShownUserChars = 20;

// The default stream format keeps six significant digits, so 123.4567 is sent as 123.457.
std::string number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}
}  // namespace

VellornLeaderboard::VellornLeaderboard(const std::string& serverUrl)
    : server_url_(serverUrl.empty() ? std::string(kDefaultEndpoint) : serverUrl) {}

VellornLeaderboard::~VellornLeaderboard() {
    // The network entity was given a raw pointer to this object, so it must be withdrawn before
    // the object goes. The entity is looked up again because it may no longer exist.
    if (listening_)
        if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeHTTPListener(this);
}

bool VellornLeaderboard::send(const std::string& url, State next) {
    // There is only one pending id, so a second request during a wait would overwrite it and the
    // first reply would no longer match.
    if (request_state_ != STATE_IDLE && request_state_ != STATE_REPLY_RECEIVED) return false;
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network) {
        LOG_WARNING(Log::NO_NAME, "the leaderboard cannot be reached without networking");
        return false;
    }
    // Registration happens on the first request and just once; the flag also tells the destructor
    // whether there is anything to remove.
    if (!listening_) {
        network->addHTTPListener(this);
        listening_ = true;
    }
    const uint32_t id = network->startHTTPGetRequest(url, false);
    if (id == 0) {
        // No reply will ever come for a request that never started: waiting for one would send nothing more.
        LOG_WARNING(Log::NO_NAME, std::string("the leaderboard request to ") + url + " could not be started");
        return false;
    }
    // The id, URL and state change together and only after a successful start, so the early
    // returns above leave the client free to send again.
    pending_id_ = id;
    last_url_ = url;
    request_state_ = next;
    return true;
}

bool VellornLeaderboard::requestLeaderboard(int32_t trackId, int32_t first, int32_t last, int32_t order) {
    HTTPQuery query = {{"action", "GET_LEADERBOARD"},
                       {"track_id", std::to_string(trackId)},
                       {"from", std::to_string(first)},
                       {"to", std::to_string(last)}};
    // Any other order value adds no parameter and leaves the ordering to the service.
    if (order == ORDER_ASCENDING) query.emplace_back("order", "asc");
    if (order == ORDER_DESCENDING) query.emplace_back("order", "desc");
    return send(buildHTTPUrl(server_url_, "/", query), STATE_LIST_PENDING);
}

// Only the user and the value are sent; entry.rank_ is not used.
bool VellornLeaderboard::submitRank(int32_t trackId, const LeaderboardEntry& entry) {
    const HTTPQuery query = {{"action", "SET_RANK"},
                             {"user_id", entry.user_},
                             {"track_id", std::to_string(trackId)},
                             {"value", number(entry.value_)}};
    return send(buildHTTPUrl(server_url_, "/", query), STATE_SUBMIT_PENDING);
}

bool VellornLeaderboard::clearLeaderboard(int32_t trackId) {
    const HTTPQuery query = {{"action", "CLEAR_LEADERBOARD"}, {"track_id", std::to_string(trackId)}};
    return send(buildHTTPUrl(server_url_, "/", query), STATE_CLEAR_PENDING);
}

void VellornLeaderboard::onHttpResponse(const std::string&, bool) {}

void VellornLeaderboard::onHttpReply(uint32_t requestId, const std::string& response, bool ok) {
    // Every web reply reaches every listener: only the one to the waiting request counts.
    if (pending_id_ == 0 || requestId != pending_id_) return;
    // The kind of request is known only from the state, so it has to be read before the state is
    // overwritten below.
    const bool board = request_state_ == STATE_LIST_PENDING;
    pending_id_ = 0;
    // Set before ok is looked at, so that a failed request also ends the wait and send accepts the
    // next one.
    request_state_ = STATE_REPLY_RECEIVED;
    if (!ok) {
        LOG_WARNING(Log::NO_NAME,
                    std::string("the leaderboard request ") + last_url_ + " failed; the entries stay as they were");
        return;
    }
    // The bodies of submit and clear replies are not looked at.
    if (board) readEntries(response);
}

bool VellornLeaderboard::readEntries(const std::string& response) {
    std::vector<LeaderboardEntry> read;
    if (!readBoardReply(response, read)) return false;
    entries_ = std::move(read);
    return true;
}

bool VellornLeaderboard::readBoardReply(const std::string& response, std::vector<LeaderboardEntry>& entries) {
    Settings settings;
    if (!settings.loadFromString(response)) {
        LOG_WARNING(Log::NO_NAME, "the leaderboard reply is not readable; the entries stay as they were");
        return false;
    }
    if (settings.isSet("server_error")) {
        LOG_WARNING(Log::NO_NAME, "the leaderboard service answered with an error");
        return false;
    }
    const std::vector<Settings> list = settings.getIndexedSettingsList("Entry");
    if (list.size() > kMaxEntries) {
        LOG_WARNING(Log::NO_NAME, std::string("the leaderboard reply holds ") + std::to_string(list.size()) +
                                      " entries, more than a board has; ignored");
        return false;
    }
    // Entries are collected aside and moved out only at the end, so a bad entry halfway through
    // leaves the caller's list whole.
    std::vector<LeaderboardEntry> read;
    for (const Settings& item : list) {
        LeaderboardEntry entry;
        entry.user_ = item.getString("user", "");
        entry.rank_ = item.getInt("rank", 0);
        entry.value_ = item.getFloat("value", 0.0f);
        // One bad entry refuses the whole reply. The finite check also covers infinities, which
        // would otherwise reach the time display.
        if (entry.user_.size() > kMaxUserBytes || !std::isfinite(entry.value_)) {
            LOG_WARNING(Log::NO_NAME,
                        "the leaderboard reply holds an oversized user or a value that is not a "
                        "number; ignored");
            return false;
        }
        read.push_back(entry);
    }
    entries = std::move(read);
    return true;
}

std::string VellornLeaderboard::formatTime(float seconds) {
    // NaN, infinite, zero and negative times all become 0. The cap of 3.6e6 seconds keeps the cast
    // in range and the text within its buffer. For example, 83.5 seconds give 8350 hundredths:
    // 8350 / 6000 is 1, 83 % 60 is 23 and 8350 % 100 is 50, so the text is "01:23:50".
    const long long hundredths =
        std::isfinite(seconds) && seconds > 0.0f ? static_cast<long long>(std::min(seconds, 3.6e6f) * 100.0f) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hundredths / 6000, hundredths / 100 % 60,
                  hundredths % 100);
    return text;
}

std::vector<VellornLeaderboard::DrawnText> VellornLeaderboard::layout(float x, float y,
                                                                      const std::string& title) const {
    std::vector<DrawnText> texts;
    // The white copy is pushed first, one unit right and down, so that the coloured text is drawn
    // over it.
    auto shadowed = [&](float at, float down, int size, const RGBA_float& colour, const std::string& text) {
        texts.push_back({at + 1.0f, down + 1.0f, size, kWhite, text});
        texts.push_back({at, down, size, colour, text});
    };
    shadowed(x + 18.0f, y + 20.0f, 32, kRed, title);
    if (request_state_ == STATE_LIST_PENDING) shadowed(x + 160.0f, y + 20.0f, 16, kYellow, "Downloading...");
    if (request_state_ == STATE_SUBMIT_PENDING) shadowed(x + 160.0f, y + 20.0f, 16, kYellow, "Uploading...");
    for (size_t k = 0; k < entries_.size(); ++k) {
        const LeaderboardEntry& entry = entries_[k];
        // Rows are 22 units apart: the third entry, k = 2, lies at y + 107.
        const float row = y + 63.0f + 22.0f * static_cast<float>(k);
        // Ranks count from 0 and are shown from 1. Widening first keeps the largest int32_t rank
        // from overflowing.
        shadowed(x + 20.0f, row, 16, kRed, std::to_string(static_cast<int64_t>(entry.rank_) + 1));
        // The length is counted in bytes: a user of 20 is shown whole, one of 25 as its first 19
        // followed by "..".
        const std::string user =
            entry.user_.size() > kShownUserChars ? entry.user_.substr(0, kShownUserChars - 1) + ".." : entry.user_;
        shadowed(x + 50.0f, row, 16, kGold, user);
        shadowed(x + 190.0f, row, 16, kRed, formatTime(entry.value_));
    }
    return texts;
}

int VellornLeaderboard::drawLeaderboard(float x, float y, const std::string& title, const std::string& font) const {
    // Without a renderer nothing is drawn, but the entry count is still returned.
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer())
        for (const DrawnText& text : layout(x, y, title))
            renderer->drawText2D(text.x, text.y, static_cast<unsigned>(text.size), text.colour, text.text, font);
    return static_cast<int>(entries_.size());
}
