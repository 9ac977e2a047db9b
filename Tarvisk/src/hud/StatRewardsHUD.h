// Tells a player's HUD movie of every reward paid. It borrows the movie of
// the driver's or shooter's HUD; the movie may be absent.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/events/KestruneReward.h"

class StatRewardsHUD : public Referenced {
public:
    static constexpr const char* kAddXpMessage = "root.send_message.add_xp";

    // One invoke sent to the movie: the function and its integer and text arguments.
    struct SentInvoke {
        std::string method_;
        int32_t amount_ = 0;
        std::string reward_name_;
    };

    explicit StatRewardsHUD(ref_ptr<ScaleformMovieInstance> movie);
    ~StatRewardsHUD() override;

    // The movie has no per-frame work for this display.
    void update() {}
    // Only the reward and the amount are read; unannounced rewards and a
    // missing movie send nothing.
    void hudSendAddXp(const KestruneCurrency& currency, const ref_ptr<KestruneReward>& reward,
                      const ref_ptr<StatKey>& statKey, float amount);

    const ref_ptr<ScaleformMovieInstance>& getMovie() const { return movie_; }
    // The movie stand-in runs no script, so what was invoked is kept here in order.
    const std::vector<SentInvoke>& getSentInvokes() const { return sent_; }

private:
    ref_ptr<ScaleformMovieInstance> movie_;
    std::vector<SentInvoke> sent_;
};
