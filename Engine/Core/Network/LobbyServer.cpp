/*
 * Serves the local lobby store to remote systems and, through the base class, to this computer. A
 * request arrives through the handler the constructor installs, is counted, decoded and run
 * against served_ in the sender's name, then answered if its kind has an answer. pushSnapshots
 * compares the store with sent_, the record of what remote members were last told, and sends the
 * differences. update has to run regularly: it renews the request allowance, drops members whose
 * connection closed, closes surplus strangers and pushes changes before it delivers this
 * computer's own answers.
 */
#include "Network/LobbyServer.h"

#include <RakPeerInterface.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Network/RemoteLobbyBackend.h"

using namespace LobbyWire;

HostedLobbyBackend::HostedLobbyBackend(NetworkEntity& entity)
    : LoopbackLobbyBackend(served_, entity.getLocalPeer()), entity_(entity) {
    // The handler holds this object's address, so the destructor takes it off again; the entity
    // must therefore outlive this back end.
    entity_.setLobbyServiceHandler([this](uint64_t sender, ByteReader& reader) { onRequest(sender, reader); });
}

HostedLobbyBackend::~HostedLobbyBackend() { entity_.setLobbyServiceHandler(nullptr); }

void HostedLobbyBackend::answer(uint64_t target, const Message& message) {
    ByteWriter body;
    write(body, message);
    entity_.sendLobbyServiceMessage(body, target);
}

Snapshot HostedLobbyBackend::snapshotOf(uint64_t lobby) {
    Snapshot s;
    s.lobby = lobby;
    s.owner = served_.getOwner(lobby);
    served_.getMembers(lobby, s.members);
    served_.getParams(lobby, s.data);
    return s;
}

void HostedLobbyBackend::refuse(uint64_t sender, const std::string& kind, const std::string& line) {
    ++refused_;
    entity_.getRefusalLog().refuse(sender, "lobby " + kind, line);
}

size_t HostedLobbyBackend::lobbiesOwnedBy(uint64_t system) {
    size_t owned = 0;
    for (uint64_t lobby : served_.search({})) owned += served_.getOwner(lobby) == system;
    return owned;
}

void HostedLobbyBackend::onRequest(uint64_t sender, ByteReader& reader) {
    // Counted before anything is read, so that a flood costs no work beyond the count.
    if (++requests_[sender] > kRequestsPerUpdate) {
        // With a limit of 32, the 33rd request since the last update is the first to get here;
        // update clears the counts.
        refuse(sender, "too many", "a lobby request from system " + std::to_string(sender) + " is refused (too many)");
        return;
    }
    Message request;
    const bool whole = read(reader, request);
    // Kinds from LIST upward are answers, so even a well-formed one is refused from a joiner. A
    // kind that read does not know, such as 8, counts as malformed instead.
    if (!whole || request.kind >= LIST) {
        const char* why = whole ? "not a request" : "malformed";
        refuse(sender, why, "a lobby request from system " + std::to_string(sender) + " is refused (" + why + ")");
        return;
    }
    Message reply;
    switch (request.kind) {
    case SEARCH: {
        reply.kind = LIST;
        reply.ids = served_.search(request.pairs);
        if (reply.ids.size() > kMaxIds) reply.ids.resize(kMaxIds);
        break;
    }
    case GET_PARAMS:
        reply.kind = PARAMS;
        reply.lobby = request.lobby;
        // An unknown lobby gets no answer at all, whereas a failed join or creation is reported.
        if (!served_.getParams(request.lobby, reply.pairs)) return;
        {
            // The count comes from the members served, never from data an owner wrote under the same key.
            std::erase_if(reply.pairs, [](const auto& pair) { return pair.first == kMemberCountKey; });
            std::vector<uint64_t> members;
            served_.getMembers(request.lobby, members);
            reply.pairs.emplace_back(kMemberCountKey, std::to_string(members.size()));
        }
        break;
    case JOIN: {
        reply.kind = JOIN_RESULT;
        reply.lobby = request.lobby;
        reply.success = served_.join(request.lobby, sender);
        // The member list reaches the joiner before the answer, so it can connect to the members at once.
        if (reply.success) pushSnapshots();
        break;
    }
    // No direct answer goes back; a sender that was in the lobby gets GONE from the next
    // pushSnapshots.
    case LEAVE: served_.leave(request.lobby, sender); return;
    case CREATE: {
        reply.kind = CREATE_RESULT;
        // Checked before the store is touched: a system that owns 2 lobbies gets a CREATE_RESULT
        // with success false, lobby 0 and its own pairs back.
        if (lobbiesOwnedBy(sender) >= kLobbiesPerSystem) {
            refuse(sender, "lobby bound",
                   "system " + std::to_string(sender) + " owns " + std::to_string(kLobbiesPerSystem) +
                       " lobbies already; its request for another is refused");
            reply.success = false;
            reply.pairs = request.pairs;
            break;
        }
        reply.lobby = served_.createLobby(sender, request.pairs, request.max_members);
        reply.success = reply.lobby != 0;
        reply.pairs = request.pairs;
        if (reply.success) pushSnapshots();
        break;
    }
    case SET_PARAM:
        if (!served_.setParam(request.lobby, sender, request.key, request.value))
            refuse(sender, "data",
                   "system " + std::to_string(sender) + " may not write the data of lobby " +
                       std::to_string(request.lobby));
        return;
    // For the owner this writes the lobby data that snapshots carry; for another member it writes
    // per-member data, which they leave out.
    case SET_MEMBER_PARAM: served_.setMemberParam(request.lobby, sender, request.key, request.value); return;
    default: return;
    }
    answer(sender, reply);
}

// Works out what remote members should know now, then sends SNAPSHOT for a lobby that is new or
// differs from sent_, and GONE for one that is known but no longer joined. If a member was told of
// lobby 4 and is now only in 5, it gets SNAPSHOT for 5 and then GONE for 4. A call with nothing
// changed sends nothing.
void HostedLobbyBackend::pushSnapshots() {
    const uint64_t self = entity_.getLocalPeer();
    std::map<uint64_t, std::map<uint64_t, Snapshot>> now;
    for (uint64_t lobby : served_.search({})) {
        Snapshot s = snapshotOf(lobby);
        for (uint64_t member : s.members)
            if (member != self) now[member][lobby] = s;
    }
    for (auto& [member, lobbies] : now) {
        std::map<uint64_t, Snapshot>& known = sent_[member];
        for (auto& [lobby, s] : lobbies) {
            auto it = known.find(lobby);
            if (it != known.end() && it->second == s) continue;
            Message m;
            m.kind = SNAPSHOT;
            m.snapshot = s;
            answer(member, m);
            known[lobby] = s;
        }
    }
    for (auto& [member, known] : sent_) {
        for (auto it = known.begin(); it != known.end();) {
            // For a member in no lobby, now[member] makes an empty entry, so all its known lobbies
            // count as gone.
            if (now[member].count(it->first)) {
                ++it;
                continue;
            }
            Message m;
            m.kind = GONE;
            m.lobby = it->first;
            answer(member, m);
            it = known.erase(it);
        }
    }
    // Members without a known lobby are dropped, so sent_ does not keep an entry for every system
    // that ever joined.
    for (auto it = sent_.begin(); it != sent_.end();) it = it->second.empty() ? sent_.erase(it) : std::next(it);
}

void HostedLobbyBackend::closeStrangers(const std::set<uint64_t>& members) {
    NetworkBackendInterface* backend = entity_.getNetworkBackend();
    if (!backend) return;
    std::set<uint64_t> present;
    for (uint64_t system : backend->getConnectedSystems()) {
        if (members.count(system) || entity_.isPeerConnection(system)) continue;
        present.insert(system);
        // emplace leaves an existing entry alone, so a stranger keeps the number from its first
        // sighting; the numbers only rise, and the smallest marks the oldest.
        stranger_since_.emplace(system, ++update_serial_);
    }
    for (auto it = stranger_since_.begin(); it != stranger_since_.end();)
        it = present.count(it->first) ? std::next(it) : stranger_since_.erase(it);
    // The oldest strangers go first, until the slots the members need are free again.
    while (stranger_since_.size() > kStrangersKept) {
        // With 10 strangers and 8 kept, the loop runs twice and closes the two with the lowest
        // numbers.
        auto oldest = std::min_element(stranger_since_.begin(), stranger_since_.end(),
                                       [](const auto& x, const auto& y) { return x.second < y.second; });
        refuse(oldest->first, "stranger",
               "system " + std::to_string(oldest->first) +
                   " is in no lobby while the connections the members need run short; it is closed");
        backend->closeConnection(oldest->first);
        stranger_since_.erase(oldest);
    }
}

bool HostedLobbyBackend::update(UserLobbyListener& receiver) {
    requests_.clear();
    // A remote member whose connection closed is out of its lobbies.
    const uint64_t self = entity_.getLocalPeer();
    std::set<uint64_t> members;
    // search and getMembers hand out copies, so leave can remove members, and whole lobbies with
    // them, while these loops run.
    for (uint64_t lobby : served_.search({})) {
        std::vector<uint64_t> inLobby;
        served_.getMembers(lobby, inLobby);
        for (uint64_t member : inLobby) {
            if (member != self && !entity_.isSystemConnected(member))
                served_.leave(lobby, member);
            else
                members.insert(member);
        }
    }
    // Strangers are judged against the members just collected, and the snapshots follow the
    // departures, so the remaining members learn of them in this same update.
    closeStrangers(members);
    pushSnapshots();
    return LoopbackLobbyBackend::update(receiver);
}

std::unique_ptr<NetworkLobbyInterface> createPeerLobbyBackend(NetworkEntity& entity) {
    if (!entity.hasNetworkBackend()) return nullptr;
    RakNet::SystemAddress lobbyHost;
    // A named lobby host wins over serving lobbies here when both settings are present.
    if (RakNet::GetLobbyHostSetting(lobbyHost)) {
        LOG_INFO(Log::NO_NAME, "lobbies come from the host at " + lobbyHost.ToString(true));
        return std::make_unique<RemoteLobbyBackend>(entity, lobbyHost.ToString(false), lobbyHost.GetPort());
    }
    if (RakNet::IsHostAddressSetting()) {
        LOG_INFO(Log::NO_NAME, "this computer serves lobbies on " + entity.getLocalAddress());
        return std::make_unique<HostedLobbyBackend>(entity);
    }
    return nullptr;
}
