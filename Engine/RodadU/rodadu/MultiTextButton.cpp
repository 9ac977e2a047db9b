/*
 * Cycles a button's label through a ring of texts, starting with the constructor's text at index
 * 0. The inherited released_ signal drives nextText, while the listener tracks the right button
 * itself and calls previousText. Both wrap currentIndex_ and set the label before emitting
 * textSwitched_, so a handler sees the new index.
 */
#include "rodadu/MultiTextButton.h"

#include "rodadu/WindowManager.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

const char kUnit[] = "Engine/GUI/RodadU/libs/rodadu/MultiTextButton";
const int32_t kRightButton = 2;

}  // namespace

bool MTButtonMouseListener::onMouseClick(const MouseClickMessage& message) {
    if (message.button() != kRightButton) return false;
    MultiTextButton& b = owner_;
    WindowManager* manager = WindowManager::getInstance();
    if (message.event() == MouseClickMessage::PRESSED) {
        if (manager && manager->windowCapture() != &b) manager->setCapture(&b);
        ++b.pressCount_;
        b.state_ = BasicButton::Pressed;
    } else if (message.event() == MouseClickMessage::RELEASED) {
        // A release away from the button cancels the step.
        if (b.windowAtPoint(message.position()) == &b) {
            b.state_ = BasicButton::RollOver;
            b.previousText();
        } else {
            b.state_ = BasicButton::Released;
        }
        // Tested before the decrement, so capture ends with the last press: two presses and two
        // releases count 2, 1, 0, and the second release lets go.
        if (b.pressCount_ == 1 && manager) manager->releaseCapture();
        if (b.pressCount_ > 0) --b.pressCount_;
    }
    return true;
}

MultiTextButton::MultiTextButton(Window* parent, const Core::UTF8String& text)
    : BasicButton(parent, text, nullptr), texts_{text} {
    rightListener_ = new MTButtonMouseListener(*this);
    addMouseListener(rightListener_);
    released_.connect(this, &MultiTextButton::nextText);
}

MultiTextButton::~MultiTextButton() {
    removeMouseListener(rightListener_);
    delete rightListener_;
}

Core::UTF8String MultiTextButton::textAt(size_t index) const {
    RODAD_ASSERT_IN(kUnit, index < texts_.size());
    return texts_[index];
}

void MultiTextButton::nextText() {
    ++currentIndex_;
    if (currentIndex_ >= texts_.size()) currentIndex_ = 0;
    setText(texts_[currentIndex_]);
    textSwitched_.emit(text());
}

void MultiTextButton::previousText() {
    // Wrapping first keeps the unsigned index from underflowing: at 0 of 3 texts it becomes 3,
    // then 2.
    if (currentIndex_ == 0) currentIndex_ = texts_.size();
    --currentIndex_;
    setText(texts_[currentIndex_]);
    textSwitched_.emit(text());
}

}  // namespace Rodad
