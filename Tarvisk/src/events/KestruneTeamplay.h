// The team-play client of the game's web service. A driver and a shooter who
// play together form a team, known to the service by their two Steam ids.
// Requests are queued and sent one at a time; team-data replies fill a cache
// the menu shows team names, logos and points from, ranking replies go to the
// listeners. Only the reply to the request in flight counts: a reply to any
// other web request is not taken for it. Without a configured web-service
// address the requests stay queued; without the service's signing key the
// signed ones (a new team, added points) are not made.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Network/HTTPRequest.h"

class Settings;

// One request; the fields a kind does not use stay empty.
struct KestruneTeamplayRequest {
    enum TeamAction : int32_t {
        NONE = 0,
        ADD_TEAM_POINTS = 4,
        CREATE_TEAM = 6,
        GET_TEAM_RANK = 7,
        GET_MY_TEAMS_RANK = 8,
        GET_TEAM_RANKS_FROM_TO = 9,
        GET_TEAM_LOBBY_DATA = 10,
        GET_BEST_TEAM_RANK = 11,
    };
    TeamAction action = NONE;
    // Decimal texts: the two members' Steam ids (the lower one first), or the
    // first and last rank of a ranking page.
    std::string lower_steam_id;
    std::string higher_steam_id;
    std::string lower_name;
    std::string higher_name;
    uint16_t amount_to_add = 0;
    int32_t old_points = 0;
    int32_t logo_id = 0;
    // A new team's name; for a ranking page, the asking player's Steam id.
    std::string team_name;
    // 32 lowercase hexadecimal digits signing a new team or added points.
    std::string hash;

    static const char* actionText(TeamAction action);
};
typedef KestruneTeamplayRequest TeamRequest;

// The cached data of one team.
struct KestruneTeamData : public Referenced {
    KestruneTeamData() = default;
    KestruneTeamData(const KestruneTeamData& other)
        : Referenced(),
          lower_steam_id_(other.lower_steam_id_),
          higher_steam_id_(other.higher_steam_id_),
          logo_id_(other.logo_id_),
          team_points_(other.team_points_),
          team_name_(other.team_name_),
          updating_(other.updating_) {}

    uint64_t lower_steam_id_ = 0;
    uint64_t higher_steam_id_ = 0;
    int32_t logo_id_ = -1;
    int32_t team_points_ = 0;
    std::string team_name_ = "updating...";
    // A team-data request for this team waits for its reply.
    bool updating_ = false;
};

// The ranking replies, each with the request it answers; the reply tree
// lives only for the call. The first five answer requests this client does
// not make, so they are never called.
class KestruneTeamplayListener {
public:
    virtual ~KestruneTeamplayListener() = default;
    virtual void onReplyA(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onReplyB(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onReplyC(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onReplyD(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onReplyE(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onTeamRankReply(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onBestTeamRankReply(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onMyTeamsRankReply(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onTeamRanksFromToReply(const Settings&, const KestruneTeamplayRequest*) {}
};

class KestruneTeamplay : public UserHTTPListener {
public:
    // The game configuration's keys of the web service: its base address (a
    // plain HTTP address ending in "/") and the key requests are signed with.
    static constexpr const char* kServerUrlKey = "web_service_url";
    static constexpr const char* kSaltKey = "web_service_salt";
    // Sends are spaced by more than this, unless more than kBacklog requests wait.
    static constexpr double kSendSpacingSeconds = 0.5;
    static constexpr size_t kBacklog = 10;
    // A longer reply is no team-play reply; it is refused.
    static constexpr size_t kMaxReplyBytes = 64 * 1024;

    // Creates the client once, with the address and key of the game configuration.
    static KestruneTeamplay* create();
    static KestruneTeamplay* getInstance() { return instance_; }
    static void destroy();
    // The cache key of a team: both decimal ids, lower first, no separator.
    static std::string makeTeamKey(uint64_t lower, uint64_t higher);
    static std::string joinTeamKeyText(const std::string& lower, const std::string& higher) { return lower + higher; }

    void setServerUrl(const std::string& url) { server_url_ = url; }
    const std::string& getServerUrl() const { return server_url_; }
    // Never logged, never sent: it only goes into the hashes.
    void setSalt(const std::string& salt) { salt_ = salt; }
    // The frame time in seconds the send spacing is measured on (null: the engine's).
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // A listener is held once, at the end of the list.
    void addListener(KestruneTeamplayListener* listener);
    void removeListener(KestruneTeamplayListener* listener);
    size_t getListenerCount() const { return listeners_.size(); }

    // Requests; each is queued and the call returns at once.
    void createTeam(uint64_t lowerId, uint64_t higherId, const std::string& lowerName, const std::string& higherName,
                    int32_t logoId, const std::string& teamName);
    void addTeamPoints(uint64_t lowerId, uint64_t higherId, uint16_t amount, int32_t oldPoints);
    void requestTeamRank(uint64_t lowerId, uint64_t higherId);
    void requestBestTeamRank(uint64_t steamId);
    void requestMyTeamsRank(uint64_t steamId);
    // The teams ranked first to last, asked by the given player.
    void buildTeamRequest(uint64_t firstRank, uint64_t lastRank, uint64_t steamId);
    // The team's cache entry; asks the service for its data when the team is
    // not cached yet or when forced.
    const KestruneTeamData& getTeamData(uint64_t lowerId, uint64_t higherId, bool force);

    // The per-frame step: sends the next queued request when none is in flight
    // and the spacing (or the backlog) allows.
    void refreshTeamData();
    // The reply to the request in flight; it frees the client for the next one.
    void onHttpResponse(const std::string& reply, bool ok) override;
    void onHttpReply(uint32_t requestId, const std::string& reply, bool ok) override;

    // The request URL, as sent.
    std::string buildRequestUrl(const KestruneTeamplayRequest& request) const;
    static std::string makeHash(const std::string& salt, const KestruneTeamplayRequest& request);

    const std::deque<KestruneTeamplayRequest>& getQueuedRequests() const { return request_queue_; }
    const KestruneTeamplayRequest& getCurrentRequest() const { return current_request_; }
    // Every URL sent so far, in order.
    const std::vector<std::string>& getSentRequests() const { return sent_; }
    const std::map<std::string, KestruneTeamData>& getTeams() const { return teams_; }

private:
    KestruneTeamplay();
    ~KestruneTeamplay() override;
    void queue(const KestruneTeamplayRequest& request);
    void onTeamLobbyData(const Settings& reply, const KestruneTeamplayRequest& request);
    bool signRequest(KestruneTeamplayRequest& request) const;

    static KestruneTeamplay* instance_;
    std::string server_url_;
    std::string salt_;
    std::function<double()> clock_;
    std::vector<KestruneTeamplayListener*> listeners_;
    std::deque<KestruneTeamplayRequest> request_queue_;
    KestruneTeamplayRequest current_request_;
    uint32_t current_request_id_ = 0;
    double last_send_time_ = 0.0;
    std::map<std::string, KestruneTeamData> teams_;
    std::vector<std::string> sent_;
};
