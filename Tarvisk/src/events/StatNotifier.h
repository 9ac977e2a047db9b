// The switch over a stats tree's recording: while suppressed, every record
// is ignored (no total moves, no listener is told, nothing is paid).
#pragma once

#include "Kernel/ref_ptr.h"
#include "Tarvisk/events/StatsTrackerNode.h"

class StatNotifier : public StatNotificationInterface {
public:
    explicit StatNotifier(ref_ptr<StatsTrackerNodeRoot> root) : root_(std::move(root)) {}

    void setSuppressed(bool suppressed) { root_->setSuppressed(suppressed); }
    bool isSuppressed() const { return root_->isSuppressed(); }

    const ref_ptr<StatsTrackerNodeRoot>& getStatsRoot() const { return root_; }

protected:
    ref_ptr<StatsTrackerNodeRoot> root_;
};
