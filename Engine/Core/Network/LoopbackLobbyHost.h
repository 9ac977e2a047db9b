// Lobbies hosted inside the process, for every peer of a loopback transport:
// the host keeps the lobbies, each member reaches them through a back end of
// its own. Tests create lobbies, join them from several peers and send
// invitations, as a platform lobby service would.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Network/NetworkLobbyInterface.h"

class LoopbackLobbyHost {
public:
    struct Lobby {
        uint64_t owner = 0;
        uint32_t max_members = 0;
        std::vector<uint64_t> members;
        LobbyParams data;
        std::map<uint64_t, LobbyParams> member_data;
    };

    // The new lobby's id (never 0) with the owner as its first member; 0 when refused.
    uint64_t createLobby(uint64_t owner, const LobbyParams& params, uint32_t maxMembers);
    // False for an unknown or full lobby; true when already a member.
    bool join(uint64_t lobbyId, uint64_t member);
    // The next member owns the lobby when its owner leaves; an empty lobby goes.
    bool leave(uint64_t lobbyId, uint64_t member);
    // Lobbies whose data hold every filter pair exactly, in creation order.
    std::vector<uint64_t> search(const LobbyParams& filters);
    bool getParams(uint64_t lobbyId, LobbyParams& params);
    bool getMembers(uint64_t lobbyId, std::vector<uint64_t>& members);
    uint64_t getOwner(uint64_t lobbyId);
    // Only the owner writes lobby data; a member writes its own data.
    bool setParam(uint64_t lobbyId, uint64_t member, const std::string& key, const std::string& value);
    bool setMemberParam(uint64_t lobbyId, uint64_t member, const std::string& key, const std::string& value);
    // An invitation the member's back end reports on its next update.
    void invite(uint64_t member, uint64_t lobbyId);
    std::vector<uint64_t> takeInvitations(uint64_t member);

private:
    std::mutex lock_;
    std::map<uint64_t, Lobby> lobbies_;
    std::map<uint64_t, std::vector<uint64_t>> invitations_;
    uint64_t next_id_ = 1000;
};

class LoopbackLobbyBackend : public NetworkLobbyInterface {
public:
    LoopbackLobbyBackend(LoopbackLobbyHost& host, uint64_t member) : host_(host), member_(member) {}

    bool searchOpenLobbies(const LobbyParams& filters) override;
    bool getLobbyParams(uint64_t lobbyId) override;
    bool joinLobby(uint64_t lobbyId) override;
    bool getLobbyMembers(uint64_t lobbyId, std::vector<uint64_t>& members) override;
    bool leaveLobby(uint64_t lobbyId) override;
    bool createLobby(const LobbyParams& params, uint32_t maxMembers) override;
    bool setLobbyParam(uint64_t lobbyId, const std::string& key, const std::string& value) override;
    bool setLobbyMemberParam(uint64_t lobbyId, const std::string& key, const std::string& value) override;
    std::string getSingleLobbyParam(uint64_t lobbyId, const std::string& key) override;
    uint32_t getNumLobbyMembers(uint64_t lobbyId) override;
    uint64_t getLobbyOwner(uint64_t lobbyId) override;
    bool requestAvatar(uint64_t user) override;
    bool update(UserLobbyListener& receiver) override;

private:
    LoopbackLobbyHost& host_;
    uint64_t member_;
    std::deque<std::function<void(UserLobbyListener&)>> answers_;
};
