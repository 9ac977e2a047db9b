// Two GUI windows driven headless through the window manager, frame by frame:
// both fade in by an alpha effect; the first is pressed, dragged under the
// mouse capture and released; the second is clicked to the front,
// double-clicked (which docks it to the screen's bottom-right corner) and
// typed into while active; then both fade out. Every frame prints the routed
// messages, the hooks, the z values, the fade states and the renderer calls.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "rodadu/Message.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/Renderer.h"
#include "rodadu/TextRenderer.h"
#include "rodadu/Window.h"
#include "rodadu/WindowManager.h"
#include "rodadu/fx/Effect.h"
#include "rodadu/fx/EffectAtoms.h"

using Rodad::GColor;
using Rodad::Core::Point;
using Rodad::Core::Rectangle;

namespace {

// Record lines gather here in the order things happen. main prints them after the window manager
// is destroyed, so whatever is noted during teardown still reaches the output.
std::vector<std::string> lines;

void note(const std::string& line) { lines.push_back(line); }

std::string form(const Point& p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// The alpha of the effect parameters the drawing is under.
std::string underEffect() {
    std::ostringstream out;
    const Rodad::FX::EffectParamsStack* stack = Rodad::FX::EffectParamsStack::getInstance();
    // Without an effect stack the drawing counts as opaque and reads 1. The cast lifts the const
    // of the local pointer so that top() can be called.
    out << " [alpha " << (stack ? const_cast<Rodad::FX::EffectParamsStack*>(stack)->top().alpha : 1.0f) << "]";
    return out.str();
}

// Stands in for a real renderer by turning drawing calls into record lines. Clipping, image
// binding and texture calls have empty bodies and leave no trace, so the record cannot show
// whether they came.
class RecordingRenderer : public Rodad::Renderer {
public:
    void drawLine(const Point& a, const Point& b) override { note("  draw line " + form(a) + " " + form(b)); }
    void drawRectangle(const Point& a, const Point& b, bool filled, const float*) override {
        note(std::string("  draw rectangle ") + form(a) + " " + form(b) + (filled ? " filled" : " outline") +
             underEffect());
    }
    void drawGradientRectangle(const Point& a, const Point& b, const GColor&, const GColor&, bool) override {
        note("  draw gradient " + form(a) + " " + form(b));
    }
    void drawArc(const Point&, float, float, float, int32_t, bool) override { note("  draw arc"); }
    void drawCircle(const Point&, float, int32_t, bool) override { note("  draw circle"); }
    void drawRoundedRectangle(const Point&, const Point&, float, bool) override { note("  draw ellipse"); }
    void drawDroppedRectangle(const Point& a, const Point& b, const GColor&, const GColor&) override {
        note("  draw dropped " + form(a) + " " + form(b));
    }
    void drawRaisedRectangle(const Point& a, const Point& b, const GColor&, const GColor&) override {
        note("  draw raised " + form(a) + " " + form(b) + underEffect());
    }
    void setClipRectangle(const Rectangle&) override {}
    void clearClipRectangle() override {}
    void setColor(const GColor& c) override {
        std::ostringstream out;
        out << "  colour (" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
        note(out.str());
    }
    void setLineWidth(float w) override {
        std::ostringstream out;
        out << "  line width " << w;
        note(out.str());
    }
    // Both answers are fixed: lineWidth() stays 1 whatever setLineWidth was given, so a caller
    // that saves and restores the width notes a restore to 1.
    float scaleFactor() override { return 1.0f; }
    float lineWidth() override { return 1.0f; }
    void drawTriangle(const Point&, const Point&, const Point&, bool) override { note("  draw triangle"); }
    void drawImage(Rodad::Image*, const Rectangle&, bool, float, float, float, float) override { note("  draw image"); }
    void bindImage(Rodad::Image*) override {}
    void unbindTexture() override {}
    void prepareImage(Rodad::Image*) override {}
    void releaseTexture(void*) override {}
    void beginRender() override { note("  begin render"); }
    void endRender() override { note("  end render"); }
};

// The listeners refer to the window and the window holds the listeners by value, so the class is
// declared here and the listener bodies that call into it follow its definition.
class DemoWindow;

// Drags its window while it holds the capture; a double click docks it.
class DragListener : public Rodad::MouseListener {
public:
    explicit DragListener(DemoWindow& window) : window_(window) {}
    bool onMouseClick(const Rodad::MouseClickMessage& m) override;
    bool onMouseMove(const Rodad::MouseMessage& m) override;
    bool onMouseEnter(const Rodad::MouseMessage& m) override;
    bool onMouseLeave(const Rodad::MouseMessage& m) override;

private:
    DemoWindow& window_;
    // Offset from the window's position to the pointer, taken at the press. It has a meaning only
    // while the window holds the capture, which is when onMouseMove reads it.
    Point grab_;
};

// Typed characters go to the end of the window's text.
class TypingListener : public Rodad::KeyListener {
public:
    explicit TypingListener(DemoWindow& window) : window_(window) {}
    bool onCharacter(uint8_t c) override;

private:
    DemoWindow& window_;
};

class DemoWindow : public Rodad::Window {
public:
    // The listeners get *this before the window is fully built, which works because they only
    // store the reference. By the time the body runs name_ exists, so a hook called out of
    // setRectangle can already write its line.
    DemoWindow(const std::string& name, const Rectangle& area)
        : Rodad::Window(nullptr, Rodad::Core::UTF8String(name), ""),
          name_(name),
          drag_(*this),
          typing_(*this),
          background_(GColor(0.2f, 0.3f, 0.4f, 0.8f)),
          border_(Rodad::RectangleDesc::RAISED),
          label_("fonts/gui.ttf", 14, 0, 0, 3, GColor(1, 1, 1, 1)) {
        setRectangle(area);
        addMouseListener(&drag_);
        addMouseListener(&typing_);
        // The two names must match those registerFades gives its effects; main registers them
        // before it builds the windows.
        setFadeInEffectName("fadeIn");
        setFadeOutEffectName("fadeOut");
    }
    Point computeSize() const override { return Point(100, 50); }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    // Painted from back to front: the surface, the border over it, the text on top. The label
    // takes the window's text afresh at each draw, so typed characters show without any further
    // call.
    void draw() override {
        const Rectangle area = rectangle();
        background_.draw(area);
        border_.draw(area);
        label_.setText(text());
        label_.draw(area);
    }
    void onMove() override { hook("onMove " + form(position())); }
    void onResize() override { hook("onResize"); }
    void onTextUpdated() override { hook("onTextUpdated \"" + text().bytes() + "\""); }
    void onShowing() override { hook("onShowing"); }
    void onShown() override { hook("onShown"); }
    void onHiding() override { hook("onHiding"); }
    void onHidden() override { hook("onHidden"); }
    void onActivate() override { hook("onActivate"); }
    void onDeactivate() override { hook("onDeactivate"); }
    // Hook lines come from the window's own callbacks, message lines from the listeners. The
    // different prefixes let a reader see which of the two came first within a frame.
    void hook(const std::string& what) { note("  hook " + name_ + "." + what); }
    void routed(const std::string& what) { note("  message " + name_ + ": " + what); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    DragListener drag_;
    TypingListener typing_;
    Rodad::SolidSurfaceDesc background_;
    Rodad::RectangleDesc border_;
    Rodad::TextDesc label_;
};

bool DragListener::onMouseClick(const Rodad::MouseClickMessage& m) {
    Rodad::WindowManager* gui = Rodad::WindowManager::getInstance();
    // Indexed by the event value, so the order of the words must follow the enum: press, release,
    // double click, counted from 0.
    static const char* const events[] = {"press", "release", "double click"};
    window_.routed(std::string(events[m.event()]) + " button " + std::to_string(m.button()) + " at " +
                   form(m.position()));
    // Other buttons are written down but not handled; the false comes after the note so that they
    // still appear in the record.
    if (m.button() != 0) return false;
    if (m.event() == Rodad::MouseClickMessage::PRESSED) {
        window_.bringToFront();
        // The capture is taken only when no window holds it. Pressing A at (50, 30) while it
        // stands at (10, 10) sets grab_ to (40, 20).
        if (!gui->windowCapture()) gui->setCapture(&window_);
        grab_ = m.position() - window_.position();
    } else if (m.event() == Rodad::MouseClickMessage::RELEASED) {
        // Releases the capture only if this window holds it, so a release routed here cannot end
        // another window's drag.
        if (gui->windowCapture() == &window_) gui->releaseCapture();
    } else {
        Rodad::Dock dock;
        dock.enabled = true;
        dock.xOffset = 10;
        dock.yOffset = 20;
        gui->setDock(&window_, dock);
        // The size is the one main has already set, so no dimension changes. The call comes after
        // setDock so that the new dock is in place when the manager handles the screen size.
        gui->setScreenSize(800, 600);
    }
    return true;
}

bool DragListener::onMouseMove(const Rodad::MouseMessage& m) {
    Rodad::WindowManager* gui = Rodad::WindowManager::getInstance();
    // Plain pointer moves are passed over without a record line; only the window with the capture
    // follows the pointer.
    if (gui->windowCapture() != &window_) return false;
    window_.routed("drag to " + form(m.position()));
    // The position comes from the pointer and the fixed offset, not from summed steps, so no error
    // builds up. With grab_ at (40, 20) the script's move to (90, 60) puts A at (50, 40), and the
    // one to (130, 70) puts it at (90, 50).
    window_.setPosition(m.position() - grab_);
    return true;
}

bool DragListener::onMouseEnter(const Rodad::MouseMessage& m) {
    window_.routed("enter at " + form(m.position()));
    return false;
}

bool DragListener::onMouseLeave(const Rodad::MouseMessage& m) {
    window_.routed("leave at " + form(m.position()));
    return false;
}

bool TypingListener::onCharacter(uint8_t c) {
    window_.routed(std::string("character '") + static_cast<char>(c) + "'");
    // The character is added as one byte to the text's UTF-8 bytes, which fits the ASCII letters
    // the script sends: "h", then "hi".
    window_.setText(window_.text().bytes() + static_cast<char>(c));
    return true;
}

// Must run before the windows are shown, since they refer to the effects by name. The effects and
// atoms are handed on as plain pointers and this program deletes none of them.
void registerFades() {
    auto* in = new Rodad::FX::Effect("fadeIn");
    in->addAtom(new Rodad::FX::AlphaFadeAtom(0, 250));
    Rodad::FX::EffectRegistry::getInstance()->registerEffect(in);
    auto* out = new Rodad::FX::Effect("fadeOut");
    out->addAtom(new Rodad::FX::AlphaFadeAtom(1, 250));
    Rodad::FX::EffectRegistry::getInstance()->registerEffect(out);
}

}  // namespace

int main() {
    double clock = 0.0;
    Rodad::WindowManager* gui = Rodad::WindowManager::createInstance();
    // The manager reads the time through a reference to this local, so changing clock is all it
    // takes to move time on. The manager is destroyed before clock goes out of scope.
    gui->setClock([&clock] { return clock; });
    // The recording renderer is registered under the XBOX kind first, because createGuiRenderer on
    // the next line asks for that kind.
    Rodad::Renderer::registerKind(Rodad::Renderer::XBOX, [] { return new RecordingRenderer(); });
    Rodad::createGuiRenderer(Rodad::Renderer::XBOX);
    Rodad::FixedMetricTextRenderer::trace = [](const Rodad::FixedMetricTextRenderer::Call& call) {
        std::ostringstream out;
        out << "  text \"" << call.text << "\" in (" << call.area.x() << ", " << call.area.y() << ", "
            << call.area.width() << ", " << call.area.height() << ")" << underEffect();
        note(out.str());
    };
    registerFades();
    gui->setScreenSize(800, 600);

    // Both windows are locals and live until main returns, longer than the manager. That is why
    // removeAllWindows takes them out before the manager is destroyed.
    DemoWindow a("A", Rectangle(Point(10, 10), Point(210, 110)));
    DemoWindow b("B", Rectangle(Point(150, 60), Point(350, 180)));
    typedef std::function<void()> Step;
    // One entry makes one frame. The empty entries let time pass: the four after the first give
    // the fade-in 0.4 s before A is pressed, and the last four do the same for the fade-out.
    const std::vector<std::pair<std::string, Step>> script = {
        {"add and show both",
         [&] {
             gui->addWindow(&a);
             gui->addWindow(&b);
             a.show();
             b.show();
         }},
        {"", [] {}},
        {"", [] {}},
        {"", [] {}},
        {"", [] {}},
        {"press A",
         [&] {
             gui->onMouseMove(50, 30);
             gui->onMouseButtonDown(0, 50, 30);
         }},
        {"drag A over B", [&] { gui->onMouseMove(90, 60); }},
        {"drag A further", [&] { gui->onMouseMove(130, 70); }},
        {"release A", [&] { gui->onMouseButtonUp(0, 130, 70); }},
        {"click B to the front",
         [&] {
             // A stands at (90, 50) after the drag and ends at (290, 150), so this point meets B
             // alone.
             gui->onMouseMove(320, 170);
             gui->onMouseButtonDown(0, 320, 170);
             gui->onMouseButtonUp(0, 320, 170);
         }},
        {"double-click B",
         [&] {
             // This press comes 0.1 s after the last one and (2, 1) pixels beside it, near enough
             // in time and place to be meant as the second half of a double click.
             gui->onMouseButtonDown(0, 322, 171);
             gui->onMouseButtonUp(0, 322, 171);
         }},
        {"type into B",
         [&] {
             gui->onCharacter('h');
             gui->onCharacter('i');
         }},
        {"hide both",
         [&] {
             a.hide();
             b.hide();
         }},
        {"", [] {}},
        {"", [] {}},
        {"", [] {}},
        {"", [] {}},
    };
    for (size_t frame = 0; frame < script.size(); ++frame) {
        // Set before the step runs, so the input and the update of a frame see the same time:
        // frame 5 runs at 1.5 s.
        clock = 1.0 + 0.1 * static_cast<double>(frame);
        std::ostringstream head;
        head << "frame " << frame << " at " << clock << " s" << (script[frame].first.empty() ? "" : ": ")
             << script[frame].first;
        note(head.str());
        script[frame].second();
        // Runs after the step, so the frame is drawn with its input applied, and the state line
        // below shows the result of both.
        gui->update(static_cast<float>(clock));
        std::ostringstream state;
        state << "  z";
        for (DemoWindow* w : {&a, &b}) state << " " << w->name() << "=" << gui->zValue(w);
        state << "; fade";
        for (DemoWindow* w : {&a, &b}) {
            state << " " << w->name() << "=" << w->fadeState() << (w->isVisible() ? " shown" : " hidden")
                  << (w->hasFadeInEffect() ? " fading in" : "") << (w->hasFadeOutEffect() ? " fading out" : "");
        }
        Rodad::Window* active = gui->activeWindow();
        state << "; active " << (active == &a ? "A" : active == &b ? "B" : "none");
        state << "; capture " << (gui->windowCapture() == &a ? "A" : gui->windowCapture() == &b ? "B" : "none");
        note(state.str());
    }
    // The windows leave the manager first, then the renderer goes, then the manager. The trace
    // hook is a static that would outlast the run, so it is cleared as well.
    gui->removeAllWindows();
    Rodad::destroyGuiRenderer();
    Rodad::WindowManager::destroyInstance();
    Rodad::FixedMetricTextRenderer::trace = nullptr;
    for (const std::string& line : lines) std::cout << line << "\n";
    return 0;
}
