/*
 * Implements what widgets share: passing messages to listeners, changing size, position and text,
 * and fading in and out. show and hide flip the visible flag at once and move a small state
 * machine, which render then advances frame by frame until the fade effects finish. Pointer moves
 * that stay outside the window are remembered instead of delivered, and handed over before the
 * listeners' next message. Whatever changes visibility, geometry, listeners or the last move must
 * call noteWalk, because the manager's pointer walk relies on the bits it caches.
 */
#include "rodadu/Window.h"

#include <algorithm>

#include "rodadu/Message.h"
#include "rodadu/WindowManager.h"
#include "rodadu/fx/Effect.h"

namespace Rodad {
namespace {

FX::EffectInterface* fromRegistry(const std::string& name) {
    FX::EffectRegistry* registry = FX::EffectRegistry::getInstance();
    return registry ? registry->createEffect(name) : nullptr;
}

void updateUnderMouse() {
    if (WindowManager* manager = WindowManager::getInstance()) manager->updateWindowUnderMouse();
}

}  // namespace

Window::Window(Window* parent, const Core::UTF8String& text, const std::string& descriptionName)
    : descriptionName_(descriptionName), parent_(parent), text_(text) {
    // A pointer to a virtual member dispatches virtually, so emitting the signal runs a subclass's
    // override of the hook.
    shownSignal_.connect(this, &Window::onShown);
    hiddenSignal_.connect(this, &Window::onHidden);
}

Window::~Window() {
    delete effect_;
    delete pending_;
    delete fadeIn_;
    delete fadeOut_;
}

bool Window::isActive() const {
    WindowManager* manager = WindowManager::getInstance();
    return manager && manager->activeWindow() == this;
}

void Window::addMouseListener(MessageListener* listener) {
    // A listener added now has seen no earlier move.
    catchUpMoves();
    listeners_.push_back(listener);
    // While this count is above 0, processMessage cannot skip moves outside the window.
    if (!listener->ignoresMovesOutside()) ++attentiveListeners_;
    noteWalk();
}

void Window::catchUpMoves() {
    if (!movePending_) return;
    // Cleared before the calls, so a listener that gets back here does not have the same position
    // handed out twice.
    movePending_ = false;
    for (MessageListener* listener : listeners_) listener->observeMove(lastMove_);
}

// Offers the message to the listeners in the order they were added, until one returns true. A
// hidden or disabled window takes nothing.
bool Window::processMessage(const Message& message) {
    if (!visible_ || !enabled_) return false;
    if (message.type() == Message::MOUSE_MOVED) {
        // A move outside the window after one outside it changes nothing but
        // the listeners' last position, unless the window holds the capture.
        const Core::Point& p = static_cast<const MouseMessage&>(message).position();
        if (attentiveListeners_ == 0) {
            const Core::Rectangle area = rectangle();
            // Both ends of the move must lie outside. For a window spanning 0 to 100, a move from
            // 150 to 200 is kept back, but one from 50 to 150 is delivered so that listeners
            // notice the pointer leaving.
            if (!area.isPointInside(p) && !area.isPointInside(lastMove_)) {
                WindowManager* manager = WindowManager::getInstance();
                if (!manager || manager->windowCapture() != this) {
                    lastMove_ = p;
                    movePending_ = !listeners_.empty();
                    noteWalk();
                    return false;
                }
            }
        }
        catchUpMoves();
        lastMove_ = p;
        noteWalk();
    } else {
        // Clicks and keys may depend on where the pointer is, so the listeners first learn the
        // position they were spared.
        catchUpMoves();
    }
    // A copy: a listener may remove itself or others while it runs. Windows
    // have a few listeners, copied without allocating.
    constexpr size_t kInline = 8;
    MessageListener* inlineCopy[kInline];
    std::vector<MessageListener*> heapCopy;
    MessageListener** copy = inlineCopy;
    const size_t n = listeners_.size();
    if (n > kInline) {
        heapCopy = listeners_;
        copy = heapCopy.data();
    } else {
        std::copy(listeners_.begin(), listeners_.end(), inlineCopy);
    }
    for (size_t i = 0; i < n; ++i) {
        if (copy[i]->processMessage(message, *this)) return true;
    }
    return false;
}

Window* Window::windowAtPoint(const Core::Point& point) {
    return visible_ && rectangle().isPointInside(point) ? this : nullptr;
}

void Window::removeMouseListener(MessageListener* listener) {
    auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found == listeners_.end()) return;
    // The listener must answer here as it did when added, or the count no longer matches the list.
    if (!listener->ignoresMovesOutside()) --attentiveListeners_;
    // Removes one entry only; a listener added twice stays registered once.
    listeners_.erase(found);
    noteWalk();
}

// Ends any fade at once without emitting the shown or hidden signal. The pointers must become null
// because render and the destructor delete them again.
void Window::stopFading() {
    fadeState_ = IDLE;
    delete effect_;
    delete pending_;
    delete fadeIn_;
    delete fadeOut_;
    effect_ = pending_ = fadeIn_ = fadeOut_ = nullptr;
}

// Visibility changes immediately, while a fade-out already under way is finished first and the
// fade-in follows it. With restart, running fades are dropped and the window starts from idle.
void Window::show(bool restart) {
    if (restart) stopFading();
    visible_ = true;
    noteWalk();
    switch (fadeState_) {
    case IDLE:
        fadeState_ = FADING_IN;
        // The window under a resting mouse may have changed with the visibility.
        updateUnderMouse();
        createFadeInEffect();
        onShowing();
        if (!fadeIn_) {
            shownSignal_.emit();
            // A slot may have called hide meanwhile, which leaves a hide pending. That state must
            // survive, and the next render carries on from it.
            if (fadeState_ == FADING_IN) fadeState_ = IDLE;
        }
        break;
    case FADING_OUT: fadeState_ = FADING_OUT_SHOW_PENDING; break;
    // The hide had not begun yet, so cancelling it is enough and the fade-in simply continues.
    case FADING_IN_HIDE_PENDING: fadeState_ = FADING_IN; break;
    default: break;
    }
}

void Window::hide(bool restart) {
    if (restart) stopFading();
    visible_ = false;
    noteWalk();
    switch (fadeState_) {
    case IDLE:
        fadeState_ = FADING_OUT;
        updateUnderMouse();
        createFadeOutEffect();
        onHiding();
        if (!fadeOut_) {
            hiddenSignal_.emit();
            // As in show: a slot that asked for the window again must not have its request
            // overwritten.
            if (fadeState_ == FADING_OUT) fadeState_ = IDLE;
        }
        break;
    case FADING_IN: fadeState_ = FADING_IN_HIDE_PENDING; break;
    case FADING_OUT_SHOW_PENDING: fadeState_ = FADING_OUT; break;
    default: break;
    }
}

// Takes the caller's pointer by reference, so a finished effect is deleted and its slot cleared in
// one place. A null effect counts as finished.
bool Window::advance(FX::EffectInterface*& effect) {
    if (!effect) return false;
    FX::EffectParamsStack* stack = FX::EffectParamsStack::getInstance();
    FX::EffectParams scratch;
    // The effect writes to the top of the parameter stack that render pushed; without a stack the
    // result goes to a scratch object and is dropped.
    effect->update(WindowManager::effectClock(), stack ? stack->top() : scratch);
    if (!effect->finished()) return true;
    delete effect;
    effect = nullptr;
    return false;
}

void Window::render() {
    if (!visible_ && fadeState_ == IDLE) {
        delete effect_;
        effect_ = nullptr;
        return;
    }
    FX::EffectParamsStack* stack = FX::EffectParamsStack::getInstance();
    // Gives this window its own level of effect parameters, popped after drawing so they do not
    // reach the next window.
    if (stack) stack->push();
    if (fadeState_ == FADING_IN || fadeState_ == FADING_IN_HIDE_PENDING) {
        if (!advance(fadeIn_)) {
            // Changed before the signal goes out, so slots already see the new state. A pending
            // hide turns the end of the fade-in directly into a fade-out.
            fadeState_ = fadeState_ == FADING_IN ? IDLE : FADING_OUT;
            shownSignal_.emit();
            if (fadeState_ == FADING_OUT) {
                createFadeOutEffect();
                onHiding();
                if (!fadeOut_) {
                    hiddenSignal_.emit();
                    fadeState_ = IDLE;
                }
            }
        }
    } else if (fadeState_ == FADING_OUT || fadeState_ == FADING_OUT_SHOW_PENDING) {
        if (!advance(fadeOut_)) {
            fadeState_ = fadeState_ == FADING_OUT ? IDLE : FADING_IN;
            delete effect_;
            effect_ = nullptr;
            hiddenSignal_.emit();
            if (fadeState_ == FADING_IN) {
                // An effect set while the show was pending has waited here, so that it did not
                // play on the window still fading out.
                if (pending_) {
                    effect_ = pending_;
                    pending_ = nullptr;
                }
                createFadeInEffect();
                onShowing();
                if (!fadeIn_) {
                    shownSignal_.emit();
                    fadeState_ = IDLE;
                }
            }
        }
    }
    // Runs after the fade effects and before draw, on the same parameters. In the frame where a
    // fade-out ends the window is still drawn; the next render returns at the top.
    advance(effect_);
    draw();
    if (stack) stack->pop();
}

Window& Window::setSize(const Core::Point& size) {
    size_ = size;
    // The hook reads the new size.
    sizeSet_ = true;
    onResize();
    noteWalk();
    return *this;
}

Window& Window::setPosition(const Core::Point& position) {
    position_ = position;
    onMove();
    noteWalk();
    return *this;
}

void Window::setRectangle(const Core::Rectangle& area) {
    // Size first, so onMove already finds the new one. Both hooks run, and children may be laid
    // out twice.
    setSize(area.size());
    setPosition(area.topLeft());
}

Window& Window::setText(const Core::UTF8String& text) {
    // Passing the window's own text skips the copy, but the hook runs in every case.
    if (&text != &text_) text_ = text;
    onTextUpdated();
    return *this;
}

void Window::createFadeInEffect() {
    delete fadeIn_;
    fadeIn_ = fromRegistry(fadeInName_);
}

void Window::createFadeOutEffect() {
    delete fadeOut_;
    fadeOut_ = fromRegistry(fadeOutName_);
}

void Window::setEffectPointer(FX::EffectInterface* effect) {
    // While a show is pending the current effect belongs to the window fading out, so a new one is
    // parked until the fade-in starts. Whatever the chosen slot held is deleted.
    FX::EffectInterface*& slot = fadeState_ == FADING_OUT_SHOW_PENDING ? pending_ : effect_;
    delete slot;
    slot = effect;
}

void Window::setEffect(const std::string& name) { setEffectPointer(fromRegistry(name)); }

// The window owns the clone, and the caller keeps its effect.
void Window::setEffect(const FX::EffectInterface& effect) { setEffectPointer(effect.clone()); }

void Window::bringToFront() {
    if (WindowManager* manager = WindowManager::getInstance()) manager->bringToFront(this);
}

Window* Window::rootWindow() {
    Window* w = this;
    while (w->parent_) w = w->parent_;
    return w;
}

}  // namespace Rodad
