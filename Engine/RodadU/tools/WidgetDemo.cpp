// A panel of the toolkit's simple widgets drawn headless on the engine's
// Direct3D 9 device: a vertical box of three rows, the first two by flow and
// the middle one by a horizontal box, holding push buttons, a check box, a
// radio group of check boxes, a multi-text button, progress bars both ways,
// static images from an image package, an animated sprite sheet, static
// texts and a marquee line. A script of pointer input runs for 60 frames of
// 1/30 s. Every frame prints the script step, the signals the widgets sent
// and their states; every tenth frame also prints each GUI renderer call and
// text drawn, and writes the back buffer as frame_NNN.png.
//
//     rodadu_widget_demo [--device gl|reference] [--media DIR] [--out DIR]
#include <d3d9_platform.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/BackBufferPictures.h"
#include "rodadu/AnimatedImage.h"
#include "rodadu/BasicButton.h"
#include "rodadu/CheckBox.h"
#include "rodadu/Image.h"
#include "rodadu/Layouter.h"
#include "rodadu/MultiTextButton.h"
#include "rodadu/Panel.h"
#include "rodadu/ProgressBar.h"
#include "rodadu/StaticWidgets.h"
#include "rodadu/WindowManager.h"
#include "rodadu/core/XMLArchive.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu_fontface/GLTextRenderer.h"
#include "rodadu_fontface/TypeFace.h"
#include "RefreshedText.h"
#include "rodadu_simpleimage/ImageService.h"

using Rodad::GColor;
using Rodad::Core::Point;
using Rodad::Core::Rectangle;
using Rodad::Core::UTF8String;

namespace {

// Plays a fixed script against the GUI toolkit on a clock of its own and gathers what happens as
// text, printed in one go at the end. main starts the device, the engine, the window manager and
// the tracing renderer, builds the widgets, then per frame runs a script step, sets the changing
// values, draws, and notes signals and states. TracingRenderer and TracingText note a call and
// pass it on to the real drawing code; the shared tracing flag limits them to picture frames.
// Signals works out which button a signal came from by comparing button states, so it has to take
// its snapshot before the step runs.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Also the length of the script in main, whose last step sits at index 48, so this must stay above
// 48.
constexpr int kFrames = 60;
constexpr double kStep = 1.0 / 30.0;

// Held back until the end because std::cout is redirected while the widgets live; a line printed
// directly would be lost with the text caught there.
std::vector<std::string> lines;
// True only while a picture frame refreshes its text effects and updates the GUI, so drawing calls
// made at other times leave no trace.
bool tracing = false;

void note(const std::string& line) { lines.push_back(line); }

std::string form(const Point& p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// Written as x, y, width and height, not as two corners.
std::string form(const Rectangle& r) {
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
    return out.str();
}

std::string form(const GColor& c) {
    std::ostringstream out;
    out << "(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
    return out.str();
}

// The indent puts a call beneath the frame's draws heading. Callers build their text before this
// check, so it is built with tracing off too.
void trace(const std::string& call) {
    if (tracing) note("    " + call);
}

// The GUI renderer on the device, writing down what it is asked to draw.
class TracingRenderer : public Rodad::XBoxRenderer {
public:
    // As in the other overrides here, the note comes before the real call, so the trace keeps the
    // order of the calls even if drawing fails midway.
    void drawLine(const Point& a, const Point& b) override {
        trace("line " + form(a) + " " + form(b));
        XBoxRenderer::drawLine(a, b);
    }
    // The colour factor is not written down, so two calls that differ only in it look the same in
    // the trace.
    void drawRectangle(const Point& a, const Point& b, bool filled, const float factor[4]) override {
        trace(std::string("rectangle ") + form(a) + " " + form(b) + (filled ? " filled" : " outline"));
        XBoxRenderer::drawRectangle(a, b, filled, factor);
    }
    void drawGradientRectangle(const Point& a, const Point& b, const GColor& c1, const GColor& c2,
                               bool horizontal) override {
        trace("gradient " + form(a) + " " + form(b) + " " + form(c1) + " " + form(c2) +
              (horizontal ? " horizontal" : " vertical"));
        XBoxRenderer::drawGradientRectangle(a, b, c1, c2, horizontal);
    }
    // Here and in the raised form the two colours are left out of the trace; the gradient above
    // does write them.
    void drawDroppedRectangle(const Point& a, const Point& b, const GColor& c1, const GColor& c2) override {
        trace("dropped " + form(a) + " " + form(b));
        XBoxRenderer::drawDroppedRectangle(a, b, c1, c2);
    }
    void drawRaisedRectangle(const Point& a, const Point& b, const GColor& c1, const GColor& c2) override {
        trace("raised " + form(a) + " " + form(b));
        XBoxRenderer::drawRaisedRectangle(a, b, c1, c2);
    }
    void setColor(const GColor& c) override {
        trace("colour " + form(c));
        XBoxRenderer::setColor(c);
    }
    void drawTriangle(const Point& a, const Point& b, const Point& c, bool filled) override {
        trace("triangle " + form(a) + " " + form(b) + " " + form(c));
        XBoxRenderer::drawTriangle(a, b, c, filled);
    }
    void drawImage(Rodad::Image* image, const Rectangle& area, bool tiled, float u0, float v0, float u1,
                   float v1) override {
        std::ostringstream out;
        // A call without an image is traced as none, and the null pointer is still handed on to
        // the renderer.
        out << "image " << (image ? image->name() : "none") << " " << form(area) << " u " << u0 << " to " << u1 << " v "
            << v0 << " to " << v1;
        trace(out.str());
        XBoxRenderer::drawImage(image, area, tiled, u0, v0, u1, v1);
    }
};

// A text renderer of the font service, writing down each text it draws.
class TracingText : public RefreshedText {
public:
    // The base constructor puts the object in the list that refreshEffects walks, so text
    // renderers made through this class are refreshed each frame without further steps.
    TracingText(const std::string& file, int32_t size) : RefreshedText(file, size) {}
    // Alignment, flags and colour are passed on but not traced.
    void drawText(const UTF8String& text, const Rectangle& area, bool wrap, bool scroll, int32_t hAlign, int32_t vAlign,
                  int32_t flags, const float colour[4]) override {
        trace("text \"" + text.bytes() + "\" in " + form(area) + (wrap ? " wrapped" : "") +
              (scroll ? " scrolling" : ""));
        GLTextRenderer::drawText(text, area, wrap, scroll, hAlign, vAlign, flags, colour);
    }
};

// Writes down the signals of the widgets it is connected to.
class Signals : public Rodad::SlotHolder {
public:
    // names_ and buttons_ grow together, so one index serves both. The button is kept as a plain
    // pointer and must stay alive as long as signals or remember() can still reach it.
    void on(Rodad::BasicButton& button, const std::string& name) {
        names_.push_back(name);
        buttons_.push_back(&button);
        button.clicked_.connect(this, &Signals::clicked);
        button.toggled_.connect(this, &Signals::toggled);
    }
    // The sender is the button whose state moved last; signals carry no sender.
    void clicked() { heard.push_back("clicked " + lastTouched()); }
    // Relies on isOn() being compared with the last remember(), as the signal itself brings only
    // the new value.
    void toggled(bool on) { heard.push_back(std::string(on ? "on " : "off ") + lastToggled(on)); }
    void switched(const UTF8String& text) { heard.push_back("text \"" + text.bytes() + "\""); }
    // Filled by the slots in the order the signals arrive; main writes the entries out and empties
    // the list once per frame.
    std::vector<std::string> heard;

    // Takes the on or off state of the connected buttons as the base for lastToggled. It has to
    // run before a script step; afterwards the change would already be in the snapshot and no
    // button would match.
    void remember() {
        states_.clear();
        for (Rodad::BasicButton* b : buttons_) states_.push_back(b->isOn() ? 1 : 0);
    }

private:
    // Looks at the live states at the moment the signal arrives and takes the first connected
    // button in roll-over, so with two in that state the order of connection decides. With none it
    // gives a question mark.
    std::string lastTouched() const {
        for (size_t i = 0; i < buttons_.size(); ++i) {
            if (buttons_[i]->state() == Rodad::BasicButton::RollOver) return names_[i];
        }
        return "?";
    }
    // Finds the first button that now has the new value and did not have it at the last
    // remember(). If Normal was on then and is off now, lastToggled(false) gives Normal. A button
    // that goes on and off again within one step matches nothing the second time, since it is back
    // at its old value.
    std::string lastToggled(bool on) const {
        for (size_t i = 0; i < buttons_.size(); ++i) {
            // A button without a remembered state counts as off, which also covers a signal that
            // comes before the first remember().
            const bool was = i < states_.size() && states_[i];
            if (buttons_[i]->isOn() == on && was != on) return names_[i];
        }
        return "?";
    }
    std::vector<std::string> names_;
    std::vector<Rodad::BasicButton*> buttons_;
    std::vector<int> states_;
};

const char* stateName(int32_t state) {
    // The position in this table is the state's number, so the order must follow the button
    // states' values; a number outside 0 to 4 gives a question mark.
    static const char* const names[] = {"released", "pressed", "roll-over", "roll-over-on", "disabled"};
    return state >= 0 && state <= 4 ? names[state] : "?";
}

}  // namespace

// Returns 2 for options it does not know, 1 when the device or the GUI renderer does not start,
// and otherwise 0, even if a picture could not be written; that is told only in the printed lines.
int main(int argc, char** argv) {
    std::string media = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media";
    std::string outFolder = "rodadu_widget_demo";
    platform::d3d9::DeviceKind kind = platform::d3d9::DeviceKind::Gl;
    // Options are read as pairs of name and value. A --device value other than gl or reference
    // fits no branch and ends in the usage message, like an unknown option.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--device" && (value == "gl" || value == "reference")) {
            kind = value == "gl" ? platform::d3d9::DeviceKind::Gl : platform::d3d9::DeviceKind::Reference;
        } else if (option == "--media") {
            media = value;
        } else if (option == "--out") {
            outFolder = value;
        } else {
            std::fprintf(stderr, "usage: rodadu_widget_demo [--device gl|reference] [--media DIR] [--out DIR]\n");
            return 2;
        }
    }
    std::error_code made;
    // The form with an error code does not throw when the folder cannot be made, so the run goes
    // on.
    std::filesystem::create_directories(outFolder, made);
    platform::d3d9::setDeviceKind(kind);

    IOEngine io;
    // Points to a local object, so it is cleared again before main returns.
    IOEngine::instance_ = &io;
    ref_ptr<IODirectInterface> plain = new DefaultIOInterface(&io, 3);
    io.addInterfaceMapping(IOInterfaceMappingDesc("media:/", media + "/", plain, '/'));
    io.setFallbackMapping(IOInterfaceMappingDesc("", "", plain, '/'));
    auto* engine = new RendererXBox();
    // Starting is not enough: the device must also be of the kind asked for, or the pictures would
    // come from another device than the option named.
    if (!engine->initialize(kWidth, kHeight, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                            false, false) ||
        platform::d3d9::deviceKind(engine->getDevice()) != kind) {
        std::fprintf(stderr, "rodadu_widget_demo: the device did not start: %s\n",
                     platform::d3d9::glStartFailure().c_str());
        return 1;
    }
    // Borrowed from the engine, which outlives its last use in the frame loop; it is not released
    // here.
    IDirect3DDevice9Ex* device = engine->getDevice();

    double clock = 1.0;
    Rodad::WindowManager* gui = Rodad::WindowManager::createInstance();
    // The window manager reads the local clock by reference, so time moves only when the frame
    // loop sets it, and clock has to live until destroyInstance.
    gui->setClock([&clock] { return clock; });
    gui->setScreenSize(kWidth, kHeight);
    // Registered before the renderer is created, so that createGuiRenderer makes the tracing one
    // for this kind.
    Rodad::Renderer::registerKind(Rodad::Renderer::XBOX, [] { return new TracingRenderer(); });
    if (!Rodad::createGuiRenderer(Rodad::Renderer::XBOX)) return 1;
    // Look files name fonts under the GUI's media folder: here, the given one.
    const std::string guiMedia = Rodad::kGuiMediaFolder;
    // Swaps the GUI's media prefix for the folder given by --media: with /m as that folder, the
    // prefix followed by fonts/a.ttf becomes /m/fonts/a.ttf, and a path without the prefix stays
    // as it is. It holds media and guiMedia by reference and is therefore taken out before main
    // ends. It is set ahead of initialize, which is given the default font.
    Rodad::setTextRendererMaker([&](const std::string& file, int32_t size) -> Rodad::TextRenderer* {
        const std::string path =
            file.compare(0, guiMedia.size(), guiMedia) == 0 ? media + "/" + file.substr(guiMedia.size()) : file;
        return new TracingText(path, size);
    });
    // The default look's texts come from the default font.
    gui->initialize("fonts/DejaVuSans.ttf", nullptr, nullptr, nullptr);
    // A missing package loads nothing and gives 0, so the note below is where its absence can be
    // seen.
    const size_t icons = Rodad::loadImagePackage(media + "/gui/panel_icons.pak");
    const size_t sheets = Rodad::loadImagePackage(media + "/gui/spinner.pak");
    note("images: " + std::to_string(icons) + " from panel_icons.pak, " + std::to_string(sheets) + " from spinner.pak");
    const std::string looks = media + "/gui/widget_demo/";

    std::ostringstream banners;
    // From here on, whatever the libraries print to std::cout lands in banners, which keeps it out
    // of the demo's own output. The old buffer must be put back before banners is destroyed.
    std::streambuf* standardOut = std::cout.rdbuf(banners.rdbuf());
    {
        // The widgets are locals of this block, with parents declared before their children, so
        // the children are destroyed first and the whole tree is gone before the window manager
        // and the renderer are.
        Rodad::Panel root(Rectangle::fromPositionAndSize(10, 10, 620, 460), nullptr, UTF8String("root"));
        root.loadDescription(looks + "root_panel.xml", "rootPanel");
        root.setLayouter(new Rodad::BoxLayouter(Rodad::BoxLayouter::Vertical, 8.0f, true));
        Rodad::Panel buttons(Rectangle::fromPositionAndSize(0, 0, 600, 90), &root, UTF8String());
        Rodad::Panel bars(Rectangle::fromPositionAndSize(0, 0, 600, 150), &root, UTF8String());
        bars.setLayouter(new Rodad::BoxLayouter(Rodad::BoxLayouter::Horizontal, 12.0f, true));
        Rodad::Panel texts(Rectangle::fromPositionAndSize(0, 0, 600, 180), &root, UTF8String());
        for (Rodad::Panel* row : {&buttons, &bars, &texts}) row->loadDescription(looks + "row_panel.xml", "rowPanel");

        Rodad::Button start(&buttons, UTF8String("Start"));
        Rodad::Button options(&buttons, UTF8String("Options"));
        Rodad::Button quit(&buttons, UTF8String("Quit"));
        Rodad::CheckBox sound(&buttons, UTF8String("Sound"));
        // Declared before its three check boxes, which get its address, so it outlives them.
        Rodad::BasicButtonGroup level;
        Rodad::CheckBox easy(&buttons, UTF8String("Easy"), &level);
        Rodad::CheckBox normal(&buttons, UTF8String("Normal"), &level);
        Rodad::CheckBox hard(&buttons, UTF8String("Hard"), &level);
        Rodad::MultiTextButton mode(&buttons, UTF8String("Race"));
        mode.addText(UTF8String("Stunt"));
        mode.addText(UTF8String("Explore"));
        // Done before the signals are connected, so Normal starts out on without a signal in the
        // first frame's notes.
        normal.check();
        for (Rodad::Button* b : {&start, &options, &quit}) b->loadDescription(looks + "button.xml", "button");
        for (Rodad::CheckBox* b : {&sound, &easy, &normal, &hard})
            b->loadDescription(looks + "check_box.xml", "checkBox");
        // The list names its element type because the widgets are of different classes, from which
        // a bare braced list could not deduce one.
        for (Rodad::Window* w :
             std::vector<Rodad::Window*>{&start, &options, &quit, &sound, &easy, &normal, &hard, &mode}) {
            buttons.addChild(w);
        }

        Rodad::ProgressBar across(&bars, Rectangle::fromPositionAndSize(0, 0, 200, 24), Rodad::ProgressBar::HORIZONTAL);
        Rodad::ProgressBar up(&bars, Rectangle::fromPositionAndSize(0, 0, 24, 120), Rodad::ProgressBar::VERTICAL);
        Rodad::StaticImage ok(&bars), cancel(&bars);
        ok.setImage("icon_ok.png", Rodad::BitmapDesc::STRETCHED, 0, 32, 0, 32);
        cancel.setImage("icon_cancel.png", Rodad::BitmapDesc::STRETCHED, 0, 32, 0, 32);
        ok.setSize(Point(32, 32));
        cancel.setSize(Point(48, 48));
        Rodad::AnimatedImage spinner(&bars);
        spinner.setAnimation("spinner_sheet.png", true, 500, 10.0f, 8, 64.0f, 64.0f, false, 0);
        spinner.setSize(Point(64, 64));
        for (Rodad::Window* w : std::vector<Rodad::Window*>{&across, &up, &ok, &cancel, &spinner}) bars.addChild(w);

        Rodad::StaticText wrapped(&texts,
                                  UTF8String("Static texts wrap at blanks when a line does not fit the label."));
        wrapped.setSize(Point(360, 80));
        Rodad::StaticText score(&texts, UTF8String("Score: 0"));
        Rodad::StaticText marquee(
            &texts, UTF8String("+++ The marquee runs its text through the box when the text does not fit it +++"));
        marquee.loadDescription(looks + "marquee.xml", "marquee");
        marquee.setSize(Point(560, 30));
        for (Rodad::Window* w : std::vector<Rodad::Window*>{&wrapped, &score, &marquee}) texts.addChild(w);

        for (Rodad::Panel* row : {&buttons, &bars, &texts}) root.addChild(row);
        // From the outside in: the root places the rows first, then each row arranges the widgets
        // in the place it was given.
        root.arrange();
        for (Rodad::Panel* row : {&buttons, &bars, &texts}) row->arrange();

        // Declared after the widgets and so destroyed before them, while the buttons it points to
        // still exist.
        Signals signals;
        const std::vector<std::pair<Rodad::BasicButton*, std::string>> named = {
            {&start, "Start"}, {&options, "Options"}, {&quit, "Quit"}, {&sound, "Sound"},
            {&easy, "Easy"},   {&normal, "Normal"},   {&hard, "Hard"}, {&mode, "Mode"}};
        for (const auto& n : named) signals.on(*n.first, n.second);
        mode.textSwitched_.connect(&signals, &Signals::switched);

        // Read from the widget's rectangle when a step runs, so the script follows the layout and
        // needs no fixed positions for its widgets.
        auto centre = [](const Rodad::Window& w) { return w.rectangle().center(); };
        auto moveTo = [&](const Rodad::Window& w) {
            const Point c = centre(w);
            gui->onMouseMove(static_cast<int>(c.x()), static_cast<int>(c.y()));
        };
        auto press = [&](int button, const Rodad::Window& w) {
            const Point c = centre(w);
            // The pointer is moved onto the widget first, so the GUI has seen it arrive there
            // before the button goes down.
            moveTo(w);
            gui->onMouseButtonDown(button, static_cast<int>(c.x()), static_cast<int>(c.y()));
        };
        // Does not move the pointer itself; the steps use it after a press on the same widget.
        auto release = [&](int button, const Rodad::Window& w) {
            const Point c = centre(w);
            gui->onMouseButtonUp(button, static_cast<int>(c.x()), static_cast<int>(c.y()));
        };
        // Both halves happen within one step, with no GUI update between them, unlike the press
        // and release of Start, which are 3 frames or 0.1 s apart.
        auto click = [&](int button, const Rodad::Window& w) {
            press(button, w);
            release(button, w);
        };
        typedef std::function<void()> Step;
        // Frames without a step of their own keep an empty name and a function that does nothing,
        // so the loop can call each one without a check.
        std::vector<std::pair<std::string, Step>> script(kFrames, {std::string(), [] {}});
        script[0] = {"show the panel", [&] {
                         gui->addWindow(&root);
                         root.show();
                     }};
        script[3] = {"hover Start", [&] { moveTo(start); }};
        script[6] = {"press Start", [&] { press(0, start); }};
        script[9] = {"release Start", [&] { release(0, start); }};
        script[12] = {"click Sound", [&] { click(0, sound); }};
        script[16] = {"click Hard", [&] { click(0, hard); }};
        // Together with the steps before and after it this walks the radio group: from Normal to
        // Hard, to Easy, and then onto the box that was clicked last.
        script[20] = {"click Easy", [&] { click(0, easy); }};
        script[24] = {"click Easy again", [&] { click(0, easy); }};
        script[28] = {"click Mode", [&] { click(0, mode); }};
        script[32] = {"right-click Mode", [&] { click(2, mode); }};
        script[36] = {"press Options", [&] { press(0, options); }};
        // The point is off the button but still within the root panel as built, which spans 10 to
        // 630 across and 10 to 470 down. The capture state in the notes shows who holds the
        // pointer meanwhile.
        script[38] = {"leave Options held", [&] { gui->onMouseMove(600, 460); }};
        script[40] = {"release outside", [&] { gui->onMouseButtonUp(0, 600, 460); }};
        script[44] = {"disable Quit", [&] { quit.setEnabled(false); }};
        script[48] = {"hover Hard", [&] { moveTo(hard); }};

        for (int frame = 0; frame < kFrames; ++frame) {
            // Worked out from the frame number and not summed up, so no rounding error builds up;
            // frame 30 is at 2.0 s.
            clock = 1.0 + kStep * frame;
            // Holds for frames 0, 10, 20, 30, 40 and 50, so six pictures are made.
            const bool picture = frame % 10 == 0;
            std::ostringstream head;
            head << "frame " << frame << (script[frame].first.empty() ? "" : ": ") << script[frame].first;
            note(head.str());
            // Must stay ahead of the step, whose toggles are recognised by comparing with this
            // snapshot.
            signals.remember();
            script[frame].second();
            // Reaches 100 at frame 40 and 147.5 at frame 59, so the late frames hand the bars
            // values above 100; the notes print what the bar reports back.
            const float progress = 2.5f * static_cast<float>(frame);
            across.setProgress(progress);
            up.setProgress(progress);
            score.setText(UTF8String("Score: " + std::to_string(frame * 10)));
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
            device->BeginScene();
            tracing = picture;
            if (picture) note("  draws:");
            // Empties the caught output each frame, so it does not pile up over the run.
            banners.str(std::string());
            const size_t fetchesBefore = gui->propertySchemeFetches();
            // Before the update, so that the texts drawn in it already use the effect taken for
            // this frame.
            RefreshedText::refreshEffects();
            gui->update(static_cast<float>(clock));
            tracing = false;
            device->EndScene();
            // The counter runs on over the whole run; the difference gives the look fetches of
            // this frame's update alone.
            const size_t fetched = gui->propertySchemeFetches() - fetchesBefore;
            // Covers signals from the script step as well as any sent during the update, since the
            // list was last emptied in the frame before.
            for (const std::string& s : signals.heard) note("  signal " + s);
            signals.heard.clear();
            std::ostringstream state;
            state << "  states:";
            for (const auto& n : named) {
                state << " " << n.second << "=" << stateName(n.first->state()) << (n.first->isOn() ? "/on" : "");
            }
            note(state.str());
            std::ostringstream more;
            more << "  mode \"" << mode.text().bytes() << "\"; progress " << across.progress() << "; spinner frame "
                 << spinner.currentFrame() << "; default looks fetched " << fetched << " times; capture "
                 << (gui->windowCapture() ? "held" : "none");
            note(more.str());
            if (picture) {
                char name[32];
                std::snprintf(name, sizeof name, "frame_%03d.png", frame);
                // Read back once the scene has ended, so the frame's drawing is complete. An empty
                // result skips the writing and is noted as not written.
                const std::vector<uint32_t> pixels = backBufferPixels(device, kWidth, kHeight);
                const bool written =
                    !pixels.empty() && writePixelsPng(std::filesystem::path(outFolder) / name, pixels, kWidth, kHeight);
                note(std::string("  picture ") + name + (written ? "" : " NOT WRITTEN"));
            }
        }
        // The window manager was given the address of root, so it has to let go of it before the
        // block ends and root is destroyed.
        gui->removeAllWindows();
    }
    // Needed before the lines are printed at the end, which would otherwise go into banners as
    // well.
    std::cout.rdbuf(standardOut);
    Rodad::Font::TypeFace::clearImportantGlyphs();
    // The widgets are already gone here. Manager and images go while the GUI renderer still
    // exists, and the engine with its device comes after all of them.
    Rodad::WindowManager::destroyInstance();
    Rodad::unloadAllImages();
    Rodad::clearSimpleImages();
    Rodad::Core::clearXmlDocumentCache();
    Rodad::destroyGuiRenderer();
    // Drops the function that refers to main's local strings, so it cannot be called once they are
    // gone.
    Rodad::setTextRendererMaker(nullptr);
    delete engine;
    IOEngine::instance_ = nullptr;
    for (const std::string& line : lines) std::cout << line << "\n";
    return 0;
}
