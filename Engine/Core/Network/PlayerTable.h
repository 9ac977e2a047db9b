// The peers of a session by their transport id, with the name each plays
// under. Shown names come from here, never from what a peer claims.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class PlayerTable {
public:
    void setPlayer(uint64_t peer, const std::string& name) { names_[peer] = name; }
    void removePlayer(uint64_t peer) { names_.erase(peer); }
    // False when the peer is not in the session.
    bool getName(uint64_t peer, std::string& name) const {
        auto it = names_.find(peer);
        if (it == names_.end()) return false;
        name = it->second;
        return true;
    }
    size_t size() const { return names_.size(); }

private:
    std::map<uint64_t, std::string> names_;
};
