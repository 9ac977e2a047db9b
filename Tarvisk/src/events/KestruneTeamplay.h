// The team-play client of the game's web service. This build has no team-play
// server: requests are made into their URLs and queued in order, a repeated
// request waits once, and no reply ever reaches the listeners.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Network/HTTPRequest.h"

class Settings;
struct KestruneTeamplayRequest;

class KestruneTeamplayListener {
public:
    virtual ~KestruneTeamplayListener() = default;
    virtual void onTeamDataReceived(uint64_t lowerGuid, uint64_t higherGuid) = 0;

    // The parsed replies of the ranking requests, each with the request it
    // answers; empty unless a listener takes them. The web service never
    // answers the four first ones nor the last one.
    virtual void onReplyA(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onReplyB(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onReplyC(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onReplyD(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onTeamRankReply(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onBestTeamRankReply(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onMyTeamsRankReply(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onTeamRanksFromToReply(const Settings&, const KestruneTeamplayRequest*) {}
    virtual void onReplyE(const Settings&, const KestruneTeamplayRequest*) {}
};

class KestruneTeamplay {
public:
    static KestruneTeamplay* create();
    static KestruneTeamplay* getInstance() { return instance_; }
    static void destroy();

    void setEndpoint(const std::string& endpoint) { endpoint_ = endpoint; }
    void setLocalUser(uint64_t guid) { local_user_ = guid; }
    // A listener is kept once, however often it is added.
    void addListener(KestruneTeamplayListener* listener);
    void removeListener(KestruneTeamplayListener* listener);
    size_t getListenerCount() const { return listeners_.size(); }

    // The local user's team data; called every menu frame, so a refresh that
    // is already waiting is not queued again.
    void refreshTeamData();
    // The two users' team data; again while the same pair waits only when forced.
    void getTeamData(uint64_t lowerGuid, uint64_t higherGuid, bool force);
    void addTeamPoints(uint64_t lowerGuid, uint64_t higherGuid, int32_t result, int32_t points);

    // The menu's team requests. A new team carries no request hash: this build
    // holds no web-service secret to sign it with.
    void createTeam(uint64_t lowerGuid, uint64_t higherGuid, const std::string& lowerName,
                    const std::string& higherName, int32_t logoId, const std::string& teamName);
    void requestBestTeamRank(uint64_t guid);
    void requestMyTeamsRank(uint64_t guid);
    // The teams ranked first to last, asked by the given user.
    void buildTeamRequest(uint64_t firstRank, uint64_t lastRank, uint64_t guid);

    const std::vector<std::string>& getQueuedRequests() const { return queued_; }

private:
    KestruneTeamplay() = default;
    void queue(const std::string& url, bool force);
    void queueTeamAction(const std::string& action, uint64_t lower, uint64_t higher, const HTTPQuery& more);

    static KestruneTeamplay* instance_;
    std::string endpoint_ = "http://127.0.0.1:8090";
    uint64_t local_user_ = 0;
    std::vector<KestruneTeamplayListener*> listeners_;
    std::vector<std::string> queued_;
};
