// The game's own network layer over the network entity: lobbies with the
// game's lobby data, the remote systems and their player descriptions, the
// shared enter-game and race start times, and the messages that concern the
// whole session. At most one instance is reached through getInstance; the
// game's player and delegate types are only named here, the layer itself is
// built with the game.
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Kernel/TimeStamp.h"
#include "Kernel/ref_ptr.h"
#include "Network/NetworkConnection.h"
#include "Network/NetworkLobbyInterface.h"
#include "Network/NetworkMessage.h"

class Delegate;
class GamePlayer;
class GamePlayerDescription;
class NetworkEntity;
class NetworkEntitySubscriber;
class Referenced;

class KestruneNetwork : public UserNetworkListener, public UserLobbyListener {
public:
    enum GNetworkState : int32_t {
        IDLE = 0,
        DOWNLOADING_GAME_LIST = 1,
        JOINING_LOBBY = 2,
        CREATING_LOBBY = 3,
        STARTING_GAME = 4,
    };

    struct GServerListEntry {
        uint64_t lobby_id_ = 0;
        std::string host_ip_;
        std::string name_;
        std::string game_name_;
        int32_t level_id_ = 0;
        int32_t class_level_ = 0;
        int32_t list_position_ = 0;
        int32_t laps_ = 0;
        uint32_t member_count_ = 0;
        bool in_game_ = false;
        bool use_ai_ = true;

        // The joinable lobbies keep their list order.
        bool operator<(const GServerListEntry& other) const { return list_position_ < other.list_position_; }
    };

    struct GConnectedSystem {
        ref_ptr<NetworkConnection> connection;
        bool player_data_valid = false;
        TimeStamp last_message_time;
        std::vector<ref_ptr<GamePlayerDescription>> players;
        ref_ptr<Referenced> avatar;
        // The game time the system connected at: one that sends no game message within kSilentMemberSeconds
        // is dropped.
        TimeStamp connected_time;
    };

    static constexpr double kUnsetTime = DBL_MAX;
    static constexpr const char* kGameVersion = "13";
    // Times a peer may propose, in seconds around our own present.
    static constexpr double kEarliestProposal = -2.0;
    static constexpr double kLatestEnterGameTime = 65.0;
    static constexpr double kLatestRaceStartTime = 65.0;
    // A time moved onto our timer by a measured offset is known only to within the measurement's round trip:
    // the window widens by it, at most by this much (the owner proposes at the window's very edge).
    static constexpr double kMostOffsetError = 2.0;
    // While the race start time is set and still ahead, the owner repeats it this often (ms).
    static constexpr int kRaceStartRepeatMs = 250;
    // A connected system must send a game message (its player descriptions) within this many seconds; a silent one
    // would hold the lobby (its timers never synchronise, its players never get ready) for ever.
    static constexpr double kSilentMemberSeconds = 15.0;

    // Over the given network entity (null: the entity's instance). The first
    // made becomes the instance; tests make more to stand for other computers.
    explicit KestruneNetwork(NetworkEntity* entity = nullptr);
    ~KestruneNetwork() override;
    KestruneNetwork(const KestruneNetwork&) = delete;
    KestruneNetwork& operator=(const KestruneNetwork&) = delete;

    static KestruneNetwork* createInstance();
    static KestruneNetwork* getInstance() { return this_; }
    static void releaseInstance();
    // True when that system is connected: one of the instance's remote
    // systems, or without an instance a peer of the network entity.
    static bool isSystemConnected(uint64_t guid);
    static const char* getStringFromState(GNetworkState state);
    // Registers the game message types this layer sends and receives.
    static bool registerKestruneNetworkMessages(NetworkEntity& entity);

    // Levels a lobby may name: indices below the count; none while it is 0.
    void setLevelCount(uint32_t count) { level_count_ = count; }
    uint32_t getLevelCount() const { return level_count_; }

    // Lobbies.
    bool downloadLobbyList(const std::string& filter);
    bool joinLobby(uint64_t lobbyId, bool byLobbyData);
    bool leaveLobby();
    bool createAndJoinLobby(const std::string& name, uint32_t levelId, uint32_t classLevel, uint32_t laps);
    bool joinBestMatch();
    void onStartGame(bool local);
    void onBackToMainMenu(bool leave);
    void setUseAIToLobby(bool useAi);
    bool setLevelOfJoinedLobby(uint32_t level);
    void updateJoinedLobbyParams();

    GNetworkState getGameConnectionState() const { return state_; }
    const std::multiset<GServerListEntry>& getJoinableLobbies() const { return joinable_lobbies_; }
    // Ids of the last lobby list and of joins by lobby data.
    size_t getLobbyIdCount() const { return lobby_ids_.size(); }
    const GServerListEntry& getJoinedLobbyData() const { return joined_lobby_; }
    unsigned getNumLobbyMembers() const;
    bool isLocalRaceHost() const;

    Delegate& onPlayerListChangedDelegate() { return *delegates_[0]; }
    Delegate& onGameListChangedDelegate() { return *delegates_[1]; }
    Delegate& onLobbyJoinedDelegate() { return *delegates_[2]; }
    Delegate& onLobbyCreatedDelegate() { return *delegates_[3]; }
    Delegate& onLobbyJoinFailedDelegate() { return *delegates_[4]; }
    Delegate& onLobbyCreateFailedDelegate() { return *delegates_[5]; }
    Delegate& onQuickmatchNoGamesFound() { return *delegates_[6]; }
    Delegate& onJoinedLobbyParamsUpdateDelegate() { return *delegates_[7]; }
    Delegate& onRemotePlayerEntersGame() { return *delegates_[8]; }
    Delegate& onGotDisconnected() { return *delegates_[9]; }
    Delegate& onLobbyAskForJoinDelegate() { return *delegates_[10]; }

    // Systems and their players.
    const std::vector<GConnectedSystem>& getConnectedSystems() const { return connected_systems_; }
    const GConnectedSystem& getLocalSystem() const { return local_system_; }
    bool isConnectedSystem(uint64_t guid) const;
    int getNumNetworkPlayersInState(int32_t onlineState) const;
    void setAcceptNewPlayers(bool accept);
    bool getAcceptNewPlayers() const { return accept_new_players_; }
    void broadcastLocalPlayerInfo(uint32_t kind, uint64_t target);
    void setPlayerDescData(const std::vector<ref_ptr<GamePlayerDescription>>& descriptions);
    void updatePlayerDescData(const std::vector<ref_ptr<GamePlayer>>& players);
    void disconnectFromAllSystemNotInState(int32_t onlineState);
    ref_ptr<Referenced> getLocalAvatar() const { return local_system_.avatar; }

    // Shared times, on this computer's game timer.
    void sendEnterGameTime(TimeStamp time);
    TimeStamp getEnterGameTime() const { return enter_game_time_; }
    void sendRaceStartTime(TimeStamp time);
    TimeStamp getRaceStartTime() const { return race_start_time_; }
    // Back to no agreed start, for a restarted race; nothing is sent.
    void resetRaceStartTime() {
        race_start_time_ = TimeStamp{kUnsetTime};
        race_start_requested_ = false;
    }
    // Asks the peers for the agreed start. The owner's answer may lie any time in the
    // past (a late joiner's race is under way); other start times keep their window.
    void requestRaceStartTime();
    void synchronizeGameTimers(bool force);

    // The network overlay: the connections, their timer offsets and players, drawn this frame.
    void debugPrint() const;
    std::vector<std::string> getDebugPrintLines() const;

    // UserNetworkListener
    void onNetworkMessage(NetworkMessage* message) override;
    bool onPlayerJoin(uint64_t peer) override;
    void onPlayerConnected(uint64_t peer) override;
    void onPlayerDisconnected(uint64_t peer) override;

    // UserLobbyListener
    void onLobbyListResponse(const std::vector<uint64_t>& lobbyIds) override;
    void onLobbyParamsResponse(uint64_t lobbyId, const LobbyParams& params) override;
    void onLobbyJoinResponse(uint64_t lobbyId, bool success) override;
    void onLobbyCreateResponse(uint64_t lobbyId, bool success, const LobbyParams& params) override;
    void onLobbyAskForJoin(uint64_t lobbyId) override;
    // Refuses pictures whose pixels are not width × height × 4 bytes or larger than kMaxAvatarSide a side.
    void onLobbyAvatarResponse(uint64_t user, const std::vector<uint8_t>& pixels, uint32_t width,
                               uint32_t height) override;
    static constexpr uint32_t kMaxAvatarSide = 256;

    // Bounds on what lobby data may say: lobby ids a by-data join may add to the list, the characters a lobby
    // or game name keeps, and the ranges of the class level and the lap count.
    static constexpr size_t kMaxLobbyIds = 64;
    static constexpr size_t kMaxNameLength = 63;
    static constexpr int32_t kMaxClassLevel = 16;
    static constexpr int32_t kMaxLaps = 99;
    // A team's data are refreshed from the web service at most once in this many seconds, whoever asks.
    static constexpr double kTeamRefreshSeconds = 10.0;

    // Each frame of the network entity: an enter-game time held back by the send interval goes out once the
    // interval has passed, so the earliest time reaches everyone; systems silent since they connected for longer
    // than kSilentMemberSeconds are dropped.
    void onNetworkFrame();
    // The owner's race start time repeated unreliably while a member may still take it.
    void repeatRaceStartTime();
    void dropSilentSystems();

    // Only the lobby's owner proposes when everyone enters the game and when the race starts (its peers take no
    // other proposal, and a member races by none of its own); a computer outside any lobby, or with one-computer
    // lobbies, owns its own.
    bool mayProposeEnterGameTime() const;

protected:
    // The console's "print connections" and "disconnect player [name]".
    void consolePrintAllConnectedSystem(const char* arguments, const char* unused);
    void consoleDisconnectFromPlayer(const char* arguments, const char* unused);

private:
    void linkConsoleCommands(bool link);
    void resetTimes();
    double now() const;
    // How far a time moved onto our timer by this connection's offset may be off (0 without an offset).
    static double offsetError(const NetworkConnection& connection);
    bool fillEntry(GServerListEntry& entry, uint64_t lobbyId, const LobbyParams& params) const;
    bool isLevelAllowed(const LobbyParams& params) const;
    uint64_t lobbyOwner() const;
    void sendBroadcast(uint32_t kind, uint64_t target);
    void onPlayerDescriptions(NetworkMessage* message);
    void onEnterGameTimeMessage(NetworkMessage* message);
    void onRaceStartTimeMessage(NetworkMessage* message);
    void onRaceStartTimeRequest(NetworkMessage* message);
    void onDropMessage(NetworkMessage* message);
    void onTeamUpdate(NetworkMessage* message);

    static KestruneNetwork* this_;
    // Set while the instance exists, so the engine-side check reaches it.
    static bool (*instance_check_)(uint64_t guid);

    NetworkEntity* entity_;
    GConnectedSystem local_system_;
    std::vector<uint64_t> lobby_ids_;
    std::multiset<GServerListEntry> joinable_lobbies_;
    GServerListEntry joined_lobby_;
    std::vector<GConnectedSystem> connected_systems_;
    GNetworkState state_ = IDLE;
    int pending_join_ = 0;
    bool accept_new_players_ = false;
    TimeStamp enter_game_time_{kUnsetTime};
    bool enter_game_time_unsent_ = false;
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, double>> team_refreshes_;
    std::shared_ptr<NetworkEntitySubscriber> frame_hook_;
    TimeStamp race_start_time_{kUnsetTime};
    bool race_start_requested_ = false;
    uint32_t level_count_ = 0;
    std::unique_ptr<Delegate> delegates_[11];
};
