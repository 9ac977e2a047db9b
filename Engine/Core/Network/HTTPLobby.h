// A lobby back end over the game's web service: the open game sessions come
// from its list reply, and the answers are queued for the network entity's
// next frame as with any other back end. It never talks to game peers, and
// lobby membership, lobby data and avatars are not offered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Network/HTTPRequest.h"
#include "Network/NetworkLobbyInterface.h"

class NetworkEntity;

struct HTTPLobbyEntry {
    uint64_t session_id = 0;
    std::string host_user_name;
    std::string game_params;
    std::string host_ip;
    int32_t active_users = 0;
    int32_t reserved = 0;
};

class HTTPLobby : public NetworkLobbyInterface, public UserHTTPListener {
public:
    static constexpr const char* kDefaultEndpoint = "http://127.0.0.1:8090";
    // More sessions than a list shows is a damaged reply.
    static constexpr size_t kMaxSessions = 1000;

    // An empty endpoint means the default one.
    HTTPLobby(NetworkEntity& entity, const std::string& endpoint);
    ~HTTPLobby() override;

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

    void onHttpResponse(const std::string& reply, bool ok) override;

    const std::vector<HTTPLobbyEntry>& getSessions() const { return sessions_; }

private:
    struct PendingCreate {
        uint64_t lobby_id;
        LobbyParams params;
    };

    NetworkEntity& entity_;
    std::string endpoint_;
    bool listening_ = false;
    std::vector<HTTPLobbyEntry> sessions_;
    std::vector<HTTPLobbyEntry> pending_params_;
    std::vector<PendingCreate> pending_creates_;
    uint64_t pending_join_ = 0;
    bool list_ready_ = false;
};
