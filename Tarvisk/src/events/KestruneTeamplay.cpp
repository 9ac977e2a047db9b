#include "Tarvisk/events/KestruneTeamplay.h"

#include <algorithm>
#include <string>

#include "Core/Kernel/Log.h"
#include "Core/Network/HTTPRequest.h"

KestruneTeamplay* KestruneTeamplay::instance_ = nullptr;

KestruneTeamplay* KestruneTeamplay::create() {
    if (!instance_) {
        instance_ = new KestruneTeamplay();
        LOG_INFO(Log::NO_NAME, "team play has no server in this build; its requests stay queued");
    }
    return instance_;
}

void KestruneTeamplay::destroy() {
    delete instance_;
    instance_ = nullptr;
}

void KestruneTeamplay::addListener(KestruneTeamplayListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void KestruneTeamplay::removeListener(KestruneTeamplayListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void KestruneTeamplay::queue(const std::string& url, bool force) {
    if (!force && std::find(queued_.begin(), queued_.end(), url) != queued_.end()) return;
    queued_.push_back(url);
}

void KestruneTeamplay::refreshTeamData() {
    queue(buildHTTPUrl(endpoint_, "/", {{"action", "GET_TEAM"}, {"user_id", std::to_string(local_user_)}}), false);
}

void KestruneTeamplay::getTeamData(uint64_t lowerGuid, uint64_t higherGuid, bool force) {
    queue(buildHTTPUrl(endpoint_, "/",
                       {{"action", "GET_TEAM_DATA"},
                        {"user_a", std::to_string(lowerGuid)},
                        {"user_b", std::to_string(higherGuid)}}),
          force);
}

void KestruneTeamplay::addTeamPoints(uint64_t lowerGuid, uint64_t higherGuid, int32_t result, int32_t points) {
    queue(buildHTTPUrl(endpoint_, "/",
                       {{"action", "ADD_TEAM_POINTS"},
                        {"user_a", std::to_string(lowerGuid)},
                        {"user_b", std::to_string(higherGuid)},
                        {"result", std::to_string(result)},
                        {"points", std::to_string(points)}}),
          true);
}

void KestruneTeamplay::queueTeamAction(const std::string& action, uint64_t lower, uint64_t higher,
                                       const HTTPQuery& more) {
    HTTPQuery query = {{"action", "TEAMPLAY"},
                       {"team_action", action},
                       {"lower_steam_id", std::to_string(lower)},
                       {"higher_steam_id", std::to_string(higher)}};
    query.insert(query.end(), more.begin(), more.end());
    queue(buildHTTPUrl(endpoint_, "/", query), true);
}

void KestruneTeamplay::createTeam(uint64_t lowerGuid, uint64_t higherGuid, const std::string& lowerName,
                                  const std::string& higherName, int32_t logoId, const std::string& teamName) {
    queueTeamAction("CREATE_TEAM", lowerGuid, higherGuid,
                    {{"lower_name", lowerName},
                     {"higher_name", higherName},
                     {"logo_id", std::to_string(logoId)},
                     {"teamname", teamName}});
    getTeamData(lowerGuid, higherGuid, true);
}

void KestruneTeamplay::requestBestTeamRank(uint64_t guid) { queueTeamAction("GET_BEST_TEAM_RANK", guid, guid, {}); }

void KestruneTeamplay::requestMyTeamsRank(uint64_t guid) { queueTeamAction("GET_MY_TEAMS_RANK", guid, guid, {}); }

void KestruneTeamplay::buildTeamRequest(uint64_t firstRank, uint64_t lastRank, uint64_t guid) {
    queueTeamAction("GET_TEAM_RANKS_FROM_TO", firstRank, lastRank, {{"team_name", std::to_string(guid)}});
}
