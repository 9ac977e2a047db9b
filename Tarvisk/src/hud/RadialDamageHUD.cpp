/*
 * Keeps one intensity per sector around the player, raised by hits and worn down by frame time.
 * showHitDirection() picks the sector through sectorOf() and adds to it; showDamage() then runs
 * the fade and pushes the intensities to the movie, falling back to drawSprite() for a sector
 * whose call fails. The stored values are shared by both paths, so a hit added before a frame's
 * showDamage() has already lost one step when it is shown.
 */
#include "Tarvisk/hud/RadialDamageHUD.h"

#include <algorithm>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture.h"
#include "Renderer/Texture2.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives a null reference without a resource engine or when the loaded texture is not a Texture2;
// drawSprite() then draws nothing.
ref_ptr<Texture2> loadIcon() {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return ref_ptr<Texture2>();
    TextureLoadDesc desc;
    desc.detailBias = -2;
    ref_ptr<Texture> t = resources->loadTexture(IO_MEDIA_PREFIX + std::string(RadialDamageHUD::kIcon), desc);
    return ref_ptr<Texture2>(dynamic_cast<Texture2*>(t.get()));
}

}  // namespace

// segment_count_ must stay declared first, since the value vector and the width are initialised
// from it: 8 segments give 45 degrees each.
RadialDamageHUD::RadialDamageHUD(unsigned int segments, float threshold, float reductionRate,
                                 ref_ptr<ScaleformMovieInstance> movie)
    : segment_count_(std::max(segments, 1u)),
      segment_values_(segment_count_, 0.0f),
      segment_width_(360.0f / static_cast<float>(segment_count_)),
      threshold_(std::isfinite(threshold) && threshold > 0.0f ? threshold : 1.0f),
      reduction_rate_(std::isfinite(reductionRate) && reductionRate >= 0.0f ? reductionRate : 1.0f),
      icon_texture_(loadIcon()),
      movie_(std::move(movie)) {}

unsigned int RadialDamageHUD::sectorOf(const Point3D& facing, const Point3D& direction) const {
    // Height plays no part. With 8 sectors, facing +x and a direction of +z give -90 degrees,
    // folded to 270, which is sector 6.
    double delta = std::atan2(static_cast<double>(facing.z), static_cast<double>(facing.x)) -
                   std::atan2(static_cast<double>(direction.z), static_cast<double>(direction.x));
    if (!std::isfinite(delta)) return 0;
    if (delta < 0.0) delta += 2.0 * kPi;
    const double sector = std::floor(delta * 180.0 / kPi / static_cast<double>(segment_width_));
    // A delta a hair under the full turn can round up to 360 degrees: that is the first sector again.
    if (!(sector >= 0.0)) return 0;
    return static_cast<unsigned int>(std::fmod(sector, static_cast<double>(segment_count_)));
}

void RadialDamageHUD::showHitDirection(const Point3D& facing, const Point3D& direction, float amount) {
    // std::clamp hands a NaN back unchanged, so it has to be stopped before the sum.
    if (!std::isfinite(amount)) return;
    float& value = segment_values_[sectorOf(facing, direction)];
    value = std::clamp(value + amount, 0.0f, threshold_);
}

void RadialDamageHUD::spritePlace(unsigned int sector, float width, float height, float& x, float& y,
                                  float& rotation) const {
    const double degrees = kPi / 180.0;
    rotation = static_cast<float>(sector * segment_width_ * degrees);
    // Sector 0 sits at the top centre and higher sectors run anticlockwise: of 8, sector 2 gives
    // 270 degrees, so on a 1280 by 720 screen it lands left of centre at about (217.6, 360).
    const double a = (static_cast<double>(segment_count_) - sector) * segment_width_ * degrees;
    x = static_cast<float>(width * 0.5 + width * kRingRadius * std::sin(a));
    y = static_cast<float>(height * 0.5 - height * kRingRadius * std::cos(a));
}

void RadialDamageHUD::drawSprite(unsigned int sector, float intensity) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!primitives || !icon_texture_) return;
    float x = 0.0f, y = 0.0f, rotation = 0.0f;
    spritePlace(sector, static_cast<float>(renderer->getScreenWidth()), static_cast<float>(renderer->getScreenHeight()),
                x, y, rotation);
    primitives->drawSprite2D(Point2D(x, y), Point2D(kIconSize, kIconSize), 0.5f, rotation,
                             RGBA_float(1.0f, 1.0f, 1.0f, intensity), icon_texture_, true);
}

void RadialDamageHUD::showDamage(const float& frameTimeMs, bool active) {
    const float step = std::isfinite(frameTimeMs) && frameTimeMs > 0.0f ? frameTimeMs * 0.001f * reduction_rate_ : 0.0f;
    const bool shown = movie_ && !movie_->isHidden();
    // While the movie is hidden, movie_lit_ is left alone, so the darkening waits until the movie
    // is shown again.
    const bool darken = !active && shown && movie_lit_;
    // Whatever this frame sends is what the movie holds afterwards.
    if (darken || (active && shown)) movie_lit_ = false;
    for (unsigned int i = 0; i < segment_count_; ++i) {
        float& value = segment_values_[i];
        if (value > 0.0f)
            value -= step;
        else
            value = 0.0f;
        if (darken) movie_->invoke(kDamageDisplay, static_cast<int>(i), 0.0);
        const float intensity = value / threshold_;
        // The fade above runs even when nothing is shown, so old hits do not reappear at full
        // strength.
        if (!active || !shown) continue;
        if (!movie_->invoke(kDamageDisplay, static_cast<int>(i), static_cast<double>(intensity)))
            drawSprite(i, intensity);
        else if (intensity > 0.0f)
            movie_lit_ = true;
    }
}
