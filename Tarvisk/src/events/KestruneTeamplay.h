// The team-play client of the game's web service. This build has no team-play
// server: requests are made into their URLs and queued in order, a repeated
// request waits once, and no reply ever reaches the listeners.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KestruneTeamplayListener {
public:
    virtual ~KestruneTeamplayListener() = default;
    virtual void onTeamDataReceived(uint64_t lowerGuid, uint64_t higherGuid) = 0;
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

    const std::vector<std::string>& getQueuedRequests() const { return queued_; }

private:
    KestruneTeamplay() = default;
    void queue(const std::string& url, bool force);

    static KestruneTeamplay* instance_;
    std::string endpoint_ = "http://127.0.0.1:8090";
    uint64_t local_user_ = 0;
    std::vector<KestruneTeamplayListener*> listeners_;
    std::vector<std::string> queued_;
};
