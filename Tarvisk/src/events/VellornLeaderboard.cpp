#include "Tarvisk/events/VellornLeaderboard.h"

#include "Core/FileIO/Settings.h"
#include "Core/Kernel/Log.h"
#include "Core/Network/NetworkEntity.h"
#include "Core/Renderer/AbstractRenderer.h"

VellornLeaderboard::VellornLeaderboard(const std::string& endpoint)
    : endpoint_(endpoint.empty() ? std::string(kDefaultEndpoint) : endpoint) {}

VellornLeaderboard::~VellornLeaderboard() {
    if (listening_)
        if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeHTTPListener(this);
}

bool VellornLeaderboard::send(const std::string& url, State next) {
    if (state_ != STATE_NEW && state_ != STATE_REPLY_RECEIVED) return false;
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network) {
        LOG_WARNING(Log::NO_NAME, "the leaderboard cannot be reached without networking");
        return false;
    }
    if (!listening_) {
        network->addHTTPListener(this);
        listening_ = true;
    }
    if (!network->sendHTTPGetRequest(url, false)) return false;
    last_url_ = url;
    state_ = next;
    return true;
}

bool VellornLeaderboard::requestList(int32_t track, int32_t from, int32_t to, Order order) {
    const HTTPQuery query = {{"action", "GET_LEADERBOARD"},
                             {"track_id", std::to_string(track)},
                             {"from", std::to_string(from)},
                             {"to", std::to_string(to)},
                             {"order", order == ORDER_ASCENDING ? "asc" : "desc"}};
    return send(buildHTTPUrl(endpoint_, "/", query), STATE_LIST_REQUESTED);
}

bool VellornLeaderboard::sendRank(int32_t track, const Entry& entry) {
    const HTTPQuery query = {{"action", "SET_RANK"},
                             {"user_id", entry.user},
                             {"track_id", std::to_string(track)},
                             {"value", std::to_string(entry.value)}};
    return send(buildHTTPUrl(endpoint_, "/", query), STATE_RANK_SENT);
}

void VellornLeaderboard::onHttpResponse(const std::string& reply, bool ok) {
    // Every web reply reaches every listener; only one we wait for counts.
    if (state_ != STATE_LIST_REQUESTED && state_ != STATE_RANK_SENT) return;
    const bool wasList = state_ == STATE_LIST_REQUESTED;
    state_ = STATE_REPLY_RECEIVED;
    if (!ok || !wasList) return;
    Settings settings;
    if (!settings.loadFromString(reply)) {
        LOG_WARNING(Log::NO_NAME, "the leaderboard reply is not readable; the entries stay as they were");
        return;
    }
    if (settings.isSet("server_error")) {
        LOG_WARNING(Log::NO_NAME, "the leaderboard service answered with an error");
        return;
    }
    const std::vector<Settings> list = settings.getIndexedSettingsList("Entry");
    if (list.size() > kMaxEntries) {
        LOG_WARNING(Log::NO_NAME, "the leaderboard reply holds " + std::to_string(list.size()) +
                                      " entries, more than a board has; ignored");
        return;
    }
    entries_.clear();
    for (const Settings& item : list) {
        Entry entry;
        entry.user = item.getString("user", "");
        entry.rank = item.getInt("rank", 0);
        entry.value = item.getInt("value", 0);
        entries_.push_back(entry);
    }
}

std::vector<std::string> VellornLeaderboard::getDrawLines(const std::string& title) const {
    std::vector<std::string> lines{title};
    for (const Entry& entry : entries_)
        lines.push_back(std::to_string(entry.rank) + ". " + entry.user + " " + std::to_string(entry.value));
    return lines;
}

void VellornLeaderboard::draw(float x, float y, const std::string& title, const std::string& fontFile) const {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    const RGBA_float white{1.0f, 1.0f, 1.0f, 1.0f};
    float line = y;
    for (const std::string& text : getDrawLines(title)) {
        renderer->drawText2D(x, line, 12, white, text, fontFile);
        line += 14.0f;
    }
}
