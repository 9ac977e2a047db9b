// The hit-direction ring around the driver's view: the ring is cut into
// segments round the car, a hit adds its amount to the segment it came from,
// and the amounts fade at the reduction rate. A segment at or above the
// threshold is shown ("root.radial_damage.show" with the segment and its
// strength from 0 to 1); one that falls under it is hidden
// ("root.radial_damage.hide"). Calls are recorded in order.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "GUI/src/ScaleformMovieInstance.h"

class RadialDamageHUD : public Referenced {
public:
    static constexpr const char* kShow = "root.radial_damage.show";
    static constexpr const char* kHide = "root.radial_damage.hide";

    struct SentInvoke {
        std::string method_;
        int segment_ = 0;
        float strength_ = 0.0f;
    };

    // Fewer than one segment is taken as one; a threshold or rate that is not a finite positive number as 1.
    RadialDamageHUD(int segments, float threshold, float reductionRate, ref_ptr<ScaleformMovieInstance> movie);

    // The frame's fading (frame time in milliseconds); a dead or idle driver's ring is cleared.
    void showDamage(float frameTime, bool alive);
    // A hit from direction (world axes, from the car towards the source) for the car facing forward.
    void showHitDirection(const Point3D& forward, const Point3D& direction, float amount);

    // The segment a direction falls in: 0 straight ahead, counting clockwise seen from above.
    int segmentOf(const Point3D& forward, const Point3D& direction) const;
    int getSegments() const { return static_cast<int>(amounts_.size()); }
    float getThreshold() const { return threshold_; }
    float getReductionRate() const { return reduction_rate_; }
    float getAmount(int segment) const;
    bool isShown(int segment) const;
    const std::deque<SentInvoke>& getSentInvokes() const { return sent_; }
    void clearSentInvokes() { sent_.clear(); }

protected:
    ~RadialDamageHUD() override = default;

private:
    void send(const char* method, int segment, float strength);

    std::vector<float> amounts_;
    std::vector<bool> shown_;
    float threshold_;
    float reduction_rate_;
    ref_ptr<ScaleformMovieInstance> movie_;
    std::deque<SentInvoke> sent_;
};
