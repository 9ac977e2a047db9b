/*
 * Plays an animation by moving the source rectangle of one bitmap over its grid of frames.
 * setAnimation stores the timing, works out the grid and places the first rectangle, but leaves
 * the timer alone: onShowing starts it. Each timeout then runs advanceFrame, which moves
 * currentFrame_ on and passes the new frame through setFrame to the description. draw paints
 * whatever rectangle was set last, so it needs no knowledge of frames or time.
 */
#include "rodadu/AnimatedImage.h"

#include <cmath>

#include "Kernel/Log.h"
#include "rodadu/Image.h"
#include "rodadu/PropertyScheme.h"

namespace Rodad {
namespace {

Core::XMLRegistration<AnimatedImageDesc> animatedImageRegistration("AnimatedImageDesc");

}  // namespace

using Core::Point;

void AnimatedImageDesc::setImage(const std::string& fileName) {
    delete image_;
    image_ = new BitmapDesc(fileName, BitmapDesc::STRETCHED);
}

Point AnimatedImageDesc::imageSize() const {
    if (!image_ || !image_->image()) return Point();
    uint32_t w = 0, h = 0;
    image_->image()->size(w, h);
    return Point(static_cast<float>(w), static_cast<float>(h));
}

void AnimatedImageDesc::setSourceRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!image_) return;
    // The bitmap measures its rows from the image's bottom edge.
    const int32_t h = static_cast<int32_t>(imageSize().y());
    // The vertical pair is flipped and swapped so that the smaller value still comes first: in an
    // image 256 high, rows 0 to 64 from the top become 192 to 256 from the bottom.
    image_->setSourceRectangle(h - y1, h - y0, x0, x1);
}

AnimatedImage::AnimatedImage(Window* parent) : Window(parent, Core::UTF8String(), std::string()) {
    timer_.timeout.connect(this, &AnimatedImage::advanceFrame);
}

AnimatedImage::~AnimatedImage() {
    timer_.timeout.disconnect(this);
    delete animationDesc_;
}

AnimatedImageDesc& AnimatedImage::ownedDesc() {
    if (!animationDesc_) animationDesc_ = new AnimatedImageDesc();
    return *animationDesc_;
}

void AnimatedImage::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    Rodad::loadLook(file, lookName, ownedDesc());
}

void AnimatedImage::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    Rodad::loadLook(file, descriptionName_, ownedDesc());
}

bool AnimatedImage::setAnimation(const std::string& fileName, bool loop, int32_t loopDelay, float frameRate,
                                 int32_t frameCount, float frameWidth, float frameHeight, bool fixedFrameMode,
                                 int32_t fixedFrame) {
    // A zero frame size would divide the image into infinitely many frames.
    if (!(frameWidth > 0.0f) || !(frameHeight > 0.0f) || !std::isfinite(frameWidth) || !std::isfinite(frameHeight)) {
        LOG_WARNING(Log::NO_NAME, "animated image " + fileName + " refused: frame size must be positive");
        return false;
    }
    AnimatedImageDesc& desc = ownedDesc();
    desc.setImage(fileName);
    loop_ = loop;
    loopDelay_ = loopDelay;
    frameRate_ = frameRate;
    frameCount_ = frameCount;
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    fixedFrameMode_ = fixedFrameMode;
    fixedFrame_ = fixedFrame;
    currentFrame_ = fixedFrameMode_ ? fixedFrame_ : 0;
    const Point size = desc.imageSize();
    // Partial frames at the right and bottom edges are dropped. Without a loaded image the size is
    // (0, 0), both counts become 0 and setFrame does nothing.
    rows_ = static_cast<int32_t>(std::floor(size.y() / frameHeight_));
    columns_ = static_cast<int32_t>(std::floor(size.x() / frameWidth_));
    setFrame(currentFrame_);
    return true;
}

// Frames count along a row first: with 4 columns of 64 x 64 frames, frame 5 is column 1, row 1,
// the rectangle (64, 64) to (128, 128). A frame past the last row leaves the previous rectangle in
// place.
void AnimatedImage::setFrame(int32_t frame) {
    if (columns_ <= 0 || !animationDesc_) return;
    const int32_t column = frame % columns_;
    const int32_t row = frame / columns_;
    if (row >= rows_) return;
    const int32_t x0 = static_cast<int32_t>(static_cast<float>(column) * frameWidth_);
    const int32_t y0 = static_cast<int32_t>(static_cast<float>(row) * frameHeight_);
    const int32_t x1 = static_cast<int32_t>(static_cast<float>(x0) + frameWidth_);
    const int32_t y1 = static_cast<int32_t>(static_cast<float>(y0) + frameHeight_);
    animationDesc_->setSourceRect(x0, y0, x1, y1);
}

void AnimatedImage::onShowing() {
    if (frameCount_ <= 0 || !(frameRate_ > 0.0f)) return;
    if (fixedFrameMode_) {
        currentFrame_ = fixedFrame_;
        setFrame(fixedFrame_);
        return;
    }
    currentFrame_ = 0;
    timer_.setInterval(1.0f / frameRate_);
    timer_.start();
}

// After the last frame currentFrame_ rests at frameCount_, one past the end, while the last
// picture stays up. With 3 frames and a loop delay of 500, the third timeout sets it to 3 and the
// interval to 0.5 s; the next one finds 3, restores the frame interval and shows frame 0. Without
// a loop the timer stops there instead.
void AnimatedImage::advanceFrame() {
    const int32_t a = currentFrame_;
    const int32_t n = frameCount_;
    if (a < n) {
        currentFrame_ = a + 1;
        if (a + 1 < n) {
            setFrame(a + 1);
        } else if (!loop_) {
            timer_.stop();
        } else if (loopDelay_ <= 0) {
            currentFrame_ = 0;
        } else {
            timer_.setInterval(static_cast<float>(loopDelay_) / 1000.0f);
            timer_.start();
        }
        return;
    }
    if (n <= 0 || !(frameRate_ > 0.0f)) return;
    currentFrame_ = 0;
    timer_.setInterval(1.0f / frameRate_);
    timer_.start();
    setFrame(0);
}

void AnimatedImage::draw() {
    // The fallback belongs to the scheme and is not this window's to delete, so the window is set
    // again before each draw.
    AnimatedImageDesc* d = animationDesc_ ? animationDesc_ : &schemeForDefaults().animatedImageDesc_;
    d->setWindow(this);
    d->draw(rectangle());
}

}  // namespace Rodad
