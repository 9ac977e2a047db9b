/*
 * Paints a percentage as a filled and an empty stretch, then a border over both. ProgressBar::draw
 * clamps the progress, picks its own description or the scheme's shared one, and hands itself over
 * through setProgressBar. The description's draw then reads size, orientation and progress back
 * from the bar.
 */
#include "rodadu/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"

namespace Rodad {
namespace {

Core::XMLRegistration<ProgressBarDesc> progressBarRegistration("ProgressBarDesc");

}  // namespace

using Core::Point;
using Core::Rectangle;

ProgressBarDesc::ProgressBarDesc()
    : horzEmptyDesc_(new SolidSurfaceDesc(GColor(1.0f, 0.0f, 0.0f, 0.5f))),
      horzFullDesc_(new SolidSurfaceDesc(GColor(0.0f, 1.0f, 0.0f, 0.5f))),
      vertEmptyDesc_(new SolidSurfaceDesc(GColor(1.0f, 0.0f, 0.0f, 0.5f))),
      vertFullDesc_(new SolidSurfaceDesc(GColor(0.0f, 1.0f, 0.0f, 0.5f))),
      border_(new RectangleDesc(RectangleDesc::NORMAL)) {}

void ProgressBarDesc::release() {
    delete horzEmptyDesc_;
    delete horzFullDesc_;
    delete vertEmptyDesc_;
    delete vertFullDesc_;
    delete border_;
    horzEmptyDesc_ = horzFullDesc_ = vertEmptyDesc_ = vertFullDesc_ = border_ = nullptr;
}

void ProgressBarDesc::draw(const Rectangle& area) {
    if (!progressBar_) return;
    const float L = area.x() + 1.0f;
    const float T = area.y() + 1.0f;
    const float R = area.right() - 1.0f;
    const float B = area.bottom() - 1.0f;
    const Point size = progressBar_->size();
    const bool horizontal = progressBar_->orientation() == ProgressBar::HORIZONTAL;
    const float available = (horizontal ? size.x() : size.y()) - 2.0f;
    // Whole units of the length left inside a margin of one at each end: 33 percent of a bar 150
    // wide gives 0.33 * 148 = 48.84, cut to 48.
    const float n = std::trunc(progressBar_->progress() * 0.01f * available);
    if (horizontal) {
        // The parts overlap by one unit: for x from 0 to 150 and n = 48, the fill covers 1 to 50
        // and the empty part 49 to 150.
        if (n != 0.0f && horzFullDesc_) horzFullDesc_->draw(Rectangle(Point(L, T - 1.0f), Point(L + n + 1.0f, B)));
        if (available - n > 0.0f && horzEmptyDesc_) {
            horzEmptyDesc_->draw(Rectangle(Point(L + n, T - 1.0f), Point(R + 1.0f, B)));
        }
    } else {
        // A full vertical bar has no empty part to cover the top row, so k stretches the fill by
        // one: for y from 0 to 150, B = 149 and n = 148, its top is 0 instead of 1.
        const float k = available - n == 0.0f ? 1.0f : 0.0f;
        if (n != 0.0f && vertFullDesc_) vertFullDesc_->draw(Rectangle(Point(L, B - n - k), Point(R + 1.0f, B)));
        if (available - n > 0.0f && vertEmptyDesc_) {
            vertEmptyDesc_->draw(Rectangle(Point(L, T - 1.0f), Point(R + 1.0f, B - n)));
        }
    }
    if (Renderer* r = Renderer::current()) r->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
    if (border_) border_->draw(area);
}

ProgressBar::ProgressBar(Window* parent, const Rectangle& area, uint32_t orientation)
    : Window(parent, Core::UTF8String(), std::string()), orientation_(orientation) {
    setRectangle(area);
}

void ProgressBar::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new ProgressBarDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void ProgressBar::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new ProgressBarDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void ProgressBar::draw() {
    // NaN clamps to 0 too, so the filled length stays a number.
    progress_ = progress_ > 100.0f ? 100.0f : (progress_ >= 0.0f ? progress_ : 0.0f);
    ProgressBarDesc* d = desc_ ? desc_ : &schemeForDefaults().progressBarDesc_;
    // The scheme's description can serve many bars, so it must be pointed at this one before each
    // drawing, or it would show another bar's progress.
    d->setProgressBar(this);
    d->draw(rectangle());
}

}  // namespace Rodad
