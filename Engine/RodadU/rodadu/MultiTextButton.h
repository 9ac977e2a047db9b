// A push button that steps through a list of texts: forward on every left
// click, back on every right click.
#pragma once

#include <vector>

#include "rodadu/BasicButton.h"

namespace Rodad {

class MultiTextButton;

// The right button; the basic button's own listener has the left one.
class MTButtonMouseListener : public MouseListener {
public:
    explicit MTButtonMouseListener(MultiTextButton& owner) : owner_(owner) {}
    bool onMouseClick(const MouseClickMessage& message) override;

private:
    MultiTextButton& owner_;
};

class MultiTextButton : public BasicButton {
public:
    MultiTextButton(Window* parent, const Core::UTF8String& text);
    ~MultiTextButton() override;
    void draw() override { drawWithDesc(); }

    void addText(const Core::UTF8String& text) { texts_.push_back(text); }
    size_t numberOfTexts() const { return texts_.size(); }
    // Throws for an index outside the list.
    Core::UTF8String textAt(size_t index) const;
    void nextText();
    void previousText();
    size_t currentIndex() const { return currentIndex_; }

    Signal1<const Core::UTF8String&> textSwitched_;

private:
    friend class MTButtonMouseListener;
    MTButtonMouseListener* rightListener_;
    size_t currentIndex_ = 0;
    std::vector<Core::UTF8String> texts_;
};

}  // namespace Rodad
