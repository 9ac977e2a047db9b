/*
 * Turns team-play calls into HTTP requests to a web service, sends them one at a time and hands
 * the answers on. The calls fill a KestruneTeamplayRequest and queue it, and each run of
 * refreshTeamData posts at most the oldest one. onHttpReply matches an answer by its id, then
 * onHttpResponse stores it in the team cache or passes it to the listeners. The two halves share
 * current_request_: while its action is not NONE, nothing further goes out.
 */
#include "Tarvisk/events/KestruneTeamplay.h"

#include <algorithm>
#include <cstdlib>

#include "FileIO/Settings.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/events/KestruneHTMLServerTelemetry.h"
#include "Tarvisk/gamestates/KestruneSettings.h"

// Set by create and cleared by destroy, which also ends the queue, the cache and any pointer got
// from create.
KestruneTeamplay* KestruneTeamplay::instance_ = nullptr;

namespace {

typedef KestruneHTMLServerTelemetry::Parameters Parameters;

// A fixed word of the request, as it is.
KestruneHTMLServerTelemetry::Parameter word(const char* key, const std::string& value) { return {key, value, false}; }
// A value from the caller, escaped.
KestruneHTMLServerTelemetry::Parameter given(const char* key, const std::string& value) { return {key, value, true}; }

// Said once a run, so a menu that asks every frame does not flood the log.
void tellOnce(bool& told, const std::string& text) {
    // The flag is a static at each calling place, so the warnings for a missing key and a missing
    // address are counted apart.
    if (told) return;
    told = true;
    LOG_WARNING(Log::NO_NAME, text);
}

}  // namespace

// These texts go out as team_action in the URL as well as into the log, so changing one changes
// what the service is asked. NONE gives an empty text.
const char* KestruneTeamplayRequest::actionText(TeamAction action) {
    switch (action) {
    case ADD_TEAM_POINTS: return "ADD_TEAM_POINTS";
    case CREATE_TEAM: return "CREATE_TEAM";
    case GET_TEAM_RANK: return "GET_TEAM_RANK";
    case GET_MY_TEAMS_RANK: return "GET_MY_TEAMS_RANK";
    case GET_TEAM_RANKS_FROM_TO: return "GET_TEAM_RANKS_FROM_TO";
    case GET_TEAM_LOBBY_DATA: return "GET_TEAM_LOBBY_DATA";
    case GET_BEST_TEAM_RANK: return "GET_BEST_TEAM_RANK";
    default: return "";
    }
}

// Replies reach onHttpReply through this registration, so the NetworkEntity has to exist before
// the first create.
KestruneTeamplay::KestruneTeamplay() {
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->addHTTPListener(this);
}

// Without this the network would keep a pointer to a deleted listener.
KestruneTeamplay::~KestruneTeamplay() {
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeHTTPListener(this);
}

// The address and the key are read when the object is made; while it exists, a further call
// returns it without looking at the settings again.
KestruneTeamplay* KestruneTeamplay::create() {
    if (instance_) return instance_;
    instance_ = new KestruneTeamplay();
    if (const KestruneSettings* settings = KestruneSettings::getInstance()) {
        instance_->server_url_ = settings->getGameConfig().getString(kServerUrlKey, "");
        instance_->salt_ = settings->getGameConfig().getString(kSaltKey, "");
    }
    return instance_;
}

void KestruneTeamplay::destroy() {
    delete instance_;
    instance_ = nullptr;
}

// Uses the decimal form the requests carry, so onTeamLobbyData can rebuild the same key from a
// request's two id texts.
std::string KestruneTeamplay::makeTeamKey(uint64_t lower, uint64_t higher) {
    return joinTeamKeyText(std::to_string(lower), std::to_string(higher));
}

void KestruneTeamplay::addListener(KestruneTeamplayListener* listener) {
    if (!listener) return;
    // Adding a listener twice keeps it in the list once, moved to the end, so it is not called
    // twice for one reply. The list holds bare pointers: a listener must be removed before it
    // dies.
    removeListener(listener);
    listeners_.push_back(listener);
}

void KestruneTeamplay::removeListener(KestruneTeamplayListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

void KestruneTeamplay::queue(const KestruneTeamplayRequest& request) { request_queue_.push_back(request); }

// Joins the key and the fields without separators and takes the MD5 of the whole. The order of the
// parts belongs to the signature and differs between the two signed actions.
std::string KestruneTeamplay::makeHash(const std::string& salt, const KestruneTeamplayRequest& r) {
    if (r.action == KestruneTeamplayRequest::CREATE_TEAM) {
        // The names go in as the caller gave them; escaping is done only for the URL.
        return md5Hex(salt + r.lower_steam_id + r.higher_steam_id + r.team_name + std::to_string(r.logo_id) +
                      r.lower_name + r.higher_name);
    }
    if (r.action == KestruneTeamplayRequest::ADD_TEAM_POINTS) {
        // An amount of 50, old points of 300 and the ids 11 and 22 give the key followed by
        // 501130022. The cast turns negative points into their unsigned form, -1 into 4294967295,
        // and must stay the same as in buildRequestUrl.
        return md5Hex(salt + std::to_string(r.amount_to_add) + r.lower_steam_id +
                      std::to_string(static_cast<uint32_t>(r.old_points)) + r.higher_steam_id);
    }
    // The remaining actions carry no hash in their URL.
    return std::string();
}

// Call this last, once the fields are filled, since the hash covers them. On false the request
// must not be queued.
bool KestruneTeamplay::signRequest(KestruneTeamplayRequest& request) const {
    if (salt_.empty()) {
        static bool told = false;
        tellOnce(told, std::string("team play has no web-service key; the request ") +
                           KestruneTeamplayRequest::actionText(request.action) + " and its like are not made");
        return false;
    }
    request.hash = makeHash(salt_, request);
    return true;
}

void KestruneTeamplay::createTeam(uint64_t lowerId, uint64_t higherId, const std::string& lowerName,
                                  const std::string& higherName, int32_t logoId, const std::string& teamName) {
    KestruneTeamplayRequest r;
    r.action = KestruneTeamplayRequest::CREATE_TEAM;
    r.lower_steam_id = std::to_string(lowerId);
    r.higher_steam_id = std::to_string(higherId);
    r.lower_name = lowerName;
    r.higher_name = higherName;
    r.logo_id = logoId;
    r.team_name = teamName;
    if (signRequest(r)) queue(r);
    // Queued behind the creation, so it goes out only after that request is over and can fetch the
    // new team. It is asked for even when the creation could not be signed.
    getTeamData(lowerId, higherId, true);
}

// The cached team keeps its old points; a forced getTeamData asks for them anew.
void KestruneTeamplay::addTeamPoints(uint64_t lowerId, uint64_t higherId, uint16_t amount, int32_t oldPoints) {
    KestruneTeamplayRequest r;
    r.action = KestruneTeamplayRequest::ADD_TEAM_POINTS;
    r.lower_steam_id = std::to_string(lowerId);
    r.higher_steam_id = std::to_string(higherId);
    r.amount_to_add = amount;
    r.old_points = oldPoints;
    if (signRequest(r)) queue(r);
}

void KestruneTeamplay::requestTeamRank(uint64_t lowerId, uint64_t higherId) {
    KestruneTeamplayRequest r;
    r.action = KestruneTeamplayRequest::GET_TEAM_RANK;
    r.lower_steam_id = std::to_string(lowerId);
    r.higher_steam_id = std::to_string(higherId);
    queue(r);
}

void KestruneTeamplay::requestBestTeamRank(uint64_t steamId) {
    KestruneTeamplayRequest r;
    r.action = KestruneTeamplayRequest::GET_BEST_TEAM_RANK;
    // There is only one user here, but the URL has both id fields for every action, so both get
    // the same id.
    r.lower_steam_id = r.higher_steam_id = std::to_string(steamId);
    queue(r);
}

void KestruneTeamplay::requestMyTeamsRank(uint64_t steamId) {
    KestruneTeamplayRequest r;
    r.action = KestruneTeamplayRequest::GET_MY_TEAMS_RANK;
    r.lower_steam_id = r.higher_steam_id = std::to_string(steamId);
    queue(r);
}

// Reuses the team fields for other values: ranks 1 to 10 for user 77 go out as lower_steam_id 1,
// higher_steam_id 10 and team_name 77.
void KestruneTeamplay::buildTeamRequest(uint64_t firstRank, uint64_t lastRank, uint64_t steamId) {
    KestruneTeamplayRequest r;
    r.action = KestruneTeamplayRequest::GET_TEAM_RANKS_FROM_TO;
    r.lower_steam_id = std::to_string(firstRank);
    r.higher_steam_id = std::to_string(lastRank);
    r.team_name = std::to_string(steamId);
    queue(r);
}

// Answers at once from the cache and fetches in the background. The first call for a team makes
// its entry, so asking again every frame queues nothing more; with force, each call queues another
// request.
const KestruneTeamData& KestruneTeamplay::getTeamData(uint64_t lowerId, uint64_t higherId, bool force) {
    const std::string key = makeTeamKey(lowerId, higherId);
    auto found = teams_.find(key);
    if (found != teams_.end() && !force) return found->second;
    // A refreshed entry keeps its old values until the reply comes, while a new one has its
    // defaults; updating_ tells the caller that an answer is awaited.
    KestruneTeamData& entry = teams_[key];
    entry.updating_ = true;
    KestruneTeamplayRequest r;
    r.action = KestruneTeamplayRequest::GET_TEAM_LOBBY_DATA;
    r.lower_steam_id = std::to_string(lowerId);
    r.higher_steam_id = std::to_string(higherId);
    queue(r);
    return entry;
}

std::string KestruneTeamplay::buildRequestUrl(const KestruneTeamplayRequest& r) const {
    typedef KestruneTeamplayRequest R;
    const std::string action = R::actionText(r.action);
    Parameters p = {word("action", "TEAMPLAY")};
    if (r.action == R::ADD_TEAM_POINTS) {
        // This one carries its signature and amounts before the action.
        p.push_back(given("hash", r.hash));
        p.push_back(given("amount_to_add", std::to_string(r.amount_to_add)));
        // The same unsigned form as in makeHash, so the value sent and the value signed agree.
        p.push_back(given("old_points", std::to_string(static_cast<uint32_t>(r.old_points))));
    }
    p.push_back(word("team_action", action));
    p.push_back(given("lower_steam_id", r.lower_steam_id));
    p.push_back(given("higher_steam_id", r.higher_steam_id));
    if (r.action == R::CREATE_TEAM) {
        p.push_back(given("lower_name", r.lower_name));
        p.push_back(given("higher_name", r.higher_name));
        p.push_back(given("logo_id", std::to_string(r.logo_id)));
        p.push_back(given("teamname", r.team_name));
        p.push_back(given("hash", r.hash));
    } else if (r.action == R::GET_TEAM_RANKS_FROM_TO) {
        // Holds the user id set by buildTeamRequest. The key is spelled with an underscore here
        // and without one for CREATE_TEAM.
        p.push_back(given("team_name", r.team_name));
    }
    return KestruneHTMLServerTelemetry::buildUrl(server_url_, p);
}

void KestruneTeamplay::refreshTeamData() {
    // One request at a time: the next waits until onHttpResponse has set the action back to NONE.
    if (current_request_.action != KestruneTeamplayRequest::NONE || request_queue_.empty()) return;
    if (server_url_.empty()) {
        static bool told = false;
        tellOnce(told, "team play has no web-service address; its requests stay queued");
        return;
    }
    double now = 0.0;
    // A clock that has been set goes before the engine's, and the static engine time serves when
    // no engine is running.
    if (clock_) {
        now = clock_();
    } else if (GameEngine* engine = GameEngine::getGameEngine()) {
        now = engine->getCurrentTimeHighPerf();
    } else {
        now = GameEngine::getCurrentTimeHighPerfNow();
    }
    // Sends wait for the spacing unless more than kBacklog requests are queued; exactly kBacklog
    // still wait. A long queue skips only the spacing, not the wait for the reply.
    if (!(now - last_send_time_ > kSendSpacingSeconds) && request_queue_.size() <= kBacklog) return;
    current_request_ = request_queue_.front();
    request_queue_.pop_front();
    last_send_time_ = now;
    const std::string url = buildRequestUrl(current_request_);
    // Noted before posting, so a URL whose post fails is listed too.
    sent_.push_back(url);
    NetworkEntity* network = NetworkEntity::getInstance();
    // Posted with an empty body, as the service takes its requests.
    current_request_id_ = network ? network->startHTTPPostRequest(url, "", false) : 0;
    // 0 stands for both a missing NetworkEntity and a post that did not start.
    if (current_request_id_ == 0) {
        // Nothing went out, so no reply will come: the next request may go.
        LOG_WARNING(Log::NO_NAME, std::string("the team-play request ") +
                                      KestruneTeamplayRequest::actionText(current_request_.action) +
                                      " could not be sent");
        // The failed request is dropped, not queued again, and its time already counts for the
        // spacing of the next.
        current_request_.action = KestruneTeamplayRequest::NONE;
    }
}

void KestruneTeamplay::onHttpReply(uint32_t requestId, const std::string& reply, bool ok) {
    // Replies to other requests, or ones that come when nothing is awaited, are passed over here.
    if (current_request_.action == KestruneTeamplayRequest::NONE || requestId != current_request_id_) return;
    onHttpResponse(reply, ok);
}

void KestruneTeamplay::onHttpResponse(const std::string& reply, bool ok) {
    typedef KestruneTeamplayRequest R;
    // Copied and cleared before anyone is called, so a listener that queues or sends a new request
    // finds the slot free and cannot change the one being answered.
    const KestruneTeamplayRequest request = current_request_;
    current_request_.action = R::NONE;
    current_request_id_ = 0;
    // A failed reply, or one to a creation or to added points, ends here: the slot is free again,
    // but no listener hears of it.
    if (!ok || request.action == R::NONE || request.action == R::CREATE_TEAM || request.action == R::ADD_TEAM_POINTS)
        return;
    Settings tree;
    // The size is checked first, so an oversized reply is not parsed at all.
    if (reply.size() > kMaxReplyBytes || !tree.loadFromString(reply)) {
        LOG_WARNING(Log::NO_NAME, std::string("a team-play reply to ") + R::actionText(request.action) + " of " +
                                      std::to_string(reply.size()) + " bytes does not read; it is ignored");
        return;
    }
    // Lobby data goes to the cache alone; callers see it through getTeamData.
    if (request.action == R::GET_TEAM_LOBBY_DATA) {
        onTeamLobbyData(tree, request);
        return;
    }
    // A listener may add or remove listeners; each one present at the start is called while it stays.
    const std::vector<KestruneTeamplayListener*> listeners = listeners_;
    for (KestruneTeamplayListener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        switch (request.action) {
        // The tree and the request are locals of this method, so a listener must copy what it
        // wants to keep.
        case R::GET_TEAM_RANK: listener->onTeamRankReply(tree, &request); break;
        case R::GET_BEST_TEAM_RANK: listener->onBestTeamRankReply(tree, &request); break;
        case R::GET_MY_TEAMS_RANK: listener->onMyTeamsRankReply(tree, &request); break;
        case R::GET_TEAM_RANKS_FROM_TO: listener->onTeamRanksFromToReply(tree, &request); break;
        default: break;
        }
    }
}

// The team is taken from the request, not from the reply, so the values land in the entry that
// getTeamData marked as updating.
void KestruneTeamplay::onTeamLobbyData(const Settings& reply, const KestruneTeamplayRequest& request) {
    KestruneTeamData& entry = teams_[joinTeamKeyText(request.lower_steam_id, request.higher_steam_id)];
    entry.lower_steam_id_ = std::strtoull(request.lower_steam_id.c_str(), nullptr, 10);
    entry.higher_steam_id_ = std::strtoull(request.higher_steam_id.c_str(), nullptr, 10);
    entry.team_name_ = reply.getString("team_name", "");
    // Without a logo in the reply the id is -1, which keeps it apart from a logo numbered 0;
    // missing points count as 0.
    entry.logo_id_ = reply.getInt("logo_id", -1);
    entry.team_points_ = reply.getInt("team_points", 0);
    entry.updating_ = false;
}
