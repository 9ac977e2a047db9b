// The single manager of the GUI: top-level windows in z order with their
// docks, input turned into messages and routed, the window under the mouse,
// capture, pop-up and active window, double clicks, timers, the clipboard,
// the modifier keys and the default look of every widget.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "rodadu/core/Geometry.h"
#include "rodadu/core/Signal.h"
#include "rodadu/core/UTF8String.h"

namespace Rodad {

class Message;
class PropertyScheme;
class Timer;
class Window;

class Dock {
public:
    virtual ~Dock() = default;
    bool enabled = false;
    // true measures from the top (left) edge, false from the bottom (right) edge.
    bool anchorTop = false;
    bool anchorLeft = false;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    // The top-left corner for a window of that size on that screen.
    Core::Point place(const Core::Point& windowSize, const Core::Point& screenSize) const;
};

class WindowManager {
public:
    typedef bool (*KeyStateFunction)();
    // Seconds, monotonic.
    typedef std::function<double()> Clock;

    static constexpr double kDoubleClickSeconds = 0.3;
    static constexpr float kDoubleClickPixels = 5.0f;

    static WindowManager* createInstance();
    static void destroyInstance();
    static WindowManager* getInstance();

    virtual ~WindowManager();

    void initialize(const std::string& defaultFontName, KeyStateFunction shift, KeyStateFunction alt,
                    KeyStateFunction ctrl);
    void resetPropertyScheme(int32_t unused);
    void destroyPropertyScheme();
    PropertyScheme* propertyScheme();
    // How often widgets fell back to a default look, for tools that count it.
    size_t propertySchemeFetches() const { return schemeFetches_; }

    // Top-level windows.
    void addWindow(Window* window);
    void removeWindow(Window* window);
    void removeAllWindows();
    bool isTopLevel(const Window* window) const;
    int32_t zValue(const Window* window) const;
    int32_t maxZValue() const;
    void bringToFront(Window* window);
    bool setDock(Window* window, const Dock& dock);
    void setScreenSize(int32_t width, int32_t height);
    const Core::Point& screenSize() const { return screenSize_; }
    size_t windowCount() const { return windows_.size(); }
    // Top-level windows, topmost first.
    std::list<Window*> windows() const;

    // Mouse state.
    Window* windowUnderMouse() const { return windowUnderMouse_; }
    void updateWindowUnderMouse();
    void setCapture(Window* window);
    void releaseCapture() { windowCapture_ = nullptr; }
    Window* windowCapture() const { return windowCapture_; }
    Window* popupWindow() const { return popupWindow_; }
    void setPopupWindow(Window* window) { popupWindow_ = window; }
    Window* setActiveWindow(Window* window);
    Window* activeWindow() const { return activeWindow_; }

    // Input; each returns whether a window handled the message.
    bool onMouseMove(int32_t x, int32_t y);
    bool onMouseButtonDown(int32_t button, int32_t x, int32_t y);
    // For hosts whose pointer positions fall between pixels.
    bool onMouseButtonDown(int32_t button, const Core::Point& position);
    bool onMouseButtonUp(int32_t button, int32_t x, int32_t y);
    bool onCharacter(uint8_t character);
    bool onKeyDown(uint16_t keyCode);
    bool onKeyUp(uint16_t keyCode);

    void addTimer(Timer* timer);
    void removeTimer(Timer* timer);
    size_t timerCount() const { return timers_.size(); }

    Core::UTF8String clipboardText() const { return clipboardText_; }
    void setClipboardText(const Core::UTF8String& text);
    bool isShiftPressed() const;
    bool isAltPressed() const;
    bool isCtrlPressed() const;

    // Serves the timers and draws every window under the effect clock.
    void update(float time);
    static void setEffectClock(float time);
    static float effectClock();

    // The GUI clock: seconds since the program started unless a host sets one.
    double now() const;
    void setClock(Clock clock) { clock_ = std::move(clock); }

    static const std::string& defaultFontName();

    Signal1<const Core::UTF8String&> clipboardUpdated;

private:
    struct Entry {
        Window* window;
        int32_t z;
        Dock dock;
    };

    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    void sortWindows();
    // The list changed: the next broadcast takes a new snapshot.
    void windowsChanged() {
        ++changes_;
        order_.reset();
    }
    std::shared_ptr<const std::vector<Window*>> order();
    bool broadcast(const Message& message);
    bool dispatchClick(const Message& message);
    // updateWindowUnderMouse for a move. With settle, the far windows before
    // the first that needs more keep the move in the same walk, as no handler
    // has run yet; returns how many windows are settled so.
    size_t settleMove(const std::vector<Window*>& order, bool settle);
    static bool inside(const Window* outer, const Window* window);

    std::list<Entry> windows_;
    std::list<Timer*> timers_;
    Core::Point screenSize_;
    Core::Point mousePosition_;
    Core::Point lastClickPosition_;
    double lastClickTime_ = 0.0;
    int32_t lastClickButton_ = -1;
    Window* windowUnderMouse_ = nullptr;
    Window* activeWindow_ = nullptr;
    Window* windowCapture_ = nullptr;
    Window* popupWindow_ = nullptr;
    PropertyScheme* propertyScheme_ = nullptr;
    bool schemeBannerLogged_ = false;
    size_t schemeFetches_ = 0;
    Core::UTF8String clipboardText_;
    KeyStateFunction shiftFunc_ = nullptr;
    KeyStateFunction altFunc_ = nullptr;
    KeyStateFunction ctrlFunc_ = nullptr;
    Clock clock_;
    // Top-level windows, topmost first, shared with the broadcasts that walk it.
    std::shared_ptr<const std::vector<Window*>> order_;
    uint64_t changes_ = 0;
};

// Drops one cached look file.
void dropCachedLookFile(const std::string& path);

}  // namespace Rodad
