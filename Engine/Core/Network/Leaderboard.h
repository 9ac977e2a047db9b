// A named score table of the player's platform account. This build has no
// account service behind it: uploads are recorded in order, so a caller can
// see what would have gone out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Leaderboard {
public:
    explicit Leaderboard(const std::string& name) : name_(name) {}
    const std::string& getName() const { return name_; }
    void uploadScore(int32_t value) { uploads_.push_back(value); }
    const std::vector<int32_t>& getUploadedScores() const { return uploads_; }

private:
    std::string name_;
    std::vector<int32_t> uploads_;
};
