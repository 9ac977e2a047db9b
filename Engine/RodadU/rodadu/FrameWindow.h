// A top-level window in a decorated frame: nine border pieces, a title strip
// with the window's text, an optional client window inside the borders and
// dragging with the left button.
#pragma once

#include <cstdint>
#include <string>

#include "rodadu/GColor.h"
#include "rodadu/Message.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/Window.h"

namespace Rodad {

// Holds the data of a frame's look and paints it. It owns the pieces and both text looks through
// raw pointers, which is why copying is disabled; the owner is only referred to. One instance can
// serve many frames, provided setOwner is called before each draw.
class FrameWindowDesc : public RenderDesc {
public:
    FrameWindowDesc() = default;
    FrameWindowDesc(const FrameWindowDesc&) = delete;
    FrameWindowDesc& operator=(const FrameWindowDesc&) = delete;
    ~FrameWindowDesc() override { release(); }
    void release() override;
    // Draws the owner's frame; the rectangle is not used.
    void draw(const Core::Rectangle& area) override;
    void setOwner(Window* owner) { owner_ = owner; }
    float topBorderWidth() const { return topBorderWidth_; }
    float leftBorderWidth() const { return leftBorderWidth_; }
    float rightBorderWidth() const { return rightBorderWidth_; }
    float bottomBorderWidth() const { return bottomBorderWidth_; }
    TextDesc* textDesc() const { return textDesc_; }
    const GColor& disabledColor() const { return disabledColor_; }

    // The strings are the keys of the stored look and must stay as they are for existing look data
    // to be found. The same function serves every archive type.
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("topLeftDesc", topLeft_);
        ar.value("titleDesc", title_);
        ar.value("topDesc", top_);
        ar.value("topRightDesc", topRight_);
        ar.value("rightDesc", right_);
        ar.value("bottomRightDesc", bottomRight_);
        ar.value("bottomDesc", bottom_);
        ar.value("bottomLeftDesc", bottomLeft_);
        ar.value("leftDesc", left_);
        ar.value("textDesc", textDesc_);
        ar.value("topBorderWidth", topBorderWidth_);
        ar.value("leftBorderWidth", leftBorderWidth_);
        ar.value("rightBorderWidth", rightBorderWidth_);
        ar.value("bottomBorderWidth", bottomBorderWidth_);
        // A colour by value: no description factory has colours.
        ar.value("disabledColor", disabledColor_);
        ar.value("disabledTextDesc", disabledTextDesc_);
        ar.value("fadeInTime", fadeInTime_);
        ar.value("fadeOutTime", fadeOutTime_);
        ar.value("fadeInEffect", fadeInEffect_);
        ar.value("fadeOutEffect", fadeOutEffect_);
        ar.value("enableEffects", enableEffects_);
    }

private:
    // Null until a look is read; drawing skips the pieces that are still null.
    RenderDesc* topLeft_ = nullptr;
    RenderDesc* title_ = nullptr;
    RenderDesc* top_ = nullptr;
    RenderDesc* topRight_ = nullptr;
    RenderDesc* right_ = nullptr;
    RenderDesc* bottomRight_ = nullptr;
    RenderDesc* bottom_ = nullptr;
    RenderDesc* bottomLeft_ = nullptr;
    RenderDesc* left_ = nullptr;
    // Zero alpha by default. The frame uses this colour for the filled rectangle it draws while
    // disabled.
    GColor disabledColor_{0.0f, 0.0f, 0.0f, 0.0f};
    TextDesc* textDesc_ = nullptr;
    TextDesc* disabledTextDesc_ = nullptr;
    // The widths both size the border pieces and inset the client rectangle, so frame and client
    // stay in step when one changes.
    float topBorderWidth_ = 30.0f;
    float leftBorderWidth_ = 30.0f;
    float rightBorderWidth_ = 30.0f;
    float bottomBorderWidth_ = 30.0f;
    int32_t fadeInTime_ = 1000;
    int32_t fadeOutTime_ = 1000;
    std::string fadeInEffect_ = "None";
    std::string fadeOutEffect_ = "None";
    bool enableEffects_ = false;
    // Not owned. FrameWindow::draw sets it anew each time, so it names the frame drawn last.
    Window* owner_ = nullptr;
};

class FrameWindow;

// Turns presses and moves into dragging. The frame creates and deletes it, so the pointer back to
// the frame stays valid for its lifetime.
class FrameWindowMouseListener : public MouseListener {
public:
    explicit FrameWindowMouseListener(FrameWindow* frame) : frame_(frame) {}
    bool onMouseClick(const MouseClickMessage& message) override;
    bool onMouseMove(const MouseMessage& message) override;

private:
    FrameWindow* frame_;
    // Pointer position at the latest move message handled while the frame was movable; the next
    // move is measured from it.
    Core::Point last_{0.0f, 0.0f};
};

class FrameWindow : public Window {
public:
    FrameWindow(const Core::Rectangle& area, Window* parent, const Core::UTF8String& title);
    ~FrameWindow() override;

    // A fixed size that depends on neither the title nor the client window.
    Core::Point computeSize() const override { return Core::Point(200.0f, 200.0f); }
    bool processMessage(const Message& message) override;
    Window* windowAtPoint(const Core::Point& point) override;
    bool containsWindow(const Window* window) const override;
    // Replaces the own look; a readable file without the look leaves it
    // empty, a refused look leaves it as it was.
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    // Moving and resizing both recompute the client's whole rectangle, since it is placed by
    // absolute position rather than relative to the frame.
    void onResize() override { updateClientWindow(); }
    void onMove() override { updateClientWindow(); }
    void onShowing() override;
    void onShown() override;
    void onHiding() override;
    void onHidden() override;
    // Virtual, so a derived frame can place its client differently; the move, resize and client
    // setters all go through it.
    virtual void updateClientWindow();
    // Out of the window manager's top-level windows; not destroyed.
    virtual void close();

    Core::Rectangle clientRectangle() const;
    Window* clientWindow() const { return clientWindow_; }
    // The client window lies in the frame and is not owned by it.
    void setClientWindow(Window* window) {
        // The former client is neither deleted nor hidden. Null is allowed and leaves the frame
        // without a client, since each use checks for it.
        clientWindow_ = window;
        updateClientWindow();
    }
    void setMovable(bool movable) { movable_ = movable; }
    bool isMovable() const { return movable_; }
    int32_t pressCount() const { return pressCount_; }
    // Returns the shared look of the scheme while desc_ is null, so writing through this reference
    // can affect other frames.
    FrameWindowDesc& look() const;

private:
    friend class FrameWindowMouseListener;
    FrameWindowMouseListener* mouseListener_ = nullptr;
    Window* clientWindow_ = nullptr;
    // Left presses not yet released, counted only while the frame is movable. The capture is given
    // back when this falls from 1 to 0.
    int32_t pressCount_ = 0;
    bool movable_ = false;
    // The frame's own look, created by the first load and deleted with the frame; null means the
    // scheme's is used.
    FrameWindowDesc* desc_ = nullptr;
};

}  // namespace Rodad
