// The lobby back end of a joining computer: its requests travel to the
// computer that hosts the lobbies, named by address, and its answers come back
// in a later frame as every lobby back end's do. Lobbies the computer is in are
// known from the host's snapshots, so lobby data, members and owner read at
// once; of other lobbies only the member count the host gave with their data
// is known. Only the host's connection may answer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "Network/LobbyWire.h"
#include "Network/NetworkLobbyInterface.h"

class NetworkEntity;

class RemoteLobbyBackend : public NetworkLobbyInterface {
public:
    RemoteLobbyBackend(NetworkEntity& entity, const std::string& hostAddress, uint16_t port);
    ~RemoteLobbyBackend() override;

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

    // The GUID of the lobby host once its connection is open; 0 before.
    uint64_t getHostGUID() const { return host_guid_; }
    uint32_t getRefusedCount() const { return refused_; }

    // Requests waiting for the host's connection; more are refused.
    static constexpr size_t kMaxWaitingRequests = 32;

private:
    bool request(const LobbyWire::Message& message);
    void onAnswer(uint64_t sender, ByteReader& reader);
    void findHost();

    NetworkEntity& entity_;
    std::string host_address_;
    uint16_t port_;
    std::string host_text_;
    uint64_t host_guid_ = 0;
    std::deque<LobbyWire::Message> waiting_;
    std::deque<std::function<void(UserLobbyListener&)>> answers_;
    std::map<uint64_t, LobbyWire::Snapshot> lobbies_;
    // The member counts of lobbies as the host last listed them, for lobbies this computer is not in.
    std::map<uint64_t, uint32_t> listed_counts_;
    uint32_t refused_ = 0;
};
