/*
 * Answers lobby requests from a session list fetched over HTTP. A search registers the object as a
 * listener and sends the request; the reply replaces sessions_ and raises list_ready_, and
 * getLobbyParams, joinLobby and createLobby leave their answers in pending fields. Nothing reaches
 * the receiver until update, which delivers the list, the parameters, the creations and the join
 * in that order. Session ids are positions in the latest list, so a new reply can give an old id
 * to another session.
 */
#include "Network/HTTPLobby.h"

#include <charconv>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"

// The entity is kept by reference and must outlive this object, whose destructor may still call
// it.
HTTPLobby::HTTPLobby(NetworkEntity& entity, const std::string& endpoint)
    : entity_(entity), endpoint_(endpoint.empty() ? std::string(kDefaultEndpoint) : endpoint) {}

HTTPLobby::~HTTPLobby() {
    // Without this the entity would keep a pointer to a destroyed listener.
    if (listening_) entity_.removeHTTPListener(this);
}

bool HTTPLobby::searchOpenLobbies(const LobbyParams& filters) {
    (void)filters;
    // Registered before the request goes out, so its reply finds the listener in place.
    entity_.addHTTPListener(this);
    listening_ = true;
    entity_.sendHTTPGetRequest(buildHTTPUrl(endpoint_, "/", {{"action", "LIST_GAME_SESSIONS"}}), false);
    return true;
}

bool HTTPLobby::getLobbyParams(uint64_t lobbyId) {
    for (const HTTPLobbyEntry& entry : sessions_) {
        if (entry.session_id == lobbyId) {
            // Queues a copy, so a new list arriving before the next update does not change this
            // answer.
            pending_params_.push_back(entry);
            return true;
        }
    }
    return false;
}

bool HTTPLobby::joinLobby(uint64_t lobbyId) {
    // One join can wait at a time: a later call replaces an earlier one, and id 0 cancels it and
    // returns false.
    pending_join_ = lobbyId;
    return lobbyId != 0;
}

bool HTTPLobby::getLobbyMembers(uint64_t lobbyId, std::vector<uint64_t>& members) {
    (void)lobbyId;
    (void)members;
    return false;
}

bool HTTPLobby::leaveLobby(uint64_t lobbyId) {
    (void)lobbyId;
    return false;
}

// The web service makes no sessions; the request is answered as made on the next update.
bool HTTPLobby::createLobby(const LobbyParams& params, uint32_t maxMembers) {
    (void)maxMembers;
    pending_creates_.push_back(PendingCreate{1, params});
    return false;
}

bool HTTPLobby::setLobbyParam(uint64_t lobbyId, const std::string& key, const std::string& value) {
    (void)lobbyId;
    (void)key;
    (void)value;
    return false;
}

bool HTTPLobby::setLobbyMemberParam(uint64_t lobbyId, const std::string& key, const std::string& value) {
    (void)lobbyId;
    (void)key;
    (void)value;
    return false;
}

std::string HTTPLobby::getSingleLobbyParam(uint64_t lobbyId, const std::string& key) {
    (void)lobbyId;
    (void)key;
    return std::string();
}

uint32_t HTTPLobby::getNumLobbyMembers(uint64_t lobbyId) {
    (void)lobbyId;
    return 0;
}

uint64_t HTTPLobby::getLobbyOwner(uint64_t lobbyId) {
    (void)lobbyId;
    return 0;
}

bool HTTPLobby::requestAvatar(uint64_t user) {
    (void)user;
    return false;
}

void HTTPLobby::onHttpResponse(const std::string& reply, bool ok) {
    if (!ok) return;
    Settings settings;
    // A failed, unreadable or server_error reply leaves the previous sessions as they were and
    // announces nothing.
    if (!settings.loadFromString(reply) || settings.isSet("server_error")) return;
    const std::vector<Settings> list = settings.getIndexedSettingsList("Entry");
    if (list.size() > kMaxSessions) {
        LOG_WARNING(Log::NO_NAME, "the game session list holds " + std::to_string(list.size()) + " sessions; ignored");
        return;
    }
    sessions_.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        HTTPLobbyEntry entry;
        // Ids count from 1: a join with id 0 means no join, and the first session must be joinable too.
        entry.session_id = i + 1;
        entry.host_ip = list[i].getString("host_ip", "");
        entry.host_user_name = list[i].getString("host_user_name", "");
        entry.game_params = list[i].getString("game_params", "");
        // A count written as a number or as a quoted decimal text; anything else counts 0.
        int count = 0;
        if (!list[i].get("active_users", count)) {
            const std::string users = list[i].getString("active_users", "");
            // The whole text must be a number: "12" gives 12, while "12a" stops at the letter and
            // counts 0, as do an empty text and one too large for an int.
            const auto parsed = std::from_chars(users.data(), users.data() + users.size(), count);
            if (parsed.ec != std::errc() || parsed.ptr != users.data() + users.size()) count = 0;
        }
        entry.active_users = count;
        sessions_.push_back(entry);
    }
    // Set for an empty list too, so the receiver learns that there are no sessions.
    list_ready_ = true;
}

bool HTTPLobby::update(UserLobbyListener& receiver) {
    if (list_ready_) {
        // Lowered before the call. Parameters the receiver asks for inside it are still answered
        // in this same update, since that queue is taken afterwards.
        list_ready_ = false;
        std::vector<uint64_t> ids;
        for (const HTTPLobbyEntry& entry : sessions_) ids.push_back(entry.session_id);
        receiver.onLobbyListResponse(ids);
    }
    std::vector<HTTPLobbyEntry> params;
    // The queue is emptied by swap before any callback, so a getLobbyParams made from inside one
    // adds to the member vector and not to the one being walked; it is answered on the next
    // update.
    params.swap(pending_params_);
    for (const HTTPLobbyEntry& entry : params) {
        receiver.onLobbyParamsResponse(
            entry.session_id,
            {{"host_ip", entry.host_ip}, {"game_name", entry.host_user_name}, {"level", entry.game_params}});
    }
    std::vector<PendingCreate> creates;
    creates.swap(pending_creates_);
    for (const PendingCreate& create : creates) receiver.onLobbyCreateResponse(create.lobby_id, true, create.params);
    if (pending_join_ != 0) {
        const uint64_t id = pending_join_;
        // Cleared before the callback, or a join started from inside it would be wiped out.
        pending_join_ = 0;
        receiver.onLobbyJoinResponse(id, true);
    }
    return true;
}
