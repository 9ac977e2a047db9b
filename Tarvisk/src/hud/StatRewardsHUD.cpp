/*
 * Turns a paid reward into one recorded add_xp invoke, with the amount cut to a whole number.
 */
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/hud/StatRewardsHUD.h"

#include <cmath>
#include <limits>

StatRewardsHUD::StatRewardsHUD(ref_ptr<ScaleformMovieInstance> movie) : movie_(std::move(movie)) {}

StatRewardsHUD::~StatRewardsHUD() = default;

void StatRewardsHUD::hudSendAddXp(const KestruneCurrency&, const ref_ptr<KestruneReward>& reward,
                                  const ref_ptr<StatKey>&, float amount) {
    // A negative priority marks a reward that is not announced.
    if (!reward || reward->priority_ < 0 || !movie_) return;
    // Truncated toward zero; out-of-range amounts are clamped rather than left undefined.
    const double truncated = std::trunc(static_cast<double>(amount));
    int32_t whole = 0;
    // NaN must be tested first: it fails both range checks and would reach the cast, which is
    // undefined for it. In range, 12.9 gives 12 and -3.7 gives -3.
    if (std::isnan(truncated))
        whole = 0;
    else if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        whole = std::numeric_limits<int32_t>::max();
    else if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        whole = std::numeric_limits<int32_t>::min();
    else
        whole = static_cast<int32_t>(truncated);
    sent_.push_back(SentInvoke{kAddXpMessage, whole, reward->name_});
}
