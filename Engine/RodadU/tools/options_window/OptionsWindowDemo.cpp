// The options window on the engine's Direct3D 9 device at the game's 1280 x
// 720: a frame window "Options" whose client is a grid of labels and widgets
// (a volume slider, a list box of levels with its scroll bar, a multi-list of
// players, a combo box of quality presets, an edit field for the name and a
// spin box for laps), laid out from the options layout and drawn with the
// game's look files and font. A script of pointer moves, presses and keys
// runs for 150 frames of 1/30 s; every input goes through the toolkit's input
// handler as engine input events. Every frame prints the script step, the
// signals the widgets sent and their values; every tenth frame also writes
// the back buffer as frame_NNN.png. At the end the property scheme is saved
// as scheme.xml.
//
// Headless, the script's events are handed to the input handler directly.
// With --window the program opens its window (on a display) and the same
// script goes in as SDL2 events through the window's pump, DirectInput and
// the engine's input engine; the record must not differ. The last frame's
// window is kept as screenshot.png by ImageMagick's import.
//
//     rodadu_options_demo [--window] [--media DIR] [--out DIR]
#include <SDL2/SDL.h>
#include <d3d9_gl.h>
#include <d3d9_platform.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Input/InputEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/BackBufferPictures.h"
#include "rodadu/ComboBox.h"
#include "rodadu/EditField.h"
#include "rodadu/FrameWindow.h"
#include "rodadu/GridLayouter.h"
#include "rodadu/ListWindow.h"
#include "rodadu/MultiList.h"
#include "rodadu/Panel.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/ScrollBar.h"
#include "rodadu/Slider.h"
#include "rodadu/SpinBox.h"
#include "rodadu/StaticWidgets.h"
#include "rodadu/WindowManager.h"
#include "rodadu/core/XMLArchive.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "../RefreshedText.h"
#include "rodadu_fontface/GLTextRenderer.h"
#include "rodadu_fontface/TypeFace.h"
#include "rodadu_input/GuiInputHandler.h"
#include "win32/window_display.h"

using Rodad::Core::Point;
using Rodad::Core::Rectangle;
using Rodad::Core::UTF8String;

namespace {

// The device, the GUI's screen size and the back buffer pictures all use this one size; pointer
// positions in the script are pixels of it.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The script has one slot per frame and its steps are stored without a range check, so kStart plus
// a step's offset must stay below this. The last step, at offset 104, falls on frame 124.
constexpr int kFrames = 150;
// The window takes its first half second to fade in; the script starts after it.
constexpr int kStart = 20;
constexpr double kStep = 1.0 / 30.0;

// Engine key codes of the keys the script presses.
constexpr int32_t kShift = 304;
constexpr int32_t kCtrl = 306;
constexpr int32_t kBackspace = 8;
constexpr int32_t kEnd = 279;

// One row of the grid: its label and height (0 shares what the others leave).
struct RowLayout {
    std::string label;
    float height = 0.0f;
    // The archive is a template parameter, so the fields are named in one place. The strings are
    // the names looked up in the layout file and must change together with it.
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("label", label);
        ar.value("height", height);
    }
};

// The options layout file: the frame's title and place, the label column's
// width, the grid's border and the cells' padding, and the six rows.
class OptionsLayout : public Rodad::RenderDesc {
public:
    // The layout is a local of main and not on the heap, so there is nothing to free here. The
    // class carries values and draws nothing.
    void release() override {}
    void draw(const Rectangle&) override {}
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("title", title);
        ar.value("left", left);
        ar.value("top", top);
        ar.value("width", width);
        ar.value("height", height);
        ar.value("labelWidth", labelWidth);
        ar.value("border", border);
        ar.value("padding", padding);
        // The index ties a named row to its widget: main's widgets array and its labels follow the
        // same order, so a row moved here must be moved there too.
        ar.value("volume", rows[0]);
        ar.value("levels", rows[1]);
        ar.value("players", rows[2]);
        ar.value("quality", rows[3]);
        ar.value("name", rows[4]);
        ar.value("laps", rows[5]);
    }
    std::string title;
    float left = 0, top = 0, width = 0, height = 0, labelWidth = 0, border = 0, padding = 0;
    RowLayout rows[6];
};

// Built before main starts, so the type is known under this name by the time loadLook reads the
// layout file.
Rodad::Core::XMLRegistration<OptionsLayout> layoutRegistration("OptionsLayout");

std::vector<std::string> lines;
void note(const std::string& line) { lines.push_back(line); }

// The modifiers as the input events that passed tell them.
bool shiftHeld = false;
bool ctrlHeld = false;
// Plain functions handed to the window manager, which is why the flags they read are globals. Alt
// is never tracked, so its answer is always false.
bool shiftPressed() { return shiftHeld; }
bool ctrlPressed() { return ctrlHeld; }
bool altPressed() { return false; }

// Every event for the toolkit passes here, headless or from the window.
class Forwarder : public SDLEventHandler {
public:
    // Both feeds end here, which keeps the two kinds of run comparable. The modifier flags change
    // before the key is dispatched, so a query made while the handler works on the event already
    // sees the new state.
    void onInputEvent(const InputEvent* event) override {
        switch (event->type) {
        case INPUT_EVENT_MOUSE_MOVE:
        case INPUT_EVENT_MOUSE_DOWN:
        case INPUT_EVENT_MOUSE_UP: handler.dispatchMouseEvent(event); break;
        case INPUT_EVENT_KEY_DOWN:
        case INPUT_EVENT_KEY_UP: {
            const bool down = event->type == INPUT_EVENT_KEY_DOWN;
            const int32_t code = event->key.key.key_code;
            // Two neighbouring codes count as the same modifier: 304 and 303 for Shift, 306 and
            // 305 for Ctrl.
            if (code == kShift || code == kShift - 1) shiftHeld = down;
            if (code == kCtrl || code == kCtrl - 1) ctrlHeld = down;
            handler.dispatchKeyEvent(event);
            break;
        }
        default: break;
        }
    }
    Rodad::GuiInputHandler handler;
};

// One input of the script, in window coordinates.
struct Input {
    // Move uses x and y; the other kinds leave them at 0 and use key. A press therefore carries no
    // place of its own, and the feeds put it where the last Move went.
    enum Kind { Move, Press, Release, KeyDown, KeyUp } kind;
    int x = 0, y = 0;
    int32_t key = 0;  // engine key code, or the mouse button (1 left)
};

// The character the keyboard layout gives for a key press, as the platform's
// keyboard reports it: letters shifted or controlled, Backspace and Return.
uint16_t characterOf(int32_t key) {
    if (key >= 'a' && key <= 'z') {
        // Ctrl is tested first and wins over Shift. With Ctrl held, 'v' gives 118 - 97 + 1 = 22,
        // the control character; with Shift held, 'k' gives 107 - 97 + 65 = 75, which is 'K'.
        if (ctrlHeld) return static_cast<uint16_t>(key - 'a' + 1);
        return static_cast<uint16_t>(shiftHeld ? key - 'a' + 'A' : key);
    }
    if (key == kBackspace || key == 13) return static_cast<uint16_t>(key);
    // Keys without a character, such as the modifiers themselves, report 0.
    return 0;
}

// Headless: the input events the engine would make of the script.
class DirectFeed {
public:
    explicit DirectFeed(Forwarder& to) : to_(to) {}
    void send(const Input& in) {
        // Cleared first, so the fields a case does not set are zero.
        InputEvent e{};
        switch (in.kind) {
        case Input::Move:
            e.motion.type = INPUT_EVENT_MOUSE_MOVE;
            e.motion.x = static_cast<uint16_t>(in.x);
            e.motion.y = static_cast<uint16_t>(in.y);
            x_ = in.x;
            y_ = in.y;
            break;
        case Input::Press:
        case Input::Release:
            e.button.type = in.kind == Input::Press ? INPUT_EVENT_MOUSE_DOWN : INPUT_EVENT_MOUSE_UP;
            e.button.button = static_cast<uint8_t>(in.key);
            // The place of the last move. Before any move it is (0, 0), so a script step that
            // presses needs a move ahead of it.
            e.button.x = static_cast<uint16_t>(x_);
            e.button.y = static_cast<uint16_t>(y_);
            break;
        case Input::KeyDown:
        case Input::KeyUp:
            e.key.type = in.kind == Input::KeyDown ? INPUT_EVENT_KEY_DOWN : INPUT_EVENT_KEY_UP;
            e.key.key.key_code = in.key;
            // The character is worked out from the modifiers as earlier events left them, since
            // the forwarder updates its flags only when this event reaches it. Shift must thus be
            // sent before the letter it changes. A release carries no character.
            e.key.key.character = in.kind == Input::KeyDown ? characterOf(in.key) : 0;
            break;
        }
        to_.onInputEvent(&e);
    }

private:
    Forwarder& to_;
    int x_ = 0, y_ = 0;
};

// SDL numbers the letter scancodes in a row from A, so 'k' becomes SDL_SCANCODE_A + 10. A key not
// covered here gives SDL_SCANCODE_UNKNOWN, so a new key in the script needs its own case.
SDL_Scancode scancodeOf(int32_t key) {
    switch (key) {
    case kShift: return SDL_SCANCODE_LSHIFT;
    case kCtrl: return SDL_SCANCODE_LCTRL;
    case kBackspace: return SDL_SCANCODE_BACKSPACE;
    case kEnd: return SDL_SCANCODE_END;
    default: break;
    }
    if (key >= 'a' && key <= 'z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - 'a'));
    return SDL_SCANCODE_UNKNOWN;
}

// In a window: the script as SDL2 events for the window's pump.
class WindowFeed {
public:
    // The window is null in a headless run, where main still builds this object but does not call
    // send.
    explicit WindowFeed(SDL_Window* window) : window_(window) {}
    bool send(const Input& in) {
        SDL_Event e{};
        const Uint32 id = SDL_GetWindowID(window_);
        switch (in.kind) {
        case Input::Move:
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = id;
            e.motion.x = in.x;
            e.motion.y = in.y;
            // The step from the last position is sent along with the position itself, because a
            // mouse device reports movement and not a place.
            e.motion.xrel = in.x - x_;
            e.motion.yrel = in.y - y_;
            // A move must move the device, or it reports nothing.
            if (e.motion.xrel == 0 && e.motion.yrel == 0) e.motion.xrel = 1;
            x_ = in.x;
            y_ = in.y;
            break;
        case Input::Press:
        case Input::Release:
            e.type = in.kind == Input::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = id;
            e.button.button = static_cast<Uint8>(in.key == 1 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT);
            e.button.state = in.kind == Input::Press ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x_;
            e.button.y = y_;
            break;
        case Input::KeyDown:
        case Input::KeyUp:
            e.type = in.kind == Input::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = id;
            e.key.state = in.kind == Input::KeyDown ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = scancodeOf(in.key);
            // The key symbol is looked up from the scancode through SDL's current keyboard layout.
            e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
            break;
        }
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on error, so a filtered event counts as not sent too.
        return SDL_PushEvent(&e) == 1;
    }

private:
    SDL_Window* window_;
    int x_ = 0, y_ = 0;
};

// Writes down the widgets' signals in the order they come.
class Signals : public Rodad::SlotHolder {
public:
    void volume(int32_t v) { heard.push_back("volume " + std::to_string(v)); }
    void volumeMoved(int32_t v) { heard.push_back("volume dragged to " + std::to_string(v)); }
    void scrolled(int32_t v) { heard.push_back("levels scrolled to " + std::to_string(v)); }
    void level(int32_t i) { heard.push_back("level " + std::to_string(i)); }
    void player(int32_t i) { heard.push_back("player row " + std::to_string(i)); }
    void quality(const UTF8String& s) { heard.push_back("quality \"" + s.bytes() + "\""); }
    void qualityOpened() { heard.push_back("quality list opened"); }
    void qualityClosed() { heard.push_back("quality list closed"); }
    void name(const UTF8String& s) { heard.push_back("name edited \"" + s.bytes() + "\""); }
    void laps(int32_t v) { heard.push_back("laps " + std::to_string(v)); }
    std::vector<std::string> heard;
};

// Font names in the look files stand for the game's GUI font.
std::string fontPath(const std::string& media, const std::string& file) {
    const std::string guiMedia = Rodad::kGuiMediaFolder;
    const std::string name = file.compare(0, guiMedia.size(), guiMedia) == 0 ? file.substr(guiMedia.size()) : file;
    if (name == "fonts/gui.ttf") return media + "/skin/data/arial.ttf";
    return media + "/" + name;
}

}  // namespace

int main(int argc, char** argv) {
    std::string media = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media";
    std::string outFolder = "rodadu_options_demo";
    bool windowed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--window") {
            windowed = true;
        } else if (option == "--media" && i + 1 < argc) {
            // Taken only when another argument follows; a trailing "--media" falls through to the
            // usage line and exit code 2.
            media = argv[++i];
        } else if (option == "--out" && i + 1 < argc) {
            outFolder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: rodadu_options_demo [--window] [--media DIR] [--out DIR]\n");
            return 2;
        }
    }
    std::error_code made;
    // The error_code form does not throw. A folder that could not be made shows later, when a
    // picture in it cannot be written and the exit status becomes 1.
    std::filesystem::create_directories(outFolder, made);
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
    // Both the device kind and this variable are set before initialize, which creates the device
    // and its window.
    if (windowed) setenv("PLATFORM_WINDOW_VISIBLE", "1", 1);

    IOEngine io;
    // The engine object is a local of main reached through a static pointer, so the pointer is
    // cleared again at the end of the run.
    IOEngine::instance_ = &io;
    ref_ptr<IODirectInterface> plain = new DefaultIOInterface(&io, 3);
    // Names that begin with "media:/" are read from the media folder; the fallback below takes
    // other paths as they are, such as the full paths built from gm.
    io.addInterfaceMapping(IOInterfaceMappingDesc("media:/", media + "/", plain, '/'));
    io.setFallbackMapping(IOInterfaceMappingDesc("", "", plain, '/'));
    auto* engine = new RendererXBox();
    // The order of the tests matters: the device is asked for only after initialize succeeded. A
    // device of another kind, or one that does not present to a window when one was asked for,
    // ends the run as well.
    if (!engine->initialize(kWidth, kHeight, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                            false, false) ||
        platform::d3d9::deviceKind(engine->getDevice()) != platform::d3d9::DeviceKind::Gl ||
        (windowed && !platform::d3d9::presentsToWindow(engine->getDevice()))) {
        std::fprintf(stderr, "rodadu_options_demo: the device did not start%s: %s\n", windowed ? " in a window" : "",
                     platform::d3d9::glStartFailure().c_str());
        delete engine;
        return 1;
    }
    IDirect3DDevice9Ex* device = engine->getDevice();

    Forwarder forwarder;
    forwarder.handler.enable();
    DirectFeed direct(forwarder);
    // Both stay null in a headless run; deleting the null input engine at the end does nothing.
    InputEngine* input = nullptr;
    SDL_Window* sdlWindow = nullptr;
    if (windowed) {
        sdlWindow = static_cast<SDL_Window*>(platform::sdlWindowOf(engine->getWindowHandle()));
        if (!sdlWindow) {
            std::fprintf(stderr, "rodadu_options_demo: the window has no SDL2 window\n");
            delete engine;
            return 1;
        }
        input = new InputEngine();
        input->Initialize(engine->getWindowHandle());
        input->addEventHandler(&forwarder);
        // No window manager on a bare X server gives the window the focus.
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.windowID = SDL_GetWindowID(sdlWindow);
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&focus);
        // Pumped at once, so the focus event is dealt with before the script's first frame instead
        // of among its input.
        engine->pumpMessages();
    }
    WindowFeed sdlFeed(sdlWindow);

    double clock = 1.0;
    Rodad::WindowManager* gui = Rodad::WindowManager::createInstance();
    gui->setClock([&clock] { return clock; });
    gui->setScreenSize(kWidth, kHeight);
    Rodad::Renderer::registerKind(Rodad::Renderer::XBOX, [] { return new Rodad::XBoxRenderer(); });
    // Kept and tested further down, not here, so that a failure goes through the same teardown as
    // a full run.
    const bool drawing = Rodad::createGuiRenderer(Rodad::Renderer::XBOX);
    // The maker refers to media in main by reference, so it is taken out again before main
    // returns.
    Rodad::setTextRendererMaker([&](const std::string& file, int32_t size) -> Rodad::TextRenderer* {
        return new RefreshedText(fontPath(media, file), size);
    });
    // The three functions have the same type, so the compiler would not notice a swap: the order
    // is Shift, Alt, Ctrl.
    gui->initialize("fonts/gui.ttf", shiftPressed, altPressed, ctrlPressed);
    const std::string gm = media + "/gui/";

    OptionsLayout layout;
    int status = 0;
    if (!drawing) {
        std::fprintf(stderr, "rodadu_options_demo: the GUI renderer did not start\n");
        status = 1;
    } else if (!Rodad::loadLook(gm + "options/layout.xml", "optionsLayout", layout)) {
        std::fprintf(stderr, "rodadu_options_demo: the options layout did not read\n");
        status = 1;
    } else {
        note("layout \"" + layout.title + "\"");
        // The windows from here on are locals of this block. They are destroyed at its end in
        // reverse order, children before the client and the client before the frame, while the
        // window manager still exists.
        Rodad::FrameWindow frame(Rectangle::fromPositionAndSize(layout.left, layout.top, layout.width, layout.height),
                                 nullptr, UTF8String(layout.title));
        frame.loadDescription(gm + "frame_window_look.xml", "frameWindow");
        // The client's rectangle is asked for after the frame's look is loaded, so whatever room
        // the look takes is already counted.
        Rodad::Panel client(frame.clientRectangle(), &frame, UTF8String());
        client.loadDescription(gm + "options/client_panel.xml", "clientPanel");

        // Held by pointer because the client and the grid keep the labels' addresses; the labels
        // stay where they are when the vector grows.
        std::vector<std::unique_ptr<Rodad::StaticText>> labels;
        for (const RowLayout& row : layout.rows) {
            labels.push_back(std::make_unique<Rodad::StaticText>(&client, UTF8String(row.label)));
            labels.back()->loadDescription(gm + "options/label.xml", "label");
        }
        // The sizes given to the widgets here are provisional; the grid places them when the
        // client is arranged.
        Rodad::Slider volume(&client, Rodad::Slider::HORIZONTAL, Rectangle::fromPositionAndSize(0, 0, 200, 30),
                             Rodad::Slider::TICKS_BOTH, 10);
        volume.loadDescription(gm + "slider_look.xml", "slider");
        // The range comes before the value, so that 80 is judged against 0 to 100 and not against
        // a range set earlier.
        volume.setMinimum(0).setMaximum(100).setValue(80);
        volume.setPageSize(10);

        Rodad::ListBox levels(&client, Rectangle::fromPositionAndSize(0, 0, 200, 100));
        levels.loadDescription(gm + "list_box_look.xml", "listBox");
        levels.scrollBar()->loadDescription(gm + "scroll_bar_look.xml", "scrollBar");
        const char* const levelNames[] = {"Harbour Yard", "Quarry Loop", "Salt Flats",  "Old Town",   "Dam Run",
                                          "Pine Ridge",   "Dockside",    "Rail Depot",  "Sand Pit",   "Canal Dash",
                                          "Steel Mill",   "High Pass",   "Night Docks", "Ferry Ramp", "Ring Road",
                                          "Foundry",      "Ice Lake",    "Dust Bowl",   "Crater",     "Last Lap"};
        for (const char* n : levelNames) levels.addString(UTF8String(n));

        Rodad::MultiListControl players(&client, Rectangle::fromPositionAndSize(0, 0, 300, 120), 3);
        players.loadDescription(gm + "multi_list_look.xml", "multiList");
        const char* const playerRows[][4] = {{"Kestrel", "Host", "Ready", "Wasp GT"},
                                             {"Ada", "Guest", "Ready", "Hornet"},
                                             {"Bruno", "AI", "Ready", "Bison 4x4"},
                                             {"Cleo", "AI", "Waiting", "Wasp GT"}};
        for (const auto& p : playerRows) {
            // Both lists have three texts, one for each column of the control. The fourth string
            // goes into the second list's first place and its other two stay empty.
            players.addRow({UTF8String(p[0]), UTF8String(p[1]), UTF8String(p[2])},
                           {UTF8String(p[3]), UTF8String(), UTF8String()});
        }

        Rodad::ComboBox quality(&client, Rectangle::fromPositionAndSize(0, 0, 200, 24));
        quality.loadDescription(gm + "combo_box_look.xml", "comboBox");
        quality.list()->loadDescription(gm + "list_box_look.xml", "listBox");
        for (const char* q : {"Low", "Medium", "High", "Ultra"}) quality.addString(UTF8String(q));
        quality.selectIndex(1);

        Rodad::EditField name(&client, UTF8String());
        name.loadDescription(gm + "edit_field_look.xml", "editField");
        // The script types the 7 letters of "Kestrel" and then pastes 8 characters. Together they
        // would make 15, so the paste is a trial of this limit and of the input mode.
        name.setMaxLength(12);
        name.setInputMode(Rodad::EditField::Identifier);

        Rodad::SpinBox laps(&client, 3);
        laps.loadDescription(gm + "spin_box_look.xml", "spinBox");
        laps.setMinimum(1).setMaximum(20).setValue(3);

        // The labels fixed at the left, each widget across the rest of its row.
        Rodad::Window* const widgets[] = {&volume, &levels, &players, &quality, &name, &laps};
        for (size_t r = 0; r < 6; ++r) {
            client.addChild(labels[r].get());
            client.addChild(widgets[r]);
        }
        // The layouter goes to the client as a plain pointer and is not deleted here. It is read
        // again below for the record, so it has to live on after setLayouter.
        auto* grid = new Rodad::ComplexGridLayouter(layout.border, layout.border);
        for (int32_t r = 0; r < 6; ++r) {
            grid->add(labels[static_cast<size_t>(r)].get(),
                      Rodad::ComplexGridCellInfo(0, r, 1, 1, layout.padding, layout.padding));
            // The cell takes the column first and then the row; cellAt further down takes the row
            // first.
            grid->add(widgets[r], Rodad::ComplexGridCellInfo(1, r, 1, 1, layout.padding, layout.padding));
        }
        // The label column is fixed and the 0 leaves the remaining width to the widgets.
        grid->setColumnWidths({layout.labelWidth, 0.0f});
        std::vector<float> heights;
        for (const RowLayout& row : layout.rows) heights.push_back(row.height);
        grid->setRowHeights(heights);
        client.setLayouter(grid);
        frame.setClientWindow(&client);
        // Must come before anything that reads a size or place: the players' columns, the grid
        // line of the record and the script all work from the result.
        client.arrange();
        // A list that does not scroll draws across its bar's room: the
        // players' list leaves it inside its cell.
        players.setSize(players.size() - Point(players.scrollBar()->barWidth(), 0.0f));
        // The players' columns: the name wide, the role and state narrow.
        const float playersWidth = players.size().x();
        // The parts add up to the whole of the width left after the bar's room was cut: 400 would
        // give 200, 100 and 100.
        players.setColumnWidths({playersWidth * 0.5f, playersWidth * 0.25f, playersWidth * 0.25f});

        // Connected after the widgets have their first values, so the calls that set them up leave
        // no signals in the record. Declared after the widgets, it is also destroyed before them.
        Signals signals;
        volume.valueUpdated_.connect(&signals, &Signals::volume);
        volume.sliderMoved_.connect(&signals, &Signals::volumeMoved);
        levels.scrollBar()->valueUpdated_.connect(&signals, &Signals::scrolled);
        levels.lineSelected.connect(&signals, &Signals::level);
        players.rowSelected.connect(&signals, &Signals::player);
        quality.stringSelected.connect(&signals, &Signals::quality);
        quality.opened.connect(&signals, &Signals::qualityOpened);
        quality.closed.connect(&signals, &Signals::qualityClosed);
        name.textEdited.connect(&signals, &Signals::name);
        laps.valueUpdated_.connect(&signals, &Signals::laps);

        std::ostringstream cells;
        cells << "grid: label column " << grid->columnWidth(0) << ", rows";
        // A row's height is worked back from its widget: the widget's height plus the padding
        // above and below. The cut to the players' list changed only its width, so it does not
        // disturb this.
        for (int32_t r = 0; r < 6; ++r) cells << " " << grid->cellAt(r, 1)->window->size().y() + 2 * layout.padding;
        note(cells.str());

        // The script, built from where the widgets were laid out.
        auto at = [](const Point& p) { return std::make_pair(static_cast<int>(p.x()), static_cast<int>(p.y())); };
        // One slot per frame, filled by the helpers below. They count from kStart, so offset 4 is
        // frame 24, and each assignment replaces the slot: of two steps given the same offset the
        // later one remains.
        std::vector<std::pair<std::string, std::vector<Input>>> script(kFrames);
        auto move = [&](int frameIndex, const std::string& what, const Point& p) {
            const auto xy = at(p);
            script[static_cast<size_t>(kStart + frameIndex)] = {what, {{Input::Move, xy.first, xy.second}}};
        };
        auto button = [&](int frameIndex, const std::string& what, bool down) {
            script[static_cast<size_t>(kStart + frameIndex)] = {what,
                                                                {{down ? Input::Press : Input::Release, 0, 0, 1}}};
        };
        // Puts several key events into one frame in the order given; tap uses this to send a press
        // and its release together.
        auto keys = [&](int frameIndex, const std::string& what, std::vector<std::pair<bool, int32_t>> presses) {
            std::vector<Input> in;
            for (const auto& p : presses) in.push_back({p.first ? Input::KeyDown : Input::KeyUp, 0, 0, p.second});
            script[static_cast<size_t>(kStart + frameIndex)] = {what, in};
        };
        auto tap = [&](int frameIndex, const std::string& what, int32_t key) {
            keys(frameIndex, what, {{true, key}, {false, key}});
        };

        // Thumbs and buttons take their places when first drawn: the script
        // is written after the first frame.
        int clipboardFrame = -1;
        auto writeScript = [&] {
            const Point thumb = volume.thumb()->rectangle().center();
            move(4, "to the volume thumb", thumb);
            button(5, "press the thumb", true);
            move(7, "drag it left", thumb - Point(120, 0));
            // Aims 100 pixels outside the slider while the button is down, so the record shows
            // what the slider makes of a drag beyond its range. The next move comes back to 60
            // pixels inside.
            move(9, "drag it past the left end", Point(volume.rectangle().x() - 100, thumb.y()));
            move(11, "drag it back a little", Point(volume.rectangle().x() + 60, thumb.y()));
            button(13, "release the thumb", false);

            const Point bar = levels.scrollBar()->slider()->rectangle().center();
            move(16, "to the levels' scroll thumb", bar);
            button(17, "press the scroll thumb", true);
            move(19, "drag it down", bar + Point(0, 45));
            move(21, "drag it further", bar + Point(0, 60));
            button(23, "release the scroll thumb", false);
            // Two and a half line heights down is the middle of the third line: with lines of 20
            // it is 50, between 40 and 60. The same reckoning with 1.5 finds the second player
            // below.
            const Point firstLine = levels.rectangle().topLeft() + Point(60, levels.lineHeight() * 2.5f);
            move(25, "to the third visible level", firstLine);
            button(26, "press the level", true);
            button(27, "release the level", false);

            const Point second = players.rectangle().topLeft() + Point(60, players.lineHeight() * 1.5f);
            move(30, "to the second player", second);
            button(31, "press the player", true);
            button(32, "release the player", false);

            const Point field = name.rectangle().center();
            move(35, "to the name field", field);
            button(36, "press the name field", true);
            button(37, "release the name field", false);
            // Shift goes down a frame before the letter and up a frame after it, so the flag is
            // set when the character of 'k' is worked out.
            keys(39, "hold Shift", {{true, kShift}});
            tap(40, "type K", 'k');
            keys(41, "let Shift go", {{false, kShift}});
            // Runs on from the Shift steps. The six letters take offsets 42 to 47, the clipboard
            // note 48, Ctrl 49, the paste 50, letting go 51 and Backspace 52.
            int f = 42;
            for (char c : std::string("estrel")) tap(f++, std::string("type ") + c, c);
            script[static_cast<size_t>(kStart + f++)].first = "the clipboard holds \"_GT/../9\"";
            keys(f++, "hold Ctrl", {{true, kCtrl}});
            tap(f++, "Ctrl+V pastes", 'v');
            keys(f++, "let Ctrl go", {{false, kCtrl}});
            // Must be the offset that carries the clipboard note above, two frames before the
            // paste. It is a fixed number, so a change in the count of typed letters has to be
            // followed here.
            clipboardFrame = kStart + 48;
            tap(f++, "Backspace", kBackspace);

            const Point combo = quality.rectangle().center();
            move(60, "to the quality box", combo);
            button(61, "press the quality box", true);
            button(62, "release the quality box", false);
            // The list opens under the box; "High" is its third line.
            script[kStart + 70].first = "to \"High\" in the open list";
            script[kStart + 71].first = "press \"High\"";
            script[kStart + 72].first = "release \"High\"";

            const Point up = laps.increaseButton()->rectangle().center();
            move(76, "to the laps' up button", up);
            // Held for 14 frames, about 0.47 s, while the down button below is let go after one
            // frame. The record so shows a long press beside a short one.
            button(77, "press it and hold", true);
            button(91, "release it", false);
            const Point down = laps.decreaseButton()->rectangle().center();
            move(94, "to the laps' down button", down);
            button(95, "press it", true);
            button(96, "release it", false);

            // The last input, on frame 124. The remaining 25 frames run without any, so the record
            // also shows the widgets at rest.
            move(104, "away to the middle of the name field", field);
        };
        Rodad::Window* nameField = &name;
        for (int frameIndex = 0; frameIndex < kFrames; ++frameIndex) {
            clock = 1.0 + kStep * frameIndex;
            const bool picture = frameIndex % 10 == 0;
            // A reference into the script, which keeps its size throughout, so it stays valid
            // while writeScript fills later slots at the end of frame 0.
            auto& step = script[static_cast<size_t>(frameIndex)];
            if (frameIndex == 0) {
                step.first = "show the options window";
                gui->addWindow(&frame);
                frame.show();
            }
            if (frameIndex == clipboardFrame) gui->setClipboardText(UTF8String("_GT/../9"));
            // The open list's lines are known once it is open.
            if (frameIndex == kStart + 70 && quality.isOpen()) {
                Rodad::ListBox* list = quality.list();
                // The middle of the third line, measured from the list as it stands now that it is
                // open.
                const auto xy = at(list->rectangle().topLeft() + Point(30, list->lineHeight() * 2.5f));
                step.second = {{Input::Move, xy.first, xy.second}};
            }
            if (frameIndex == kStart + 71) step.second = {{Input::Press, 0, 0, 1}};
            if (frameIndex == kStart + 72) step.second = {{Input::Release, 0, 0, 1}};
            std::ostringstream head;
            head << "frame " << frameIndex << (step.first.empty() ? "" : ": ") << step.first;
            note(head.str());
            for (const Input& in : step.second) {
                if (!windowed) {
                    direct.send(in);
                } else if (!sdlFeed.send(in)) {
                    std::fprintf(stderr, "rodadu_options_demo: an SDL event was not queued: %s\n", SDL_GetError());
                    // A lost event does not stop the run: the record and pictures are still made
                    // and the exit status tells of the failure.
                    status = 1;
                }
            }
            if (windowed) {
                // Pumping takes the queued SDL events in, and polling then passes them to the
                // forwarder. Both come before the update, so input acts on the same frame as in a
                // headless run.
                engine->pumpMessages();
                input->pollInputDevices(clock, nullptr);
            }
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff182030, 1.0f, 0);
            device->BeginScene();
            RefreshedText::refreshEffects();
            // Handles and draws the GUI, so it has to stand between BeginScene and EndScene and
            // after the frame's input.
            gui->update(static_cast<float>(clock));
            device->EndScene();
            if (frameIndex == 0) writeScript();
            // Collected after the update, so signals sent during input and those sent during the
            // update both fall under this frame.
            for (const std::string& s : signals.heard) note("  signal " + s);
            signals.heard.clear();
            std::ostringstream values;
            values << "  volume " << volume.value() << "; levels from " << levels.firstVisibleLine() << ", chosen "
                   << levels.selectedLine() << "; player " << players.selectedRow() << "; quality "
                   << (quality.selectedIndex() >= 0 ? quality.stringAt(quality.selectedIndex()).bytes() : "-")
                   << (quality.isOpen() ? " (open)" : "") << "; name \"" << name.text().bytes() << "\" cursor "
                   << name.cursorPosition() << "; laps " << laps.value() << "; active "
                   << (gui->activeWindow() == nameField          ? "name"
                       : gui->activeWindow() == laps.editField() ? "laps"
                       : gui->activeWindow() == &frame           ? "frame"
                       : gui->activeWindow() == nullptr          ? "none"
                                                                 : "other")
                   << "; frame at " << frame.rectangle().x() << "," << frame.rectangle().y();
            note(values.str());
            if (picture) {
                char file[32];
                std::snprintf(file, sizeof file, "frame_%03d.png", frameIndex);
                // Read before Present, because Direct3D 9 need not keep the back buffer's contents
                // after it.
                const std::vector<uint32_t> pixels = backBufferPixels(device, kWidth, kHeight);
                if (pixels.empty() ||
                    !writePixelsPng(std::filesystem::path(outFolder) / file, pixels, kWidth, kHeight)) {
                    std::fprintf(stderr, "rodadu_options_demo: %s was not written\n", file);
                    status = 1;
                }
            }
            if (windowed) device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        if (windowed) {
            const std::string shot = (std::filesystem::path(outFolder) / "screenshot.png").string();
            // The root window is the whole display, so the picture shows whatever else is on it
            // too. A missing or failing import sets the exit status but does not cut the teardown
            // short.
            const std::string command = "import -window root '" + shot + "'";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "rodadu_options_demo: import did not take the screenshot\n");
                status = 1;
            }
        }

        // The scheme as the window manager has it; the run's check validates it.
        const std::string saved = (std::filesystem::path(outFolder) / "scheme.xml").string();
        const bool written = gui->propertyScheme()->save(saved);
        note(std::string("scheme saved: ") + (written ? "yes" : "no"));
        if (!written) status = 1;
        // Done while the windows still exist; they are destroyed at the end of this block.
        gui->removeAllWindows();
    }
    Rodad::Font::TypeFace::clearImportantGlyphs();
    // The run reaches this point whether or not the GUI started. The window manager goes before
    // the renderer, and the input engine before the rendering engine whose window it was given.
    Rodad::WindowManager::destroyInstance();
    Rodad::Core::clearXmlDocumentCache();
    Rodad::destroyGuiRenderer();
    Rodad::Renderer::unregisterKind(Rodad::Renderer::XBOX);
    Rodad::setTextRendererMaker(nullptr);
    delete input;
    delete engine;
    IOEngine::instance_ = nullptr;
    // Printed last, so the record is in one piece. The early returns above leave without printing
    // it.
    for (const std::string& line : lines) std::cout << line << "\n";
    return status;
}
