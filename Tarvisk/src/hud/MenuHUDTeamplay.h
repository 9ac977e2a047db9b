// The receiver of the team-play web service's replies, and one team of a
// ranking reply as the menu's teams list shows it.
#pragma once

#include <cstdint>
#include <string>

class Settings;
struct KestruneTeamplayRequest;

// A plain interface: the menu HUD that implements it is counted through its
// HUD base, so a second reference count would only split its life in two.
class KestruneTeamplayListener {
public:
    KestruneTeamplayListener() = default;
    virtual ~KestruneTeamplayListener() = default;

    // The web service never answers these four.
    virtual void onReplyA(const Settings& reply, const KestruneTeamplayRequest* request) { ignore(reply, request); }
    virtual void onReplyB(const Settings& reply, const KestruneTeamplayRequest* request) { ignore(reply, request); }
    virtual void onReplyC(const Settings& reply, const KestruneTeamplayRequest* request) { ignore(reply, request); }
    virtual void onReplyD(const Settings& reply, const KestruneTeamplayRequest* request) { ignore(reply, request); }
    virtual void onTeamRankReply(const Settings& reply, const KestruneTeamplayRequest* request) {
        ignore(reply, request);
    }
    virtual void onBestTeamRankReply(const Settings& reply, const KestruneTeamplayRequest* request) {
        ignore(reply, request);
    }
    virtual void onMyTeamsRankReply(const Settings& reply, const KestruneTeamplayRequest* request) {
        ignore(reply, request);
    }
    virtual void onTeamRanksFromToReply(const Settings& reply, const KestruneTeamplayRequest* request) {
        ignore(reply, request);
    }
    virtual void onReplyE(const Settings& reply, const KestruneTeamplayRequest* request) { ignore(reply, request); }

private:
    static void ignore(const Settings&, const KestruneTeamplayRequest*) {}
};

struct TeamListEntry {
    int32_t rank_ = 0;
    std::string team_name_;
    std::string lower_name_;
    std::string higher_name_;
    int32_t logo_id_ = -1;
    int32_t team_points_ = 0;
};
