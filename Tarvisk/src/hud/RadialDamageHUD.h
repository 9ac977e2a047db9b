// The hit-direction ring round the screen's centre: the circle is cut into
// equal sectors, a hit raises the sector that points towards its source, and
// every sector fades back over time. It has no movie of its own: each frame
// it calls the player HUD's movie once per sector, and draws a rotated icon
// for the sector itself when the movie does not answer.
#pragma once

#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "GUI/ScaleformMovieInstance.h"

class Texture2;
class AbstractPrimitives;

class RadialDamageHUD : public Referenced {
public:
    static constexpr const char* kDamageDisplay = "root.damage_display";
    static constexpr const char* kIcon = "hud/minimap/enemy_dmg_indicator_icon.png";
    // The fallback's icons: their size in pixels and the part of the screen's width and height their ring spans.
    static constexpr float kIconSize = 128.0f;
    static constexpr float kRingRadius = 0.33f;

    // Fewer than one sector is taken as one, a threshold that is no positive number as 1.0 and a reduction
    // rate that is no number or is negative as 1.0, so that no sector index, intensity or fade goes wrong.
    RadialDamageHUD(unsigned int segments, float threshold, float reductionRate, ref_ptr<ScaleformMovieInstance> movie);

    // Adds the amount to the sector the source lies in, seen from the facing; held between 0 and the threshold.
    void showHitDirection(const Point3D& facing, const Point3D& direction, float amount);
    // Lets every sector fade by the frame's time and, when active, shows each of them. The first inactive
    // frame after the movie was shown a lit sector sends every sector dark once: the movie holds what it was
    // last sent, and a wreck would otherwise keep the hit's light on screen until the car is back.
    void showDamage(const float& frameTimeMs, bool active);

    // The sector of a direction seen from the facing: the angle between them in the horizontal plane, from
    // the facing towards the direction against the sign of atan2(z, x), folded into 0 .. n-1.
    unsigned int sectorOf(const Point3D& facing, const Point3D& direction) const;
    unsigned int getSegmentCount() const { return segment_count_; }
    float getSegmentWidth() const { return segment_width_; }
    float getThreshold() const { return threshold_; }
    float getReductionRate() const { return reduction_rate_; }
    float getValue(unsigned int sector) const { return sector < segment_count_ ? segment_values_[sector] : 0.0f; }
    // The driver's HUD movie the sectors are shown in; the HUD loads it after this was made, so it is handed
    // over again once it is there.
    void setMovie(ref_ptr<ScaleformMovieInstance> movie) { movie_ = std::move(movie); }
    const ref_ptr<ScaleformMovieInstance>& getMovie() const { return movie_; }
    // The fallback's place and turn for a sector on a screen of that size (pixels, y downwards; radians).
    void spritePlace(unsigned int sector, float width, float height, float& x, float& y, float& rotation) const;

protected:
    ~RadialDamageHUD() override = default;

private:
    void drawSprite(unsigned int sector, float intensity);

    unsigned int segment_count_;
    std::vector<float> segment_values_;
    float segment_width_;
    float threshold_;
    float reduction_rate_;
    ref_ptr<Texture2> icon_texture_;
    ref_ptr<ScaleformMovieInstance> movie_;
    // The movie holds a lit sector from the last frame sent to it.
    bool movie_lit_ = false;
};
