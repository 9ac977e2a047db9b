/*
 * Keeps lobbies in memory and offers them to a member through a back end that behaves like an
 * asynchronous service. The host's methods each lock the same mutex and do not call one another,
 * since a thread cannot take it twice; they hand out copies. The back end runs a request on the
 * host at once, but for searches, parameter requests, joins and creations it queues the answer in
 * answers_, and the listener hears it in a later update. Setters and plain getters reply through
 * their return value.
 */
#include "Network/LoopbackLobbyHost.h"

#include <algorithm>

#include "Kernel/Log.h"

// The first pair with the key wins. A missing key and an empty value look the same, so a search
// filter with an empty value also matches lobbies that lack the key.
std::string findLobbyParam(const LobbyParams& params, const std::string& key) {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return std::string();
}

namespace {

// Overwrites the first match in place, which is the pair findLobbyParam reads, and appends when
// there is none.
void setPair(LobbyParams& params, const std::string& key, const std::string& value) {
    for (auto& pair : params) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    params.emplace_back(key, value);
}

}  // namespace

uint64_t LoopbackLobbyHost::createLobby(uint64_t owner, const LobbyParams& params, uint32_t maxMembers) {
    // 0 is the id that reports failure; a lobby with no places could not hold even its owner.
    if (owner == 0 || maxMembers == 0) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t id = next_id_++;
    Lobby& lobby = lobbies_[id];
    lobby.owner = owner;
    lobby.max_members = maxMembers;
    // The owner takes a place itself: with maxMembers 2, one other member can join.
    lobby.members.push_back(owner);
    lobby.data = params;
    return id;
}

bool LoopbackLobbyHost::join(uint64_t lobbyId, uint64_t member) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = lobbies_.find(lobbyId);
    if (it == lobbies_.end() || member == 0) return false;
    Lobby& lobby = it->second;
    // Checked before the size, so a member of a full lobby who joins again still gets true and is
    // not listed twice.
    if (std::find(lobby.members.begin(), lobby.members.end(), member) != lobby.members.end()) return true;
    if (lobby.members.size() >= lobby.max_members) return false;
    lobby.members.push_back(member);
    return true;
}

bool LoopbackLobbyHost::leave(uint64_t lobbyId, uint64_t member) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = lobbies_.find(lobbyId);
    if (it == lobbies_.end()) return false;
    Lobby& lobby = it->second;
    auto at = std::find(lobby.members.begin(), lobby.members.end(), member);
    if (at == lobby.members.end()) return false;
    lobby.members.erase(at);
    lobby.member_data.erase(member);
    // Erasing the lobby ends the life of the reference, so the owner is looked at only in the
    // other branch. Members stand in join order: if 5 owns {5, 7, 9} and leaves, 7 becomes the
    // owner.
    if (lobby.members.empty()) {
        lobbies_.erase(it);
    } else if (lobby.owner == member) {
        lobby.owner = lobby.members.front();
    }
    return true;
}

std::vector<uint64_t> LoopbackLobbyHost::search(const LobbyParams& filters) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint64_t> out;
    for (const auto& [id, lobby] : lobbies_) {
        bool all = true;
        // Every filter has to match; with no filters, all stays true and every lobby is returned.
        for (const auto& [key, value] : filters) all = all && findLobbyParam(lobby.data, key) == value;
        if (all) out.push_back(id);
    }
    return out;
}

bool LoopbackLobbyHost::getParams(uint64_t lobbyId, LobbyParams& params) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = lobbies_.find(lobbyId);
    if (it == lobbies_.end()) return false;
    params = it->second.data;
    return true;
}

bool LoopbackLobbyHost::getMembers(uint64_t lobbyId, std::vector<uint64_t>& members) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = lobbies_.find(lobbyId);
    if (it == lobbies_.end()) return false;
    members = it->second.members;
    return true;
}

uint64_t LoopbackLobbyHost::getOwner(uint64_t lobbyId) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = lobbies_.find(lobbyId);
    return it == lobbies_.end() ? 0 : it->second.owner;
}

bool LoopbackLobbyHost::setParam(uint64_t lobbyId, uint64_t member, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = lobbies_.find(lobbyId);
    if (it == lobbies_.end() || it->second.owner != member) return false;
    setPair(it->second.data, key, value);
    return true;
}

bool LoopbackLobbyHost::setMemberParam(uint64_t lobbyId, uint64_t member, const std::string& key,
                                       const std::string& value) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = lobbies_.find(lobbyId);
    if (it == lobbies_.end()) return false;
    Lobby& lobby = it->second;
    if (std::find(lobby.members.begin(), lobby.members.end(), member) == lobby.members.end()) return false;
    // The owner's values go into the lobby's data, where search and getParams see them; another
    // member's stay under its id until leave removes them.
    setPair(lobby.owner == member ? lobby.data : lobby.member_data[member], key, value);
    return true;
}

void LoopbackLobbyHost::invite(uint64_t member, uint64_t lobbyId) {
    std::lock_guard<std::mutex> guard(lock_);
    invitations_[member].push_back(lobbyId);
}

std::vector<uint64_t> LoopbackLobbyHost::takeInvitations(uint64_t member) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint64_t> out;
    auto it = invitations_.find(member);
    if (it != invitations_.end()) {
        // Taking the list empties it, so an invitation is handed out once, in the order the
        // invitations were made.
        out.swap(it->second);
        invitations_.erase(it);
    }
    return out;
}

bool LoopbackLobbyBackend::searchOpenLobbies(const LobbyParams& filters) {
    const std::vector<uint64_t> ids = host_.search(filters);
    // ids is captured by value because the lambda outlives this call; the listener gets the
    // lobbies as they were when asked, not at delivery.
    answers_.push_back([ids](UserLobbyListener& receiver) { receiver.onLobbyListResponse(ids); });
    return true;
}

bool LoopbackLobbyBackend::getLobbyParams(uint64_t lobbyId) {
    LobbyParams params;
    // An unknown lobby is reported by the return value alone, with no answer to follow.
    if (!host_.getParams(lobbyId, params)) return false;
    answers_.push_back(
        [lobbyId, params](UserLobbyListener& receiver) { receiver.onLobbyParamsResponse(lobbyId, params); });
    return true;
}

bool LoopbackLobbyBackend::joinLobby(uint64_t lobbyId) {
    const bool joined = host_.join(lobbyId, member_);
    answers_.push_back(
        [lobbyId, joined](UserLobbyListener& receiver) { receiver.onLobbyJoinResponse(lobbyId, joined); });
    // True means only that an answer will come; whether the join worked is told there.
    return true;
}

bool LoopbackLobbyBackend::getLobbyMembers(uint64_t lobbyId, std::vector<uint64_t>& members) {
    return host_.getMembers(lobbyId, members);
}

bool LoopbackLobbyBackend::leaveLobby(uint64_t lobbyId) { return host_.leave(lobbyId, member_); }

bool LoopbackLobbyBackend::createLobby(const LobbyParams& params, uint32_t maxMembers) {
    const uint64_t id = host_.createLobby(member_, params, maxMembers);
    answers_.push_back(
        [id, params](UserLobbyListener& receiver) { receiver.onLobbyCreateResponse(id, id != 0, params); });
    return true;
}

bool LoopbackLobbyBackend::setLobbyParam(uint64_t lobbyId, const std::string& key, const std::string& value) {
    return host_.setParam(lobbyId, member_, key, value);
}

bool LoopbackLobbyBackend::setLobbyMemberParam(uint64_t lobbyId, const std::string& key, const std::string& value) {
    return host_.setMemberParam(lobbyId, member_, key, value);
}

std::string LoopbackLobbyBackend::getSingleLobbyParam(uint64_t lobbyId, const std::string& key) {
    LobbyParams params;
    return host_.getParams(lobbyId, params) ? findLobbyParam(params, key) : std::string();
}

uint32_t LoopbackLobbyBackend::getNumLobbyMembers(uint64_t lobbyId) {
    std::vector<uint64_t> members;
    return host_.getMembers(lobbyId, members) ? static_cast<uint32_t>(members.size()) : 0;
}

uint64_t LoopbackLobbyBackend::getLobbyOwner(uint64_t lobbyId) { return host_.getOwner(lobbyId); }

// The loopback service has no pictures of its users.
bool LoopbackLobbyBackend::requestAvatar(uint64_t user) {
    (void)user;
    return false;
}

bool LoopbackLobbyBackend::update(UserLobbyListener& receiver) {
    // Invitations queue behind the answers already waiting and still go out in this same update.
    for (uint64_t lobbyId : host_.takeInvitations(member_))
        answers_.push_back([lobbyId](UserLobbyListener& r) { r.onLobbyAskForJoin(lobbyId); });
    // An answer may issue new requests; those wait for the next update.
    std::deque<std::function<void(UserLobbyListener&)>> due;
    due.swap(answers_);
    // The host's lock is not held while the answers run, so a listener may call back into this
    // back end.
    for (auto& answer : due) answer(receiver);
    return true;
}
