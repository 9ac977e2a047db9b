// One team of a ranking reply of the team-play web service, as the menu's
// teams list shows it.
#pragma once

#include <cstdint>
#include <string>

struct TeamListEntry {
    int32_t rank_ = 0;
    std::string team_name_;
    std::string lower_name_;
    std::string higher_name_;
    int32_t logo_id_ = -1;
    int32_t team_points_ = 0;
};
