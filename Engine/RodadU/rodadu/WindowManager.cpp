/*
 * Keeps the top-level windows sorted with the topmost first, routes input to them, polls timers
 * and renders each frame. A click goes to the window holding the capture, else to the one under
 * the mouse, else to all in turn; keys go to all in turn, and moves take a walk of their own that
 * skips windows they cannot affect. Handlers may add, remove or raise windows while a message is
 * under way, so walks use a snapshot of the order and a change count. The manager does not own the
 * windows or timers, which must be removed before they are deleted.
 */
#include "rodadu/WindowManager.h"

#include <chrono>
#include <cmath>

#include "Kernel/Log.h"
#include "rodadu/Message.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/Timer.h"
#include "rodadu/Window.h"
#include "rodadu/core/StandardException.h"
#include "rodadu/core/XMLArchive.h"
#include "rodadu/fx/Effect.h"

namespace Rodad {
namespace {

const char kWindowUnit[] = "Engine/GUI/RodadU/libs/rodadu/WindowManager";

WindowManager* gManager = nullptr;
float gEffectClock = 0.0f;

std::string& defaultFont() {
    static std::string name;
    return name;
}

// The program's start, taken when this unit initialises.
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

}  // namespace

// Offsets count inwards from the anchored edge: on a screen 800 wide, a window 200 wide with
// offset 10 sits at x = 10 when anchored left and at 590 when anchored right.
Core::Point Dock::place(const Core::Point& windowSize, const Core::Point& screenSize) const {
    const float y = anchorTop ? yOffset : screenSize.y() - windowSize.y() - yOffset;
    const float x = anchorLeft ? xOffset : screenSize.x() - windowSize.x() - xOffset;
    return Core::Point(x, y);
}

WindowManager* WindowManager::createInstance() {
    // A second call keeps the existing manager.
    if (!gManager) gManager = new WindowManager();
    FX::EffectRegistry::create();
    FX::EffectParamsStack::create();
    return gManager;
}

void WindowManager::destroyInstance() {
    FX::EffectParamsStack::destroy();
    FX::EffectRegistry::destroy();
    delete gManager;
    // Cleared last, so getInstance still answers while the manager and its scheme are being
    // deleted.
    gManager = nullptr;
}

WindowManager* WindowManager::getInstance() { return gManager; }

WindowManager::~WindowManager() { delete propertyScheme_; }

const std::string& WindowManager::defaultFontName() { return defaultFont(); }

void WindowManager::initialize(const std::string& defaultFontName, KeyStateFunction shift, KeyStateFunction alt,
                               KeyStateFunction ctrl) {
    // Stored before the scheme is built, so that anything created with the scheme can already read
    // the font name.
    defaultFont() = defaultFontName;
    shiftFunc_ = shift;
    altFunc_ = alt;
    ctrlFunc_ = ctrl;
    delete propertyScheme_;
    propertyScheme_ = new PropertyScheme();
}

void WindowManager::resetPropertyScheme(int32_t unused) {
    // Pointers to the old scheme or its looks are invalid from here on.
    delete propertyScheme_;
    propertyScheme_ = new PropertyScheme();
    propertyScheme_->reset(unused);
}

void WindowManager::destroyPropertyScheme() {
    delete propertyScheme_;
    propertyScheme_ = nullptr;
}

PropertyScheme* WindowManager::propertyScheme() {
    ++schemeFetches_;
    // Widgets fetch the scheme on every default drawing: the banner once is enough.
    if (!schemeBannerLogged_) {
        schemeBannerLogged_ = true;
        LOG_DEBUG(Log::NO_NAME, "=============== PropertyScheme ================");
    }
    return propertyScheme_;
}

double WindowManager::now() const {
    // A clock that has been set replaces the real one. Otherwise the time is in seconds since
    // program start, on a steady clock that ignores changes of the system time.
    if (clock_) return clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
}

void WindowManager::sortWindows() {
    // list::sort is a stable merge sort: equal z keep their order.
    windows_.sort([](const Entry& a, const Entry& b) { return a.z > b.z; });
    windowsChanged();
}

std::shared_ptr<const std::vector<Window*>> WindowManager::order() {
    // Built only when needed. Walks hold the shared pointer, so an older list lives on for them
    // while a new one is built here.
    if (!order_) {
        auto fresh = std::make_shared<std::vector<Window*>>();
        fresh->reserve(windows_.size());
        for (const Entry& e : windows_) fresh->push_back(e.window);
        order_ = std::move(fresh);
    }
    return order_;
}

void WindowManager::addWindow(Window* window) {
    if (!window) return;
    // One above the highest z puts the new window in front; the first window gets 1.
    windows_.push_back(Entry{window, maxZValue() + 1, Dock()});
    sortWindows();
}

// Null on either side gives false, so callers can pass pointers that are not set.
bool WindowManager::inside(const Window* outer, const Window* window) {
    return outer && window && (outer == window || outer->containsWindow(window));
}

void WindowManager::removeWindow(Window* window) {
    if (!isTopLevel(window)) return;
    // Taken out of the list before the window under the mouse is looked up again, or the search
    // could return this very window. The popup is cleared before that search for the same reason.
    windows_.remove_if([window](const Entry& e) { return e.window == window; });
    windowsChanged();
    // The window may be deleted next: nothing may keep pointing into it.
    if (inside(window, windowCapture_)) windowCapture_ = nullptr;
    if (inside(window, popupWindow_)) popupWindow_ = nullptr;
    if (inside(window, windowUnderMouse_)) updateWindowUnderMouse();
    // The active window is dropped without its onDeactivate being called.
    if (inside(window, activeWindow_)) activeWindow_ = nullptr;
}

// Forgets the windows without deleting them or calling their hooks.
void WindowManager::removeAllWindows() {
    windowUnderMouse_ = nullptr;
    activeWindow_ = nullptr;
    windowCapture_ = nullptr;
    popupWindow_ = nullptr;
    windows_.clear();
    windowsChanged();
}

bool WindowManager::isTopLevel(const Window* window) const {
    for (const Entry& e : windows_) {
        if (e.window == window) return true;
    }
    return false;
}

int32_t WindowManager::zValue(const Window* window) const {
    for (const Entry& e : windows_) {
        if (e.window == window) return e.z;
    }
    RODAD_ERROR_IN(kWindowUnit, "Trying to get the zValue of a window that is not a top level window");
}

int32_t WindowManager::maxZValue() const {
    int32_t z = 0;
    bool any = false;
    for (const Entry& e : windows_) {
        // The flag makes the first entry count whatever its sign, so -5 and -3 give -3. An empty
        // list gives 0.
        if (!any || e.z > z) z = e.z;
        any = true;
    }
    return z;
}

std::list<Window*> WindowManager::windows() const {
    std::list<Window*> out;
    for (const Entry& e : windows_) out.push_back(e.window);
    return out;
}

// Raises the root of the given window, then renumbers so that z values do not grow with each call.
// With A, B, C at 2, 1, 0, raising C sets it to 3, the sort gives C, A, B, and these become 2, 1,
// 0.
void WindowManager::bringToFront(Window* window) {
    if (!window) return;
    Window* root = window->rootWindow();
    const int32_t top = maxZValue() + 1;
    for (Entry& e : windows_) {
        if (e.window == root) {
            e.z = top;
            break;
        }
    }
    sortWindows();
    int32_t z = static_cast<int32_t>(windows_.size());
    for (Entry& e : windows_) e.z = --z;
    // The raised window may now cover another one at the mouse position.
    updateWindowUnderMouse();
}

bool WindowManager::setDock(Window* window, const Dock& dock) {
    for (Entry& e : windows_) {
        if (e.window != window) continue;
        e.dock.enabled = dock.enabled;
        e.dock.anchorTop = dock.anchorTop;
        e.dock.anchorLeft = dock.anchorLeft;
        e.dock.xOffset = dock.xOffset;
        e.dock.yOffset = dock.yOffset;
        // Only stored here; the window moves at the next setScreenSize.
        return true;
    }
    return false;
}

void WindowManager::setScreenSize(int32_t width, int32_t height) {
    screenSize_ = Core::Point(static_cast<float>(width), static_cast<float>(height));
    for (Entry& e : windows_) {
        if (e.dock.enabled) {
            e.window->setPosition(e.dock.place(e.window->size(), screenSize_));
        } else {
            // Sets the position it already has, which still runs onMove and lets the window lay
            // itself out again.
            e.window->setPosition(e.window->position());
        }
    }
}

// The popup is asked first, ahead of all z values. A hit inside it records the popup itself,
// whereas for other windows the child that was hit is recorded.
void WindowManager::updateWindowUnderMouse() {
    if (popupWindow_) {
        Window* hit = popupWindow_->windowAtPoint(mousePosition_);
        if (hit && popupWindow_->containsWindow(hit)) {
            windowUnderMouse_ = popupWindow_;
            return;
        }
    }
    windowUnderMouse_ = nullptr;
    for (const Entry& e : windows_) {
        if (!e.window->isVisible()) continue;
        if (Window* hit = e.window->windowAtPoint(mousePosition_)) {
            windowUnderMouse_ = hit;
            return;
        }
    }
}

// Finds the window under the mouse and returns how many windows from the top are already done with
// this move. If the first two are far away and the third has listeners to serve, the result is 2
// and onMouseMove goes on with the third. With settle false it only searches and returns 0.
size_t WindowManager::settleMove(const std::vector<Window*>& order, bool settle) {
    Window* under = nullptr;
    bool found = false;
    if (popupWindow_) {
        Window* hit = popupWindow_->windowAtPoint(mousePosition_);
        if (hit && popupWindow_->containsWindow(hit)) {
            under = popupWindow_;
            found = true;
        }
    }
    Window* const* windows = order.data();
    const size_t n = order.size();
    const Core::Point p = mousePosition_;
    size_t i = 0;
    if (settle) {
        // No handler has run yet: a far window keeps the move now and an
        // ignoring one needs nothing, up to the first window that needs more.
        for (; i < n; ++i) {
            Window* w = windows[i];
            // The rectangle says nothing certain about a window with its own hit test or one
            // without a set size, so the early pass ends here.
            if (!w->routesPointerPlainly()) break;
            bool hit = false;
            const Window::MoveFit fit = w->fitMove(p, hit);
            if (hit && !found) {
                under = w;
                found = true;
            }
            // Stops only after the hit was noted, as this window may be the one under the mouse.
            // Windows further down must wait, because this one's handler may change them or take
            // the move.
            if (fit == Window::MOVE_NEEDS_LISTENERS) break;
            if (fit == Window::MOVE_FAR) w->keepFarMove(p);
        }
    }
    // The rest of the window under the mouse, as updateWindowUnderMouse
    // finds it: the topmost hit.
    for (size_t k = i; k < n && !found; ++k) {
        Window* w = windows[k];
        if (!w->isVisible()) continue;
        if (Window* hit = w->windowAtPoint(p)) {
            under = hit;
            found = true;
        }
    }
    // Written before any handler runs, so handlers already see the window for the new position.
    windowUnderMouse_ = under;
    return i;
}

void WindowManager::setCapture(Window* window) {
    // Only one window can hold the capture; a second request fails instead of replacing it.
    RODAD_ASSERT_IN(kWindowUnit, windowCapture_ == 0);
    RODAD_ASSERT_IN(kWindowUnit, window != 0);
    windowCapture_ = window;
}

// Returns null when nothing changes, the new window when there is one, and the old one when the
// active window is merely given up.
Window* WindowManager::setActiveWindow(Window* window) {
    if (window == activeWindow_) return nullptr;
    Window* old = activeWindow_;
    // Runs while the old window still counts as active, so isActive is true inside its hook.
    if (old) old->onDeactivate();
    activeWindow_ = window;
    if (window) window->onActivate();
    return window ? window : old;
}

bool WindowManager::broadcast(const Message& message) {
    if (popupWindow_ && popupWindow_->isVisible()) {
        popupWindow_->processMessage(message);
        // A visible popup keeps the message from all other windows, and the caller gets false
        // whatever the popup answered.
        return false;
    }
    // The snapshot stays alive while a handler adds, removes or raises
    // windows; once the list changed, each window still to be asked must
    // still be a top-level window.
    const std::shared_ptr<const std::vector<Window*>> snapshot = order();
    const uint64_t changes = changes_;
    for (Window* w : *snapshot) {
        // A window that left the list may have been deleted, so it is looked up by address before
        // it is touched. The search is spared while the list is unchanged.
        if (changes_ != changes && !isTopLevel(w)) continue;
        if (w->processMessage(message)) return true;
    }
    return false;
}

// The capture comes first, so a window that took it also receives clicks outside its rectangle. If
// nothing is under the mouse, the click is offered to all windows from the top.
bool WindowManager::dispatchClick(const Message& message) {
    if (windowCapture_) return windowCapture_->processMessage(message);
    if (windowUnderMouse_) return windowUnderMouse_->processMessage(message);
    return broadcast(message);
}

bool WindowManager::onMouseMove(int32_t x, int32_t y) {
    mousePosition_ = Core::Point(static_cast<float>(x), static_cast<float>(y));
    const Core::Point p = mousePosition_;
    // As broadcast, with the window under the mouse found in the same walk
    // that settles the first far windows, and a window the move passes far
    // from spared its listeners.
    const std::shared_ptr<const std::vector<Window*>> snapshot = order();
    const bool popup = popupWindow_ && popupWindow_->isVisible();
    // With a capture or a visible popup the move belongs to that window alone, so no other window
    // may record it here.
    const size_t settled = settleMove(*snapshot, !windowCapture_ && !popup);
    const MouseMessage message(Message::MOUSE_MOVED, p);
    // The capture precedes the popup for moves.
    if (windowCapture_) return windowCapture_->processMessage(message);
    if (popup) {
        popupWindow_->processMessage(message);
        return false;
    }
    const uint64_t changes = changes_;
    const std::vector<Window*>& windows = *snapshot;
    for (size_t i = settled; i < windows.size(); ++i) {
        Window* w = windows[i];
        if (changes_ != changes && !isTopLevel(w)) continue;
        // Fitted now, after the handlers before it: a handler may have
        // changed the window or taken the capture.
        if (w->routesPointerPlainly() && windowCapture_ != w) {
            bool hit = false;
            const Window::MoveFit fit = w->fitMove(p, hit);
            if (fit == Window::MOVE_IGNORED) continue;
            if (fit == Window::MOVE_FAR) {
                w->keepFarMove(p);
                continue;
            }
        }
        if (w->processMessage(message)) return true;
    }
    return false;
}

bool WindowManager::onMouseButtonDown(int32_t button, int32_t x, int32_t y) {
    return onMouseButtonDown(button, Core::Point(static_cast<float>(x), static_cast<float>(y)));
}

// A press counts as a double click if the same button was last pressed recently enough and near
// enough on both axes. The click is dispatched first and the active window changes afterwards, so
// handlers still find the previous one active.
bool WindowManager::onMouseButtonDown(int32_t button, const Core::Point& position) {
    mousePosition_ = position;
    const double clock = now();
    int32_t event = MouseClickMessage::PRESSED;
    if (lastClickButton_ == button && clock - lastClickTime_ < kDoubleClickSeconds &&
        std::fabs(lastClickPosition_.x() - mousePosition_.x()) < kDoubleClickPixels &&
        std::fabs(lastClickPosition_.y() - mousePosition_.y()) < kDoubleClickPixels) {
        event = MouseClickMessage::DOUBLE_CLICK;
    }
    updateWindowUnderMouse();
    const bool handled = dispatchClick(MouseClickMessage(Message::MOUSE_BUTTON, mousePosition_, button, event));
    if (button == 0) {
        // Tested after the dispatch, with whatever popup the handlers left. A click inside the
        // popup leaves the active window as it is, and so do buttons other than 0.
        const bool inPopup = popupWindow_ && popupWindow_->rectangle().isPointInside(mousePosition_);
        if (!inPopup && windowUnderMouse_ != activeWindow_) setActiveWindow(windowUnderMouse_);
    }
    if (event == MouseClickMessage::DOUBLE_CLICK) {
        // Forgets the button, so a third quick press starts anew: four fast presses give pressed,
        // double, pressed, double.
        lastClickButton_ = -1;
    } else {
        lastClickButton_ = button;
        lastClickTime_ = clock;
        lastClickPosition_ = mousePosition_;
    }
    return handled;
}

bool WindowManager::onMouseButtonUp(int32_t button, int32_t x, int32_t y) {
    mousePosition_ = Core::Point(static_cast<float>(x), static_cast<float>(y));
    // The release goes to the window under the mouse now, which may differ from the one pressed.
    // Only a window holding the capture is sure to get both.
    updateWindowUnderMouse();
    return dispatchClick(MouseClickMessage(Message::MOUSE_BUTTON, mousePosition_, button, MouseClickMessage::RELEASED));
}

bool WindowManager::onCharacter(uint8_t character) { return broadcast(KeyMessage(Message::CHARACTER, character, 0)); }

bool WindowManager::onKeyDown(uint16_t keyCode) { return broadcast(KeyMessage(Message::KEY_DOWN, 0, keyCode)); }

bool WindowManager::onKeyUp(uint16_t keyCode) { return broadcast(KeyMessage(Message::KEY_UP, 0, keyCode)); }

void WindowManager::addTimer(Timer* timer) { timers_.push_back(timer); }

// Removes the first entry for the timer; one that is not registered is ignored.
void WindowManager::removeTimer(Timer* timer) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (*it == timer) {
            timers_.erase(it);
            return;
        }
    }
}

void WindowManager::setClipboardText(const Core::UTF8String& text) {
    if (&text != &clipboardText_) clipboardText_ = text;
    // Emitted for every call, even if the text is the same as before.
    clipboardUpdated.emit(clipboardText_);
}

bool WindowManager::isShiftPressed() const {
    // The key state functions come from initialize and must be set before this is asked.
    RODAD_ASSERT_IN(kWindowUnit, shiftFunc_ != 0);
    return shiftFunc_();
}

bool WindowManager::isAltPressed() const {
    RODAD_ASSERT_IN(kWindowUnit, altFunc_ != 0);
    return altFunc_();
}

bool WindowManager::isCtrlPressed() const {
    RODAD_ASSERT_IN(kWindowUnit, ctrlFunc_ != 0);
    return ctrlFunc_();
}

// Runs one frame: due timers first, then the effect clock, then drawing. Changes made by timer
// slots therefore show in the same frame.
void WindowManager::update(float time) {
    // A copy: a slot may stop its own timer or another.
    const std::list<Timer*> timers = timers_;
    for (Timer* timer : timers) {
        bool registered = false;
        // Compares addresses only. A timer deleted by an earlier slot has left the live list
        // through its destructor, so it is skipped without being touched.
        for (Timer* t : timers_) registered = registered || t == timer;
        if (registered && timer->isTimeout()) timer->timeout.emit();
    }
    // Set once before rendering, so all effects in the frame advance to the same time. Timers do
    // not use it; they read now().
    setEffectClock(time);
    Renderer* renderer = Renderer::current();
    // Without a renderer the timers and the clock still run, but fades stand still because render
    // advances them.
    if (!renderer) return;
    renderer->beginRender();
    // A copy, since render emits the shown and hidden signals and their slots may change the list.
    const std::list<Window*> order = windows();
    // The list starts with the topmost window, so it is walked backwards to paint that one last.
    // The popup follows and covers them all.
    for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->render();
    if (popupWindow_) popupWindow_->render();
    renderer->endRender();
}

void WindowManager::setEffectClock(float time) { gEffectClock = time; }

float WindowManager::effectClock() { return gEffectClock; }

void dropCachedLookFile(const std::string& path) { Core::dropXmlDocument(path); }

}  // namespace Rodad
