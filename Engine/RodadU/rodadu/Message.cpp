#include "rodadu/Message.h"

#include "rodadu/Window.h"
#include "rodadu/WindowManager.h"

namespace Rodad {

bool MouseListener::processMessage(const Message& message, Window& window) {
    const int32_t type = message.type();
    if (type < Message::MOUSE_MOVED || type > Message::MOUSE_LEFT) return false;
    const MouseMessage& mouse = static_cast<const MouseMessage&>(message);
    const Core::Point p = mouse.position();
    const Core::Rectangle area = window.rectangle();
    const bool insideNow = area.isPointInside(p);
    const bool insideBefore = area.isPointInside(lastPosition_);
    WindowManager* manager = WindowManager::getInstance();
    Window* capture = manager ? manager->windowCapture() : nullptr;
    const bool mayTake = (capture == nullptr && insideNow) || capture == &window;

    switch (type) {
    case Message::MOUSE_MOVED: {
        const bool handled = mayTake && onMouseMove(mouse);
        if (insideBefore && !insideNow) {
            window.processMessage(MouseMessage(Message::MOUSE_LEFT, p));
        } else if (insideNow && !insideBefore) {
            window.processMessage(MouseMessage(Message::MOUSE_ENTERED, p));
        }
        lastPosition_ = p;
        return handled;
    }
    case Message::MOUSE_BUTTON: return mayTake && onMouseClick(static_cast<const MouseClickMessage&>(message));
    case Message::MOUSE_ENTERED: return mayTake && onMouseEnter(mouse);
    default: return (capture == nullptr || capture == &window) && onMouseLeave(mouse);
    }
}

bool KeyListener::processMessage(const Message& message, Window& window) {
    if (!window.isActive()) return false;
    const KeyMessage* key = dynamic_cast<const KeyMessage*>(&message);
    if (!key) return false;
    switch (message.type()) {
    case Message::CHARACTER: onCharacter(key->character()); break;
    case Message::KEY_DOWN: onKeyDown(key->keyCode()); break;
    case Message::KEY_UP: onKeyUp(key->keyCode()); break;
    default: break;
    }
    return false;
}

}  // namespace Rodad
