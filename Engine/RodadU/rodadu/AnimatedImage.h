// A sprite-sheet animation: one image of equal frames in rows, stepped by a
// timer once or in a loop with an optional pause, or one fixed frame.
#pragma once

#include <cstdint>
#include <string>

#include "rodadu/RenderDesc.h"
#include "rodadu/Timer.h"
#include "rodadu/Window.h"

namespace Rodad {

class AnimatedImage;

class AnimatedImageDesc : public RenderDesc {
public:
    AnimatedImageDesc() : image_(new BitmapDesc()) {}
    AnimatedImageDesc(const AnimatedImageDesc&) = delete;
    AnimatedImageDesc& operator=(const AnimatedImageDesc&) = delete;
    ~AnimatedImageDesc() override { release(); }
    void release() override {
        delete image_;
        image_ = nullptr;
    }
    void draw(const Core::Rectangle& area) override {
        if (image_) image_->draw(area);
    }
    void setImage(const std::string& fileName);
    // Image pixels, y down from the image's top.
    void setSourceRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // (0, 0) without a bitmap or an image.
    Core::Point imageSize() const;
    BitmapDesc* image() const { return image_; }
    void setWindow(AnimatedImage* window) { window_ = window; }

    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("image", image_);
    }

private:
    AnimatedImage* window_ = nullptr;
    BitmapDesc* image_;
};

class AnimatedImage : public Window {
public:
    explicit AnimatedImage(Window* parent);
    ~AnimatedImage() override;

    Core::Point computeSize() const override { return Core::Point(256.0f, 256.0f); }
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    void onShowing() override;
    void onHidden() override { timer_.stop(); }

    // Frame sizes must be positive and finite: others are refused (logged)
    // and nothing changes.
    virtual bool setAnimation(const std::string& fileName, bool loop, int32_t loopDelay, float frameRate,
                              int32_t frameCount, float frameWidth, float frameHeight, bool fixedFrameMode,
                              int32_t fixedFrame);
    virtual void advanceFrame();

    int32_t currentFrame() const { return currentFrame_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    const Timer& timer() const { return timer_; }
    AnimatedImageDesc* animationDesc() const { return animationDesc_; }

private:
    void setFrame(int32_t frame);
    AnimatedImageDesc& ownedDesc();

    AnimatedImageDesc* animationDesc_ = nullptr;
    int32_t currentFrame_ = 0;
    bool loop_ = false;
    int32_t loopDelay_ = 0;
    float frameRate_ = 0.0f;
    int32_t frameCount_ = 0;
    float frameWidth_ = 0.0f;
    float frameHeight_ = 0.0f;
    Timer timer_{0.0f};
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    bool fixedFrameMode_ = false;
    int32_t fixedFrame_ = 0;
};

}  // namespace Rodad
