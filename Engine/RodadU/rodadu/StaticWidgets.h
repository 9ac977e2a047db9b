// Passive windows: a label that wraps its text at blanks inside a background
// and a border, and a picture drawn over the window's rectangle.
#pragma once

#include <cstdint>
#include <string>

#include "rodadu/RenderDesc.h"
#include "rodadu/Window.h"

namespace Rodad {

class StaticTextDesc : public FramedTextDesc {
public:
    StaticTextDesc() : FramedTextDesc(nullptr, nullptr, new TextDesc()) {}
    ~StaticTextDesc() override = default;
    void release() override { releaseFrame(); }
    void draw(const Core::Rectangle& area) override;
    void setWindow(Window* window) { window_ = window; }

    template <typename Archive>
    void serialize(Archive& ar) {
        serializeFrame(ar);
    }

private:
    Window* window_ = nullptr;
};

class StaticText : public Window {
public:
    StaticText(Window* parent, const Core::UTF8String& text) : Window(parent, text, std::string()) {}
    ~StaticText() override { delete desc_; }
    // The text's size plus 8 each way.
    Core::Point computeSize() const override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    // Components outside [0, 1] keep their value. Without a look of its own
    // the label recolours the scheme's, shared by every such label.
    StaticText& setTextColor(float red, float green, float blue, float alpha);
    StaticText& setShadowColor(float red, float green, float blue, float alpha);
    StaticTextDesc* desc() const { return desc_; }

private:
    StaticTextDesc& activeDesc() const;
    StaticTextDesc* desc_ = nullptr;
};

class StaticImageDesc : public RenderDesc {
public:
    StaticImageDesc() : image_(new BitmapDesc()) {}
    StaticImageDesc(const StaticImageDesc&) = delete;
    StaticImageDesc& operator=(const StaticImageDesc&) = delete;
    ~StaticImageDesc() override { release(); }
    void release() override {
        delete image_;
        image_ = nullptr;
    }
    void draw(const Core::Rectangle& area) override {
        if (image_) image_->draw(area);
    }
    void setWindow(Window* window) { window_ = window; }
    BitmapDesc* image() const { return image_; }
    void setImage(BitmapDesc* image) {
        delete image_;
        image_ = image;
    }

    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("image", image_);
    }

private:
    Window* window_ = nullptr;
    BitmapDesc* image_;
};

class StaticImage : public Window {
public:
    explicit StaticImage(Window* parent) : Window(parent, Core::UTF8String(), std::string()) {}
    ~StaticImage() override { delete desc_; }
    Core::Point computeSize() const override { return Core::Point(256.0f, 256.0f); }
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    // Replaces the picture; a window without a look gets its own first.
    virtual void setImage(const std::string& fileName, int32_t mapping, int32_t top, int32_t bottom, int32_t left,
                          int32_t right);
    StaticImageDesc* desc() const { return desc_; }

private:
    StaticImageDesc* desc_ = nullptr;
};

}  // namespace Rodad
