// The menu HUD's teams list (replies of the team-play service), the team
// settings popup and the team display of the lobby.
#include <algorithm>

#include "FileIO/Settings.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/hud/MenuHUDArgs.h"

namespace {

swf::Value menuHUDTeamsInteger(int32_t v) { return swf::Value::ofInteger(v); }
swf::Value menuHUDTeamsText(const std::string& v) { return swf::Value::ofText(v); }

// The fallbacks repeat the defaults of TeamListEntry, so a reply without a field gives the same
// value as a fresh entry: rank 0, empty names, logo -1, no points.
TeamListEntry readEntry(const Settings& s) {
    TeamListEntry e;
    e.rank_ = s.getInt("rank", 0);
    e.team_name_ = s.getString("team_name", "");
    e.lower_name_ = s.getString("lower_name", "");
    e.higher_name_ = s.getString("higher_name", "");
    e.logo_id_ = s.getInt("logo_id", -1);
    e.team_points_ = s.getInt("team_points", 0);
    return e;
}

// The further rows after the first one: the rest of the count, at most 11.
int spanOf(int total, int first) {
    // The first row is already counted in first, so the result is how many rows follow it. First
    // 13 of 20 gives 7, the rows 13 to 20; first 1 of 40 leaves 39, which is held at 11 so that
    // the span never exceeds one page.
    const uint32_t rest = static_cast<uint32_t>(total - first);
    return rest < 11u ? static_cast<int>(rest) : 11;
}

}  // namespace

// --- teams list

uint64_t MenuHUD::getTeamKey() const { return player_desc_ ? player_desc_->player_id.guid_ : 0; }

// The movie takes these by position, so their order is part of the contract. The row is the slot
// on the screen, counted from 0, and is independent of the rank shown in it.
void MenuHUD::showTeamRow(int row, const TeamListEntry& e, bool highlight) {
    invoke("root.teams_list.setTeamListEntry",
           {menuHUDTeamsInteger(row), menuHUDTeamsInteger(e.rank_), menuHUDTeamsInteger(e.logo_id_),
            menuHUDTeamsText(e.team_name_), menuHUDTeamsInteger(e.team_points_), menuHUDTeamsText(e.lower_name_),
            menuHUDTeamsText(e.higher_name_), swf::Value::ofFlag(highlight)});
}

// Empties the slots on the screen only; teams_list_ keeps its entries, so a stored page can be
// drawn again.
void MenuHUD::clearTeamRows() {
    for (int row = 0; row < kTeamRows; ++row) invoke("root.teams_list.clearListEntry", {menuHUDTeamsInteger(row)});
}

// Here first is a 1-based position in the whole list, not a slot. First 13 of 30 sends 13, 11 and
// 30, which covers the teams 13 to 24.
void MenuHUD::setTeamListPosition(int first, int total) {
    invoke("root.teams_list.setListPosInfo",
           {menuHUDTeamsInteger(first), menuHUDTeamsInteger(spanOf(total, first)), menuHUDTeamsInteger(total)});
}

// Starts the list afresh in one of two modes. Mode 1 asks for the player's own teams, which arrive
// in one reply and are paged from memory; any other value asks for the best rank first and then
// fetches one page of ranks at a time. An unreadable argument leaves the list as it was.
void MenuHUD::onTeamListMode(const std::string& name, const Values& values) {
    int32_t mode = 0;
    if (!menuargs::readInt(name, values, 0, mode)) return;
    team_list_page_ = 0;
    if (mode == 1) {
        links_->requestMyTeamsRank(getTeamKey());
    } else {
        links_->requestBestTeamRank(getTeamKey());
    }
    // Whether teams_list_ is empty also tells onCycleTeamList which mode is running, so entries
    // left over from the own-teams mode would make it page through them instead of asking the
    // service.
    teams_list_.clear();
    // Stays set until one of the reply handlers below clears it.
    setNumber("root.teams_list.list_is_updating", 1);
    clearTeamRows();
    invoke("root.teams_list.setListPosInfo", {menuHUDTeamsInteger(0), menuHUDTeamsInteger(0), menuHUDTeamsInteger(0)});
}

// Keeps every entry but draws only the first page; onCycleTeamList serves the further ones without
// another request. Entries are appended, so the list has to be empty beforehand, which
// onTeamListMode sees to.
void MenuHUD::onMyTeamsRankReply(const Settings& reply, const KestruneTeamplayRequest*) {
    const std::vector<Settings> entries = reply.getIndexedSettingsList("Entry");
    clearTeamRows();
    for (size_t i = 0; i < entries.size(); ++i) {
        teams_list_.push_back(readEntry(entries[i]));
        if (i < static_cast<size_t>(kTeamRows)) showTeamRow(static_cast<int>(i), teams_list_.back(), false);
    }
    setNumber("_root.teams_list.list_is_updating", 0);
    setTeamListPosition(team_list_page_ * kTeamRows + 1, static_cast<int>(entries.size()));
}

// The first of two steps: this reply only tells the player's best rank and the size of the
// ranking. The rows come with the page requested at the end, in onTeamRanksFromToReply, which is
// why the updating flag stays set on that path.
void MenuHUD::onBestTeamRankReply(const Settings& reply, const KestruneTeamplayRequest*) {
    const int rank = reply.getInt("rank", 0);
    total_teams_ = reply.getInt("highest_rank", 0);
    // Without a rank there is no page to open and no second request, so the updating flag has to
    // be cleared here.
    if (rank <= 0) {
        setNumber("_root.teams_list.list_is_updating", 0);
        return;
    }
    // Ranks are 1-based: rank 12 lies on the first page, rank 13 opens the second.
    team_list_page_ = (rank - 1) / kTeamRows;
    // Rank 30 gives page 2 and first 25, so the ranks 25 to 36 are requested, both ends included.
    const uint64_t first = static_cast<uint64_t>(team_list_page_) * kTeamRows + 1;
    links_->requestTeamRanks(first, first + kTeamRows - 1, getTeamKey());
}

// Draws one page of the ranking without storing it. teams_list_ stays untouched, so paging goes on
// through requests. The position comes from the reply's own start, while the total is the one kept
// from onBestTeamRankReply.
void MenuHUD::onTeamRanksFromToReply(const Settings& reply, const KestruneTeamplayRequest*) {
    const int from = reply.getInt("from", 0);
    const std::vector<Settings> entries = reply.getIndexedSettingsList("Entry");
    clearTeamRows();
    for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(kTeamRows); ++i) {
        showTeamRow(static_cast<int>(i), readEntry(entries[i]), entries[i].getBool("highlight", false));
    }
    setNumber("_root.teams_list.list_is_updating", 0);
    setTeamListPosition(from, total_teams_);
}

// Moves one page back for -1 or on for 1 and ignores any other value. Stored teams are redrawn at
// once; otherwise the new page is requested and shown when its reply comes.
void MenuHUD::onCycleTeamList(const std::string& name, const Values& values) {
    int32_t direction = 0;
    if (!menuargs::readInt(name, values, 0, direction)) return;
    const int stored = static_cast<int>(teams_list_.size());
    if (direction == -1) {
        if (team_list_page_ == 0) return;
        --team_list_page_;
    } else if (direction == 1) {
        const int limit = stored > 0 ? stored : total_teams_;
        // The next page must hold at least one team. With 30 teams page 1 may advance, as 24 is
        // below 30, but page 2 may not, as 36 is not; with exactly 24 teams page 1 is the last.
        if ((team_list_page_ + 1) * kTeamRows >= limit) return;
        ++team_list_page_;
    } else {
        return;
    }
    if (stored > 0) {
        for (int row = 0; row < kTeamRows; ++row) {
            // With 30 stored teams page 2 puts the indexes 24 to 29 in the rows 0 to 5 and clears
            // the rows 6 to 11, which would otherwise still show the page before.
            const int index = team_list_page_ * kTeamRows + row;
            if (index < stored) {
                showTeamRow(row, teams_list_[static_cast<size_t>(index)], false);
            } else {
                invoke("root.teams_list.clearListEntry", {menuHUDTeamsInteger(row)});
            }
        }
    } else {
        const uint64_t first = static_cast<uint64_t>(team_list_page_) * kTeamRows + 1;
        links_->requestTeamRanks(first, first + kTeamRows - 1, getTeamKey());
        setNumber("root.teams_list.list_is_updating", 1);
        clearTeamRows();
    }
}

// --- team popup and team display

ref_ptr<GamePlayerDescription> MenuHUD::getTeamPartner() const {
    // A partner is found only when player_desc_ is set, so callers that got one may use
    // player_desc_ without testing it again.
    if (!player_desc_) return nullptr;
    const int other = player_desc_->player_class == GamePlayerDescription::PC_DRIVER ? GamePlayerDescription::PC_SHOOTER
                                                                                     : GamePlayerDescription::PC_DRIVER;
    return findLobbyEntry(player_desc_->team_id, other);
}

// Changes the description alone: no event is raised, and the movie is updated by the caller. Logo
// and points of -1 stand for no team.
void MenuHUD::resetTeamIdentity(GamePlayerDescription& description) {
    setTeamLogo(description, -1);
    setSessionTeamPoints(description, -1);
    description.team_name.clear();
}

void MenuHUD::onShowTeamPopup(const std::string&, const Values&) {
    ref_ptr<GamePlayerDescription> partner = getTeamPartner();
    if (!partner || partner->controller_type == GamePlayerDescription::CT_AI) return;
    // An unnamed team gets a proposed name built from both players, such as "Ann-Bob-Team", with
    // logo 1. If the partner has left the game the name stays empty and no popup opens. A named
    // team opens the popup with its own logo and with texts for changing it.
    std::string name = player_desc_->team_name;
    if (name.empty()) {
        if (partner->online_state != GamePlayerDescription::OS_LEFT_GAME) {
            name = player_desc_->player_name + "-" + partner->player_name + "-Team";
        }
        if (name.empty()) return;
        invoke("_root.showTeamPopup", {menuHUDTeamsText(name), menuHUDTeamsInteger(1)});
    } else {
        // A team without a logo holds -1, which is raised to 0 here.
        const int32_t logo = std::clamp(getTeamLogo(*player_desc_), 0, 1000);
        invoke("_root.showTeamPopup",
               {menuHUDTeamsText(name), menuHUDTeamsInteger(logo), menuHUDTeamsText("TEAM SETTINGS"),
                menuHUDTeamsText("UPDATE TEAM"), menuHUDTeamsText("CANCEL")});
    }
    team_popup_open_ = true;
}

void MenuHUD::onTeamSetupConfirmationClick(const std::string& name, const Values& values) {
    std::string teamName;
    int32_t logo = 0;
    if (values.size() < 2 || !menuargs::readText(name, values, 0, teamName) ||
        !menuargs::readInt(name, values, 1, logo)) {
        return;
    }
    ref_ptr<GamePlayerDescription> partner = getTeamPartner();
    // Tested again because the partner may have left while the popup was open.
    if (!partner || partner->online_state == GamePlayerDescription::OS_LEFT_GAME) return;
    const uint64_t mine = player_desc_->player_id.guid_;
    const uint64_t theirs = partner->player_id.guid_;
    // A team is identified by its two player ids in ascending order, so both members name the same
    // team: the ids 7 and 3 give 3 and 7 on either side. updateTeamDisplay looks the record up
    // with the same order.
    const uint64_t low = std::min(mine, theirs);
    const uint64_t high = std::max(mine, theirs);
    std::string first = "default";
    std::string second = "default";
    // The names follow the order of the ids. If the player has id 7 and the partner 3, the
    // partner's name comes first. Without two different ids and an own id other than 0, both
    // remain "default".
    if (mine != theirs && mine != 0) {
        first = mine == low ? player_desc_->player_name : partner->player_name;
        second = mine == low ? partner->player_name : player_desc_->player_name;
    }
    links_->requestCreateTeam(low, high, first, second, logo, teamName);
    // Taken back in updateTeamDisplay, which sends the team on once the record differs from the
    // player's description.
    team_update_pending_ = true;
    invoke("root.closePopup");
}

// The result tells whether the partner's id changed since the last call, not whether a team may be
// created; that goes to the movie as allow_team_creation. An id of 0 stands for no partner.
bool MenuHUD::updateTeamCreationAllowed() {
    const uint64_t before = team_partner_id_;
    if (!player_desc_) {
        team_partner_id_ = 0;
        return team_partner_id_ != before;
    }
    ref_ptr<GamePlayerDescription> partner = getTeamPartner();
    if (partner && partner->player_id.index_ == 0) {
        setNumber("root.game_lobby.allow_team_creation", 1);
        team_partner_id_ = partner->player_id.guid_;
    } else {
        setNumber("root.game_lobby.allow_team_creation", 0);
        team_partner_id_ = 0;
    }
    return team_partner_id_ != before;
}

// Shows a team in one of three ways. Without both a driver and a shooter of index 0 it is blanked;
// the player's own team is read from the team record; another team is shown from what its driver's
// description carries.
void MenuHUD::updateTeamDisplay(int team) {
    ref_ptr<GamePlayerDescription> driver = findLobbyEntry(team, GamePlayerDescription::PC_DRIVER);
    ref_ptr<GamePlayerDescription> shooter = findLobbyEntry(team, GamePlayerDescription::PC_SHOOTER);
    if (!driver || !shooter || driver->player_id.index_ > 0 || shooter->player_id.index_ > 0) {
        invoke("_root.game_lobby.setSessionTeamPoints", {menuHUDTeamsInteger(team), menuHUDTeamsInteger(0)});
        invoke("_root.game_lobby.setTeamName", {menuHUDTeamsInteger(team), menuHUDTeamsText("")});
        invoke("_root.game_lobby.setTeamLogo", {menuHUDTeamsInteger(team), menuHUDTeamsInteger(-1)});
        if (driver) resetTeamIdentity(*driver);
        if (shooter) resetTeamIdentity(*shooter);
        return;
    }
    const uint64_t mine = player_desc_->player_id.guid_;
    if (mine == driver->player_id.guid_ || mine == shooter->player_id.guid_) {
        const uint64_t low = std::min(driver->player_id.guid_, shooter->player_id.guid_);
        const uint64_t high = std::max(driver->player_id.guid_, shooter->player_id.guid_);
        MenuTeamRecord record = links_->getTeamData(low, high, false);
        // The description's field holds 63 bytes and the end; a longer name is
        // cut before the character that would cross it.
        if (record.team_name_.size() > GamePlayerDescription::kNameSize - 1) {
            // The cut comes before the name is shown, stored and sent, so all three carry the same
            // text. If a two-byte character fills the bytes 62 and 63, byte 63 is a continuation
            // byte, n steps back to 62 and the whole character goes.
            size_t n = GamePlayerDescription::kNameSize - 1;
            while (n > 0 && (static_cast<unsigned char>(record.team_name_[n]) & 0xC0) == 0x80) --n;
            record.team_name_.resize(n);
        }
        invoke("_root.game_lobby.setTeamLogo", {menuHUDTeamsInteger(team), menuHUDTeamsInteger(record.logo_id_)});
        invoke("_root.game_lobby.setSessionTeamPoints",
               {menuHUDTeamsInteger(team), menuHUDTeamsInteger(record.team_points_)});
        invoke("_root.game_lobby.setTeamName", {menuHUDTeamsInteger(team), menuHUDTeamsText(record.team_name_)});
        for (GamePlayerDescription* d : {driver.get(), shooter.get()}) {
            // Only the player's own description is written; the team-mate's entry is left alone.
            if (d->player_id.guid_ != mine) continue;
            // Without a difference nothing is raised, so repeated display updates do not announce
            // the same data again.
            if (getTeamLogo(*d) == record.logo_id_ && getSessionTeamPoints(*d) == record.team_points_ &&
                d->team_name == record.team_name_) {
                continue;
            }
            setTeamLogo(*d, record.logo_id_);
            setSessionTeamPoints(*d, record.team_points_);
            d->team_name = record.team_name_;
            raise(EVT_PLAYER_DATA_CHANGED);
            if (team_update_pending_) {
                team_update_pending_ = false;
                links_->sendTeamUpdate(low, high, record.logo_id_, record.team_points_, record.team_name_);
            }
        }
        return;
    }
    invoke("_root.game_lobby.setSessionTeamPoints",
           {menuHUDTeamsInteger(team), menuHUDTeamsInteger(getSessionTeamPoints(*driver))});
    invoke("_root.game_lobby.setTeamName", {menuHUDTeamsInteger(team), menuHUDTeamsText(driver->team_name)});
    invoke("_root.game_lobby.setTeamLogo", {menuHUDTeamsInteger(team), menuHUDTeamsInteger(getTeamLogo(*driver))});
}
