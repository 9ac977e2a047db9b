// Announces paths to open and paths to close by name; AI path maps set the
// open flags of the paths they hold under those names.
#pragma once

#include <string>
#include <vector>

#include "Scene/GSMessage.h"

class PathEventMessage : public GSMessage {
public:
    PathEventMessage(const std::vector<std::string>& closedPaths, const std::vector<std::string>& openPaths)
        : open_paths_(openPaths), closed_paths_(closedPaths) {}

    const std::vector<std::string>& getOpenPaths() const { return open_paths_; }
    const std::vector<std::string>& getClosedPaths() const { return closed_paths_; }

private:
    std::vector<std::string> open_paths_;
    std::vector<std::string> closed_paths_;
};
