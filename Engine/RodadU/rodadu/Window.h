// The base of every widget: visibility, enabled state, parent, size and
// position, text, look name, the listeners that handle its messages and the
// effects that fade it in and out.
#pragma once

#include <cstdint>
#include <list>
#include <vector>
#include <string>

#include "rodadu/core/Geometry.h"
#include "rodadu/core/Signal.h"
#include "rodadu/core/UTF8String.h"

namespace Rodad {

class Message;
class MessageListener;
namespace FX {
class EffectInterface;
}

class Window : public SlotHolder {
public:
    // Fade states: idle, fading in, fading out, fading in with a hide pending,
    // fading out with a show pending.
    enum FadeState { IDLE = 0, FADING_IN = 1, FADING_OUT = 2, FADING_IN_HIDE_PENDING = 3, FADING_OUT_SHOW_PENDING = 4 };

    Window(Window* parent, const Core::UTF8String& text, const std::string& descriptionName);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual bool isActive() const;
    virtual Core::Point computeSize() const = 0;
    virtual bool processMessage(const Message& message);
    virtual Window* windowAtPoint(const Core::Point& point);
    virtual bool containsWindow(const Window* window) const { return window == this; }
    virtual void loadDescription(const std::string& file, const std::string& descriptionName) = 0;
    virtual void reloadDescription(const std::string& file) = 0;
    virtual void draw() = 0;
    virtual void onResize() {}
    virtual void onMove() {}
    virtual void onTextUpdated() {}
    virtual void onShowing() {}
    virtual void onShown() {}
    virtual void onHiding() {}
    virtual void onHidden() {}
    virtual void onActivate() {}
    virtual void onDeactivate() {}

    void show(bool restart = false);
    void hide(bool restart = false);
    bool isVisible() const { return visible_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) {
        enabled_ = enabled;
        noteWalk();
    }
    void stopFading();
    void render();

    Window& setSize(const Core::Point& size);
    Window& setPosition(const Core::Point& position);
    void setRectangle(const Core::Rectangle& area);
    Core::Point size() const { return sizeSet_ ? size_ : computeSize(); }
    const Core::Point& position() const { return position_; }
    Core::Rectangle rectangle() const { return Core::Rectangle(position_, position_ + size()); }
    Window& setText(const Core::UTF8String& text);
    Core::UTF8String text() const { return text_; }
    std::string descriptionName() const { return descriptionName_; }

    void addMouseListener(MessageListener* listener);
    void removeMouseListener(MessageListener* listener);

    void setFadeInEffectName(const std::string& name) { fadeInName_ = name; }
    void setFadeOutEffectName(const std::string& name) { fadeOutName_ = name; }
    void createFadeInEffect();
    void createFadeOutEffect();
    void setEffect(const std::string& name);
    void setEffect(const FX::EffectInterface& effect);
    int32_t fadeState() const { return fadeState_; }
    bool hasEffect() const { return effect_ != nullptr; }
    bool hasFadeInEffect() const { return fadeIn_ != nullptr; }
    bool hasFadeOutEffect() const { return fadeOut_ != nullptr; }
    bool hasPendingEffect() const { return pending_ != nullptr; }

    // The manager's one walk over the windows per pointer move. A window whose
    // hit test and handling of moves are this class's and whose size is set
    // tells from its rectangle alone whether a move hits it and whether its
    // listeners need it; the manager then spares it the call.
    enum MoveFit { MOVE_NEEDS_LISTENERS = 0, MOVE_IGNORED = 1, MOVE_FAR = 2 };
    bool routesPointerPlainly() const { return walk_ & WALK_PLAIN; }
    // For such a window: hit is windowAtPoint's answer. A far move starts and
    // ends outside while no listener wants every move; the caller still checks
    // that the window does not hold the capture.
    MoveFit fitMove(const Core::Point& p, bool& hit) const {
        const bool inside = covers(area_, p);
        hit = (walk_ & WALK_VISIBLE) && inside;
        if (!(walk_ & WALK_LISTENS)) return MOVE_IGNORED;
        return ((walk_ & WALK_QUIET) && !inside) ? MOVE_FAR : MOVE_NEEDS_LISTENERS;
    }
    // A far move kept as processMessage would keep it.
    void keepFarMove(const Core::Point& p) {
        // p missed the window, so the last move stays outside it.
        lastMove_ = p;
        // Catching up with no listener does nothing, so pending may stay set.
        movePending_ = true;
    }

    void bringToFront();
    Window* rootWindow();
    Window* parent() const { return parent_; }

    Signal0 changed;

protected:
    // A subclass that overrides windowAtPoint, or processMessage for pointer
    // moves, turns the manager's short way off.
    void setPlainPointerRouting(bool plain) {
        plainPointerRouting_ = plain;
        noteWalk();
    }

    std::string descriptionName_;

private:
    // Rectangle::isPointInside without its early outs: most windows are
    // missed, and one well-predicted branch beats four.
    static bool covers(const Core::Rectangle& a, const Core::Point& p) {
        const int inside = static_cast<int>(a.y() <= p.y()) & static_cast<int>(p.y() <= a.bottom()) &
                           static_cast<int>(a.x() <= p.x()) & static_cast<int>(p.x() <= a.right());
        return inside != 0;
    }
    enum WalkBits : uint8_t { WALK_PLAIN = 1, WALK_VISIBLE = 2, WALK_LISTENS = 4, WALK_QUIET = 8 };
    // After anything fitMove reads changed. Nothing is known while the size
    // comes from computeSize, which may change unseen.
    void noteWalk() {
        walk_ = 0;
        if (!sizeSet_ || !plainPointerRouting_) return;
        area_ = Core::Rectangle(position_, position_ + size_);
        walk_ = WALK_PLAIN | (visible_ ? WALK_VISIBLE : 0) | (visible_ && enabled_ ? WALK_LISTENS : 0) |
                (attentiveListeners_ == 0 && !covers(area_, lastMove_) ? WALK_QUIET : 0);
    }
    // Hands the listeners the position of moves they were spared.
    void catchUpMoves();
    // Advances a fade effect; true while it still runs.
    bool advance(FX::EffectInterface*& effect);
    void setEffectPointer(FX::EffectInterface* effect);

    // What the manager's walk reads, side by side.
    bool visible_ = true;
    bool enabled_ = true;
    bool sizeSet_ = false;
    bool plainPointerRouting_ = true;
    // WalkBits, and the rectangle while the size is set; quiet is no
    // listener wanting every move and lastMove_ outside.
    uint8_t walk_ = 0;
    Core::Rectangle area_;
    Window* parent_;
    std::vector<MessageListener*> listeners_;
    // Listeners that want every pointer move, wherever it is.
    int32_t attentiveListeners_ = 0;
    // The last pointer move offered, and whether the listeners still lack it.
    Core::Point lastMove_{-1000000.0f, -1000000.0f};
    bool movePending_ = false;
    FX::EffectInterface* effect_ = nullptr;
    FX::EffectInterface* pending_ = nullptr;
    FX::EffectInterface* fadeIn_ = nullptr;
    FX::EffectInterface* fadeOut_ = nullptr;
    Core::UTF8String text_;
    Core::Point size_;
    Core::Point position_;
    int32_t fadeState_ = IDLE;
    std::string fadeInName_;
    std::string fadeOutName_;
    Signal0 shownSignal_;
    Signal0 hiddenSignal_;
};

}  // namespace Rodad
