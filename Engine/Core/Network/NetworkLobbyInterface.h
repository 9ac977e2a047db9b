// Lobbies as the network entity sees them: a back end that lists, creates and
// joins lobbies and answers later, and the listener those answers reach. A
// back end queues every answer and hands it over in `update`, during the
// network entity's frame, never from inside a request.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Lobby data: key/value pairs of texts, looked up by the first matching key.
typedef std::vector<std::pair<std::string, std::string>> LobbyParams;

// The first value under the key; "" when it is missing.
std::string findLobbyParam(const LobbyParams& params, const std::string& key);

class UserLobbyListener {
public:
    virtual ~UserLobbyListener() = default;
    virtual void onLobbyListResponse(const std::vector<uint64_t>& lobbyIds) { (void)lobbyIds; }
    virtual void onLobbyParamsResponse(uint64_t lobbyId, const LobbyParams& params) {
        (void)lobbyId;
        (void)params;
    }
    virtual void onLobbyMemberUpdate(uint64_t lobbyId, uint64_t member) {
        (void)lobbyId;
        (void)member;
    }
    virtual void onLobbyJoinResponse(uint64_t lobbyId, bool success) {
        (void)lobbyId;
        (void)success;
    }
    virtual void onLobbyCreateResponse(uint64_t lobbyId, bool success, const LobbyParams& params) {
        (void)lobbyId;
        (void)success;
        (void)params;
    }
    // Pixels are width × height × 4 bytes, rows of width pixels.
    virtual void onLobbyAvatarResponse(uint64_t user, const std::vector<uint8_t>& pixels, uint32_t width,
                                       uint32_t height) {
        (void)user;
        (void)pixels;
        (void)width;
        (void)height;
    }
    virtual void onLobbyAskForJoin(uint64_t lobbyId) { (void)lobbyId; }
};

class NetworkLobbyInterface {
public:
    virtual ~NetworkLobbyInterface() = default;
    virtual bool searchOpenLobbies(const LobbyParams& filters) = 0;
    virtual bool getLobbyParams(uint64_t lobbyId) = 0;
    virtual bool joinLobby(uint64_t lobbyId) = 0;
    virtual bool getLobbyMembers(uint64_t lobbyId, std::vector<uint64_t>& members) = 0;
    virtual bool leaveLobby(uint64_t lobbyId) = 0;
    virtual bool createLobby(const LobbyParams& params, uint32_t maxMembers) = 0;
    // Lobby data change only for the lobby's owner.
    virtual bool setLobbyParam(uint64_t lobbyId, const std::string& key, const std::string& value) = 0;
    // The lobby's data for its owner, the member's own data for anyone else.
    virtual bool setLobbyMemberParam(uint64_t lobbyId, const std::string& key, const std::string& value) = 0;
    virtual std::string getSingleLobbyParam(uint64_t lobbyId, const std::string& key) = 0;
    virtual uint32_t getNumLobbyMembers(uint64_t lobbyId) = 0;
    // The member that owns the lobby; 0 when the lobby is unknown.
    virtual uint64_t getLobbyOwner(uint64_t lobbyId) = 0;
    virtual bool requestAvatar(uint64_t user) = 0;
    // Hands the queued answers to the receiver.
    virtual bool update(UserLobbyListener& receiver) = 0;
};
