/*
 * Turns lobby calls into LobbyWire messages to one host and queues its answers until update hands
 * them to the listener. Snapshots from the host fill lobbies_, a local copy from which questions
 * about members, owner and data are answered at once without traffic. host_guid_ is 0 until a
 * connected system with the host's address is found; requests made before that wait in waiting_.
 * findHost runs ahead of requests, answers and updates to keep that GUID current.
 */
#include "Network/RemoteLobbyBackend.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"

using namespace LobbyWire;

namespace {

// A count the host wrote as a whole number up to the members a lobby can hold; anything else counts for none.
uint32_t readMemberCount(const std::string& text) {
    // The length and digit checks come first so that stoul can neither throw nor overflow; "007"
    // is refused for its length alone.
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    const uint32_t count = static_cast<uint32_t>(std::stoul(text));
    return count <= kMaxMembers ? count : 0;
}

}  // namespace

RemoteLobbyBackend::RemoteLobbyBackend(NetworkEntity& entity, const std::string& hostAddress, uint16_t port)
    : entity_(entity), host_address_(hostAddress), port_(port), host_text_(hostAddress + ":" + std::to_string(port)) {
    // The handler captures this, so the destructor has to clear it, and the entity must outlive
    // this object. A failed first connection is only logged, since findHost tries again.
    entity_.setLobbyServiceHandler([this](uint64_t sender, ByteReader& reader) { onAnswer(sender, reader); });
    if (!entity_.connectToAddress(host_address_, port_))
        LOG_WARNING(Log::NO_NAME, "the lobby host " + host_text_ + " cannot be reached");
}

RemoteLobbyBackend::~RemoteLobbyBackend() { entity_.setLobbyServiceHandler(nullptr); }

void RemoteLobbyBackend::findHost() {
    if (host_guid_ != 0) {
        if (entity_.isSystemConnected(host_guid_)) return;
        LOG_WARNING(Log::NO_NAME, "the lobby host " + host_text_ + " is gone");
        // The copies came from the host that is gone and would be stale under another, so they go
        // with its GUID. The search below then starts at once.
        host_guid_ = 0;
        lobbies_.clear();
        listed_counts_.clear();
    }
    NetworkBackendInterface* backend = entity_.getNetworkBackend();
    if (!backend) return;
    for (uint64_t guid : backend->getConnectedSystems()) {
        // The match is on the exact text, so the constructor's address must be spelled the way the
        // back end prints it.
        if (backend->getSystemAddress(guid) == host_text_) {
            host_guid_ = guid;
            return;
        }
    }
    // A host that was busy (loading a level) or not up yet when we first knocked is tried again; an attempt
    // still under way is left to run.
    entity_.connectToAddress(host_address_, port_);
}

// True may mean only that the message was queued for a host not yet found; false comes from a full
// queue or a failed send.
bool RemoteLobbyBackend::request(const Message& message) {
    findHost();
    if (host_guid_ == 0) {
        if (waiting_.size() >= kMaxWaitingRequests) return false;
        waiting_.push_back(message);
        return true;
    }
    ByteWriter body;
    write(body, message);
    return entity_.sendLobbyServiceMessage(body, host_guid_);
}

bool RemoteLobbyBackend::searchOpenLobbies(const LobbyParams& filters) {
    Message m;
    m.kind = SEARCH;
    m.pairs = filters;
    // The size is tested first, so a search with too many filters is neither sent nor queued.
    return filters.size() <= kMaxPairs && request(m);
}

bool RemoteLobbyBackend::getLobbyParams(uint64_t lobbyId) {
    Message m;
    m.kind = GET_PARAMS;
    m.lobby = lobbyId;
    return lobbyId != 0 && request(m);
}

bool RemoteLobbyBackend::joinLobby(uint64_t lobbyId) {
    Message m;
    m.kind = JOIN;
    m.lobby = lobbyId;
    return lobbyId != 0 && request(m);
}

// Only lobbies a snapshot has arrived for are known here; for others the result is false and
// members keeps its content.
bool RemoteLobbyBackend::getLobbyMembers(uint64_t lobbyId, std::vector<uint64_t>& members) {
    auto it = lobbies_.find(lobbyId);
    if (it == lobbies_.end()) return false;
    members = it->second.members;
    return true;
}

bool RemoteLobbyBackend::leaveLobby(uint64_t lobbyId) {
    Message m;
    m.kind = LEAVE;
    m.lobby = lobbyId;
    // The local copy goes at once, without waiting for the host, so later queries no longer find
    // the lobby.
    const bool known = lobbies_.erase(lobbyId) != 0;
    listed_counts_.erase(lobbyId);
    // request stands first on purpose: the other way round, an unknown lobby would cut the
    // expression short and the host would never be told.
    return request(m) && known;
}

bool RemoteLobbyBackend::createLobby(const LobbyParams& params, uint32_t maxMembers) {
    Message m;
    m.kind = CREATE;
    m.pairs = params;
    // A wish for 0 members becomes 1, and one above kMaxMembers is cut to it.
    m.max_members = std::clamp<uint32_t>(maxMembers, 1, kMaxMembers);
    return params.size() <= kMaxPairs && request(m);
}

bool RemoteLobbyBackend::setLobbyParam(uint64_t lobbyId, const std::string& key, const std::string& value) {
    auto it = lobbies_.find(lobbyId);
    // Only the owner gets past this point. The local copy is not changed here, so
    // getSingleLobbyParam shows the old value until the host's next snapshot.
    if (it == lobbies_.end() || it->second.owner != entity_.getLocalPeer()) return false;
    Message m;
    m.kind = SET_PARAM;
    m.lobby = lobbyId;
    m.key = key;
    m.value = value;
    return key.size() <= kMaxText && value.size() <= kMaxText && request(m);
}

bool RemoteLobbyBackend::setLobbyMemberParam(uint64_t lobbyId, const std::string& key, const std::string& value) {
    if (!lobbies_.count(lobbyId)) return false;
    Message m;
    m.kind = SET_MEMBER_PARAM;
    m.lobby = lobbyId;
    m.key = key;
    m.value = value;
    return key.size() <= kMaxText && value.size() <= kMaxText && request(m);
}

std::string RemoteLobbyBackend::getSingleLobbyParam(uint64_t lobbyId, const std::string& key) {
    auto it = lobbies_.find(lobbyId);
    return it == lobbies_.end() ? std::string() : findLobbyParam(it->second.data, key);
}

// The member list of a snapshot wins over the count noted from a PARAMS answer, which serves
// lobbies known only from a listing.
uint32_t RemoteLobbyBackend::getNumLobbyMembers(uint64_t lobbyId) {
    auto it = lobbies_.find(lobbyId);
    if (it != lobbies_.end()) return static_cast<uint32_t>(it->second.members.size());
    auto listed = listed_counts_.find(lobbyId);
    return listed == listed_counts_.end() ? 0 : listed->second;
}

uint64_t RemoteLobbyBackend::getLobbyOwner(uint64_t lobbyId) {
    auto it = lobbies_.find(lobbyId);
    return it == lobbies_.end() ? 0 : it->second.owner;
}

bool RemoteLobbyBackend::requestAvatar(uint64_t user) {
    (void)user;
    // No answer is queued either, so a caller must not wait for onLobbyAvatarResponse.
    return false;
}

void RemoteLobbyBackend::onAnswer(uint64_t sender, ByteReader& reader) {
    // The host may have connected since the last frame; without this look its first answer could
    // be refused as a stranger's.
    findHost();
    Message m;
    // While the host is unknown its GUID is 0, so a sender of 0 would match it without the first
    // test.
    if (sender == 0 || sender != host_guid_) {
        ++refused_;
        LOG_WARNING(Log::NO_NAME,
                    "a lobby answer from system " + std::to_string(sender) + ", not the lobby host, is refused");
        return;
    }
    if (!read(reader, m) || m.kind < LIST) {
        ++refused_;
        LOG_WARNING(Log::NO_NAME, "a malformed lobby answer from the lobby host is refused");
        return;
    }
    switch (m.kind) {
    // The queued calls hold copies, because m is gone by the time update runs them.
    case LIST: answers_.push_back([ids = m.ids](UserLobbyListener& r) { r.onLobbyListResponse(ids); }); break;
    case PARAMS: {
        // The host's member count is kept apart from the lobby data, which stay as the owner wrote them.
        for (const auto& [key, value] : m.pairs) {
            if (key == kMemberCountKey) listed_counts_[m.lobby] = readMemberCount(value);
        }
        // Removal waits until the loop is done, since erasing inside it would invalidate its
        // iterators.
        std::erase_if(m.pairs, [](const auto& pair) { return pair.first == kMemberCountKey; });
        answers_.push_back([id = m.lobby, p = m.pairs](UserLobbyListener& r) { r.onLobbyParamsResponse(id, p); });
        break;
    }
    case JOIN_RESULT:
        answers_.push_back([id = m.lobby, ok = m.success](UserLobbyListener& r) { r.onLobbyJoinResponse(id, ok); });
        break;
    case CREATE_RESULT:
        answers_.push_back(
            [id = m.lobby, ok = m.success, p = m.pairs](UserLobbyListener& r) { r.onLobbyCreateResponse(id, ok, p); });
        break;
    case SNAPSHOT: {
        // Compared before the copy is overwritten. The first snapshot of a lobby reports no member
        // update; a change from {1, 2} to {1, 2, 3} reports 1, 2 and 3, not just the newcomer, and
        // a member who left gets no call of its own.
        const bool changed = lobbies_.count(m.lobby) && lobbies_[m.lobby].members != m.snapshot.members;
        lobbies_[m.lobby] = m.snapshot;
        if (changed) {
            for (uint64_t member : m.snapshot.members)
                answers_.push_back([id = m.lobby, member](UserLobbyListener& r) { r.onLobbyMemberUpdate(id, member); });
        }
        break;
    }
    // Drops the copy without telling the listener; queries simply stop finding the lobby.
    case GONE: lobbies_.erase(m.lobby); break;
    default: break;
    }
}

bool RemoteLobbyBackend::update(UserLobbyListener& receiver) {
    findHost();
    // Requests made before the host was found go out here, oldest first.
    while (host_guid_ != 0 && !waiting_.empty()) {
        ByteWriter body;
        write(body, waiting_.front());
        waiting_.pop_front();
        entity_.sendLobbyServiceMessage(body, host_guid_);
    }
    while (!answers_.empty()) {
        // Taken off the queue before it runs, so a listener may make new requests from inside the
        // call. Answers added meanwhile are still handed over in this same update.
        auto call = std::move(answers_.front());
        answers_.pop_front();
        call(receiver);
    }
    return true;
}
